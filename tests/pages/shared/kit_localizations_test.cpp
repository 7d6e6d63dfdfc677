// The window's catalogue across a change of language: texts a page took before the change (a
// wait that began in the old language) stay readable after it.

#include <gtest/gtest.h>

#include "l10n/lookup_app_localizations.h"
#include "pages/shared/kit_localizations.h"

namespace tovik {
namespace {

TEST(KitLocalizations, TextsTakenBeforeAChangeOfLanguageStayReadableAndComeBackWithIt) {
  KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}));
  const AppLocalizations& english = KitLocalizations::current();
  KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("fa"), {}, {}}));
  EXPECT_EQ(english.prototypeBack(), QStringLiteral("Back"));
  EXPECT_NE(KitLocalizations::current().prototypeBack(), QStringLiteral("Back"));
  KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}));
  EXPECT_EQ(&KitLocalizations::current(), &english);
}

}  // namespace
}  // namespace tovik
