// Sections, rows and the settings page frame.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTest>
#include <QVBoxLayout>

#include "pages/shared/kit_icons.h"
#include "pages/shared/rows/settings_layout_rules.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/app_theme.h"
#include "support/style_change_count.h"

namespace tovik {
namespace {

TEST(SettingsRows, LayoutRules) {
  EXPECT_FALSE(sectionHeaderShows("", std::nullopt, false, false));
  EXPECT_FALSE(sectionHeaderShows("", QString("note"), true, false));
  EXPECT_FALSE(sectionHeaderShows("", QString(""), false, false));
  EXPECT_TRUE(sectionHeaderShows("", QString("note"), false, false));
  EXPECT_TRUE(sectionHeaderShows("", std::nullopt, false, true));
  EXPECT_TRUE(sectionHeaderShows("Title", std::nullopt, true, false));

  EXPECT_TRUE(sectionActionBeside(280, 1));
  EXPECT_FALSE(sectionActionBeside(279, 1));
  EXPECT_FALSE(sectionActionBeside(559, 2));
  EXPECT_TRUE(sectionActionBeside(560, 2));

  EXPECT_EQ(settingRowMinHeight(std::nullopt, 720, false), 56);
  EXPECT_EQ(settingRowMinHeight(std::nullopt, 721, false), 48);
  EXPECT_EQ(settingRowMinHeight(30.0, 721, true, TargetPlatform::android), 48);
  EXPECT_EQ(settingRowMinHeight(30.0, 721, true, TargetPlatform::desktop), 30);

  EXPECT_EQ(settingRowSplit(912, true), (std::pair<double, double>{500, 400}));
  EXPECT_EQ(settingRowSplit(900, false), (std::pair<double, double>{900, 0}));

  EXPECT_EQ(settingSelectMaxWidth(1000, TargetPlatform::desktop), 480);
  EXPECT_EQ(settingSelectMaxWidth(50, TargetPlatform::android), 48);

  EXPECT_TRUE(scaffoldSaveLabelled(600, QString("Save")));
  EXPECT_FALSE(scaffoldSaveLabelled(599, QString("Save")));
  EXPECT_FALSE(scaffoldSaveLabelled(1000, std::nullopt));
}

TEST(SettingsRows, SectionsWithoutHeaderAndNotesBelowTheCard) {
  SectionView bare({}, new QWidget);
  EXPECT_EQ(bare.header(), nullptr);
  SectionView::Options below;
  below.subtitle = QStringLiteral("Shown under the card");
  below.subtitleBelowCard = true;
  SectionView noted(below, new QWidget);
  EXPECT_EQ(noted.header(), nullptr);
  ASSERT_NE(noted.noteBelowCard(), nullptr);
  EXPECT_EQ(noted.noteBelowCard()->text(), "Shown under the card");
  // A section with nothing around its card is the card itself (one widget less on every page);
  // one with a note below holds its card and the note.
  EXPECT_EQ(bare.card(), &bare);
  ASSERT_NE(noted.card(), &noted);
  EXPECT_EQ(noted.card()->parentWidget(), &noted);
}

// Under the application's style sheet a widget moved under another parent is styled again with
// everything inside it. A section makes its card, header and body where they stay, so a row
// handed to it is moved once (straight into the body) however deep it then sits, and a title
// once.
TEST(SettingsRows, ASectionsRowsAreNotStyledAgainForEachLevelOfTheCard) {
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  QWidget window;
  window.show();
  auto* row = new QLabel(QStringLiteral("A row"));
  auto* action = new QPushButton(QStringLiteral("Action"));
  test::StyleChangeCount counts;
  SectionView::Options options;
  options.title = QStringLiteral("Title");
  options.action = action;
  auto* section = new SettingSection(options, {row}, &window);
  ASSERT_NE(section->header(), nullptr);
  const auto* title = section->header()->findChild<QLabel*>();
  ASSERT_NE(title, nullptr);
  EXPECT_LE(counts.of(row), 2);
  EXPECT_LE(counts.of(action), 1);
  EXPECT_LE(counts.of(title), 1);
}

// A section's rows stand in the card's body, made with the section: a row handed to the section
// is moved once, straight into it, and a row made in rows() (with its labels and the control given
// to setTrailing) is not moved at all. Either way each is styled once, and the rows keep their
// order whichever way they came.
TEST(SettingsRows, ARowHandedToASectionOrMadeInItIsStyledOnce) {
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  QWidget window;
  window.show();
  auto* handed = new SettingRow(SettingRow::Options{QStringLiteral("Handed"), QStringLiteral("value")});
  test::StyleChangeCount counts;
  auto* section = new SettingSection(SectionView::Options{QStringLiteral("Title")}, {handed}, &window);
  auto* made = new SettingRow(SettingRow::Options{QStringLiteral("Made"), std::nullopt, QStringLiteral("subtitle")},
                              section->rows());
  auto* trailing = new QPushButton(QStringLiteral("Trailing"), made);
  made->setTrailing(trailing);
  section->addRow(made);
  counts.stop();

  struct Case {
    const char* name;
    const QWidget* widget;
  };
  for (const Case& c :
       {Case{"handed row", handed}, Case{"handed row's title", handed->titleLabel()},
        Case{"handed row's value", handed->valueLabel()}, Case{"made row", made},
        Case{"made row's title", made->titleLabel()}, Case{"made row's subtitle", made->subtitleLabel()},
        Case{"made row's trailing control", trailing}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.widget, nullptr);
    EXPECT_LE(counts.of(c.widget), 1);
  }
  EXPECT_EQ(made->parentWidget(), section->rows());
  EXPECT_EQ(section->rows()->layout()->indexOf(handed), 0);
  EXPECT_EQ(section->rows()->layout()->indexOf(made), 1);
  // A single row in braces is a row of the section, not its parent.
  auto* only = new QLabel(QStringLiteral("Only"));
  SettingSection single(SectionView::Options{QStringLiteral("Single")}, {only});
  EXPECT_EQ(only->parentWidget(), single.rows());
  EXPECT_EQ(single.parentWidget(), nullptr);

  // The trailing control ends the row, after its titles, in either direction.
  window.resize(500, 300);
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    window.setLayoutDirection(direction);
    section->resize(500, section->sizeHint().height());
    QCoreApplication::processEvents();
    made->layout()->activate();
    const int titleX = made->titleLabel()->geometry().center().x();
    const int trailingX = trailing->geometry().center().x();
    if (direction == Qt::LeftToRight) {
      EXPECT_GT(trailingX, titleX);
    } else {
      EXPECT_LT(trailingX, titleX);
    }
  }
}

// A row's least height follows its window's width (56 px up to 720 px, 48 px above). A card made
// hidden in a shown window (as pages make their cards ahead) is shown with its rows at that height
// from its first layout: each row is resized once, not laid out squeezed and then again taller.
// A row made apart takes the height of the window whose card it is handed to.
TEST(SettingsRows, ARowMadeHiddenIsShownAtItsLeastHeightAndResizedOnce) {
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  struct Case {
    const char* name;
    int windowWidth;
    int leastHeight;
  };
  for (const Case& c : {Case{"wide window", 900, 48}, Case{"compact window", 600, 56}}) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    window.resize(c.windowWidth, 500);
    window.show();
    QCoreApplication::processEvents();
    auto* section = new SettingSection(SectionView::Options{QStringLiteral("Title")}, {}, &window);
    section->hide();
    column->addWidget(section);
    column->addStretch(1);
    auto* made = new SettingRow(SettingRow::Options{QStringLiteral("Made"), QStringLiteral("value")}, section->rows());
    section->addRow(made);
    auto* handed = new SettingRow(SettingRow::Options{QStringLiteral("Handed"), QStringLiteral("value")});
    section->addRow(handed);
    for (SettingRow* row : {made, handed}) EXPECT_EQ(row->minimumHeight(), c.leastHeight);

    // The heights each row is given from the show on.
    struct Heights : QObject {
      std::vector<int> made;
      std::vector<int> handed;
      QObject* madeRow = nullptr;
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
          (watched == madeRow ? made : handed).push_back(static_cast<QResizeEvent*>(event)->size().height());
        return false;
      }
    } heights;
    heights.madeRow = made;
    made->installEventFilter(&heights);
    handed->installEventFilter(&heights);
    section->show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(heights.made, std::vector<int>{c.leastHeight});
    EXPECT_EQ(heights.handed, std::vector<int>{c.leastHeight});
  }
}

TEST(SettingsRows, RowsReactOnlyWhenEnabled) {
  int taps = 0;
  SettingRow::Options options;
  options.title = QStringLiteral("Theme");
  options.onTap = [&] { ++taps; };
  options.enabled = false;
  options.showChevron = true;
  options.trailing = new QLabel("x");
  SettingRow disabled(options);
  disabled.resize(300, 48);
  QTest::mouseClick(&disabled, Qt::LeftButton);
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(disabled.titleLabel()->isEnabled());
  EXPECT_EQ(disabled.chevron(), nullptr) << "a trailing control replaces the chevron";

  bool switched = false;
  SettingRow* toggle = makeSwitchSettingRow("Launch at login", std::nullopt, false, [&](bool on) { switched = on; });
  toggle->resize(300, 48);
  QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(switched);
  delete toggle;

  QList<QVariant> chosen;
  SettingSelect select(QVariant(7), {{QVariant(1), "One day"}, {QVariant(3), "Three days"}},
                       [&](QVariant v) { chosen << v; });
  EXPECT_TRUE(select.shownLabel().startsWith("7"));
  select.options()->actions()[1]->trigger();
  EXPECT_EQ(chosen, QList<QVariant>{QVariant(3)});
  SettingSelect inert(QVariant(1), {{QVariant(1), "One day"}}, {});
  EXPECT_FALSE(inert.isEnabled());
  EXPECT_TRUE(inert.shownLabel().startsWith("One day"));
}

TEST(SettingsRows, ScaffoldSaveControl) {
  SettingsPageScaffold none("Settings", new QWidget);
  EXPECT_EQ(none.saveButton(), nullptr);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* scaffold = new SettingsPageScaffold(
      "Settings", new QWidget, [] {}, QString("Save"));
  layout->addWidget(scaffold);
  window.resize(700, 500);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(scaffold->saveButton()->text(), "Save");
  window.resize(500, 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(scaffold->saveButton()->toolTip(), "Save");
  // Narrow, the save control is the kit's check mark alone, never a character drawn as an icon.
  EXPECT_EQ(scaffold->saveButton()->text(), QString());
  EXPECT_TRUE(isKitIcon(scaffold->saveButton()->icon()));
}

}  // namespace
}  // namespace tovik
