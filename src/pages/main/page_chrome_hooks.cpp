#include "pages/main/page_chrome_hooks.h"

#include "pages/main/app_navigation.h"
#include "pages/main/app_router.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/chrome/page_chrome_rules.h"

namespace tovik {

namespace {

// The routed page a widget lies in.
QWidget* routedPage(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (w->property("routePath").isValid()) return w;
  }
  return nullptr;
}

}  // namespace

void installPageChromeHooks() {
  PageAppBar::ShortcutHooks hooks;
  hooks.location = [](QWidget* bar) -> std::optional<QString> {
    AppRouter* router = AppRouter::of(bar);
    QWidget* page = routedPage(bar);
    if (!router || !page) return std::nullopt;
    const QString location = page->property("routePath").toString();
    const QList<QWidget*> stack = router->stack(primaryDestinationFromPath(location));
    const bool firstAndCurrent = !stack.isEmpty() && stack.front() == page && router->currentPage() == page;
    if (!settingsShortcutShown(location, bar->window()->width(), firstAndCurrent)) return std::nullopt;
    return location;
  };
  hooks.push = [](QWidget* bar, const QString& path) {
    if (AppRouter* router = AppRouter::of(bar)) router->push(path);
  };
  hooks.closablePage = [](QWidget* bar) -> QWidget* {
    AppRouter* router = AppRouter::of(bar);
    return router ? router->closablePageOf(bar) : nullptr;
  };
  hooks.close = [](QWidget* page) {
    if (AppRouter* router = AppRouter::of(page)) router->pop(page);
  };
  hooks.openBackup = [](QWidget* page) { AppNavigation::pushScoped(page, AppPageDestination::backup); };
  PageAppBar::setShortcutHooks(hooks);
}

}  // namespace tovik
