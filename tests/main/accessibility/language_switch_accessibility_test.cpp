// A live change of language as a screen reader hears it: the pages kept open across the change
// (the settings page opened from the servers branch, the connect page) name their controls in
// the new language at once, and the settings page's Back points the new reading direction; the
// way back to English names them in English again.

#include <gtest/gtest.h>

#include <QToolButton>

#include "accessibility_window_fixture.h"
#include "pages/connect/connect_page.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/settings_rules.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "service/settings/app_localizations_for_locale.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/event_bus/language_code.h"
#include "support/accessible_controls.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

class LanguageSwitchAccessibility : public AccessibilityWindowFixture {
 protected:
  // Chosen as the language page's Save chooses it, while the pages stay open.
  void choose(LanguageCode code) {
    runTask(root().bus().updateLanguageCode(code));
    ASSERT_TRUE(waitUntil([&] { return texts().localeName() == catalogue(code)->localeName(); }));
    settle();
  }

  static std::unique_ptr<AppLocalizations> catalogue(LanguageCode code) {
    return appLocalizationsForLocale(languageCodeResolvedLocale(code));
  }

  template <typename Page>
  Page* shownPage() {
    for (Page* page : window().findChildren<Page*>()) {
      if (page->isVisible()) return page;
    }
    return nullptr;
  }

  // The image of the Back arrow pointing back in this direction.
  static QImage backArrow(Qt::LayoutDirection direction) {
    return kitThemeIcon(KitGlyph::back, &AppPalette::foreground, direction == Qt::RightToLeft)
        .pixmap(QSize(20, 20))
        .toImage();
  }

  // What a screen reader hears of the page's controls: their names, in the walk's order.
  static QStringList controlNames(QWidget* page) {
    QStringList names;
    walkAccessibles(QAccessible::queryAccessibleInterface(page), [&](QAccessibleInterface* accessible) {
      if (isControl(accessible)) names << accessible->text(QAccessible::Name);
    });
    return names;
  }
};

TEST_F(LanguageSwitchAccessibility, TheSettingsPagesNamesAndBackFollowTheLanguageBothWays) {
  // English chosen rather than followed from the system: the language row names it.
  choose(LanguageCode::en);
  go(QStringLiteral("/servers/settings"));
  SettingsPage* page = shownPage<SettingsPage>();
  ASSERT_NE(page, nullptr);
  QToolButton* back = page->findChild<PageAppBar*>()->backButton();
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->isVisible());
  const QStringList english = controlNames(page);
  ASSERT_TRUE(english.contains(QStringLiteral("Back")));
  ASSERT_TRUE(english.contains(QStringLiteral("Dark")));

  for (const LanguageCode code : {LanguageCode::fa, LanguageCode::ru, LanguageCode::en}) {
    SCOPED_TRACE(int(code));
    choose(code);
    ASSERT_EQ(shownPage<SettingsPage>(), page);
    const std::unique_ptr<AppLocalizations> t = catalogue(code);
    const QStringList heard = controlNames(page);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(back)->text(QAccessible::Name), t->prototypeBack());
    EXPECT_EQ(back->icon().pixmap(QSize(20, 20)).toImage(),
              backArrow(code == LanguageCode::fa ? Qt::RightToLeft : Qt::LeftToRight));
    // The language row is named by the language it shows.
    for (const QString& name : {t->prototypeSystem(), t->themePageLight(), t->themePageDark(),
                                languageNativeLabel(*t, code), t->backupTitle()}) {
      EXPECT_TRUE(heard.contains(name)) << name.toStdString() << " not in " << heard.join(" | ").toStdString();
    }
    EXPECT_EQ(unusableControls(page).join(QLatin1Char('\n')).toStdString(), "");
    if (code == LanguageCode::en)
      EXPECT_EQ(heard.join(QStringLiteral(" | ")).toStdString(), english.join(QStringLiteral(" | ")).toStdString());
  }
}

TEST_F(LanguageSwitchAccessibility, TheConnectPagesNamesFollowTheLanguage) {
  storeVlessServer(services().database(), QStringLiteral("Alpha"));
  go(QStringLiteral("/connect"));
  choose(LanguageCode::en);
  ConnectPage* page = shownPage<ConnectPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->button().accessibleName().startsWith(QStringLiteral("Connect")); }));
  // The home list is made off the UI thread: its rows are heard once they are there.
  ASSERT_TRUE(waitUntil([&] { return controlNames(page).contains(QStringLiteral("Alpha")); }));
  const QStringList english = controlNames(page);

  for (const LanguageCode code : {LanguageCode::fa, LanguageCode::en}) {
    SCOPED_TRACE(int(code));
    choose(code);
    ASSERT_EQ(shownPage<ConnectPage>(), page);
    const std::unique_ptr<AppLocalizations> t = catalogue(code);
    const QStringList heard = controlNames(page);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&page->button())
                    ->text(QAccessible::Name)
                    .startsWith(t->prototypeConnect()));
    for (const QString& name : {t->prototypeAddServer(), t->prototypeSettings()}) {
      EXPECT_TRUE(heard.contains(name)) << name.toStdString() << " not in " << heard.join(" | ").toStdString();
    }
    EXPECT_EQ(unusableControls(page).join(QLatin1Char('\n')).toStdString(), "");
    if (code == LanguageCode::en) {
      // The home list's group names are made again off the UI thread in the new language.
      waitUntil([&] { return controlNames(page) == english; });
      EXPECT_EQ(controlNames(page).join(QStringLiteral(" | ")).toStdString(),
                english.join(QStringLiteral(" | ")).toStdString());
    }
  }
}

}  // namespace
}  // namespace tovik::test
