/*
 * Gives Qt's accessibility layer one interface for buttons and for painted widgets that carry a
 * mark. The factory makes it, and role, state, text and actions are then worked out on every query
 * from the widget and from the mark found among its children, so a changed label or mark needs no
 * update here. Requested actions are checked against the control's shape and queued to the event
 * loop. Marking a control installs the factory first, replaces the older mark and drops an
 * interface that Qt made before.
 */
#include "pages/shared/controls/accessible_control.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace tovik {
namespace {

// The mark: a child of the control, so that it goes with it.
class AccessibleControlMark : public QObject {
 public:
  AccessibleControlMark(QWidget* control, AccessibleControl how) : QObject(control), how(std::move(how)) {}
  AccessibleControl how;
};

// Null means an unmarked control, and callers then fall back on what the button itself says.
const AccessibleControlMark* markOf(const QWidget* control) {
  // While a widget deletes its children their places in the list are emptied first.
  for (const QObject* child : control->children()) {
    // An emptied place holds null, and dynamic_cast of null gives null, so it is passed over
    // without a test of its own.
    if (const auto* mark = dynamic_cast<const AccessibleControlMark*>(child)) return mark;
  }
  return nullptr;
}

// QPushButton and QToolButton each declare their own menu(), which QAbstractButton lacks, so both
// have to be tried.
QWidget* menuOf(const QAbstractButton* button) {
  if (const auto* push = qobject_cast<const QPushButton*>(button)) return push->menu();
  if (const auto* tool = qobject_cast<const QToolButton*>(button)) return tool->menu();
  return nullptr;
}

enum class Shape { button, toggle, choice, select, menu, picture };

// The order decides: a picture first, then the mark, then the button's own traits. A checkable
// button marked as a choice is therefore a choice, whatever its own flags say.
Shape shapeOf(const QWidget* control) {
  // A button that takes neither clicks nor the focus is drawn inside another control (a
  // choice's icon): a picture, not a second control.
  if (control->testAttribute(Qt::WA_TransparentForMouseEvents) && control->focusPolicy() == Qt::NoFocus)
    return Shape::picture;
  if (const AccessibleControlMark* mark = markOf(control)) {
    switch (mark->how.kind) {
      case AccessibleControlKind::button: return Shape::button;
      case AccessibleControlKind::toggle: return Shape::toggle;
      case AccessibleControlKind::choice: return Shape::choice;
      case AccessibleControlKind::select: return Shape::select;
    }
  }
  const auto* button = qobject_cast<const QAbstractButton*>(control);
  if (!button) return Shape::button;
  if (menuOf(button)) return Shape::menu;
  // A QRadioButton is auto-exclusive by default and becomes a choice, a QCheckBox a toggle.
  // Buttons made exclusive only by a QButtonGroup count as toggles unless they are marked.
  if (button->isCheckable()) return button->autoExclusive() ? Shape::choice : Shape::toggle;
  return Shape::button;
}

// What a click on the control does, run from the event loop once the reader's call returned.
void activateLater(QWidget* control) {
  // With the control as context object, the queued call is discarded if the control is destroyed
  // before the event loop reaches it.
  QMetaObject::invokeMethod(
      control,
      [target = QPointer<QWidget>(control)] {
        // The control may have been disabled between the reader's request and this run, so it is
        // checked again.
        if (!target || !target->isEnabled()) return;
        // A button marked without a handler falls through to its own menu or click; a painted
        // control without one does nothing.
        if (const AccessibleControlMark* mark = markOf(target); mark && mark->how.activate) {
          // Copied out of the mark, because the handler may mark the control anew, which deletes
          // the mark and would destroy the function while it runs.
          const std::function<void()> activate = mark->how.activate;
          activate();
          return;
        }
        auto* button = qobject_cast<QAbstractButton*>(target.data());
        if (!button) return;
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->menu()) {
          push->showMenu();
        } else if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu()) {
          tool->showMenu();
        } else {
          button->click();
        }
      },
      Qt::QueuedConnection);
}

class ControlAccessible : public QAccessibleWidget {
 public:
  explicit ControlAccessible(QWidget* control) : QAccessibleWidget(control) {}

  QAccessible::Role role() const override {
    const QWidget* control = widget();
    if (!control) return QAccessible::NoRole;
    switch (shapeOf(control)) {
      case Shape::button: return QAccessible::Button;
      case Shape::toggle: return QAccessible::CheckBox;
      case Shape::choice: return QAccessible::RadioButton;
      case Shape::select: return QAccessible::ComboBox;
      case Shape::menu: return QAccessible::ButtonMenu;
      case Shape::picture: return QAccessible::Graphic;
    }
    return QAccessible::Button;
  }

  QAccessible::State state() const override {
    const QWidget* control = widget();
    if (!control) return {};
    // The base supplies the general widget state, such as focus and disabled; the lines below only
    // add what the control's shape and mark know.
    QAccessible::State s = QAccessibleWidget::state();
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    const Shape shape = shapeOf(control);
    if (shape == Shape::toggle || shape == Shape::choice) {
      s.checkable = true;
      const AccessibleControlMark* mark = markOf(control);
      // The condition of ?: is the whole `mark && mark->how.checked`: a marked reader wins,
      // otherwise the button's own check state counts, and a painted control without either is
      // unchecked.
      s.checked = mark && mark->how.checked ? mark->how.checked() : button && button->isChecked();
    }
    if (shape == Shape::select || shape == Shape::menu) s.hasPopup = true;
    if (const AccessibleControlMark* mark = markOf(control); mark && mark->how.expanded) {
      s.expandable = true;
      s.expanded = mark->how.expanded();
      // Collapsed is a flag of its own in Qt, so it is set as the opposite; a control that opens
      // nothing gets none of the three.
      s.collapsed = !s.expanded;
    }
    if (button && button->isDown()) s.pressed = true;
    if (const auto* push = qobject_cast<const QPushButton*>(control); push && push->isDefault()) s.defaultButton = true;
    return s;
  }

  QString text(QAccessible::Text kind) const override {
    const QWidget* control = widget();
    if (!control) return {};
    switch (kind) {
      case QAccessible::Name: return accessibleControlName(control);
      case QAccessible::Description: {
        // The tooltip describes a control only when it did not already name it.
        if (!control->accessibleDescription().isEmpty()) return control->accessibleDescription();
        const QString tip = control->toolTip();
        // A button that shows "Save" with the tooltip "Save" has no description, so the word is
        // not read twice.
        return tip == accessibleControlName(control) ? QString() : tip;
      }
      case QAccessible::Value: {
        const AccessibleControlMark* mark = markOf(control);
        return mark && mark->how.value ? mark->how.value() : QString();
      }
      case QAccessible::Accelerator: {
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        // Where the platform uses mnemonics, "&Save" gives Alt+S.
        return button ? QKeySequence::mnemonic(button->text()).toString(QKeySequence::NativeText) : QString();
      }
      default: return QAccessibleWidget::text(kind);
    }
  }

  // Qt expects the likeliest action first, so a toggle lists toggling before pressing and a select
  // lists its menu first. A disabled control adds none of its own.
  QStringList actionNames() const override {
    const QWidget* control = widget();
    if (!control) return {};
    QStringList names;
    if (control->isEnabled()) {
      switch (shapeOf(control)) {
        case Shape::button: names << pressAction(); break;
        case Shape::toggle: names << toggleAction() << pressAction(); break;
        case Shape::choice: names << pressAction() << toggleAction(); break;
        case Shape::select:
        case Shape::menu: names << showMenuAction() << pressAction(); break;
        case Shape::picture: break;
      }
    }
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    QWidget* control = widget();
    if (!control || !control->isEnabled()) return;
    if (action == pressAction() || action == toggleAction() || action == showMenuAction()) {
      // A name that does not fit the shape is ignored, such as toggle on a plain button. Those
      // that fit all run the same activation, so press and toggle flip a switch alike.
      if (actionNames().contains(action)) activateLater(control);
      return;
    }
    QAccessibleWidget::doAction(action);
  }

  QStringList keyBindingsForAction(const QString& action) const override {
    const auto* button = qobject_cast<const QAbstractButton*>(widget());
    if (button && action == pressAction() && !button->shortcut().isEmpty())
      return {button->shortcut().toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(action);
  }
};

QAccessibleInterface* controlAccessibleFactory(const QString&, QObject* object) {
  // Null tells Qt to ask the next factory, so labels and other unmarked widgets keep their usual
  // interfaces. The widget test must precede the static_cast.
  if (!object || !object->isWidgetType()) return nullptr;
  auto* control = static_cast<QWidget*>(object);
  if (!qobject_cast<QAbstractButton*>(control) && !markOf(control)) return nullptr;
  return new ControlAccessible(control);
}

}  // namespace

// The static's initialiser runs on the first call alone, so repeated calls do not add the factory
// twice.
void installAccessibleControls() {
  // The last factory installed is asked first, so this one comes before the toolkit's buttons.
  static const bool installed = [] {
    QAccessible::installFactory(&controlAccessibleFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

void setAccessibleControl(QWidget* control, AccessibleControl how) {
  installAccessibleControls();
  // The older mark has to go first: markOf returns the first one it finds, so a leftover would
  // hide the new one. Deleting null is harmless when there was none.
  delete const_cast<AccessibleControlMark*>(markOf(control));
  new AccessibleControlMark(control, std::move(how));
  // An accessible made before the mark (a name set earlier announces itself and makes one) is
  // dropped: the next one asked for is the control's.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(control);
      made && !dynamic_cast<ControlAccessible*>(made)) {
    // Qt keeps the interface it made for an object and would go on returning it. A
    // ControlAccessible may stay, as it looks the mark up on each query.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

// Falls from one source to the next whenever the trimmed text is empty, so a button whose text is
// only blanks is named by its tooltip.
QString accessibleControlName(const QWidget* control) {
  if (const QString name = control->accessibleName().trimmed(); !name.isEmpty()) return name;
  // A select shows its value, not what it is for: that is its tooltip, else the value itself.
  if (const AccessibleControlMark* mark = markOf(control); mark && mark->how.kind == AccessibleControlKind::select) {
    if (const QString tip = control->toolTip().trimmed(); !tip.isEmpty()) return tip;
    return mark->how.value ? mark->how.value().trimmed() : QString();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
    QString shown = button->text();
    // "&&" shows one ampersand; a single one marks the mnemonic and is not shown.
    shown.replace(QStringLiteral("&&"), QStringLiteral("\u0001")).remove(QLatin1Char('&'));
    // The control character holds the place of a real ampersand while the single ones are removed:
    // "Save && &Close" ends as "Save & Close".
    shown.replace(QChar(0x0001), QLatin1Char('&'));
    if (const QString trimmed = shown.trimmed(); !trimmed.isEmpty()) return trimmed;
  }
  return control->toolTip().trimmed();
}

}  // namespace tovik
