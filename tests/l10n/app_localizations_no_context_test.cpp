/*
 * Checks that the localizations fetched without a context follow the language last published on
 * the event bus; each case publishes and then fetches again, so an answer kept from the first case
 * would fail in the second.
 */
#include "service/settings/app_localizations_no_context.h"

#include <gtest/gtest.h>

#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

TEST(AppLocalizationsNoContext, FollowsTheLanguageOnTheEventBus) {
  test::TempDir dir;
  PreferencesKey preferences(std::make_shared<PreferenceStore>(dir.file("preferences.json")));
  AppEventBus bus(preferences);
  struct Case {
    LanguageCode language;
    const char* localeName;
    const char16_t* more;
  };
  const Case cases[] = {
      {LanguageCode::en, "en", u"More"},
      {LanguageCode::zh, "zh", u"更多"},
      {LanguageCode::zhHant, "zh_Hant", u"更多"},
      {LanguageCode::ru, "ru", u"Подробнее"},
  };
  for (const auto& c : cases) {
    auto state = bus.state();
    state.languageCode = c.language;
    bus.publish(state);
    const auto l10n = appLocalizationsNoContext();
    // The zh and zh_Hant rows expect the same "more" text, so this check alone tells those two
    // catalogues apart.
    EXPECT_EQ(l10n->localeName(), c.localeName);
    EXPECT_EQ(l10n->homeAnnouncementMore(), QString::fromUtf16(c.more));
  }
}

}  // namespace
}  // namespace tovik
