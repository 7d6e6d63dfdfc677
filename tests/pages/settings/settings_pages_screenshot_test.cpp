// Every settings page drawn in every look (light and dark, English and Persian, narrow and wide)
// over the real services, with a bound backup folder and a written backup.

#include <QVBoxLayout>

#include "pages/settings/backup/backup_page.h"
#include "pages/settings/language/language_page.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/startup/desktop_startup_page.h"
#include "pages/settings/theme/theme_page.h"
#include "pages/settings/settings_services_fixture.h"
#include "support/screenshots.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

class SettingsPagesScreenshotTest : public test::SettingsServicesTest {
 protected:
  // The data is stored before the folder is selected, so the backup written by the selection has
  // rows to carry. The picker needs its folder before select asks for it.
  void SetUp() override {
    SettingsServicesTest::SetUp();
    storeUserData();
    picker->folder = backupFolder;
    run(backup->load());
    run(backup->select(false, false, {}));
  }

  template <typename Page>
  QStringList shoot(const QString& screen, std::function<Page*()> make, std::function<bool(Page&)> ready) {
    // The page is made inside the callback, so every window shootScreen passes in gets a page of
    // its own, owned by that window through the layout. The wait comes after show and before the
    // callback returns, so a page is not drawn while it is still loading.
    return test::shootScreen(screen, [&](QWidget& window) {
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      Page* page = make();
      layout->addWidget(page);
      window.show();
      EXPECT_TRUE(test::waitUntil([&] { return ready(*page); }));
    });
  }

  // The services are fixture members passed by reference, while both version texts are constants,
  // which keeps the pictures the same from run to run.
  SettingsPageServices pageServices() {
    return SettingsPageServices{*preferences,
                                *bus,
                                *cleanup,
                                *startup,
                                *backup,
                                [] { return QStringLiteral("1.4.2"); },
                                []() -> QCoro::Task<QString> { co_return QStringLiteral("25.3.6"); }};
  }
};

TEST_F(SettingsPagesScreenshotTest, EveryPageDrawsInEveryLook) {
  // Gathers the results of all five screens, so one bad screen does not keep the later ones from
  // being drawn and the final message lists them together.
  QStringList blank;
  blank << shoot<SettingsPage>(
      QStringLiteral("settings"), [this] { return new SettingsPage(pageServices()); },
      [](SettingsPage& page) {
        // The core version comes from a coroutine, separately from the loading flags; without this
        // condition the placeholder version could end up in the picture.
        return !page.holder().state().loading && !page.desktop().state().loading &&
               page.holder().state().xrayVersion != kUnknownVersion;
      });
  // This page takes only the bus and has nothing to load, so it counts as ready at once; the theme
  // page below does the same.
  blank << shoot<LanguagePage>(
      QStringLiteral("language"), [this] { return new LanguagePage(*bus); }, [](LanguagePage&) { return true; });
  blank << shoot<BackupPage>(
      QStringLiteral("backup"), [this] { return new BackupPage(*backup); },
      [](BackupPage& page) { return !page.holder().state().loading; });
  blank << shoot<DesktopStartupPage>(
      QStringLiteral("desktop_startup"),
      [this] {
        return new DesktopStartupPage(SettingsController::Services{*preferences, *bus, *cleanup, *startup, {}, {}},
                                      DesktopSettingsController::Services{*startup, *preferences});
      },
      [](DesktopStartupPage& page) { return !page.holder().state().loading && !page.desktop().state().loading; });
  blank << shoot<ThemePage>(
      QStringLiteral("theme"), [this] { return new ThemePage(*bus); }, [](ThemePage&) { return true; });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

}  // namespace
}  // namespace tovik
