/*
 * Downloads text, bytes and the JSON release feed over httpGet(), following redirects itself so
 * that each target can be checked before it is requested. The public calls prepare the user agent
 * with asyncInit(), then hand over to a fetch loop that sends one request per hop through get_().
 * Each loop fixes its deadline once and passes the same one to every hop. Exceptions from a
 * download are logged and rethrown, except in getBytes(), which logs them and returns nothing.
 */
#include "core/network/net_client.h"

#include <QDebug>
#include <QNetworkAccessManager>

#include "core/async/run_in_pool.h"
#include "core/constants/platform.h"
#include "core/errors/app_failure.h"
#include "core/errors/failure_details.h"
#include "core/network/http_get.h"
#include "core/tools/url_redaction.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

bool isRedirect(int status) { return status >= 300 && status <= 399; }

// A port left out counts as the scheme's default, so https without a port and https with 443 are
// the same origin. Another scheme without a port gives -1.
int effectivePort(const QUrl& uri) {
  const QString scheme = uri.scheme().toLower();
  return uri.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

// Removes every entry of that name in whatever case, since the list may hold duplicates.
void removeHeader(HttpRequestHeaders& headers, const QString& name) {
  std::erase_if(headers, [&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

AppFailure redirectFailure(const char* cause) { return AppFailure(FailureCategory::network, "redirect", cause); }

// Called from catch blocks, where the failure being handled is still the current exception.
void logFailure(const char* operation) {
  qDebug().noquote() << QString::fromLatin1(operation) + QString::fromStdString(currentFailureDetails());
}

// The location of a redirect, resolved against the current address; nothing when missing or
// empty. A reply naming several locations is a protocol error and is not followed.
std::optional<QUrl> redirectTarget(const HttpGetResult& reply, const QUrl& current) {
  const QStringList locations = reply.headers.values(QStringLiteral("location"));
  if (locations.size() > 1) throw HttpProtocolError("Redirect with more than one location");
  // An empty location must stop here: resolved against the current address it would name that same
  // address, and the download would request it again.
  if (locations.isEmpty() || locations.first().isEmpty()) return std::nullopt;
  return current.resolved(QUrl(locations.first()));
}

}  // namespace

namespace {
NetClient* installedNetClient = nullptr;  // owned by the composition root
}  // namespace

NetClient& NetClient::instance() {
  if (installedNetClient == nullptr) throw StateError("The network client is not set up");
  return *installedNetClient;
}

// The pointer is borrowed: it must be replaced or set to null before the client is destroyed, or
// instance() would return a dangling reference.
void NetClient::setInstance(NetClient* service) { installedNetClient = service; }

NetClient::NetClient(NetClientOptions options)
    : options_(std::move(options)), manager_(std::make_unique<QNetworkAccessManager>()) {}

NetClient::~NetClient() = default;

QCoro::Task<void> NetClient::asyncInit() {
  // The computation does not wait, so the first call completes it before any other can start.
  if (!userAgent_) userAgent_ = co_await defaultUserAgent();
}

QCoro::Task<QString> NetClient::defaultUserAgent() {
  co_return buildUserAgent(options_.packageInfo, QString::fromLatin1(kPlatformWord));
}

// Before asyncInit() has completed there is no user agent to send, which is why the downloads
// await it first.
HttpRequestHeaders NetClient::defaultHeaders() const {
  HttpRequestHeaders headers;
  if (userAgent_) headers.emplace_back(QStringLiteral("User-Agent"), *userAgent_);
  return headers;
}

// Applied to the address given for a text or byte download and to redirect targets. A missing port
// counts as 443, an explicit 0 is refused, and so is an address that carries a user name or
// password.
bool NetClient::isHttpsDownloadUri(const QUrl& uri) {
  if (!uri.isValid() || uri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return false;
  if (uri.host().isEmpty() || !uri.userInfo().isEmpty()) return false;
  const int port = uri.port(443);
  return port >= 1 && port <= 65535;
}

// A point on the steady clock, which changes of the system time do not move. Taken once per
// download: with a timeout of 60 s, a first hop of 40 s leaves 20 s for the others.
std::chrono::steady_clock::time_point NetClient::downloadDeadline_() const {
  return std::chrono::steady_clock::now() + options_.downloadTimeout;
}

// Sends one request and returns a redirect as a plain result. The connect, silence and head limits
// start afresh on each hop, while the deadline is passed through unchanged.
QCoro::Task<HttpGetResult> NetClient::get_(QUrl url, const HttpRequestHeaders& headers, qint64 maxBodyBytes,
                                           std::chrono::steady_clock::time_point deadline,
                                           std::optional<CancellationSignal> cancel) {
  HttpGetRequest request;
  request.url = std::move(url);
  for (const auto& [name, value] : defaultHeaders()) request.headers.emplace_back(name.toUtf8(), value.toUtf8());
  for (const auto& [name, value] : headers) request.headers.emplace_back(name.toUtf8(), value.toUtf8());
  request.connectTimeout = options_.connectTimeout;
  request.receiveTimeout = options_.receiveTimeout;
  request.headerTimeout = options_.headerTimeout;
  request.maxBodyBytes = maxBodyBytes;
  request.extraCaCertificates = options_.extraCaCertificates;
  request.cancel = std::move(cancel);
  request.deadline = deadline;
  co_return co_await httpGet(*manager_, std::move(request));
}

QCoro::Task<HttpTextResponse> NetClient::getTextResponse(QString url, DownloadRequestHeaders headers,
                                                         std::optional<CancellationSignal> cancel) {
  co_return co_await download_(std::move(url), std::move(headers), std::move(cancel), true);
}

QCoro::Task<HttpTextResponse> NetClient::getBytesResponse(QString url, DownloadRequestHeaders headers,
                                                          std::optional<CancellationSignal> cancel) {
  co_return co_await download_(std::move(url), std::move(headers), std::move(cancel), false);
}

// The address check sits inside the try so that a refused address is logged like other failures.
// asText chooses which field of the response is filled, body or bytes.
QCoro::Task<HttpTextResponse> NetClient::download_(QString url, DownloadRequestHeaders headers,
                                                   std::optional<CancellationSignal> cancel, bool asText) {
  try {
    const QUrl uri(url);
    if (!isHttpsDownloadUri(uri)) {
      throw AppFailure(FailureCategory::input, "downloadUrl", "A valid HTTPS download URL is required");
    }
    co_await asyncInit();
    co_return co_await fetchText_(uri, headers.toHttpHeaders(), std::move(cancel), asText);
  } catch (...) {
    logFailure("text download failed: ");
    throw;
  }
}

namespace {

// The body as text; a large one is decoded on a worker, so a download of megabytes does not hold
// up the window.
QCoro::Task<QString> textOf(QByteArray body) {
  constexpr qsizetype kDecodedHere = 256 * 1024;
  if (body.size() <= kDecodedHere) co_return QString::fromUtf8(body);
  // The closure owns the bytes, so the worker does not depend on this coroutine's parameter. A
  // body of exactly 262144 bytes was still decoded above; one byte more comes here.
  auto decode = [body = std::move(body)]() { return QString::fromUtf8(body); };
  QString text = co_await runInPool(std::move(decode));
  co_return text;
}

}  // namespace

QCoro::Task<HttpTextResponse> NetClient::fetchText_(QUrl uri, HttpRequestHeaders headers,
                                                    std::optional<CancellationSignal> cancel, bool asText) {
  // One header list for every hop: a removal lasts for the rest of the download.
  const auto deadline = downloadDeadline_();
  // Ends only by a return or a throw. With a limit of 5 redirects, hops 0 to 5 are sent and a
  // redirect in reply to hop 5 fails.
  for (int hop = 0;; ++hop) {
    HttpGetResult reply = co_await get_(uri, headers, kMaxTextBytes, deadline, cancel);
    // Must come before the body is used: an oversized reply arrives with an empty body and would
    // pass for an empty download.
    if (reply.bodyTooLarge) {
      throw AppFailure(FailureCategory::network, "tooLarge", "The download is larger than 16 MiB");
    }
    // The headers are copied, not moved, because redirectTarget() still reads them from the reply
    // below.
    HttpTextResponse response{reply.statusCode, reply.headers, std::nullopt, {}};
    if (asText) {
      response.body = co_await textOf(std::move(reply.body));
    } else {
      response.bytes = std::move(reply.body);
    }
    // The body is filled in before this check so that the error carries it. Past this line and the
    // next only 3xx is left, so a 304 without a location fails as a redirect.
    if (reply.statusCode >= 400) throw HttpStatusError(std::move(response));
    if (reply.statusCode < 300) co_return response;

    const std::optional<QUrl> target = redirectTarget(reply, uri);
    if (!target || hop == kMaxTextRedirects) {
      throw redirectFailure("Missing redirect location or too many redirects");
    }
    // The device id never goes to another origin, not even when a later hop comes back.
    if (!sameOrigin(*target, uri)) removeHeader(headers, QStringLiteral("x-hwid"));
    if (!isHttpsDownloadUri(*target)) throw redirectFailure("Download redirected to a non-HTTPS URL");
    uri = *target;
  }
}

// Gives nothing alike for a refused address, a failed download and an empty or oversized reply;
// only a thrown failure is logged.
QCoro::Task<std::optional<QByteArray>> NetClient::getBytes(QString url) {
  const QUrl uri(url);
  if (!isHttpsDownloadUri(uri)) co_return std::nullopt;
  try {
    co_await asyncInit();
    co_return co_await fetchBytes_(uri);
  } catch (...) {
    logFailure("binary download failed: ");
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QByteArray>> NetClient::fetchBytes_(QUrl uri) {
  const auto deadline = downloadDeadline_();
  for (int hop = 0; hop <= kMaxLogoRedirects; ++hop) {
    HttpGetResult reply = co_await get_(uri, {}, kMaxLogoBytes, deadline);
    // Thrown rather than returned as nothing, so that getBytes() logs it.
    if (reply.statusCode >= 400) throw HttpClientError(HttpClientErrorKind::badResponse, reply.statusCode);
    if (reply.bodyTooLarge) co_return std::nullopt;
    if (!isRedirect(reply.statusCode)) {
      // A reply without a body carries no logo: nothing, as for any other failure.
      if (reply.body.isEmpty()) co_return std::nullopt;
      co_return std::move(reply.body);
    }
    const std::optional<QUrl> target = redirectTarget(reply, uri);
    // With a limit of 3, hops 0 to 3 are sent, and a redirect in reply to hop 3 gives nothing.
    if (!target || hop == kMaxLogoRedirects || !isHttpsDownloadUri(*target)) co_return std::nullopt;
    uri = *target;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> NetClient::getJson() {
  try {
    co_await asyncInit();
    co_return co_await fetchJson_();
  } catch (...) {
    logFailure("JSON download failed: ");
    throw;
  }
}

QCoro::Task<std::optional<Json>> NetClient::fetchJson_() {
  QUrl uri = options_.releaseFeedUrl;
  const auto deadline = downloadDeadline_();
  for (int hop = 0;; ++hop) {
    HttpGetResult reply = co_await get_(uri, {}, kMaxTextBytes, deadline);
    // An oversized feed has an empty body, which the blank check below would take for a reply
    // without a feed.
    if (reply.bodyTooLarge) {
      throw AppFailure(FailureCategory::network, "tooLarge", "The download is larger than 16 MiB");
    }
    // A redirect past the limit or without a location is not followed: it falls through to the
    // status check and fails as a bad response with its 3xx status, where fetchText_() would throw
    // a redirect failure.
    if (isRedirect(reply.statusCode) && hop < kMaxFeedRedirects) {
      if (const std::optional<QUrl> target = redirectTarget(reply, uri)) {
        if (!isHttpsDownloadUri(*target)) throw redirectFailure("Download redirected to a non-HTTPS URL");
        uri = *target;
        continue;
      }
    }
    if (reply.statusCode < 200 || reply.statusCode > 299) {
      throw HttpClientError(HttpClientErrorKind::badResponse,
                            reply.statusCode == 0 ? std::nullopt : std::optional<int>(reply.statusCode));
    }
    // A body of nothing but whitespace is answered as no feed, before parsing.
    if (reply.body.trimmed().isEmpty()) co_return std::nullopt;
    Json feed = parseJson(std::string_view(reply.body.constData(), static_cast<std::size_t>(reply.body.size())));
    if (!feed.is_object()) throw FormatError("The release feed must be a JSON object");
    co_return feed;
  }
}

}  // namespace tovik
