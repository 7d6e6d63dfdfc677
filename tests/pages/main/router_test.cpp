// The router over real widgets: locations, branch stacks, pushes with results, dialog routes,
// wrong extras and the scoped navigation operations.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdint>

#include "pages/shared/kit_text.h"
#include "pages/main/app_navigation.h"
#include "pages/main/app_router.h"
#include "pages/main/router_window.h"
#include "pages/main/invalid_route.h"
#include "pages/main/log_route_gate.h"
#include "pages/main/page_visibility.h"
#include "pages/main/page_chrome_hooks.h"
#include "pages/advanced/advanced_root_routes.h"
#include "pages/main/app_language.h"
#include "l10n/lookup_app_localizations.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/main/placeholder_page.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/shared/share/share_page_params.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/dialog_route.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/style_roles.h"
#include "support/run_task.h"
#include "support/style_change_count.h"

namespace tovik {
namespace {

// Fixture for the tests that drive the router inside a real window. The `window` and `router` come
// from the base fixture. The tests turn the event loop themselves wherever a page change, a focus
// move or an answer has to settle before it is checked.
class Router : public test::RouterWindowTest {
 protected:
  // A test that stops early at an ASSERT can leave a dialog route open over the window. The routes
  // are popped while the window still exists, and one turn of the event loop lets the work they
  // posted run before the fixture goes.
  void TearDown() override {
    for (auto* route : DialogRoute::stackOf(&window)) route->pop();
    QCoreApplication::processEvents();
  }

  // Null both when no page is shown and when the page is of another type, so comparing the result
  // with nullptr doubles as a check of the page's type.
  template <typename T>
  T* current() {
    return qobject_cast<T*>(router->currentPage());
  }
};

TEST_F(Router, BranchLocationsShowTheirPagesAndKeepTheirStacks) {
  router->go("/splash");
  EXPECT_EQ(router->location(), "/splash");
  // A top route stands outside the branches, so no branch shell is around it.
  EXPECT_EQ(router->shell(), nullptr);

  router->go("/connect/settings");
  EXPECT_EQ(router->location(), "/connect/settings");
  ASSERT_NE(current<PlaceholderPage>(), nullptr);
  EXPECT_EQ(current<PlaceholderPage>()->destination(), AppPageDestination::settings);
  // The go named one location but the stack holds two pages: the connect root and settings on top
  // of it. The later go to the root brings this count from 2 down to 1.
  EXPECT_EQ(router->stack(AppPrimaryDestination::connect).size(), 2);

  // Another branch keeps the connect stack; coming back to the connect root drops its pages.
  router->go("/servers");
  EXPECT_EQ(router->currentBranch(), AppPrimaryDestination::servers);
  EXPECT_EQ(router->stack(AppPrimaryDestination::connect).size(), 2);
  router->go("/connect");
  EXPECT_EQ(router->location(), "/connect");
  EXPECT_EQ(router->stack(AppPrimaryDestination::connect).size(), 1);
  EXPECT_EQ(current<PlaceholderPage>()->destination(), AppPageDestination::connect);
}

TEST_F(Router, WrongOrMissingExtrasShowTheUnavailablePage) {
  router->go("/connect/server-editor");
  EXPECT_NE(current<InvalidRoutePage>(), nullptr);
  router->go("/connect/server-editor", std::int64_t(12));  // a bare id is not the route's extra
  EXPECT_NE(current<InvalidRoutePage>(), nullptr);
  // The same id 12 as above, now inside the type the route declares, is accepted: the extra is
  // matched by type and not by the value it carries.
  router->go("/connect/server-editor", ServerEditorParams{12});
  EXPECT_NE(current<PlaceholderPage>(), nullptr);
  router->go("/connect/server-resource");
  EXPECT_NE(current<InvalidRoutePage>(), nullptr);
  router->go("/connect/server-manual-groups");
  EXPECT_NE(current<InvalidRoutePage>(), nullptr);
  // This route opens without an extra, so a missing one is an error only where the route requires
  // it.
  router->go("/connect/direct-regions");
  EXPECT_NE(current<PlaceholderPage>(), nullptr);
  // A route this platform leaves out: the router's own error screen.
  router->go("/connect/android-automation");
  EXPECT_EQ(router->currentPage()->objectName(), "route-not-found");
  // A redirect of the setup routes lands on the setup page.
  router->go("/setup/region", QString("CN"));
  EXPECT_EQ(router->location(), "/setup");
}

TEST_F(Router, InstalledBuildersGetTheExtra) {
  std::int64_t seen = 0;
  // The builder writes into a local of this test through a reference, so it may stay installed
  // only while the test runs.
  AppRouteList::instance().setBuilder(AppPageDestination::routingDataFile, [&](const RouteState& state) {
    // The result of get is dereferenced without a check, so the go below has to carry a
    // RoutingDataFileParams.
    seen = state.extra.get<RoutingDataFileParams>()->id;
    return new QLabel("file");
  });
  router->go("/advanced/routing-data-file", RoutingDataFileParams{44});
  EXPECT_EQ(seen, 44);
  EXPECT_EQ(router->location(), "/advanced/routing-data-file");
  // The route list is one instance shared by all tests. An empty builder takes this one out before
  // `seen` goes out of scope, and gives later tests the default page again.
  AppRouteList::instance().setBuilder(AppPageDestination::routingDataFile, {});
}

TEST_F(Router, PushAnswersWhatThePageClosesWith) {
  router->go("/connect");
  // Starts with a value that no page answers with, so an answer that never arrived differs both
  // from an empty one and from true.
  std::optional<QVariant> answer = QVariant("unset");
  // The coroutine reads its captures through the lambda object, so the lambda is kept in a named
  // variable that outlives the task. Calling a temporary lambda here would leave the captures
  // dangling after the first suspension.
  auto pushed = [&]() -> QCoro::Task<void> {
    answer = co_await AppNavigation::pushScoped(router->currentPage(), AppPageDestination::language);
  };
  // The task starts running at the call, so the page is pushed here and the coroutine then waits
  // at co_await until that page is popped.
  auto task = pushed();
  QCoreApplication::processEvents();
  EXPECT_EQ(router->location(), "/connect/language");
  QWidget* page = router->currentPage();
  // The value handed to pop becomes the result of the push. The task is then run to its end so
  // that `answer` is written before it is read.
  EXPECT_TRUE(router->pop(page, QVariant(true)));
  test::runTask(std::move(task));
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, QVariant(true));
  EXPECT_EQ(router->location(), "/connect");
  // The root cannot be popped.
  EXPECT_FALSE(router->pop(router->currentPage()));
}

// A pushed page opens with the keyboard at its first field, or at its start when it has none:
// never on its toolbar button or on Cancel, where Enter or Space would act. Tab from the start
// reaches the first field first.
TEST_F(Router, APushedPageOpensAtItsFirstFieldOrAtItsStart) {
  // Qt reports no focus widget for an application without an active window, so the focus checks
  // below mean something only once the window is active.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  struct Case {
    const char* name;
    bool withField;
  };
  for (const Case c : {Case{"form", true}, Case{"list", false}}) {
    SCOPED_TRACE(c.name);
    // Stays null in the "list" case; in the "form" case the builder fills it in when the page is
    // pushed.
    QLineEdit* field = nullptr;
    // Holds references to this pass's `c` and `field`. The next pass installs its own builder
    // before it pushes again, and the last one is removed after the loop.
    AppRouteList::instance().setBuilder(AppPageDestination::language, [&](const RouteState&) {
      auto* page = new QWidget;
      auto* column = new QVBoxLayout(page);
      // Added before the field and able to take the focus by Tab, so it comes first in the plain
      // order of creation. A page that left the focus to that order would open here.
      auto* toolbar = new QToolButton;
      toolbar->setObjectName("toolbar");
      column->addWidget(toolbar);
      auto* label = new QLabel("Language");
      column->addWidget(label);
      if (c.withField) {
        field = new QLineEdit;
        column->addWidget(field);
      }
      auto* cancel = new QPushButton("Cancel");
      cancel->setObjectName("cancel");
      column->addWidget(cancel);
      return page;
    });
    router->go("/connect");
    // The keyboard is on the root page, so the stack would hand it to the new page's first control.
    router->currentPage()->setFocus(Qt::OtherFocusReason);
    auto pushed = [&]() -> QCoro::Task<void> { co_await router->push("/connect/language"); };
    auto task = pushed();
    QCoreApplication::processEvents();
    QWidget* page = router->currentPage();
    ASSERT_NE(page, nullptr);
    // With a field the focus belongs on it. Without one it belongs on the page itself, although
    // the page still has two buttons that could take it.
    QWidget* expected = c.withField ? static_cast<QWidget*>(field) : page;
    EXPECT_EQ(QApplication::focusWidget(), expected)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    if (c.withField) {
      // Puts the keyboard back at the page's start, so that the Tab below shows where the order
      // begins: at the field, past the tool button that was created before it.
      page->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(page, Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), field);
    }
    EXPECT_TRUE(router->pop(page));
    test::runTask(std::move(task));
  }
  AppRouteList::instance().setBuilder(AppPageDestination::language, {});
}

TEST_F(Router, GoingElsewhereClosesPushedPagesWithoutAnswer) {
  router->go("/connect");
  std::optional<QVariant> answer = QVariant("unset");
  auto pushed = [&]() -> QCoro::Task<void> { answer = co_await router->push("/connect/backup"); };
  auto task = pushed();
  // The go comes while the push is still waiting. It drops the pushed page, and the waiting task
  // ends with an empty optional in place of "unset".
  router->go("/connect");
  test::runTask(std::move(task));
  EXPECT_FALSE(answer);
}

TEST_F(Router, ScopedPushesStayInTheCurrentBranch) {
  router->go("/connect");
  // The path is built from the branch the page is in: settings gives /connect/settings here and
  // /servers/settings after the go to the servers branch.
  EXPECT_EQ(AppNavigation::scopedPath(router->currentPage(), AppPageDestination::settings), "/connect/settings");
  // A bare id is not this route's extra, but that does not matter here: the test needs only a page
  // that sits in the servers branch.
  router->go("/servers/server-editor", std::int64_t(1));
  EXPECT_EQ(AppNavigation::currentPrimaryDestination(router->currentPage()), AppPrimaryDestination::servers);
  EXPECT_EQ(AppNavigation::scopedPath(router->currentPage(), AppPageDestination::settings), "/servers/settings");
  AppNavigation::goPrimaryRoot(router->currentPage(), AppPrimaryDestination::advanced);
  EXPECT_EQ(router->location(), "/advanced");
}

// Every page the router shows is made inside the widget that shows it: a page built on its own
// and moved in afterwards has every widget in it styled a second time under the window's style
// sheet, which on a long page took longer than a frame.
TEST_F(Router, PagesAreMadeInTheWidgetThatShowsThemAndStyledOnce) {
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  // One way for a page to be shown. `install` puts the test's builder in place, `open` brings the
  // page up and returns a task if it was pushed, and `holder` names the expected parent. The
  // holder is a function because a dialog route does not exist until `open` has run.
  struct Case {
    const char* name;
    std::function<void(const PageBuilder&)> install;
    std::function<std::optional<QCoro::Task<std::optional<QVariant>>>()> open;
    std::function<QWidget*()> holder;  // the widget that shows the page
  };
  using D = AppPageDestination;
  using Pushed = std::optional<QCoro::Task<std::optional<QVariant>>>;
  const Case cases[] = {
      {"a branch's root page", [](const PageBuilder& build) { AppRouteList::instance().setBuilder(D::servers, build); },
       [&]() -> Pushed {
         router->go("/servers");
         return std::nullopt;
       },
       [&] { return router->navigator(AppPrimaryDestination::servers); }},
      {"a pushed page", [](const PageBuilder& build) { AppRouteList::instance().setBuilder(D::language, build); },
       [&]() -> Pushed {
         router->go("/connect");
         return router->push("/connect/language");
       },
       [&] { return router->navigator(AppPrimaryDestination::connect); }},
      {"a branch page gone to", [](const PageBuilder& build) { AppRouteList::instance().setBuilder(D::theme, build); },
       [&]() -> Pushed {
         router->go("/connect/theme");
         return std::nullopt;
       },
       [&] { return router->navigator(AppPrimaryDestination::connect); }},
      {"a page with a typed extra",
       [](const PageBuilder& build) {
         // A builder registered this way gets the typed extra and the parent instead of a
         // RouteState. The wrapper makes a state with only the parent filled in, which is the one
         // field the test's builder reads.
         AppRouteList::instance().registerRequired<ServerEditorParams>(
             D::serverEditor, [build](const ServerEditorParams&, QWidget* parent) {
               return build(RouteState{QString(), RouteExtra(), QString(), parent});
             });
       },
       [&]() -> Pushed {
         router->go("/servers");
         return router->push("/servers/server-editor", ServerEditorParams{3});
       },
       [&] { return router->navigator(AppPrimaryDestination::servers); }},
      {"a dialog route's body",
       [](const PageBuilder& build) {
         AppRouteList::instance().registerRequired<SharePageParams>(
             D::share, [build](const SharePageParams&, QWidget* parent) {
               return build(RouteState{QString(), RouteExtra(), QString(), parent});
             });
       },
       [&]() -> Pushed {
         router->go("/connect");
         return router->push("/connect/share", SharePageParams{});
       },
       [&]() -> QWidget* {
         // Null when no dialog opened, so the parent checks fail with a message instead of reading
         // the front of an empty list.
         const auto routes = DialogRoute::stackOf(&window);
         return routes.isEmpty() ? nullptr : routes.front();
       }},
      {"a top route's page", [&](const PageBuilder& build) { router->setTopBuilder("/splash", build); },
       [&]() -> Pushed {
         router->go("/splash");
         return std::nullopt;
       },
       [&] { return router->view(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* madeIn = nullptr;
    // These become null if the page is deleted, so the ASSERT below also catches a page that was
    // built and then dropped while the events were handled.
    QPointer<QWidget> page;
    QPointer<QLabel> label;
    // Made before the page is built, so that no style change of the label can be missed. The
    // label's first polish is not counted, which is why the expected number is 0: anything above
    // it is a second styling.
    test::StyleChangeCount counter(test::StyleChangeCount::Counted::afterPolish);
    // Built as a screen builds its page: in the parent it is handed, with a styled label that
    // the page's layout measures while it is built (which polishes the label).
    c.install([&](const RouteState& state) -> QWidget* {
      madeIn = state.parent;
      page = new QWidget(state.parent);
      auto* layout = new QVBoxLayout(page);
      label = new QLabel(QStringLiteral("Styled once"), page);
      setTextStyle(label, TextToken::pageTitle);
      layout->addWidget(label);
      label->sizeHint();
      return page;
    });
    // Holds a task for the pushed cases and nothing for those reached by a go. Only a pushed page
    // has to be popped and its task finished before the next case.
    Pushed pushed = c.open();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(page && label);
    EXPECT_NE(madeIn, nullptr);
    EXPECT_EQ(madeIn, c.holder());
    EXPECT_EQ(page->parentWidget(), c.holder());
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(counter.of(label), 0);
    if (pushed) {
      router->pop(page);
      test::runTask(std::move(*pushed));
    }
    // Clears any dialog still open, so that the next dialog case finds its own route at the front
    // of the stack.
    for (auto* route : DialogRoute::stackOf(&window)) route->pop();
  }
  // The installed builders refer to locals of the loop above, which are gone by now, so they must
  // be taken out before another test opens these routes. The splash builder is kept by the router
  // itself and is cleared separately.
  for (const D d : {D::servers, D::language, D::theme, D::serverEditor, D::share}) {
    AppRouteList::instance().setBuilder(d, {});
  }
  router->setTopBuilder("/splash", {});
}

TEST_F(Router, DialogRoutesOpenOverThePage) {
  // The share dialog's extra is declared when its screen registers; the empty builder then
  // leaves the router's placeholder, so the test does not depend on which tests ran before.
  AppRouteList::instance().registerRequired<SharePageParams>(
      AppPageDestination::share, [](const SharePageParams&, QWidget*) -> QWidget* { return new QLabel("share"); });
  AppRouteList::instance().setBuilder(AppPageDestination::share, {});
  router->go("/connect");
  auto pushed = router->push("/connect/share", SharePageParams{});
  QCoreApplication::processEvents();
  auto routes = DialogRoute::stackOf(&window);
  ASSERT_EQ(routes.size(), 1);
  // The route takes its barrier from the current palette, so the expected colour is read from
  // there and not written out.
  EXPECT_EQ(routes[0]->options().barrier, ColorManager::instance().palette().barrier);
  EXPECT_TRUE(routes[0]->options().barrierDismissible);
  EXPECT_NE(qobject_cast<PlaceholderPage*>(routes[0]->body()), nullptr);
  // The page under it stays the location's page.
  EXPECT_EQ(router->location(), "/connect");
  // Popped without a value, so the push ends with an empty optional.
  routes[0]->pop();
  EXPECT_FALSE(test::runTask(std::move(pushed)));

  // Without its argument the share dialog holds the unavailable page.
  auto wrong = router->push("/connect/share");
  // Read straight after the push, without turning the event loop: the route is on the stack by the
  // time push returns.
  routes = DialogRoute::stackOf(&window);
  ASSERT_EQ(routes.size(), 1);
  EXPECT_NE(qobject_cast<InvalidRoutePage*>(routes[0]->body()), nullptr);
  routes[0]->pop();
  test::runTask(std::move(wrong));

  // The update route always shows the unavailable dialog, closed by its button.
  auto update = router->push("/connect/app-update");
  routes = DialogRoute::stackOf(&window);
  ASSERT_EQ(routes.size(), 1);
  // The button is looked up by its object name, so renaming it in the dialog breaks this test.
  auto* close = routes[0]->findChild<QPushButton*>("invalid-route-close");
  ASSERT_NE(close, nullptr);
  close->click();
  test::runTask(std::move(update));
  QCoreApplication::processEvents();
  EXPECT_TRUE(DialogRoute::stackOf(&window).isEmpty());
}

QCoro::Task<bool> answerNo() { co_return false; }
QCoro::Task<bool> answerYes() { co_return true; }
// The co_return is never reached but makes this function a coroutine. The exception is therefore
// kept in the task and thrown where the task is awaited, as when a real request fails. Without it
// the exception would leave the call itself, before there was a task to await.
QCoro::Task<bool> fails() {
  throw std::runtime_error("native side unreachable");
  co_return false;
}

TEST(LogGate, ShowsTheViewerOnlyForTheOrdinaryEdition) {
  RouteState state{"/connect/log-file", LogFileViewerParams{}, "k"};
  LogRouteGate ordinary(state, answerNo);
  QCoreApplication::processEvents();
  EXPECT_NE(ordinary.viewer(), nullptr);

  // A yes holds the viewer back and shows a message without a retry button: the question was
  // answered, so asking again would change nothing.
  LogRouteGate extension(state, answerYes);
  QCoreApplication::processEvents();
  EXPECT_EQ(extension.viewer(), nullptr);
  ASSERT_NE(extension.findChild<QLabel*>("log-gate-message"), nullptr);
  EXPECT_EQ(extension.findChild<QPushButton*>("log-gate-retry"), nullptr);

  int calls = 0;
  // The lambda is no coroutine; it passes on the task of a helper. The first call gives the
  // failing task and the second, made by the retry button, answers no, so one gate goes from the
  // error to the viewer.
  LogRouteGate failing(state, [&]() -> QCoro::Task<bool> {
    if (++calls == 1) return fails();
    return answerNo();
  });
  QCoreApplication::processEvents();
  auto* retry = failing.findChild<QPushButton*>("log-gate-retry");
  ASSERT_NE(retry, nullptr);
  retry->click();
  QCoreApplication::processEvents();
  // Exactly two: one question when the gate was made and one for the click.
  EXPECT_EQ(calls, 2);
  EXPECT_NE(failing.viewer(), nullptr);
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

TEST_F(Router, PageVisibilityFollowsTheTopPage) {
  router->go("/connect");
  QWidget* root = router->currentPage();
  // Every report is appended, so comparing the whole list also catches a report that was repeated
  // or came in the wrong order, which a last-value flag would hide.
  std::vector<bool> reports;
  new PageVisibility(root, [&](bool visible) { reports.push_back(visible); });
  QCoreApplication::processEvents();
  EXPECT_EQ(reports, std::vector<bool>{true});
  auto pushed = router->push("/connect/settings");
  QWidget* settings = router->currentPage();
  // Declared in the test's own scope, so it is still there when the popped settings page sends its
  // last report.
  std::vector<bool> settingsReports;
  new PageVisibility(settings, [&](bool visible) { settingsReports.push_back(visible); });
  QCoreApplication::processEvents();
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));
  router->pop(settings);
  test::runTask(std::move(pushed));
  QCoreApplication::processEvents();
  EXPECT_EQ(reports, (std::vector<bool>{true, false, true}));
  // The settings page reported true while on top and false once when it went.
  EXPECT_EQ(settingsReports, (std::vector<bool>{true, false}));
  // Another branch hides the connect root.
  router->go("/servers");
  // The root stays in the connect stack when another branch is shown; it is only hidden, and the
  // observer has to report that as well.
  QCoreApplication::processEvents();
  EXPECT_EQ(reports.back(), false);
}

TEST_F(Router, ModalObserverSeesDialogRoutes) {
  router->go("/connect");
  // Made before the push, so it sees the dialog both arrive and go.
  AppModalRouteObserver observer(&window);
  int changes = 0;
  QObject::connect(&observer, &AppModalRouteObserver::changed, [&] { ++changes; });
  EXPECT_FALSE(observer.hasPopupRoute());
  auto pushed = router->push("/connect/app-update");
  QCoreApplication::processEvents();
  EXPECT_TRUE(observer.hasPopupRoute());
  DialogRoute::stackOf(&window).front()->pop();
  test::runTask(std::move(pushed));
  // Closing is given several turns of the event loop, so the checks below see the settled state.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(observer.hasPopupRoute());
  // One change for the dialog opening and one for its closing. A higher count would mean listeners
  // were told although nothing had changed.
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// The settings shortcut is made the first time its bar shows it.
bool shortcutShown(PageAppBar* bar) { return bar->settingsShortcut() && bar->settingsShortcut()->isVisibleTo(bar); }

TEST_F(Router, SettingsShortcutOnNarrowServersRoot) {
  installPageChromeHooks();
  // Both branch roots get the same page, so a shortcut that shows on one and not on the other can
  // depend only on where the page stands.
  auto builder = [](const RouteState&) -> QWidget* {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new PageAppBar(QStringLiteral("Servers")));
    layout->addStretch(1);
    return page;
  };
  AppRouteList::instance().setBuilder(AppPageDestination::servers, builder);
  AppRouteList::instance().setBuilder(AppPageDestination::connect, builder);
  // Narrow enough for the shortcut, while the 721 used further down is too wide. The two widths
  // enclose the limit, and both have to be reconsidered if it moves.
  window.resize(700, 800);
  router->go("/servers");
  QCoreApplication::processEvents();
  auto* bar = router->currentPage()->findChild<PageAppBar*>();
  ASSERT_NE(bar, nullptr);
  // Makes the bar decide again at once, so the check does not depend on when the bar would do so
  // by itself.
  bar->refreshShortcut();
  ASSERT_TRUE(shortcutShown(bar));
  // In the keyboard order where the bar shows it: after the title.
  EXPECT_EQ(bar->titleLabel()->nextInFocusChain(), bar->settingsShortcut());
  // The shortcut pushes settings inside the servers branch. The root page stays under it, which is
  // why `bar` can still be used after the click.
  bar->settingsShortcut()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(router->location(), "/servers/settings");
  // Covered by the pushed page, the root's shortcut goes.
  bar->refreshShortcut();
  EXPECT_FALSE(shortcutShown(bar));
  // Back on the uncovered root, so the width alone now decides that the shortcut goes.
  router->go("/servers");
  window.resize(721, 800);
  QCoreApplication::processEvents();
  bar->refreshShortcut();
  EXPECT_FALSE(shortcutShown(bar));
  // Never on the connect root.
  window.resize(700, 800);
  router->go("/connect");
  QCoreApplication::processEvents();
  auto* connectBar = router->currentPage()->findChild<PageAppBar*>();
  connectBar->refreshShortcut();
  EXPECT_FALSE(shortcutShown(connectBar));
  EXPECT_EQ(connectBar->settingsShortcut(), nullptr) << "a shortcut never shown is made";
  AppRouteList::instance().setBuilder(AppPageDestination::servers, {});
  AppRouteList::instance().setBuilder(AppPageDestination::connect, {});
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// Each tunnel destination is opened from the advanced root with a draft, checked by its location
// and page type, and closed with an answer that must come back through openTunnelDetail.
TEST_F(Router, AdvancedRootPagesMapTheirDestinations) {
  struct Case {
    TunnelDestination tunnel;
    const char* path;
  };
  const Case cases[] = {{TunnelDestination::dns, "/advanced/tunnel-dns"},
                        {TunnelDestination::network, "/advanced/tunnel-network"},
                        {TunnelDestination::apple, "/advanced/apple-vpn"},
                        {TunnelDestination::android, "/advanced/android-vpn"},
                        {TunnelDestination::windows, "/advanced/windows-vpn"},
                        {TunnelDestination::interface, "/advanced/outbound-interface"}};
  // Replaces builders in the shared route list, so the ones for the tunnel, Xray and advanced
  // roots are taken out again at the end of the test.
  registerAdvancedRootRoutes(AppRouteList::instance());
  for (const auto& c : cases) {
    router->go("/advanced");
    // New and empty for each case, so a true can only have come from the page popped in this pass.
    std::optional<bool> answer;
    auto open = [&]() -> QCoro::Task<void> {
      answer = co_await openTunnelDetail(router->currentPage(), c.tunnel, PolicyEditorDraft(ConnectionConfiguration{}));
    };
    auto task = open();
    QCoreApplication::processEvents();
    EXPECT_EQ(router->location(), c.path);
    // The draft arrived: the page is the destination's, not the unavailable page.
    EXPECT_NE(qobject_cast<PlaceholderPage*>(router->currentPage()), nullptr) << c.path;
    // The page closes with a QVariant, and the caller gets it back as an optional bool.
    router->pop(router->currentPage(), QVariant(true));
    test::runTask(std::move(task));
    EXPECT_EQ(answer, true) << c.path;
  }

  const XrayRuntimeActions actions = xrayRuntimeActions();
  router->go("/advanced");
  // The action opens its page before it returns, so the location can be checked without turning
  // the event loop. The task is kept and finished after the pop, before the next action starts.
  auto lan = actions.lanProxy(router->currentPage());
  EXPECT_EQ(router->location(), "/advanced/lan-proxy");
  router->pop(router->currentPage());
  test::runTask(std::move(lan));
  auto viewer = actions.configFileViewer(router->currentPage(), ConfigFileViewerParams{});
  EXPECT_EQ(router->location(), "/advanced/config-file-viewer");
  EXPECT_NE(qobject_cast<PlaceholderPage*>(router->currentPage()), nullptr);
  router->pop(router->currentPage());
  test::runTask(std::move(viewer));

  // The Xray root's title is the same in every language.
  AppLanguage::instance().set(lookupAppLocalizations(AppLocale{"fa", {}, {}}), Qt::RightToLeft);
  // Opened after the language change, so the title is built under the right-to-left language and
  // still has to read "Xray".
  router->go("/advanced/xray");
  auto* bar = router->currentPage()->findChild<PageAppBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(kitText(bar->titleLabel()), "Xray");
  router->go("/advanced/tunnel");
  // The counterpart to the Xray title: this one is translated, so it is compared with the text of
  // the language now set and not with a fixed string.
  EXPECT_EQ(kitText(router->currentPage()->findChild<PageAppBar*>()->titleLabel()),
            AppLanguage::instance().l10n().prototypeVpnTunnel());
  // The language is shared by the whole process. English and left-to-right are put back so that
  // tests run afterwards do not see mirrored pages and other texts.
  AppLanguage::instance().set(lookupAppLocalizations(AppLocale{"en", {}, {}}), Qt::LeftToRight);
  for (auto d : {AppPageDestination::tunnel, AppPageDestination::xray, AppPageDestination::advanced}) {
    AppRouteList::instance().setBuilder(d, {});
  }
}

}  // namespace
}  // namespace tovik
