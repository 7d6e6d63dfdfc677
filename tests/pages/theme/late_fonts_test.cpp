// The fonts registered only after the window's first frame. This file must run before any test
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

// A monospace label under the window's look, made before Geist Mono is registered, draws with
// Geist Mono once shown after the registration, in English and in Persian, exactly as a label
// made afterwards does; before the registration it drew with a stand-in.
TEST(LateFonts, TextInAFontRegisteredAfterTheFirstFrameDrawsWithItOnceShown) {
  const AppFontsReport& first = registerFirstFrameFonts();
  EXPECT_TRUE(first.failed.isEmpty()) << first.failed.join(", ").toStdString();
  for (const QString& family : {AppFontFamily::sans, AppFontFamily::flags, AppFontFamily::tabularDigits}) {
    EXPECT_TRUE(first.families.contains(family)) << "the first frame draws with " << family.toStdString();
  }
  ASSERT_FALSE(QFontDatabase::families().contains(AppFontFamily::mono)) << "registered only after the first frame";
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));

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
  std::vector<std::unique_ptr<QLabel>> early;
  std::vector<QImage> stoodIn;
  for (const Case& c : cases) {
    early.push_back(label(c));
    stoodIn.push_back(drawnLabel(*early.back()));
  }

  const AppFontsReport& every = registerAppFonts();
  EXPECT_EQ(&every, &first);
  EXPECT_TRUE(every.families.contains(AppFontFamily::mono));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::unique_ptr<QLabel> late = label(cases[i]);
    early[i]->show();
    EXPECT_EQ(QFontInfo(early[i]->font()).family(), AppFontFamily::mono) << cases[i].name;
    const QFontMetrics metrics(early[i]->font());
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("WWWW")))
        << cases[i].name << ": every letter as wide as the next";
    const QImage shown = drawnLabel(*early[i]);
    EXPECT_EQ(shown, drawnLabel(*late)) << cases[i].name << ": drawn as a label made after the registration";
    EXPECT_NE(shown, stoodIn[i]) << cases[i].name << ": no longer the stand-in";
  }
}

}  // namespace
}  // namespace tovik
