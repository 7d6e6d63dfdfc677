// The kit's glyph set: one picture per glyph, and the check that every screen's screenshot
// test runs over its controls (no icon drawn with a character or by the style).

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmapCache>
#include <QLabel>
#include <QPushButton>
#include <QHBoxLayout>
#include <QToolButton>
#include <map>
#include <set>

#include "pages/shared/kit_glyph_view.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "support/window_checks.h"

namespace tovik {
namespace {

constexpr int kLastGlyph = static_cast<int>(KitGlyph::maximize);

// Two meanings never share a look by accident: each glyph has its own name and draws a picture
// of its own, not empty and not a copy of another glyph's.
TEST(KitIcons, EveryGlyphHasItsOwnNameAndPicture) {
  std::set<QString> names;
  std::vector<std::pair<QString, QImage>> pictures;
  for (int i = 0; i <= kLastGlyph; ++i) {
    const auto glyph = static_cast<KitGlyph>(i);
    const QIcon icon = kitIcon(glyph, 24, Qt::black);
    const QString name = icon.name();
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(isKitIcon(icon));
    EXPECT_TRUE(names.insert(name).second) << "name used twice";
    const QImage picture = kitGlyph(glyph, 24, Qt::black).toImage();
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) inked += qAlpha(picture.pixel(x, y)) > 0;
    }
    EXPECT_GT(inked, 12) << "draws (almost) nothing";
    for (const auto& [other, seen] : pictures)
      EXPECT_NE(picture, seen) << "draws the picture of " << other.toStdString();
    pictures.emplace_back(name, picture);
  }
}

// A glyph is drawn once for each look and shared after: the same look gives the same picture,
// drawn as a fresh one would be, and any change of glyph, size, colour, pixel ratio or direction
// gives a picture of its own.
TEST(KitIcons, AGlyphIsDrawnOnceForEachLook) {
  const QColor ink(0x33, 0x66, 0x99);
  const QPixmap first = kitGlyph(KitGlyph::chevron, 16, ink, 2.0, true);
  const QPixmap again = kitGlyph(KitGlyph::chevron, 16, ink, 2.0, true);
  EXPECT_EQ(first.cacheKey(), again.cacheKey());
  EXPECT_EQ(first.size(), QSize(32, 32));
  EXPECT_EQ(first.devicePixelRatio(), 2.0);
  QPixmapCache::clear();
  EXPECT_EQ(kitGlyph(KitGlyph::chevron, 16, ink, 2.0, true).toImage(), first.toImage());

  struct Other {
    const char* name;
    QPixmap picture;
    QSize size;
  };
  const Other others[] = {
      {"another glyph", kitGlyph(KitGlyph::server, 16, ink, 2.0, true), QSize(32, 32)},
      {"another size", kitGlyph(KitGlyph::chevron, 14, ink, 2.0, true), QSize(28, 28)},
      {"another colour", kitGlyph(KitGlyph::chevron, 16, ink.lighter(), 2.0, true), QSize(32, 32)},
      {"another pixel ratio", kitGlyph(KitGlyph::chevron, 16, ink, 1.5, true), QSize(24, 24)},
      {"the other direction", kitGlyph(KitGlyph::chevron, 16, ink, 2.0, false), QSize(32, 32)},
  };
  for (const Other& other : others) {
    EXPECT_EQ(other.picture.size(), other.size) << other.name;
    EXPECT_NE(other.picture.toImage(), first.toImage()) << other.name;
  }
}

TEST(KitIcons, CharactersDrawnAsIconsAreFoundAndWordsAreNot) {
  struct Case {
    const char* text;
    bool button;
    bool fault;
  };
  const Case cases[] = {
      {"⋯", true, true},
      {"⋮", true, true},
      {"+", true, true},
      {"＋", true, true},
      {"…", true, true},
      {"+  Add network", true, true},
      {"✓  Use", true, true},
      {"⟳  Updates and sources", true, true},
      {"Round robin  ▾", true, true},
      {"⚠ Connection failed", false, true},
      {"📣 News", false, true},
      {"Use 1 entry servers", true, false},
      {"Tokyo → Osaka", false, false},
      {"—", false, false},
      {"—", true, false},
      {"∞", false, false},
      {"1", true, false},
      {"🇩🇪", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(!test::characterIconFault(QString::fromUtf8(c.text), c.button).isEmpty(), c.fault);
  }
  // The user's own data (a server named with an emoji) is not the screen's icon.
  EXPECT_TRUE(
      test::characterIconFault(QStringLiteral("Server ") + isolatedRun(QStringLiteral("⭐ Fast")), false).isEmpty());
}

TEST(KitIcons, TheWindowCheckNamesEachControlThatIsNotTheKits) {
  QWidget window;
  auto* kit = new QToolButton(&window);
  kit->setObjectName("kit");
  kit->setIcon(kitTextIcon(KitGlyph::plus));
  auto* arrow = new QToolButton(&window);
  arrow->setObjectName("arrow");
  arrow->setArrowType(Qt::UpArrow);
  auto* character = new QPushButton(QStringLiteral("⋯"), &window);
  character->setObjectName("character");
  auto* words = new QPushButton(QStringLiteral("Add server"), &window);
  words->setObjectName("words");
  auto* flag = new QLabel(QStringLiteral("🇯🇵"), &window);
  flag->setProperty("emojiFallback", true);
  const QStringList faults = test::iconFaults(&window);
  ASSERT_EQ(faults.size(), 2) << faults.join(" | ").toStdString();
  EXPECT_TRUE(faults[0].startsWith("arrow")) << faults[0].toStdString();
  EXPECT_TRUE(faults[1].startsWith("character")) << faults[1].toStdString();
}

// The meanings that used to borrow the network tree or the gear each have a glyph of their own,
// none shared with another of them.
TEST(KitIcons, MeaningsThatBorrowedAGlyphHaveTheirOwn) {
  std::map<KitGlyph, QString> owner;
  for (const auto& [meaning, glyphs] : test::ownGlyphMeanings()) {
    SCOPED_TRACE(meaning.toStdString());
    for (const KitGlyph glyph : glyphs) {
      EXPECT_NE(glyph, KitGlyph::network);
      EXPECT_NE(glyph, KitGlyph::globe);
      EXPECT_NE(glyph, KitGlyph::settings);
      const auto [at, fresh] = owner.emplace(glyph, meaning);
      EXPECT_TRUE(fresh) << "shared with " << at->second.toStdString();
    }
  }
}

// The screens' check reads the glyph of a row's picture, of a glyph view and of a button's icon,
// and names each meaning shown with a glyph that is not its own; a chevron beside a title is
// the row's control, not its meaning.
TEST(KitIcons, TheWindowCheckNamesAMeaningShownWithAnotherMeaningsGlyph) {
  struct Case {
    const char* meaning;
    KitGlyph glyph;
    int shape;  // 0: a label's picture, 1: a glyph view, 2: a tool button's icon
    bool fault;
  };
  const Case cases[] = {
      {"Target port", KitGlyph::settings, 0, true},      {"Target port", KitGlyph::port, 0, false},
      {"Target port", KitGlyph::chevron, 0, false},      {"Appearance", KitGlyph::settings, 1, true},
      {"Appearance", KitGlyph::appearance, 1, false},    {"Other DNS queries", KitGlyph::network, 1, true},
      {"Check for updates", KitGlyph::network, 2, true}, {"Check for updates", KitGlyph::refresh, 2, false},
      {"Language", KitGlyph::globe, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.meaning) + " / " + kitTextIcon(c.glyph).name().toStdString());
    QWidget window;
    auto* row = new QWidget(&window);
    auto* line = new QHBoxLayout(row);
    if (c.shape == 0) {
      auto* picture = new QLabel;
      picture->setPixmap(kitThemeIcon(c.glyph, &AppPalette::iconForeground).pixmap(20, 20));
      line->addWidget(picture);
      line->addWidget(new QLabel(QString::fromUtf8(c.meaning)));
    } else if (c.shape == 1) {
      line->addWidget(new KitGlyphView(c.glyph, 19, &AppPalette::accentIcon));
      line->addWidget(new QLabel(QString::fromUtf8(c.meaning)));
    } else {
      auto* button = new QToolButton;
      button->setIcon(kitThemeIcon(c.glyph, &AppPalette::iconForeground));
      setKitToolTip(button, QString::fromUtf8(c.meaning));
      line->addWidget(button);
    }
    const QStringList faults = test::borrowedGlyphs(&window);
    EXPECT_EQ(!faults.isEmpty(), c.fault) << faults.join(" | ").toStdString();
  }
}

}  // namespace
}  // namespace tovik
