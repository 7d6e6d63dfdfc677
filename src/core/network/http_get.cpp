#include "core/network/http_get.h"

#include <QNetworkAccessManager>
#include <QThread>
#include <memory>

#include "core/async/completion.h"
#include "core/async/run_in_pool.h"
#include "core/errors/errors.h"
#include "core/network/http_exchange.h"

namespace tovik {

namespace {

// The thread every exchange runs on. Reading a reply of megabytes (decryption, decoding, putting
// the body together) would hold up the window on the UI thread. Made at first use and never
// destroyed, like the worker pools: an exchange still running at exit cannot hold it up.
QThread& exchangeThread() {
  static QThread* const thread = [] {
    auto* started = new QThread();
    started->setObjectName(QStringLiteral("HTTP exchanges"));
    started->start();
    return started;
  }();
  return *thread;
}

struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// Stops watching the cancel signal (a UI-thread object) before the exchange goes.
struct CancelWatch {
  std::optional<CancellationSignal> signal;
  CancellationSignal::Subscription id = 0;
  ~CancelWatch() {
    if (signal && id != 0) signal->unsubscribe(id);
  }
};

}  // namespace

QCoro::Task<HttpGetResult> httpGet(QNetworkAccessManager& manager, HttpGetRequest wanted) {
  if (wanted.cancel && wanted.cancel->isCancelled()) throw HttpClientError(HttpClientErrorKind::cancel);
  // The exchange reads the reply itself (the HTTP engine neither limits nor reports the bytes of
  // the head, and joins repeated headers); the manager lends it its proxy setting. Whatever
  // happens to this coroutine, the exchange and its connection go with it.
  CancelWatch watch{std::exchange(wanted.cancel, std::nullopt)};
  std::unique_ptr<HttpExchange, DeleteLater> exchange(new HttpExchange(std::move(wanted), manager.proxy()));
  HttpExchange* raw = exchange.get();
  auto done = Completion::create();
  QObject::connect(
      raw, &HttpExchange::finished, raw, [done] { async_detail::postToUiThread([done] { done->set(); }); },
      Qt::DirectConnection);
  raw->moveToThread(&exchangeThread());
  QMetaObject::invokeMethod(raw, &HttpExchange::start, Qt::QueuedConnection);
  if (watch.signal) {
    // A cancel aborts the connection on the exchange's thread as soon as that thread takes it.
    watch.id =
        watch.signal->subscribe([raw] { QMetaObject::invokeMethod(raw, &HttpExchange::cancel, Qt::QueuedConnection); });
  }
  co_await done->wait();
  co_return raw->takeResult();
}

}  // namespace tovik
