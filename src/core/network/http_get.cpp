#include "core/network/http_get.h"

#include <QNetworkAccessManager>
#include <QCoroSignal>
#include <memory>

#include "core/async/carry_tag.h"
#include "core/errors/errors.h"
#include "core/network/http_exchange.h"

namespace tovik {

namespace {

QCoro::Task<void> exchangeFinished(HttpExchange* exchange) { co_await qCoro(exchange, &HttpExchange::finished); }

struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QCoro::Task<HttpGetResult> httpGet(QNetworkAccessManager& manager, HttpGetRequest wanted) {
  if (wanted.cancel && wanted.cancel->isCancelled()) throw HttpClientError(HttpClientErrorKind::cancel);
  // The exchange reads the reply itself (the HTTP engine neither limits nor reports the bytes of
  // the head, and joins repeated headers); the manager lends it its proxy setting. Whatever
  // happens to this coroutine, the exchange and its connection go with it.
  std::unique_ptr<HttpExchange, DeleteLater> exchange(new HttpExchange(std::move(wanted), manager.proxy()));
  HttpExchange* raw = exchange.get();
  raw->start();
  if (!raw->isFinished()) {
    QCoro::Task<void> finished = exchangeFinished(raw);
    co_await carryTag(std::move(finished));
  }
  co_return raw->takeResult();
}

}  // namespace tovik
