// The setup screens as a newcomer meets them, inside the application's router: where Tab goes,
// that every icon comes from the kit, that a list with nothingToDo to scroll has no scroll bar, and
// that every page laid over the setup has a way back.

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/app_database.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "l10n/lookup_app_localizations.h"
#include "pages/launch/setup/setup_interface_page.h"
#include "pages/launch/setup/setup_page.h"
#include "pages/launch/setup/setup_widgets.h"
#include "pages/main/app_language.h"
#include "pages/main/app_router.h"
#include "pages/main/go_route_app.h"
#include "pages/main/placeholder_page.h"
#include "support/launch_routes.h"
#include "support/run_task.h"
#include "support/offline_setup_service.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "support/window_checks.h"
#include "support/settle.h"

namespace tovik {
namespace {

QCoro::Task<void> nothingToDo() { co_return; }

using test::settle;

class WindowPolishTest : public ::testing::Test {
 protected:
  void start(int width, LanguageCode language = LanguageCode::en) {
    ++run_;
    database_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db%1.sqlite").arg(run_)));
    // Fresh preferences, so that each start shows the welcome step.
    preferences_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences%1.json").arg(run_))));
    window_ = std::make_unique<QWidget>();
    SetupPage::setServiceFactory([this] {
      return std::make_shared<SetupService>(
          *preferences_, test::offlineSetupDependencies(*database_, ConnectionPlatform::windows,
                                                        {{"eth0", {"192.168.1.20"}, true}, {"wlan0", {}, false}}));
    });
    GoRouteApp::Options options;
    options.preferences = preferences_.get();
    options.shell.serviceInit = nothingToDo;
    options.systemBrightness = [] { return Brightness::light; };
    options.initialLocation = QStringLiteral("/setup");
    app_ = new GoRouteApp(options);
    window_->resize(width, 840);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(app_);
    window_->show();
    test::runTask(app_->bus().updateLanguageCode(language));
    page_ = app_->findChild<SetupPage*>();
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !page_->controller()->state().busy; }));
    settle();
  }

  void TearDown() override {
    if (app_) test::runTask(app_->bus().updateLanguageCode(LanguageCode::system));
    delete app_;
    app_ = nullptr;
    window_.reset();
    SetupPage::setServiceFactory({});
    QApplication::setLayoutDirection(Qt::LeftToRight);
    if (database_) {
      test::runTask(database_->close());
      database_.reset();
    }
  }

  void toConfiguration() {
    page_->controller()->handleAction(SetupAction::acceptPrivacy);
    ASSERT_TRUE(test::waitUntil([&] { return !page_->controller()->state().busy; }));
    ASSERT_EQ(page_->controller()->state().step, SetupStep::configuration);
    settle();
  }

  test::TempDir dir_;
  int run_ = 0;
  std::unique_ptr<PreferencesKey> preferences_;
  test::ScopedLaunchRoutes launch_{[this]() -> PreferencesKey& { return *preferences_; }};
  std::unique_ptr<AppDatabase> database_;
  std::unique_ptr<QWidget> window_;
  GoRouteApp* app_ = nullptr;
  SetupPage* page_ = nullptr;
};

// Tab visits the privacy link and then the agreement, and nothingToDo that does not act (the page,
// its scrolling body, the labels), compact and wide, left to right and right to left.
TEST_F(WindowPolishTest, TabVisitsOnlyTheWelcomeStepsControlsInReadingOrder) {
  struct Case {
    int width;
    LanguageCode language;
  };
  for (const Case& c : {Case{580, LanguageCode::en}, Case{1100, LanguageCode::en}, Case{580, LanguageCode::fa},
                        Case{1100, LanguageCode::fa}}) {
    SCOPED_TRACE(testing::Message() << c.width << " " << int(c.language));
    start(c.width, c.language);
    EXPECT_EQ(test::tabOrder(page_).join(" | "), QStringLiteral("setup-privacy-link | setup-agree"));
    toConfiguration();
    EXPECT_EQ(test::tabOrder(page_).join(" | "), QStringLiteral("setup-interface-row | setup-region-row | setup-back"));
    TearDown();
  }
}

TEST_F(WindowPolishTest, EveryIconOfTheSetupScreensComesFromTheKit) {
  start(580);
  EXPECT_EQ(test::foreignIcons(window_.get()).join(" | "), QString());
  toConfiguration();
  EXPECT_EQ(test::foreignIcons(window_.get()).join(" | "), QString());
  QTest::mouseClick(page_->findChild<SetupRow*>(QStringLiteral("setup-interface-row")), Qt::LeftButton);
  SetupInterfacePage* list = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (list = app_->findChild<SetupInterfacePage*>()) != nullptr; }));
  settle();
  EXPECT_EQ(test::foreignIcons(list).join(" | "), QString());
  auto* back = list->findChild<QToolButton*>(QStringLiteral("setup-app-bar-back"));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(isKitIcon(back->icon()));
  // Two interfaces fit the window: nothingToDo to scroll, no scroll bar.
  auto* scroll = list->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

// The region row opens a page that the window does not have yet; it still has Back and
// Escape, so the setup can be finished.
TEST_F(WindowPolishTest, APlaceholderOverTheSetupHasBackAndEscape) {
  start(580);
  toConfiguration();
  auto openRegions = [&]() -> PlaceholderPage* {
    QTest::mouseClick(page_->findChild<SetupRow*>(QStringLiteral("setup-region-row")), Qt::LeftButton);
    PlaceholderPage* shown = nullptr;
    if (!test::waitUntil([&] {
          shown = app_->findChild<PlaceholderPage*>();
          return shown && app_->router().currentPage() == shown && shown->isVisible();
        })) {
      return nullptr;
    }
    settle();
    return shown;
  };
  PlaceholderPage* placeholder = openRegions();
  ASSERT_NE(placeholder, nullptr);
  auto* back = placeholder->findChild<QToolButton*>(QStringLiteral("page-app-bar-back"));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isVisible());
  EXPECT_TRUE(isKitIcon(back->icon()));
  EXPECT_EQ(test::tabOrder(placeholder).join(" | "), QStringLiteral("page-app-bar-back"));

  // Escape reaches the page where the keyboard is: the active window's focus lies in it.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  ASSERT_TRUE(placeholder->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == placeholder);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return app_->router().currentPage() == page_; }));
  ASSERT_TRUE(test::waitUntil([&] { return !page_->controller()->state().busy; }));

  placeholder = openRegions();
  ASSERT_NE(placeholder, nullptr);
  placeholder->findChild<QToolButton*>(QStringLiteral("page-app-bar-back"))->click();
  ASSERT_TRUE(test::waitUntil([&] { return app_->router().currentPage() == page_; }));
  ASSERT_TRUE(test::waitUntil([&] { return !page_->controller()->state().busy; }));
  EXPECT_EQ(page_->controller()->state().step, SetupStep::configuration);
}

}  // namespace
}  // namespace tovik
