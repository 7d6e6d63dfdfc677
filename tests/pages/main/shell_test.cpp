// The branch shell's start with progress and retry, the splash's bootstrap, the root view's
// rebuild rules, direction and window frame.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/errors/app_failure.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/launch/splash/splash_page.h"
#include "pages/main/adaptive_main_shell.h"
#include "pages/main/app_language.h"
#include "pages/main/app_router.h"
#include "pages/main/desktop_window_frame.h"
#include "pages/main/go_route_app.h"
#include "pages/main/placeholder_page.h"
#include "pages/shared/kit_text.h"
#include "core/async/completion.h"
#include "l10n/lookup_app_localizations.h"
#include "support/launch_routes.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/settle.h"
#include "support/style_change_count.h"

namespace tovik {
namespace {

using test::settle;

// A service start that fails until told otherwise, counting its runs.
struct FakeStart {
  // Raised before the failure is thrown, so failed starts count too.
  int runs = 0;
  bool fail = true;
  // The exception is thrown inside the coroutine, so it travels in the task and reaches whoever
  // awaits it, not the code that makes the call.
  QCoro::Task<void> operator()() {
    ++runs;
    if (fail) throw AppFailure(FailureCategory::storage, "databaseUnavailable");
    co_return;
  }
};

// Follows one shell through three starts: the first fails, the retry button's succeeds, and a
// direct retry() runs on top of running services. Attaching must happen once over all of them.
TEST(Shell, FailedStartOffersRetryAndAttachesOnce) {
  FakeStart start;
  int attaches = 0;
  int detaches = 0;
  QWidget* context = nullptr;
  ShellHooks hooks;
  // Holds the fake by reference, so a later change of start.fail applies to the next start of the
  // same shell.
  hooks.serviceInit = [&]() { return start(); };
  hooks.attach = [&](QWidget* c) {
    ++attaches;
    context = c;
  };
  hooks.detach = [&] { ++detaches; };
  auto* branches = new QStackedWidget;
  {
    // The block ends the shell's life before the test does, so the detach count can be read after
    // it.
    AdaptiveMainShell shell(branches, hooks);
    settle();
    EXPECT_EQ(shell.phase(), AdaptiveMainShell::Phase::failed);
    auto* error = shell.findChild<QLabel*>("service-initialization-error");
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->text().isEmpty());
    auto* retry = shell.findChild<QPushButton*>("service-initialization-retry");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(kitText(retry), AppLanguage::instance().l10n().prototypeRetry());

    start.fail = false;
    std::vector<AdaptiveMainShell::Phase> phases;
    // Connected after the first failure, so the list holds only what the retry causes: starting,
    // then running.
    QObject::connect(&shell, &AdaptiveMainShell::phaseChanged,
                     [&](AdaptiveMainShell::Phase p) { phases.push_back(p); });
    retry->click();
    settle();
    EXPECT_EQ(phases, (std::vector{AdaptiveMainShell::Phase::starting, AdaptiveMainShell::Phase::running}));
    EXPECT_EQ(attaches, 1);
    EXPECT_EQ(context, &shell);
    // Starting again (the services are up) never attaches twice.
    shell.retry();
    settle();
    EXPECT_EQ(attaches, 1);
    EXPECT_EQ(start.runs, 3);
  }
  // One detach for the one attach, although the services were started three times.
  EXPECT_EQ(detaches, 1);
}

// Starts well, fails later and fails again, with a change of language before and after the first
// failure, to pin down when the retry screen is made and how it keeps its texts up to date.
TEST(Shell, RetryScreenIsMadeWhenAStartFailsInTheLanguageThenInForce) {
  FakeStart start;
  start.fail = false;
  ShellHooks hooks;
  hooks.serviceInit = [&]() { return start(); };
  AdaptiveMainShell shell(new QStackedWidget, hooks);
  settle();
  EXPECT_EQ(shell.phase(), AdaptiveMainShell::Phase::running);
  EXPECT_EQ(shell.findChild<QPushButton*>("service-initialization-retry"), nullptr);  // never shown

  // A later start fails: the retry screen appears, in the language now in force, and follows it.
  AppLanguage::instance().set(lookupAppLocalizations(AppLocale{"fa", {}, {}}), Qt::RightToLeft);
  start.fail = true;
  // Called while the shell is running; this is how the test gets a second start without a button
  // to press.
  shell.retry();
  settle();
  EXPECT_EQ(shell.phase(), AdaptiveMainShell::Phase::failed);
  auto* retry = shell.findChild<QPushButton*>("service-initialization-retry");
  ASSERT_NE(retry, nullptr);
  // The shell itself is never shown, so isVisible() would be false for its children. This asks
  // whether the button would be visible if the shell were.
  EXPECT_TRUE(retry->isVisibleTo(&shell));
  EXPECT_EQ(kitText(retry), AppLanguage::instance().l10n().prototypeRetry());
  EXPECT_FALSE(shell.findChild<QLabel*>("service-initialization-error")->text().isEmpty());
  // Changes the language with no new start in between, so the existing button has to update its
  // own text. It also puts English back in the shared instance for the tests that follow.
  AppLanguage::instance().set(lookupAppLocalizations(AppLocale{"en", {}, {}}), Qt::LeftToRight);
  EXPECT_EQ(kitText(retry), AppLanguage::instance().l10n().prototypeRetry());

  // A second failure reuses the same screen.
  start.fail = false;
  retry->click();
  settle();
  start.fail = true;
  shell.retry();
  settle();
  // Counts all buttons of that name, hidden ones included, so a second screen laid over the first
  // would be noticed.
  EXPECT_EQ(shell.findChildren<QPushButton*>("service-initialization-retry").size(), 1);
}

// Serves as the service start or as the showing of the window where a test is interested in
// neither.
QCoro::Task<void> noWork() { co_return; }

// The whole list of routes is compared, so each destination has to lead to its own route and to
// exactly one navigation.
TEST(Splash, BootstrapChoosesTheFirstPage) {
  struct Case {
    LaunchDestination destination;
    const char* route;
  };
  for (const Case c : {Case{LaunchDestination::connect, "/connect"}, Case{LaunchDestination::setup, "/setup"}}) {
    QStringList went;
    SplashPage page([c]() -> QCoro::Task<LaunchDestination> { co_return c.destination; }, noWork,
                    [&](const QString& route) { went << route; });
    settle();
    EXPECT_EQ(went, QStringList{c.route});
  }
}

TEST(Splash, FailureShowsTheWindowAndRetryNavigatesOnce) {
  int attempts = 0;
  int shown = 0;
  auto gate = std::make_shared<Completion>();
  SplashController::Bootstrap bootstrap = [&]() -> QCoro::Task<LaunchDestination> {
    const int attempt = ++attempts;
    // Only the first attempt fails. Later ones stop at the same gate, so the two presses below are
    // both under way when it opens.
    if (attempt == 1) throw AppFailure(FailureCategory::storage, "preferencesUnreadable");
    co_await gate->wait();
    co_return LaunchDestination::connect;
  };
  SplashController::ShowMainWindow show = [&]() -> QCoro::Task<void> {
    ++shown;
    throw std::runtime_error("no window");  // ignored
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call directly instead of being carried by the task.
    co_return;
  };
  QStringList went;
  SplashPage page(bootstrap, show, [&](const QString& route) { went << route; });
  settle();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(page.controller().state().failed);
  // The failed start leaves the page in place with a button and a text, and no route has been
  // taken.
  auto* retry = page.findChild<QPushButton*>("splash-retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_FALSE(page.findChild<QLabel*>("splash-error")->text().isEmpty());
  // Two quick presses start two attempts; the first success navigates, the second does not.
  retry->click();
  retry->click();
  settle();
  // One failed attempt and two presses: the second press is not swallowed while the first is
  // waiting.
  EXPECT_EQ(attempts, 3);
  // The failure is cleared when a retry starts, before its result is known, as the gate is still
  // closed here.
  EXPECT_FALSE(page.controller().state().failed);
  gate->set();
  settle();
  // Both attempts have now succeeded, yet only one route is recorded.
  EXPECT_EQ(went, QStringList{"/connect"});
}

class RootView : public ::testing::Test {
 protected:
  // Layout direction and language belong to the whole process, so a test that switched to Persian
  // must not leave them to the next one.
  void TearDown() override {
    QApplication::setLayoutDirection(Qt::LeftToRight);
    AppLanguage::instance().set(lookupAppLocalizations(AppLocale{"en", {}, {}}), Qt::LeftToRight);
  }

  // Makes a shown window and lets it settle, by which time the splash has moved on to "/connect".
  // The application keeps a pointer to preferences_ and a callback into this fixture, so tests
  // hold it in a local variable that ends before the fixture does.
  std::unique_ptr<GoRouteApp> make(bool caption) {
    GoRouteApp::Options options;
    options.shell.serviceInit = noWork;
    options.drawCaption = caption;
    // Reads the member at each call, so a test that wants a dark desktop sets system before it
    // calls make().
    options.systemBrightness = [this] { return system; };
    options.preferences = &preferences_;
    auto app = std::make_unique<GoRouteApp>(options);
    app->resize(580, 840);
    app->show();
    settle();
    return app;
  }

  Brightness system = Brightness::light;
  // The window's own preferences: the process has none installed in tests.
  test::TempDir dir_;
  PreferencesKey preferences_{std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))};
  // The callback returns preferences_, so this is declared after that member and destroyed before
  // it.
  test::ScopedLaunchRoutes launch_{[this]() -> PreferencesKey& { return preferences_; }};
};

TEST_F(RootView, OnlyThemeLanguageAndBrandRebuild) {
  auto app = make(false);
  EXPECT_EQ(app->router().location(), "/connect");
  // The start may already have rebuilt the view, so the checks compare with this count and not
  // with zero.
  const int base = app->rebuilds();
  auto& bus = app->bus();
  test::runTask(bus.setServerSort(ServerSortOrder::name));
  test::runTask(bus.setLatencyDisplay(LatencyDisplay::signalBars));
  bus.updatePinging(true);
  settle();
  EXPECT_EQ(app->rebuilds(), base);

  // One change of theme costs exactly one rebuild; the three settings changed above cost none.
  test::runTask(bus.updateThemeCode(ThemeCode::dark));
  settle();
  EXPECT_EQ(app->rebuilds(), base + 1);
  EXPECT_EQ(app->themeController().theme().brightness, Brightness::dark);
  BrandState brand;
  // A new brand counts as a change and rebuilds the view even though its colour profile turns out
  // to be unusable.
  brand.subscriptionId = 4;
  brand.colorProfile = QStringLiteral("not a profile");
  bus.updateBrand(brand);
  settle();
  EXPECT_EQ(app->rebuilds(), base + 2);
  EXPECT_FALSE(app->themeController().theme().branded);  // an invalid profile: built-in palettes
  // The location survives every rebuild.
  EXPECT_EQ(app->router().location(), "/connect");
  test::runTask(bus.updateThemeCode(ThemeCode::system));
  test::runTask(bus.setServerSort(ServerSortOrder::defaultOrder));
  test::runTask(bus.setLatencyDisplay(LatencyDisplay::milliseconds));
}

TEST_F(RootView, SystemThemeFollowsTheDesktop) {
  system = Brightness::dark;
  auto app = make(false);
  EXPECT_EQ(app->themeController().theme().brightness, Brightness::dark);
}

// Direction is set on the layer that holds the pages. The caption lies outside that layer, which
// is how it can stay left to right while the pages turn.
TEST_F(RootView, PersianLaysPagesOutRightToLeftButNotTheCaption) {
  auto app = make(true);
  test::runTask(app->bus().updateLanguageCode(LanguageCode::fa));
  settle();
  EXPECT_EQ(app->directionLayer()->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(app->router().currentPage()->layoutDirection(), Qt::RightToLeft);
  QWidget* caption = app->frame()->caption();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->objectName(), "desktop-window-caption");
  EXPECT_EQ(caption->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(caption->height(), 32);
  EXPECT_EQ(caption->findChild<QLabel*>("desktop-window-title")->text(), "Tovik");
  // Pages get the window less the caption.
  EXPECT_EQ(app->directionLayer()->height(), app->height() - 32);
  // The placeholder's title follows the language.
  auto* page = qobject_cast<PlaceholderPage*>(app->router().currentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->title(), AppLanguage::instance().l10n().prototypeConnect());

  // A second language change, now to a left-to-right one, shows that the direction is worked out
  // again and does not stick.
  test::runTask(app->bus().updateLanguageCode(LanguageCode::ru));
  settle();
  EXPECT_EQ(app->directionLayer()->layoutDirection(), Qt::LeftToRight);
  test::runTask(app->bus().updateLanguageCode(LanguageCode::system));
}

TEST_F(RootView, WithoutOwnCaptionThePageFillsTheWindow) {
  auto app = make(false);
  EXPECT_EQ(app->frame()->caption(), nullptr);
  EXPECT_EQ(app->directionLayer()->height(), app->height());
}

TEST_F(RootView, TheShellAndItsNavigatorsAreStyledOnlyWhereTheyAreMade) {
  // Counted from before the window exists: the shell is made once the splash leaves for the
  // first branch, in the shown window. A part made elsewhere and moved in is styled again at
  // each move (the navigators were moved twice, with the branches' container and the shell).
  test::StyleChangeCount counter;
  // Made after the counter, so the style changes of the window's own construction are counted too.
  auto app = make(false);
  auto* shell = qobject_cast<AdaptiveMainShell*>(app->router().shell());
  ASSERT_NE(shell, nullptr);
  auto* branches = shell->findChild<QStackedWidget*>(QStringLiteral("branches"));
  QList<QWidget*> parts{shell, branches, shell->findChild<QWidget*>(QStringLiteral("service-initialization-progress")),
                        shell->findChild<QProgressBar*>()};
  // Adds one navigator for each primary destination, including branches that have not been opened.
  for (const auto branch : allPrimaryDestinations()) parts << app->router().navigator(branch);
  QStringList restyled;
  for (QWidget* part : parts) {
    ASSERT_NE(part, nullptr);
    // One style change is allowed, the one a part gets where it is made. Any further one puts the
    // part in the list, so the failure message names all offenders at once.
    if (counter.of(part) > 1) restyled << counter.styledAmong({part});
  }
  EXPECT_TRUE(restyled.isEmpty()) << restyled.join(QStringLiteral(", ")).toStdString();
  // The parents confirm the same from the other side: the shell sits directly in the router's view
  // and the navigator directly in the branches' stack.
  EXPECT_EQ(shell->parentWidget(), app->router().view());
  EXPECT_EQ(app->router().navigator(AppPrimaryDestination::connect)->parentWidget(), branches);
}

// The window starts at 580 pixels and is then resized across the limit, so the theme has to follow
// a live resize: 720 is the last compact width and 721 the first wide one.
TEST_F(RootView, CompactAtSevenHundredTwentyPixels) {
  auto app = make(false);
  app->resize(720, 700);
  settle();
  EXPECT_TRUE(app->themeController().theme().compact);
  app->resize(721, 700);
  settle();
  EXPECT_FALSE(app->themeController().theme().compact);
}

}  // namespace
}  // namespace tovik
