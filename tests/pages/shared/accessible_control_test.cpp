// The kit's controls as a screen reader meets them: each button, switch, choice, select and
// painted control has the role that says what it does, a name a person reads, and an action
// that does what a click does, once the reader's call has returned.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include "support/settle.h"

namespace tovik::test {
namespace {

// Qt keeps the returned interface in its own cache, so callers must not delete it or hold on to it
// after the widget is gone.
QAccessibleInterface* accessibleOf(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

QStringList actionsOf(QWidget* widget) {
  QAccessibleActionInterface* actions = accessibleOf(widget)->actionInterface();
  return actions ? actions->actionNames() : QStringList();
}

// There is no null check: the widget must have an action interface, and even the disabled button
// has to supply one. The control's own action is expected to run after this call returns, so tests
// call settle() before they look for its effect.
void act(QWidget* widget, const QString& action) { accessibleOf(widget)->actionInterface()->doAction(action); }

using Action = QAccessibleActionInterface;

TEST(AccessibleControl, EachKindHasItsRoleNameAndActionsAndItsActionDoesWhatAClickDoes) {
  // This comes before the first query because Qt caches the interface it first makes for a widget
  // and hands out that same one from then on.
  installAccessibleControls();
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  int activated = 0;
  bool switched = false;
  QVariant chosen;

  // The ampersand marks a shortcut letter; the name expected below is plain Save without it.
  auto* save = new QPushButton(QStringLiteral("&Save"));
  auto* help = new QToolButton;
  // With no text on the button, the tooltip is what is left to name it.
  help->setToolTip(QStringLiteral("Help · Backup"));
  auto* check = new QPushButton(QStringLiteral("Favourite"));
  check->setCheckable(true);
  // It starts off, so a single toggle has to hand true to the listener.
  auto* toggle = new AppSwitch(false, true, [&](bool on) { switched = on; });
  toggle->setAccessibleName(QStringLiteral("Start hidden"));
  auto* select = new SettingSelect(
      QVariant(1), {{QVariant(1), QStringLiteral("Every day")}, {QVariant(7), QStringLiteral("Every week")}},
      [&](QVariant value) { chosen = value; });
  select->setAccessibleName(QStringLiteral("Interval"));
  auto* painted = new QWidget;
  painted->setAccessibleName(QStringLiteral("Frankfurt"));
  // A plain QWidget has no press or checked state of its own. The first callback runs on
  // activation; the second is asked for the checked state, here fixed at true.
  setAccessibleControl(painted, AccessibleControl::choice([&] { ++activated; }, [] { return true; }));
  auto* off = new QPushButton(QStringLiteral("Delete"));
  off->setEnabled(false);
  // The casts give the braced list one element type, without which the loop would not compile.
  // Adding a widget to the layout also makes it a child of the window, which deletes it at the
  // end.
  for (QWidget* w : {static_cast<QWidget*>(save), static_cast<QWidget*>(help), static_cast<QWidget*>(check),
                     static_cast<QWidget*>(toggle), static_cast<QWidget*>(select), painted, static_cast<QWidget*>(off)})
    column->addWidget(w);
  window.show();

  struct Case {
    QWidget* control;
    QAccessible::Role role;
    QString name;
    QStringList actions;
  };
  // The action lists are compared in order: a checkable button puts toggle before press, while the
  // painted choice has press first.
  const Case cases[] = {
      {save, QAccessible::Button, "Save", {Action::pressAction()}},
      {help, QAccessible::Button, "Help · Backup", {Action::pressAction()}},
      {check, QAccessible::CheckBox, "Favourite", {Action::toggleAction(), Action::pressAction()}},
      {toggle, QAccessible::CheckBox, "Start hidden", {Action::toggleAction(), Action::pressAction()}},
      {select, QAccessible::ComboBox, "Interval", {Action::showMenuAction(), Action::pressAction()}},
      {painted, QAccessible::RadioButton, "Frankfurt", {Action::pressAction(), Action::toggleAction()}},
      {off, QAccessible::Button, "Delete", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    QAccessibleInterface* accessible = accessibleOf(c.control);
    EXPECT_EQ(accessible->role(), c.role);
    EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
    QStringList offered = actionsOf(c.control);
    // Qt adds a focus action to enabled widgets that accept focus, so it is taken out before the
    // comparison.
    offered.removeAll(Action::setFocusAction());
    EXPECT_EQ(offered, c.actions);
  }
  EXPECT_EQ(accessibleOf(select)->text(QAccessible::Value), QStringLiteral("Every day"));
  EXPECT_TRUE(accessibleOf(painted)->state().checked);

  // The switch's toggle reaches its listener, as a click does.
  QSignalSpy saved(save, &QPushButton::clicked);
  act(save, Action::pressAction());
  act(toggle, Action::toggleAction());
  act(painted, Action::pressAction());
  act(off, Action::pressAction());
  // The press has not run yet when doAction returns; the count goes from 0 to 1 in settle().
  EXPECT_EQ(saved.count(), 0);
  settle();
  EXPECT_EQ(saved.count(), 1);
  EXPECT_TRUE(switched);
  EXPECT_TRUE(accessibleOf(toggle)->state().checked);
  EXPECT_EQ(activated, 1);
}

// A button whose press closes what holds it: the press runs after the reader's call, and the
// reader's accessible of the gone button answers no more.
TEST(AccessibleControl, APressThatDeletesItsButtonRunsAfterTheCallAndLeavesNothingBehind) {
  installAccessibleControls();
  // It lives on the heap with no parent because the click handler deletes it.
  auto* holder = new QWidget;
  auto* close = new QPushButton(QStringLiteral("Close"), holder);
  QObject::connect(close, &QPushButton::clicked, holder, [holder] { delete holder; });
  holder->show();
  // QPointer turns null when the button is destroyed, so it can still be tested after the holder
  // has taken the button with it.
  QPointer<QPushButton> watched(close);
  act(close, Action::pressAction());
  ASSERT_TRUE(watched);
  settle();
  EXPECT_FALSE(watched);
}

TEST(AccessibleControl, RowsOfTheKitArePressedAsTheirTapAndChoicesSayWhichIsChosen) {
  installAccessibleControls();
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  QString tapped;
  SettingRow::Options options;
  options.title = QStringLiteral("Backup");
  options.onTap = [&] { tapped = QStringLiteral("row"); };
  auto* row = new SettingRow(options);
  auto* light =
      makeSettingsChoiceRow(QStringLiteral("Light"), nullptr, false, [&] { tapped = QStringLiteral("light"); });
  auto* dark = makeSettingsChoiceRow(QStringLiteral("Dark"), nullptr, true, [&] { tapped = QStringLiteral("dark"); });
  bool on = false;
  auto* switchRow =
      makeSwitchSettingRow(QStringLiteral("Start hidden"), std::nullopt, false, [&](bool value) { on = value; });
  for (QWidget* w : {static_cast<QWidget*>(row), static_cast<QWidget*>(light), static_cast<QWidget*>(dark),
                     static_cast<QWidget*>(switchRow)})
    column->addWidget(w);
  window.show();

  EXPECT_EQ(accessibleOf(row)->role(), QAccessible::Button);
  EXPECT_EQ(accessibleOf(row)->text(QAccessible::Name), QStringLiteral("Backup"));
  EXPECT_EQ(accessibleOf(light)->role(), QAccessible::RadioButton);
  EXPECT_FALSE(accessibleOf(light)->state().checked);
  EXPECT_TRUE(accessibleOf(dark)->state().checked);
  act(row, Action::pressAction());
  // The three tappable rows write to the same string, so a press is settled and checked before the
  // next one can overwrite it.
  settle();
  EXPECT_EQ(tapped, QStringLiteral("row"));
  act(light, Action::pressAction());
  settle();
  EXPECT_EQ(tapped, QStringLiteral("light"));
  // The switch row is not a button itself: its switch is its control, named by its title.
  EXPECT_NE(accessibleOf(switchRow)->role(), QAccessible::Button);
  auto* toggle = switchRow->findChild<AppSwitch*>();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(accessibleOf(toggle)->text(QAccessible::Name), QStringLiteral("Start hidden"));
  act(toggle, Action::toggleAction());
  settle();
  EXPECT_TRUE(on);
}

}  // namespace
}  // namespace tovik::test
