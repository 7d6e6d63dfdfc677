/*
 * Answers icon requests from a cache of finished results and a table of requests still in flight.
 * load returns a cached answer, or joins or starts a request and waits for it; fetchInto runs the
 * fetch, stores the outcome and wakes the waiters. The generation number, raised by clear, ties
 * each request to the cache contents it was started for.
 */
#include "service/advanced/android/app_icon_service.h"

#include <QDebug>

#include "core/async/completion.h"
#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"

namespace tovik {

struct AppIconService::Request {
  int generation = 0;
  std::shared_ptr<Completion> done = Completion::create();
  std::optional<QImage> result;
};

AppIconService::AppIconService(Fetch fetch) : fetch_(std::move(fetch)) {
  if (!fetch_) {
    fetch_ = [](QString packageName) { return AppHostApi::instance().getAppIcon(packageName.toStdString()); };
  }
}

std::optional<QImage> AppIconService::resolved(const QString& packageName) const {
  const auto cached = cache_.constFind(packageName);
  if (cached == cache_.constEnd()) return std::nullopt;
  return *cached;
}

QCoro::Task<std::optional<QImage>> AppIconService::load(QString packageName) {
  if (const auto cached = cache_.constFind(packageName); cached != cache_.constEnd()) {
    const std::optional<QImage> image = *cached;
    co_return image;
  }
  std::shared_ptr<Request> request = pending_.value(packageName);
  if (!request) {
    request = std::make_shared<Request>();
    request->generation = generation_;
    // Registered before the fetch starts: fetchInto may finish without suspending, and its own
    // removal must then find this entry.
    pending_.insert(packageName, request);
    fetchInto(packageName, request);
  }
  co_await request->done->wait();
  const std::optional<QImage> image = request->result;
  co_return image;
}

QCoro::Task<void> AppIconService::fetchInto(QString packageName, std::shared_ptr<Request> request) {
  std::optional<QImage> result;
  std::exception_ptr failure;
  try {
    const std::optional<QByteArray> bytes = co_await fetch_(packageName);
    // A clear during the fetch makes the numbers differ (0 against 1), so the late icon is neither
    // cached nor returned.
    if (generation_ == request->generation) {
      if (bytes && !bytes->isEmpty()) {
        QImage image;
        if (image.loadFromData(*bytes)) result = image;
      }
      // Empty or undecodable bytes are cached as none, so the package is not fetched again until
      // clear.
      cache_.insert(packageName, result);
    }
  } catch (...) {
    failure = std::current_exception();
    result.reset();
  }
  if (failure) {
    qDebug().noquote() << "AppIconService.load failed for " + packageName + ": " +
                              QString::fromStdString(failureDetails(failure));
  }
  // After a clear, a newer request for the same package may stand here; only this request's own
  // entry goes.
  if (pending_.value(packageName) == request) pending_.remove(packageName);
  request->result = result;
  request->done->set();
}

QCoro::Task<void> AppIconService::clear() {
  ++generation_;
  cache_.clear();
  pending_.clear();
  // The images live only in this cache; nothing is kept in the shared pixmap cache for them.
  co_return;
}

}  // namespace tovik
