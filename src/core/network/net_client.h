#pragma once

// The application's one shared HTTP client. Every request carries the application's
// User-Agent and only HTTPS addresses are fetched. It offers the text download of
// subscriptions (manual redirects, the device id never sent to another origin), the small
// binary download of provider logos (never fails: no result instead), and the release feed.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/cancellation_signal.h"
#include "core/network/download_request_headers.h"
#include "core/network/http_text_response.h"
#include "core/network/user_agent.h"
#include "core/tools/json.h"

class QNetworkAccessManager;

namespace tovik {

struct HttpGetRequest;
struct HttpGetResult;

struct NetClientOptions {
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds receiveTimeout{60'000};  // silence allowed while a reply arrives
  // The whole head of a reply, from the request on, however slowly its bytes arrive.
  std::chrono::milliseconds headerTimeout{60'000};
  // The whole download, every redirect and the body included: a subscription of 16 MiB needs a
  // fraction of it on any working line, and a server that trickles bytes cannot hold it longer.
  std::chrono::milliseconds downloadTimeout{300'000};
  std::function<PackageInfo()> packageInfo = readPackageInfo;
  QUrl releaseFeedUrl{QStringLiteral("https://api.github.com/repos/lorvantisk/tessaradock/releases/latest")};
  // Certificates trusted besides the system's (tests serve their own); verification stays on.
  QList<QSslCertificate> extraCaCertificates;
};

class NetClient {
 public:
  static constexpr qint64 kMaxTextBytes = 16 * 1024 * 1024;  // the core envelope's own limit
  static constexpr qint64 kMaxLogoBytes = 512 * 1024;
  static constexpr int kMaxTextRedirects = 8;
  static constexpr int kMaxLogoRedirects = 4;
  static constexpr int kMaxFeedRedirects = 5;

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static NetClient& instance();
  static void setInstance(NetClient* service);

  explicit NetClient(NetClientOptions options = {});
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  // Computes the User-Agent once per client and keeps it as the default header. Every
  // download awaits it first.
  QCoro::Task<void> asyncInit();
  // Never fails.
  QCoro::Task<QString> defaultUserAgent();
  // The headers sent with every request ("User-Agent" once initialised), for downloads that
  // open their own connection.
  HttpRequestHeaders defaultHeaders() const;

  // Scheme "https", a host, no user information, and a port (explicit or 443) in 1..65535.
  static bool isHttpsDownloadUri(const QUrl& uri);

  // The final response of a GET that follows at most 8 redirects by hand, HTTPS only. Fails
  // with AppFailure input/"downloadUrl" for a bad address, network/"redirect" for a bad
  // redirect, network/"tooLarge" for a body over 16 MiB, an HttpStatusError (carrying the
  // response) for a status of 400 or more, an HttpProtocolError for a malformed reply, a head
  // over its size limit or a redirect naming two locations, and an HttpClientError for
  // transport failures.
  // Setting cancel aborts the running exchange at once; the download then fails with an
  // HttpClientError of kind cancel.
  QCoro::Task<HttpTextResponse> getTextResponse(QString url, DownloadRequestHeaders headers,
                                                std::optional<CancellationSignal> cancel = std::nullopt);
  // The same download with the body left as the bytes received (`bytes`; `body` stays empty):
  // a caller that reads UTF-8 anyway spares decoding megabytes into text and back.
  QCoro::Task<HttpTextResponse> getBytesResponse(QString url, DownloadRequestHeaders headers,
                                                 std::optional<CancellationSignal> cancel = std::nullopt);

  // At most 512 KiB, at most 4 redirects; nothing on any failure and for a reply without a body.
  QCoro::Task<std::optional<QByteArray>> getBytes(QString url);

  // The release feed's JSON object, or nothing when the reply carries no data.
  QCoro::Task<std::optional<Json>> getJson();

 private:
  QCoro::Task<HttpGetResult> get_(QUrl url, const HttpRequestHeaders& headers, qint64 maxBodyBytes,
                                  std::chrono::steady_clock::time_point deadline,
                                  std::optional<CancellationSignal> cancel = std::nullopt);
  std::chrono::steady_clock::time_point downloadDeadline_() const;
  QCoro::Task<HttpTextResponse> download_(QString url, DownloadRequestHeaders headers,
                                          std::optional<CancellationSignal> cancel, bool asText);
  QCoro::Task<HttpTextResponse> fetchText_(QUrl uri, HttpRequestHeaders headers,
                                           std::optional<CancellationSignal> cancel, bool asText);
  QCoro::Task<std::optional<QByteArray>> fetchBytes_(QUrl uri);
  QCoro::Task<std::optional<Json>> fetchJson_();

  NetClientOptions options_;
  std::unique_ptr<QNetworkAccessManager> manager_;
  std::optional<QString> userAgent_;
};

}  // namespace tovik
