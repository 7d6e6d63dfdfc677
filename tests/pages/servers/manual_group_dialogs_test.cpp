// The manual group name and actions dialogs as the user meets them over a window: the name is
// trimmed and a blank one cannot be saved; a row of the actions dialog answers its action.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/async/launch.h"
#include "pages/servers/menus/menu_row.h"
#include "pages/servers/server_dialogs.h"
#include "pages/shared/dialog_parts.h"
#include "pages/theme/color_manager.h"
#include "support/drawn_colours.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Polls with waitUntil until a child of type T with this object name exists and is visible. The
// dialogs under test are opened by a launched task, so their widgets may not be there when the
// test first asks. The result is whatever the last poll found, and null when there is no such
// child, so callers check it before using it.
template <typename T>
T* waitForNamed(QWidget& window, const QString& name) {
  T* found = nullptr;
  // The lookup is repeated on each poll, so a widget created between two polls is still picked up.
  waitUntil([&] {
    found = window.findChild<T*>(name);
    return found && found->isVisible();
  });
  return found;
}

// Runs each case through the real dialog: the field's starting text, the state of the save button
// before and after typing, then Enter. A valid name is answered by Enter alone, while a blank one
// has to be left with Cancel.
TEST(ManualGroupDialogs, TheNameIsTrimmedAndABlankOneCannotBeSaved) {
  struct Case {
    // Empty asks for a name from scratch with an empty field; a value is shown in the field to be
    // changed.
    std::optional<QString> current;
    QString typed;
    // Serves as two expectations: whether the save button is enabled after typing, and whether
    // Enter then answers the dialog.
    bool enterSaves;
    std::optional<QString> answer;
  };
  // Only the outer blanks go: "  Work  trips " loses two in front and one behind, and keeps the
  // double blank inside. Three blanks trim to nothing, so the second case has no name to save.
  const std::vector<Case> cases{
      {std::nullopt, QStringLiteral("  Work  trips "), true, QStringLiteral("Work  trips")},
      {QStringLiteral("Home"), QStringLiteral("   "), false, std::nullopt},
  };
  for (const Case& k : cases) {
    // Each case has its own window, so a lookup by object name cannot find a widget left from the
    // case before.
    QWidget window;
    window.resize(800, 600);
    window.show();
    const ServerDialogPort port = widgetServerDialogs(&window);
    // The outer optional says whether the dialog has answered at all, the inner one whether it
    // answered with a name. Cancel gives a set outer value with an empty inner one.
    std::optional<std::optional<QString>> answer;
    // The task stays suspended in co_await while the dialog is open, which lets the test go on and
    // drive the widgets. It writes to answer by reference, so both branches below wait for the
    // answer before the loop body ends.
    launch(&window, QStringLiteral("Name"),
           [&]() -> QCoro::Task<void> { answer = co_await port.askManualGroupName(k.current); });
    QLineEdit* field = waitForNamed<QLineEdit>(window, QStringLiteral("manual-group-name"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), k.current.value_or(QString()));
    QPushButton* save = window.findChild<QPushButton*>(QStringLiteral("dialog-confirm"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "Save");
    // Before anything is typed, the prefilled "Home" can be saved as it stands and the empty field
    // cannot.
    EXPECT_EQ(save->isEnabled(), k.current.has_value());
    // Typing has to replace the prefilled text. Without the selection the blanks would be added to
    // "Home", which is still a valid name, and the blank case would not be tested.
    field->selectAll();
    QTest::keyClicks(field, k.typed);
    EXPECT_EQ(save->isEnabled(), k.enterSaves);
    QTest::keyClick(field, Qt::Key_Return);
    // Several turns of the event loop give a wrongly accepted Enter time to arrive, so that the
    // check for no answer below means something.
    for (int i = 0; i < 5; ++i) settle();
    if (k.enterSaves) {
      ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
      EXPECT_EQ(*answer, k.answer);
    } else {
      EXPECT_FALSE(answer.has_value()) << "Enter does nothing on a blank name";
      // Cancel is the way out for the blank name, and it also lets the launched task finish while
      // the variables it refers to still exist.
      QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("dialog-cancel")), Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
      EXPECT_FALSE(answer->has_value());
    }
  }
}

// A proposed name may be longer than the dialog accepts. It is shown uncut with its error, and
// neither the button nor Enter confirms it until the trimmed text fits the limit.
TEST(ManualGroupDialogs, ALongerProposedCopyNameShowsWholeWithItsRuleUntilShortened) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  const ServerDialogPort port = widgetServerDialogs(&window);
  // That is 11 characters over the limit of 32, so the dialog opens in its error state.
  const QString proposed = QStringLiteral("Provider configuration for the whole family");  // 43 characters
  std::optional<std::optional<QString>> answer;
  launch(&window, QStringLiteral("Name"),
         [&]() -> QCoro::Task<void> { answer = co_await port.askRawCopyName(proposed); });
  QLineEdit* field = waitForNamed<QLineEdit>(window, QStringLiteral("provider-raw-copy-name"));
  ASSERT_NE(field, nullptr);
  QPushButton* copy = window.findChild<QPushButton*>(QStringLiteral("dialog-confirm"));
  // findChild also returns hidden widgets, so finding the label says nothing about whether the
  // rule is shown; its visibility is checked separately.
  QLabel* rule = window.findChild<QLabel*>(QStringLiteral("provider-raw-copy-name-error"));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(rule, nullptr);
  // The whole name, the rule it breaks and no way to confirm it.
  EXPECT_EQ(field->text(), proposed);
  EXPECT_TRUE(rule->isVisible());
  EXPECT_EQ(rule->text(), QStringLiteral("1–32 characters"));
  EXPECT_FALSE(copy->isEnabled());
  // Enter must obey the same rule as the disabled button, otherwise the keyboard would get round
  // it.
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_FALSE(answer.has_value());

  // Shortened to 32 characters (blanks around it do not count), it can be confirmed.
  field->setText(QStringLiteral(" Provider configuration, family 1  "));
  // The field now holds 35 characters: one blank, 32 of name and two blanks. The trimmed length is
  // exactly the limit, so this also shows that 32 itself is allowed.
  EXPECT_FALSE(rule->isVisible());
  EXPECT_TRUE(copy->isEnabled());
  QTest::mouseClick(copy, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("Provider configuration, family 1")));
}

// Opens the dialog once for each action, because a click on a row both answers and ends it.
TEST(ManualGroupDialogs, EachRowOfTheActionsDialogAnswersItsAction) {
  struct Case {
    const char* row;
    ManualGroupAction action;
  };
  for (const Case k : {Case{"manual-group-rename", ManualGroupAction::rename},
                       Case{"manual-group-dissolve", ManualGroupAction::dissolve},
                       Case{"manual-group-delete", ManualGroupAction::remove}}) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    const ServerDialogPort port = widgetServerDialogs(&window);
    std::optional<std::optional<ManualGroupAction>> answer;
    launch(&window, QStringLiteral("Actions"),
           [&]() -> QCoro::Task<void> { answer = co_await port.askManualGroupAction(QStringLiteral("Travel")); });
    // The row is looked up by its base as a QPushButton, so its exact class does not matter here.
    QPushButton* row = waitForNamed<QPushButton>(window, QString::fromLatin1(k.row));
    ASSERT_NE(row, nullptr) << k.row;
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // The inner optional is compared with a plain action, so a dialog that closed without a choice
    // fails here too.
    EXPECT_EQ(*answer, k.action) << k.row;
  }
}

// The server's menu as it opens: every row carries its own 20-pixel icon (the edit row "view"
// for a provider's configuration), a chevron at its end that points to the reading direction's
// end, and a line under it except the destructive row, which is drawn in the error colour.
TEST(ServerMenuDialogs, MenuRowsCarryTheirIconsAChevronAndABorder) {
  // The icon colours are compared with ColorManager's palette further down, so a known light theme
  // is applied before any window is built.
  registerAppFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  struct Case {
    bool providerRow;
    bool manualServer;
    Qt::LayoutDirection direction;
    // The complete set of rows expected, each with its icon. The count is checked as well, so a
    // row missing from this list fails the test.
    std::vector<std::pair<ServerAction, KitGlyph>> rows;
  };
  // The first menu belongs to a manual server and has all six rows. The second is a provider's
  // row, without "test" and "move" and with an eye in place of the edit icon; it is also the one
  // laid out from right to left.
  const std::vector<Case> cases{
      {false, true, Qt::LeftToRight,
       {{ServerAction::edit, KitGlyph::edit},
        {ServerAction::test, KitGlyph::bolt},
        {ServerAction::copy, KitGlyph::copy},
        {ServerAction::move, KitGlyph::moveTo},
        {ServerAction::share, KitGlyph::share},
        {ServerAction::remove, KitGlyph::trash}}},
      {true, false, Qt::RightToLeft,
       {{ServerAction::edit, KitGlyph::eye},
        {ServerAction::copy, KitGlyph::copy},
        {ServerAction::share, KitGlyph::share},
        {ServerAction::remove, KitGlyph::trash}}},
  };
  for (const Case& k : cases) {
    QWidget window;
    window.setLayoutDirection(k.direction);
    window.resize(800, 700);
    window.show();
    const ServerDialogPort port = widgetServerDialogs(&window);
    std::optional<std::optional<ServerAction>> answer;
    launch(&window, QStringLiteral("Menu"), [&]() -> QCoro::Task<void> {
      answer = co_await port.showServerMenu(ServerMenuRequest{QStringLiteral("Tokyo"), QStringLiteral("Ungrouped"),
                                                               k.providerRow, k.manualServer});
    });
    // Row names end in the numeric value of their action, so this waits for the action with value
    // 0, which both menus contain. The other rows are then looked up without waiting.
    ASSERT_NE(waitForNamed<MenuRow>(window, QStringLiteral("server-menu-action-0")), nullptr);
    const QList<MenuRow*> rows = window.findChildren<MenuRow*>();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(k.rows.size()));
    const AppPalette& p = ColorManager::instance().palette();
    for (const auto& [action, glyph] : k.rows) {
      auto* row = window.findChild<MenuRow*>(QStringLiteral("server-menu-action-") +
                                             QString::number(static_cast<int>(action)));
      ASSERT_NE(row, nullptr);
      const bool destructive = action == ServerAction::remove;
      EXPECT_EQ(row->options().icon, glyph);
      EXPECT_EQ(row->iconLabel()->size(), QSize(20, 20));
      // The colour is read back from the drawn pixmap, so a small distance from the palette colour
      // is accepted instead of demanding equality.
      EXPECT_LE(colourDistance(pixmapInk(row->iconLabel()), destructive ? p.destructive : p.primary), 3);
      EXPECT_EQ(row->options().trailing, MenuRow::Trailing::chevron);
      EXPECT_LE(colourDistance(pixmapInk(row->trailingLabel()), destructive ? p.destructive : p.foreground), 3);
      EXPECT_EQ(row->options().bottomBorder, !destructive);
      // A row with a hint line needs more room: at least 68 pixels in height against 52 without
      // one.
      EXPECT_GE(row->height(), row->options().hint ? 68 : 52);
      // The chevron points to the reading direction's end: its tip is on that side.
      const QImage chevron = row->trailingLabel()->pixmap().toImage();
      // The search starts at the edge opposite to the expected tip, so any solid pixel can only
      // move it the right way. An empty image leaves it at that edge, and the check after the
      // loops then fails for both directions.
      int tipX = k.direction == Qt::LeftToRight ? 0 : chevron.width();
      for (int y = 0; y < chevron.height(); ++y) {
        for (int x = 0; x < chevron.width(); ++x) {
          // Pixels less than about half opaque are skipped, so the faint edge of the drawing does
          // not count as the tip.
          if (qAlpha(chevron.pixel(x, y)) < 128) continue;
          tipX = k.direction == Qt::LeftToRight ? std::max(tipX, x) : std::min(tipX, x);
        }
      }
      // In an image 20 pixels wide, the outermost solid column must be beyond 10 when reading left
      // to right, and below 10 when reading right to left.
      EXPECT_TRUE(k.direction == Qt::LeftToRight ? tipX > chevron.width() / 2 : tipX < chevron.width() / 2);
    }
    saveScreenshot(window, QStringLiteral("server_actions_menu"),
                   k.direction == Qt::LeftToRight ? QStringLiteral("light_en") : QStringLiteral("light_fa_provider"));
    // The last row found is clicked and has to answer "remove", which also shows that the
    // destructive row ends the menu.
    QTest::mouseClick(rows.back(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, ServerAction::remove);
  }
}

// The move dialog's rows carry the group icon, and the server's current group a check mark; the
// update failure shows its message on an error callout with the error icon.
TEST(ServerMenuDialogs, MoveRowsHaveTheGroupIconAndTheFailureItsErrorIcon) {
  registerAppFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  QWidget window;
  window.resize(800, 600);
  window.show();
  const ServerDialogPort port = widgetServerDialogs(&window);
  // Unset means no answer yet, and a set value with nothing inside means no group was picked. The
  // id inside the target is optional as well, so it is compared with an optional further down.
  std::optional<std::optional<ManualGroupTarget>> target;
  launch(&window, QStringLiteral("Move"), [&]() -> QCoro::Task<void> {
    // The server is in group 9 of the two offered, so only that row should carry the check mark.
    target = co_await port.askMoveTarget({{7, QStringLiteral("Work")}, {9, QStringLiteral("Home")}}, 9);
  });
  ASSERT_NE(waitForNamed<MenuRow>(window, QStringLiteral("move-target-9")), nullptr);
  for (const char* name : {"move-target-ungrouped", "move-target-7", "move-target-9"}) {
    auto* row = window.findChild<MenuRow*>(QString::fromLatin1(name));
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->options().icon, KitGlyph::folder) << name;
    EXPECT_EQ(row->options().trailing,
              QString::fromLatin1(name) == "move-target-9" ? MenuRow::Trailing::check : MenuRow::Trailing::none)
        << name;
  }
  saveScreenshot(window, QStringLiteral("server_move_dialog"), QStringLiteral("light_en"));
  // Picks a group other than the current one, so the answer cannot be mistaken for the server's
  // present place.
  QTest::mouseClick(window.findChild<MenuRow*>(QStringLiteral("move-target-7")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return target.has_value(); }));
  // The inner value must be known to exist before the next line reads the id through it.
  ASSERT_TRUE(target->has_value());
  EXPECT_EQ((*target)->id, std::optional<std::int64_t>(7));

  // The failure dialog answers with no value, so this flag is what shows that the awaited call has
  // returned.
  bool closed = false;
  launch(&window, QStringLiteral("Failure"), [&]() -> QCoro::Task<void> {
    co_await port.showUpdateFailure(SourceUpdateFailure{QStringLiteral("Provider"), QStringLiteral("Refused"), true});
    closed = true;
  });
  auto* callout = waitForNamed<ConnectCallout>(window, QStringLiteral("update-failure"));
  ASSERT_NE(callout, nullptr);
  EXPECT_TRUE(callout->destructive());
  EXPECT_EQ(callout->glyph(), KitGlyph::error);
  // Only the start is fixed: the reason followed by an empty line. The text that comes after it is
  // left open.
  EXPECT_TRUE(callout->text()->text().startsWith(QStringLiteral("Refused\n\n")));
  EXPECT_LE(colourDistance(pixmapInk(callout->findChild<QLabel*>(QStringLiteral("callout-icon"))),
                           ColorManager::instance().palette().destructive),
            3);
  saveScreenshot(window, QStringLiteral("subscription_update_failure"), QStringLiteral("light_en"));
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("dialog-done")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return closed; }));
}

}  // namespace
}  // namespace tovik::test
