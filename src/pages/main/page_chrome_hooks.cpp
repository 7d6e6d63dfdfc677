/*
 * Hands two sets of callbacks to the shared page widgets, which thereby reach the router without
 * knowing it. One set serves the app bar's shortcuts, the other the push and pop of pages. The
 * callbacks capture nothing and look up the router from the widget at each call, so they hold no
 * pointer that could outlive a router; where none is found they do nothing or return an empty
 * value.
 */
#include "pages/main/page_chrome_hooks.h"

#include "pages/main/app_navigation.h"
#include "pages/main/app_router.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/chrome/page_chrome_rules.h"
#include "pages/shared/widget_page_ui.h"

namespace tovik {

namespace {

// The routed page a widget lies in.
QWidget* routedPage(QWidget* widget) {
  // The search starts with the widget itself, so a page passed in directly is found as well.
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
    // True only for the bottom page of its branch's stack while it is also the router's current
    // page; a page pushed above it, or another branch in front, makes it false.
    const bool firstAndCurrent = !stack.isEmpty() && stack.front() == page && router->currentPage() == page;
    // An empty answer means no shortcut; otherwise the caller gets the page's own location.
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

  WidgetPageUi::Navigator navigator;
  navigator.push = [](QWidget* page, QString segment, std::any extra) -> QCoro::Task<std::optional<QVariant>> {
    AppRouter* router = AppRouter::of(page);
    if (!router) co_return std::nullopt;
    // The new page opens under the branch the calling page belongs to: a segment "x" becomes the
    // branch's root path followed by "/x".
    const QString path = primaryRootPath(AppNavigation::currentPrimaryDestination(page)) + QLatin1Char('/') + segment;
    // The wait lasts until the router delivers a result; `page` is not used after it, so the page
    // may be gone by then.
    std::optional<QVariant> answer = co_await router->push(path, std::move(extra));
    co_return answer;
  };
  navigator.pop = [](QWidget* page, std::optional<QVariant> result) {
    if (AppRouter* router = AppRouter::of(page)) router->pop(page, std::move(result));
  };
  WidgetPageUi::setNavigator(std::move(navigator));
}

}  // namespace tovik
