// A user's way through the application's own window over its services on a temporary profile:
// open Settings, switch to dark, switch the language to Persian and see the window right to left,
// choose a backup folder in the folder dialog, back up, clear the servers, restore from the file,
// and find every row again. (The connect page's Settings button belongs to another screen; the
// journey opens the settings route under the connect branch, as that button does.)

#include <QMenu>
#include <QPointer>
#include <QTest>

#include "pages/shared/kit_text.h"
#include "l10n/lookup_app_localizations.h"
#include "main/app_services.h"
#include "pages/settings/backup/backup_page.h"
#include "pages/settings/language/language_page.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/settings_services_fixture.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"
#include "support/app_window_fixture.h"
#include "support/folder_dialog.h"

namespace tovik {
namespace {

using test::run;

class SettingsWindowJourneyTest : public test::AppWindowFixture {
 protected:
  void TearDown() override {
    AppWindowFixture::TearDown();
    QApplication::setLayoutDirection(Qt::LeftToRight);
  }

  AppDatabase& db() { return services().database(); }

  // The visible button showing this text (the buttons of the confirmation dialogs).
  QAbstractButton* buttonWithText(const QString& text) {
    QAbstractButton* found = nullptr;
    test::waitUntil([&] {
      for (QAbstractButton* b : window().findChildren<QAbstractButton*>()) {
        if (b->text() == text && b->isVisible() && b->isEnabled()) found = b;
      }
      return found != nullptr;
    });
    EXPECT_NE(found, nullptr) << text.toStdString();
    return found;
  }

  // Chooses the folder in the folder dialog once it is open.
  void chooseFolder(const QString& folder) { test::chooseFolderInOpenDialog(folder); }

  template <typename Page>
  Page* shownPage() {
    Page* found = nullptr;
    test::waitUntil([&] {
      for (Page* p : window().findChildren<Page*>()) {
        if (p->isVisible()) found = p;
      }
      return found != nullptr;
    });
    EXPECT_NE(found, nullptr);
    return found;
  }
};

TEST_F(SettingsWindowJourneyTest, DarkThenPersianThenBackUpClearAndRestore) {
  test::storeSettingsUserData(db());
  const Json before = test::settingsUserData(db());
  const QString folder = dir_.file(QStringLiteral("backups"));
  QDir().mkpath(folder);
  const QString file = QDir(folder).filePath(QStringLiteral("Tovik-backup.json"));

  go(QStringLiteral("/connect/settings"));
  SettingsPage* settings = shownPage<SettingsPage>();
  ASSERT_NE(settings, nullptr);

  // Dark, at once and stored.
  click(waitForNamed(QStringLiteral("settings-theme-dark")));
  ASSERT_TRUE(test::waitUntil([&] { return root().bus().state().themeCode == ThemeCode::dark; }));
  EXPECT_EQ(run(services().preferences().readThemeCode()), std::optional<QString>(QStringLiteral("dark")));

  // Persian, chosen in the list and saved: the window relabels and turns right to left.
  click(waitForNamed(QStringLiteral("settings-language")));
  QPointer<LanguagePage> language = shownPage<LanguagePage>();
  ASSERT_NE(language, nullptr);
  auto* select = waitForNamed<SettingSelect>(QStringLiteral("language-select"));
  ASSERT_NE(select, nullptr);
  QAction* persian = nullptr;
  for (QAction* action : select->options()->actions()) {
    if (kitText(action) == QStringLiteral("فارسی")) persian = action;
  }
  ASSERT_NE(persian, nullptr);
  persian->trigger();
  test::settle();
  EXPECT_EQ(root().bus().state().languageCode, LanguageCode::system) << "nothing changes before Save";
  click(waitForNamed(QStringLiteral("language-save")));
  ASSERT_TRUE(test::waitUntil([&] { return QApplication::layoutDirection() == Qt::RightToLeft; }));
  EXPECT_EQ(root().directionLayer()->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(run(services().preferences().readLanguageCode()), std::optional<QString>(QStringLiteral("fa")));
  const auto fa = lookupAppLocalizations(AppLocale{QStringLiteral("fa"), {}, {}});
  ASSERT_TRUE(test::waitUntil([&] { return (!language || !language->isVisible()) && settings->isVisible(); }));
  EXPECT_EQ(settings->findChild<PageAppBar*>()->titleLabel()->text(), fa->prototypeSettings());
  EXPECT_EQ(waitForNamed<SettingsLinkRow>(QStringLiteral("settings-clear-all-data"))->title(), fa->clearAllAppData());
  EXPECT_EQ(settings->layoutDirection(), Qt::RightToLeft);

  // A backup folder chosen in the folder dialog is bound and written at once; Back up now writes again.
  click(waitForNamed(QStringLiteral("settings-backup")));
  BackupPage* backupPage = shownPage<BackupPage>();
  ASSERT_NE(backupPage, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return !backupPage->holder().state().busy(); }));
  click(waitForNamed(QStringLiteral("backup-choose-folder")));
  chooseFolder(folder);
  ASSERT_TRUE(test::waitUntil([&] {
    return backupPage->holder().state().bound() && !backupPage->holder().state().busy();
  })) << appFailureMessage(*fa, backupPage->holder().state().backup.error).toStdString();
  ASSERT_TRUE(QFile::exists(file)) << backupPage->holder().state().backup.settings.target->label.toStdString();
  QFile::remove(file);
  click(waitForNamed(QStringLiteral("backup-now")));
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(file) && !backupPage->holder().state().busy(); }));
  const QPointer<BackupPage> leaving = backupPage;
  click(backupPage->findChild<PageAppBar*>()->backButton());
  ASSERT_TRUE(test::waitUntil([&] { return (!leaving || !leaving->isVisible()) && settings->isVisible(); }));

  // Every server cleared, after the warning.
  click(waitForNamed(QStringLiteral("settings-clear-connection-resources")));
  click(buttonWithText(fa->prototypeConfirmClearData()));
  ASSERT_TRUE(test::waitUntil(
      [&] { return run(CoreConfigDao(db()).allRowsBySubId(0)).empty() && !settings->holder().state().clearingData; }));
  EXPECT_NE(test::settingsUserData(db()), before);

  // Restored from the file after its confirmation: the servers and everything else are back.
  click(waitForNamed(QStringLiteral("settings-backup")));
  backupPage = shownPage<BackupPage>();
  ASSERT_TRUE(test::waitUntil([&] { return !backupPage->holder().state().busy(); }));
  click(waitForNamed(QStringLiteral("backup-restore")));
  click(buttonWithText(fa->backupRestore()));
  ASSERT_TRUE(test::waitUntil(
      [&] { return run(CoreConfigDao(db()).allRowsBySubId(0)).size() == 3 && !backupPage->holder().state().busy(); }));
  EXPECT_EQ(test::settingsUserData(db()), before);
}

// Launch at login as the desktop keeps it: what was switched on stays on until switched off.
class RememberedLaunchAtLogin final : public LaunchAtLoginAdapter {
 public:
  LaunchAtLoginStatus query() override {
    return {enabled ? LaunchAtLoginState::enabled : LaunchAtLoginState::disabled, std::nullopt};
  }
  LaunchAtLoginStatus setEnabled(bool on) override {
    enabled = on;
    return query();
  }
  bool enabled = false;
};

class SettingsStartupJourneyTest : public SettingsWindowJourneyTest {
 protected:
  PlatformParts windowParts() override {
    PlatformParts made = SettingsWindowJourneyTest::windowParts();
    made.makeLaunchAtLogin = [adapter = launchAtLogin] { return adapter; };
    return made;
  }
  bool switchShowsOn(const char* key) {
    auto* toggle = waitForNamed<QAbstractButton>(QString::fromLatin1(key));
    return toggle && toggle->isChecked();
  }

  std::shared_ptr<RememberedLaunchAtLogin> launchAtLogin = std::make_shared<RememberedLaunchAtLogin>();
};

TEST_F(SettingsStartupJourneyTest, AfterClearingAllDataTheStartUpSwitchesShowOff) {
  go(QStringLiteral("/connect/settings"));
  SettingsPage* settings = shownPage<SettingsPage>();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return waitForNamed(QStringLiteral("settings-launch-at-login"))->isEnabled(); }));
  click(waitForNamed(QStringLiteral("settings-launch-at-login")));
  click(waitForNamed(QStringLiteral("settings-start-hidden")));
  ASSERT_TRUE(test::waitUntil([&] {
    return launchAtLogin->enabled && switchShowsOn("settings-launch-at-login") &&
           switchShowsOn("settings-start-hidden");
  }));

  click(waitForNamed(QStringLiteral("settings-clear-all-data")));
  click(buttonWithText(QStringLiteral("Confirm clear data")));
  ASSERT_TRUE(test::waitUntil([&] { return !settings->holder().state().clearingData; }));
  EXPECT_FALSE(launchAtLogin->enabled);
  EXPECT_FALSE(run(services().preferences().readDesktopStartHidden()));
  // The page shows what is stored now.
  EXPECT_TRUE(test::waitUntil(
      [&] { return !switchShowsOn("settings-launch-at-login") && !switchShowsOn("settings-start-hidden"); }));
}

// The language page opens with the keyboard on its select, not on Cancel: Enter where the
// keyboard is leaves the page open and the language as it was.
TEST_F(SettingsWindowJourneyTest, TheLanguagePageOpensAtItsSelectAndEnterDoesNotCancel) {
  go(QStringLiteral("/connect/settings"));
  ASSERT_NE(shownPage<SettingsPage>(), nullptr);
  window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  click(waitForNamed(QStringLiteral("settings-language")));
  QPointer<LanguagePage> language = shownPage<LanguagePage>();
  ASSERT_NE(language, nullptr);
  auto* select = waitForNamed<SettingSelect>(QStringLiteral("language-select"));
  ASSERT_NE(select, nullptr);
  EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == select; }))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  test::settle();
  EXPECT_TRUE(language && language->isVisible());
  EXPECT_EQ(root().bus().state().languageCode, LanguageCode::system);
}

TEST_F(SettingsWindowJourneyTest, TheChosenThemeIsTheOneMarked) {
  go(QStringLiteral("/connect/settings"));
  ASSERT_NE(shownPage<SettingsPage>(), nullptr);
  const auto marked = [&] {
    QStringList checked;
    for (const char* key : {"settings-theme-system", "settings-theme-light", "settings-theme-dark"}) {
      auto* choice = waitForNamed<QAbstractButton>(QString::fromLatin1(key));
      if (choice && choice->isChecked()) checked << QString::fromLatin1(key);
    }
    return checked;
  };
  struct Step {
    const char* press;
    ThemeCode code;
  };
  for (const Step step : {Step{"settings-theme-dark", ThemeCode::dark}, Step{"settings-theme-light", ThemeCode::light},
                          Step{"settings-theme-system", ThemeCode::system}}) {
    SCOPED_TRACE(step.press);
    click(waitForNamed(QString::fromLatin1(step.press)));
    ASSERT_TRUE(test::waitUntil([&] { return root().bus().state().themeCode == step.code; }));
    EXPECT_TRUE(test::waitUntil([&] { return marked() == QStringList{QString::fromLatin1(step.press)}; }))
        << marked().join(u',').toStdString();
  }
}

}  // namespace
}  // namespace tovik
