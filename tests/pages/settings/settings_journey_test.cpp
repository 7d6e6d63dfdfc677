// A user's way through the real window over real services on a temporary profile: open
// Settings, switch to dark, switch the language to Persian and see the window right to left,
// bind a backup folder and back up, clear the servers, restore, and find them all again.
// (The connect page's Settings button is another screen's; the journey starts from the router.)

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include "l10n/lookup_app_localizations.h"
#include "pages/main/go_route_app.h"
#include "pages/settings/backup/backup_page.h"
#include "pages/settings/language/language_page.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/settings_routes.h"
#include "pages/settings/settings_services_fixture.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/rows/settings_rows.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

// Finishes without suspending, so openWindow can pass it both for the services' start and for
// showing the main window: neither step then does any work in this test.
QCoro::Task<void> nothing() { co_return; }

class SettingsJourneyTest : public test::SettingsServicesTest {
 protected:
  // The base set-up comes first because it creates the services these getters dereference. Each
  // getter looks its member up when called, so registering while app_ is still null is fine, but
  // no settings route may be built before openWindow. The bus handed to the pages is the app's
  // own, not the fixture's `bus`, and the assertions below therefore read app_->bus().
  void SetUp() override {
    SettingsServicesTest::SetUp();
    PageServices services;
    services.preferences = [this]() -> PreferencesKey& { return *preferences; };
    services.bus = [this]() -> AppEventBus& { return app_->bus(); };
    services.dataCleanup = [this]() -> AppDataCleanupService& { return *cleanup; };
    services.startup = [this]() -> AppStartupService& { return *startup; };
    services.backup = [this]() -> BackupService& { return *backup; };
    registerSettingsRoutes(AppRouteList::instance(), services,
                           []() -> QCoro::Task<QString> { co_return QStringLiteral("25.3.6"); });
  }

  // The order matters. The language is reset while the app's bus still exists, then the window
  // goes and takes app_ with it, and the base tears down last because the pages use its services.
  // The route list and the layout direction belong to the whole process: builders left behind
  // would call getters holding a dead fixture, and a later test would start right to left.
  void TearDown() override {
    // app_ is null when a test ends before openWindow, and then there is no bus to reset.
    if (app_) run(app_->bus().updateLanguageCode(LanguageCode::system));
    window_.reset();
    app_ = nullptr;
    for (const auto d : {AppPageDestination::settings, AppPageDestination::language, AppPageDestination::backup,
                         AppPageDestination::desktopSettings, AppPageDestination::theme}) {
      AppRouteList::instance().setBuilder(d, {});
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
    SettingsServicesTest::TearDown();
  }

  void openWindow() {
    GoRouteApp::Options options;
    options.preferences = preferences.get();
    options.shell.serviceInit = nothing;
    options.showMainWindow = nothing;
    // Fixed to light, so a dark theme can only come from the click on the dark choice.
    options.systemBrightness = [] { return Brightness::light; };
    options.initialLocation = QStringLiteral("/connect");
    window_ = std::make_unique<QWidget>();
    app_ = new GoRouteApp(options);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout gives app_ the window as its parent, so window_ owns it and app_ is a plain
    // pointer that TearDown has to clear.
    layout->addWidget(app_);
    window_->resize(1100, 800);
    window_->show();
  }

  // The visible control the user can see with this accessible name.
  template <typename W = QWidget>
  W* control(const QString& name) {
    // Pages and labels appear some passes of the event loop after a click, so the search is
    // repeated until it matches. Hidden widgets are skipped because a page covered by another
    // stays in the tree. When nothing matches, the failure is recorded and null returned; click
    // stops on null, other callers have to check.
    W* found = nullptr;
    test::waitUntil([&] {
      for (W* w : window_->findChildren<W*>()) {
        if (w->accessibleName() == name && w->isVisible()) {
          found = w;
          return true;
        }
      }
      return false;
    });
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  // The visible button showing this text (the dialogs' buttons).
  QAbstractButton* buttonWithText(const QString& text) {
    QAbstractButton* found = nullptr;
    test::waitUntil([&] {
      for (QAbstractButton* b : window_->findChildren<QAbstractButton*>()) {
        // Asking for an enabled button as well keeps the click from landing on one that would
        // ignore it. Only descendants of window_ are searched.
        if (b->text() == text && b->isVisible() && b->isEnabled()) {
          found = b;
          return true;
        }
      }
      return false;
    });
    EXPECT_NE(found, nullptr) << text.toStdString();
    return found;
  }
  template <typename Page>
  Page* shownPage() {
    Page* found = nullptr;
    test::waitUntil([&] {
      for (Page* p : window_->findChildren<Page*>()) {
        // Without an early exit the last visible match wins. Nothing is recorded when the wait
        // runs out, so callers assert on the result themselves.
        if (p->isVisible()) found = p;
      }
      return found != nullptr;
    });
    return found;
  }
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }

  std::unique_ptr<QWidget> window_;
  GoRouteApp* app_ = nullptr;
};

TEST_F(SettingsJourneyTest, DarkThenPersianThenBackUpClearAndRestore) {
  storeUserData();
  // Taken before the window opens, as the reference for both the clearing and the restore at the
  // end.
  const Json before = userData();
  openWindow();
  app_->router().go(QStringLiteral("/settings"));
  SettingsPage* settings = shownPage<SettingsPage>();
  ASSERT_NE(settings, nullptr);

  // Dark, at once and stored.
  click(control(QStringLiteral("settings-theme-dark")));
  ASSERT_TRUE(test::waitUntil([&] { return app_->bus().state().themeCode == ThemeCode::dark; }));
  EXPECT_EQ(run(preferences->readThemeCode()), std::optional<QString>(QStringLiteral("dark")));
  // The bus changes before the button is redrawn, so the checked mark gets its own wait.
  auto* dark = control<ThemeChoiceButton>(QStringLiteral("settings-theme-dark"));
  EXPECT_TRUE(test::waitUntil([&] { return dark->isChecked(); }));

  // Persian, chosen in the list and saved: the window relabels and turns right to left.
  click(control(QStringLiteral("settings-language")));
  LanguagePage* language = shownPage<LanguagePage>();
  ASSERT_NE(language, nullptr);
  auto* select = control<SettingSelect>(QStringLiteral("language-select"));
  ASSERT_NE(select, nullptr);
  QAction* persian = nullptr;
  // The entry is found by its native name, which is the same in every interface language, and
  // triggered directly without opening the menu.
  for (QAction* action : select->options()->actions()) {
    if (action->text() == QStringLiteral("فارسی")) persian = action;
  }
  ASSERT_NE(persian, nullptr);
  persian->trigger();
  // Choosing an entry only changes the page's draft; the bus must keep the old language until Save
  // is clicked.
  EXPECT_EQ(app_->bus().state().languageCode, LanguageCode::system) << "nothing changes before Save";
  click(control(QStringLiteral("language-save")));
  ASSERT_TRUE(test::waitUntil([&] { return QApplication::layoutDirection() == Qt::RightToLeft; }));
  EXPECT_EQ(app_->directionLayer()->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(run(preferences->readLanguageCode()), std::optional<QString>(QStringLiteral("fa")));
  const auto fa = lookupAppLocalizations(AppLocale{QStringLiteral("fa"), {}, {}});
  ASSERT_TRUE(test::waitUntil([&] { return !language->isVisible(); }));
  // This is the pointer obtained before the language page opened, so the checks below prove that
  // the existing page relabels itself and is not merely built anew.
  ASSERT_TRUE(settings->isVisible());
  auto* bar = settings->findChild<PageAppBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->titleLabel()->text(), fa->prototypeSettings());
  EXPECT_EQ(control<SettingsLinkRow>(QStringLiteral("settings-language"))->title(), QStringLiteral("فارسی"));
  EXPECT_EQ(control<SettingsLinkRow>(QStringLiteral("settings-clear-all-data"))->title(), fa->clearAllAppData());
  EXPECT_EQ(settings->layoutDirection(), Qt::RightToLeft);

  // A backup folder is bound (and written at once), then written again with Back up now.
  picker->folder = backupFolder;
  click(control(QStringLiteral("settings-backup")));
  BackupPage* backupPage = shownPage<BackupPage>();
  ASSERT_NE(backupPage, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return !backupPage->holder().state().loading; }));
  click(control(QStringLiteral("backup-choose-folder")));
  // Binding also writes a first backup, so the wait covers the end of that work and not just the
  // bound folder.
  ASSERT_TRUE(test::waitUntil([&] { return backupPage->holder().state().bound() && !backupPage->holder().state().busy(); }));
  ASSERT_TRUE(QFile::exists(backupFile()));
  // Without this the file from the binding would satisfy the next wait at once, and Back up now
  // would prove nothing.
  QFile::remove(backupFile());
  click(control(QStringLiteral("backup-now")));
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(backupFile()) && !backupPage->holder().state().busy(); }));
  click(backupPage->findChild<PageAppBar*>()->backButton());
  ASSERT_TRUE(test::waitUntil([&] { return !backupPage->isVisible() && settings->isVisible(); }));
  EXPECT_EQ(control<SettingsLinkRow>(QStringLiteral("settings-backup"))->subtitle(), backupFile());

  // Every server cleared, after the warning.
  click(control(QStringLiteral("settings-clear-connection-resources")));
  // The window is Persian by now, so the dialog's button is looked up by its Persian text.
  click(buttonWithText(fa->prototypeConfirmClearData()));
  ASSERT_TRUE(test::waitUntil([&] { return count("core_config") == 0 && !settings->holder().state().clearingData; }));
  EXPECT_NE(userData(), before);

  // Restored from the file, after its confirmation: every row is back.
  click(control(QStringLiteral("settings-backup")));
  // The earlier backup page was left with its back button, so the pointer is fetched again from
  // what is visible now.
  backupPage = shownPage<BackupPage>();
  ASSERT_TRUE(test::waitUntil([&] { return !backupPage->holder().state().busy(); }));
  click(control(QStringLiteral("backup-restore")));
  click(buttonWithText(fa->backupRestore()));
  // Three is the number of servers storeUserData writes: Grouped, Plain and Raw.
  ASSERT_TRUE(test::waitUntil([&] { return count("core_config") == 3 && !backupPage->holder().state().busy(); }));
  // The comparison holds even if restored rows get new ids, because userData names a server's
  // group instead of giving its id.
  EXPECT_EQ(userData(), before);
}

}  // namespace
}  // namespace tovik
