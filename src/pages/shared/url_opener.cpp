/*
 * Opens a URL through the handler in open_ when one is set, otherwise through the desktop's
 * default application, and returns whether that succeeded.
 */
#include "pages/shared/url_opener.h"

#include <QDesktopServices>

namespace tovik {

UrlOpener& UrlOpener::instance() {
  static UrlOpener opener;
  return opener;
}

QCoro::Task<bool> UrlOpener::open(QUrl url) {
  if (open_) {
    // The copy keeps the handler alive if open_ is replaced during the wait.
    const Open open = open_;
    const bool opened = co_await open(std::move(url));
    co_return opened;
  }
  const bool opened = QDesktopServices::openUrl(url);
  co_return opened;
}

}  // namespace tovik
