// The language and theme pages' holders over the real event bus and preference file: the shown
// choice changes nothing until Save, which stores, publishes, tells the user and closes the page.

#include <gtest/gtest.h>

#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/settings/language/language_controller.h"
#include "pages/settings/theme/theme_page_controller.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::run;

class LanguageAndThemeTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  PreferencesKey preferences{std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))};
  AppEventBus bus{preferences};
  test::RecordingPageUi ui;
};

TEST_F(LanguageAndThemeTest, TheLanguageChangesOnlyOnSave) {
  LanguageController holder(bus, ui);
  EXPECT_EQ(holder.state().languageCode, LanguageCode::system);  // follows the system at first

  holder.updateLanguageCode(LanguageCode::fa);
  holder.updateLanguageCode(std::nullopt);
  EXPECT_EQ(holder.state().languageCode, LanguageCode::fa);
  EXPECT_EQ(bus.state().languageCode, LanguageCode::system);
  EXPECT_EQ(run(preferences.readLanguageCode()), std::nullopt);

  // A second press while the first runs does nothing.
  QCoro::Task<void> first = holder.save();
  QCoro::Task<void> second = holder.save();
  run(std::move(second));
  run(std::move(first));
  EXPECT_EQ(bus.state().languageCode, LanguageCode::fa);
  EXPECT_EQ(run(preferences.readLanguageCode()), std::optional<QString>(QStringLiteral("fa")));
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Settings saved")});
  EXPECT_EQ(ui.kinds().count(QStringLiteral("pop")), 1);
  EXPECT_FALSE(holder.state().saving);

  // Saving the language in force still stores, tells and closes.
  LanguageController again(bus, ui);
  EXPECT_EQ(again.state().languageCode, LanguageCode::fa);
  run(again.save());
  EXPECT_EQ(ui.kinds().count(QStringLiteral("pop")), 2);
}

TEST_F(LanguageAndThemeTest, TheThemePageSavesItsChoiceAndLeavingWithoutSavingChangesNothing) {
  {
    ThemeController leaving(bus, ui);
    leaving.updateThemeCode(ThemeCode::dark);
  }
  EXPECT_EQ(bus.state().themeCode, ThemeCode::system);

  ThemeController holder(bus, ui);
  holder.updateThemeCode(ThemeCode::light);
  ui.current = false;  // something lies above the page: it stays
  run(holder.save());
  EXPECT_EQ(bus.state().themeCode, ThemeCode::light);
  EXPECT_EQ(run(preferences.readThemeCode()), std::optional<QString>(QStringLiteral("light")));
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Settings saved")});
  EXPECT_EQ(ui.kinds().count(QStringLiteral("pop")), 0);
}

}  // namespace
}  // namespace tovik
