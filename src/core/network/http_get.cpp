#include "core/network/http_get.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QCoroSignal>
#include <exception>
#include <memory>
#include <optional>

#include "core/async/carry_tag.h"
#include "core/errors/errors.h"
#include "core/network/url_redaction.h"

namespace tovik {

namespace {

QCoro::Task<void> replyFinished(QNetworkReply* reply) { co_await qCoro(reply, &QNetworkReply::finished); }

struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// What the signal handlers learn while the reply runs.
struct Exchange {
  QByteArray body;
  bool tooLarge = false;
  std::optional<HttpClientErrorKind> timeout;
  bool certificateFailed = false;
  bool streaming = false;            // a 200 reply in streaming mode
  std::exception_ptr sinkFailure;    // what the body sink threw
  bool cancelled = false;
};

// Ends the cancellation hook with the exchange, so a later cancel never reaches a reply that
// is gone.
struct CancelHook {
  std::optional<CancellationSignal> signal;
  CancellationSignal::Subscription id = 0;
  ~CancelHook() {
    if (signal) signal->unsubscribe(id);
  }
};

QNetworkRequest makeRequest(const HttpGetRequest& wanted) {
  QNetworkRequest request(wanted.url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // No stored cookies travel, and none are kept.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  for (const auto& [name, value] : wanted.headers) request.setRawHeader(name, value);
  // A compressed body is held to the same limit as any other, counted in decoded bytes as it is
  // read; the engine's own ratio check would end a large one first with a transport error
  // instead of the size failure.
  request.setDecompressedSafetyCheckThreshold(-1);
  if (!wanted.extraCaCertificates.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(wanted.extraCaCertificates);
    request.setSslConfiguration(tls);
  }
  return request;
}

}  // namespace

QCoro::Task<HttpGetResult> httpGet(QNetworkAccessManager& manager, HttpGetRequest wanted) {
  if (wanted.cancel && wanted.cancel->isCancelled()) throw HttpClientError(HttpClientErrorKind::cancel);
  std::unique_ptr<QNetworkReply, DeleteLater> reply(manager.get(makeRequest(wanted)));
  QNetworkReply* raw = reply.get();
  // Read as data arrives, so that no more than about one buffer beyond the limit is held.
  raw->setReadBufferSize(64 * 1024);
  auto exchange = std::make_shared<Exchange>();
  CancelHook cancelHook;
  if (wanted.cancel) {
    cancelHook.signal = wanted.cancel;
    // Aborting closes the connection right here; the finished signal reaches this coroutine
    // through the event loop.
    cancelHook.id = wanted.cancel->subscribe([raw, exchange] {
      exchange->cancelled = true;
      raw->abort();
    });
  }

  // Timers belong to the reply, so they die with it whatever happens to this coroutine.
  auto* connectTimer = new QTimer(raw);
  auto* idleTimer = new QTimer(raw);
  connectTimer->setSingleShot(true);
  idleTimer->setSingleShot(true);
  idleTimer->setInterval(wanted.headerTimeout.value_or(wanted.receiveTimeout));

  auto stop = [raw, exchange](HttpClientErrorKind kind) {
    if (!exchange->timeout) exchange->timeout = kind;
    QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  QObject::connect(connectTimer, &QTimer::timeout, raw, [stop] { stop(HttpClientErrorKind::connectionTimeout); });
  QObject::connect(idleTimer, &QTimer::timeout, raw, [stop] { stop(HttpClientErrorKind::receiveTimeout); });
  // The connect phase ends once the request has gone out or the server is heard from, whichever
  // comes first; from then on, silence is measured from the last sign of life.
  auto heardFrom = [connectTimer, idleTimer] {
    connectTimer->stop();
    idleTimer->start();
  };
  QObject::connect(raw, &QNetworkReply::requestSent, raw, heardFrom);
  const qint64 limit = wanted.maxBodyBytes;
  auto cutOff = [raw, exchange] {
    exchange->tooLarge = true;
    exchange->body.clear();
    QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  const auto sink = wanted.bodySink;
  const auto receiveTimeout = wanted.receiveTimeout;
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw,
                   [raw, limit, cutOff, heardFrom, exchange, idleTimer, receiveTimeout, streamingMode = bool(sink)] {
    idleTimer->setInterval(receiveTimeout);
    heardFrom();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (streamingMode) exchange->streaming = status.isValid() && status.toInt() == 200;
    if (streamingMode && !exchange->streaming) return;
    const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limit) cutOff();
  });
  auto drain = [raw, exchange, limit, cutOff, sink] {
    if (!raw->isOpen()) return;  // aborted
    if (exchange->tooLarge || exchange->sinkFailure || (sink && !exchange->streaming)) {
      raw->skip(raw->bytesAvailable());
      return;
    }
    if (sink) {
      const QByteArray chunk = raw->readAll();
      if (chunk.isEmpty()) return;
      try {
        sink(chunk);
      } catch (...) {
        exchange->sinkFailure = std::current_exception();
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
      }
      return;
    }
    exchange->body += raw->readAll();
    if (exchange->body.size() > limit) cutOff();
  };
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [drain, heardFrom] {
    heardFrom();
    drain();
  });
  QObject::connect(raw, &QNetworkReply::sslErrors, raw, [exchange] { exchange->certificateFailed = true; });

  connectTimer->start(wanted.connectTimeout);
  if (!raw->isFinished()) {
    QCoro::Task<void> finished = replyFinished(raw);
    co_await carryTag(std::move(finished));
  }
  connectTimer->stop();
  idleTimer->stop();
  drain();

  if (exchange->sinkFailure) std::rethrow_exception(exchange->sinkFailure);
  if (exchange->cancelled) throw HttpClientError(HttpClientErrorKind::cancel);
  if (exchange->timeout) throw HttpClientError(*exchange->timeout);
  HttpGetResult result;
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  result.statusCode = status.isValid() ? status.toInt() : 0;
  result.headers = HttpHeaderMap(raw->rawHeaderPairs());
  if (exchange->tooLarge) {
    result.bodyTooLarge = true;
    co_return result;
  }
  // A reply with a status of 400 or more carries Qt's mirror of that status as its error; it is
  // a response all the same. Any other error is a failure of the exchange itself.
  const QNetworkReply::NetworkError error = raw->error();
  if (error != QNetworkReply::NoError && !(status.isValid() && result.statusCode >= 400)) {
    const std::string details = redactUrlsInText(raw->errorString()).toStdString();
    if (error == QNetworkReply::OperationCanceledError) throw HttpClientError(HttpClientErrorKind::cancel);
    if (exchange->certificateFailed) throw HttpClientError(HttpClientErrorKind::badCertificate, std::nullopt, details);
    throw HttpClientError(HttpClientErrorKind::connectionError, std::nullopt, details);
  }
  result.body = std::move(exchange->body);
  co_return result;
}

}  // namespace tovik
