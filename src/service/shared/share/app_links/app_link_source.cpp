#include "service/shared/share/app_links/app_link_source.h"

#include "service/shared/share/app_links/tovik_link_dispatcher.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {
AppLinkSource* installedAppLinkSource = nullptr;  // owned by the composition root
}  // namespace

AppLinkSource& AppLinkSource::instance() {
  if (installedAppLinkSource == nullptr) throw StateError("The link source is not set up");
  return *installedAppLinkSource;
}

void AppLinkSource::setInstance(AppLinkSource* service) { installedAppLinkSource = service; }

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
