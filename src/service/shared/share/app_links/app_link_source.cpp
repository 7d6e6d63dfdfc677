#include "service/shared/share/app_links/app_link_source.h"

#include "service/shared/share/app_links/tovik_link_dispatcher.h"

namespace tovik {

AppLinkSource& AppLinkSource::instance() {
  static AppLinkSource source;
  return source;
}

void AppLinkSource::deliver(const QString& link) {
  if (listener_) {
    listener_(link);
    return;
  }
  // More would be dropped by the dispatcher anyway; a flood must not grow memory.
  if (kept_.size() < TovikLinkDispatcher::kMaxWaiting) kept_.push_back(link);
}

void AppLinkSource::listen(std::function<void(const QString&)> listener) {
  listener_ = std::move(listener);
  while (listener_ && !kept_.empty()) {
    const QString link = kept_.front();
    kept_.pop_front();
    listener_(link);
  }
}

}  // namespace tovik
