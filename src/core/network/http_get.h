#pragma once

// One GET exchange without automatic redirects: the status, headers and body of the reply,
// read as it arrives with a size limit on the head (HttpResponseReader::kMaxHeaderBytes) and on
// the decoded body, a time limit to connect, a time limit of silence while the reply is
// received (every byte received, those of the head included, counts as a sign of life) and an
// optional deadline for the whole head.
// Repeated headers stay separate entries.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/async/cancellation_signal.h"
#include "core/network/http_header_map.h"

class QNetworkAccessManager;

namespace tovik {

struct HttpGetRequest {
  QUrl url;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds receiveTimeout{60'000};
  qint64 maxBodyBytes = 0;
  QList<QSslCertificate> extraCaCertificates;  // trusted besides the system's
  // Time allowed from sending the request until the whole head of the reply is read, however
  // its bytes trickle in (they keep the silence limit at bay, not this one); none: only the
  // silence limit applies.
  std::optional<std::chrono::milliseconds> headerTimeout;
  // Streaming mode: the body of a 200 reply goes to the sink chunk by chunk instead of into the
  // result (maxBodyBytes then only bounds an announced length); bodies of other replies are
  // dropped. A sink that throws ends the exchange with its failure. The sink is called on the
  // thread the exchanges run on, never on the UI thread: it must touch nothing of the UI.
  std::function<void(const QByteArray& chunk)> bodySink;
  // Setting it aborts the exchange at once (the connection is closed, not left to time out).
  std::optional<CancellationSignal> cancel;
  // When the exchange must have ended, body included, however its bytes trickle in: a server
  // that sends one byte a second keeps the silence limit at bay for ever, but not this. A
  // download of several hops gives each the same point.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

struct HttpGetResult {
  int statusCode = 0;  // 0 when the reply carried none
  HttpHeaderMap headers;
  QByteArray body;
  bool bodyTooLarge = false;  // the reply was cut off once its body passed maxBodyBytes
};

// Fails with an HttpClientError for a time-out (connectionTimeout, receiveTimeout; the deadline
// too), a
// certificate failure, a cancel or a transport failure, and with an HttpProtocolError for a
// malformed reply or a head over the size limit; a reply with any status, 4xx and 5xx included,
// is a result. Error texts show URLs redacted. The manager lends its proxy setting. The reply is
// read, decrypted and put together on a thread of the exchanges' own, so a body of megabytes
// never holds up the window; the result comes back to the awaiting coroutine on the UI thread.
QCoro::Task<HttpGetResult> httpGet(QNetworkAccessManager& manager, HttpGetRequest request);

}  // namespace tovik
