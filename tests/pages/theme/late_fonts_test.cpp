// The fonts the window's first frame does not draw with. This file must run before any test
// of its binary registers every font (the binary's files run in name order).
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <memory>
#include <vector>

#include "pages/shared/kit_text.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/style_roles.h"

namespace tovik {
namespace {

QImage drawnLabel(QLabel& label) { return label.grab().toImage(); }

// The window's first frame registers every family but the monospace one. A monospace label under
// the window's look, made through the kit, registers it on the way and draws with Geist Mono, in
// English and in Persian, exactly as a label made once every font is registered; so does a
// monospace font taken from a token. Every font registered later gives no second copy.
TEST(LateFonts, TheMonospaceFamilyIsRegisteredByItsFirstText) {
  const AppFontsReport& first = registerFirstFrameFonts();
  EXPECT_TRUE(first.failed.isEmpty()) << first.failed.join(", ").toStdString();
  for (const QString& family : {AppFontFamily::sans, AppFontFamily::flags, AppFontFamily::tabularDigits}) {
    EXPECT_TRUE(first.families.contains(family)) << "the first frame draws with " << family.toStdString();
  }
  ASSERT_FALSE(QFontDatabase::families().contains(AppFontFamily::mono)) << "registered only when first asked for";
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  // A sans token's font asks for no monospace family.
  AppTypography::font(AppTypography::rowValue());
  ASSERT_FALSE(QFontDatabase::families().contains(AppFontFamily::mono));

  struct Case {
    const char* name;
    QString text;
    Qt::LayoutDirection direction;
  };
  const std::vector<Case> cases{
      {"English", QStringLiteral("01:23:45 iiii WWWW"), Qt::LeftToRight},
      {"Persian", QStringLiteral("۰۱:۲۳ اتصال 01:23:45 iiii"), Qt::RightToLeft},
  };
  const auto label = [](const Case& c) {
    auto made = std::make_unique<QLabel>();
    setMonospace(made.get());
    made->setLayoutDirection(c.direction);
    setKitText(made.get(), c.text);
    made->resize(320, 40);
    return made;
  };
  std::vector<std::unique_ptr<QLabel>> firstUse;
  std::vector<QImage> drawn;
  for (const Case& c : cases) {
    firstUse.push_back(label(c));
    drawn.push_back(drawnLabel(*firstUse.back()));
  }
  EXPECT_TRUE(QFontDatabase::families().contains(AppFontFamily::mono));

  const AppFontsReport& every = registerAppFonts();
  EXPECT_EQ(&every, &first);
  EXPECT_TRUE(every.families.contains(AppFontFamily::mono));
  EXPECT_EQ(every.families.count(AppFontFamily::mono), 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    firstUse[i]->show();
    EXPECT_EQ(QFontInfo(firstUse[i]->font()).family(), AppFontFamily::mono) << cases[i].name;
    const QFontMetrics metrics(firstUse[i]->font());
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("WWWW")))
        << cases[i].name << ": every letter as wide as the next";
    const std::unique_ptr<QLabel> late = label(cases[i]);
    EXPECT_EQ(drawn[i], drawnLabel(*late)) << cases[i].name << ": drawn as a label made after every registration";
  }
  const QFont clock = AppTypography::font(AppTypography::homeConnectionClock());
  EXPECT_EQ(QFontInfo(clock).family(), AppFontFamily::mono);
}

}  // namespace
}  // namespace tovik
