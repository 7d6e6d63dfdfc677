#pragma once

// What a screen reader finds of the controls under a widget: the walk goes through the
// accessible tree (what a screen reader sees), not the widget tree, and stops at hidden parts.
// A control is what a user presses, toggles or chooses: an accessible whose role says so, or a
// painted widget that shows the pointing hand (it takes clicks) and holds no such control of its
// own (a row whose press goes to its switch).

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCursor>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace tovik::test {

inline bool pressableRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::Link: return true;
    default: return false;
  }
}

inline bool showsPointingHand(const QWidget* widget) {
  return widget && widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

// Calls `visit` for every shown accessible under `root` (root included), parents first.
inline void walkAccessibles(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
  if (!root || !root->isValid() || root->state().invisible) return;
  visit(root);
  for (int i = 0; i < root->childCount(); ++i) walkAccessibles(root->child(i), visit);
}

inline QWidget* widgetOf(QAccessibleInterface* accessible) {
  return accessible && accessible->object() && accessible->object()->isWidgetType()
             ? static_cast<QWidget*>(accessible->object())
             : nullptr;
}

// Whether `accessible` is a control, or a painted widget taking clicks whose control is it.
inline bool isControl(QAccessibleInterface* accessible) {
  if (pressableRole(accessible->role())) return true;
  const QWidget* widget = widgetOf(accessible);
  // A widget that lets clicks through to the control under it takes none itself.
  if (!showsPointingHand(widget) || widget->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
  bool holdsControl = false;
  for (int i = 0; i < accessible->childCount() && !holdsControl; ++i) {
    walkAccessibles(accessible->child(i),
                    [&](QAccessibleInterface* inner) { holdsControl = holdsControl || pressableRole(inner->role()); });
  }
  return !holdsControl;
}

inline QString describeAccessible(QAccessibleInterface* accessible) {
  const QWidget* widget = widgetOf(accessible);
  return QStringLiteral("%1 \"%2\" (%3, role %4)")
      .arg(widget ? QString::fromLatin1(widget->metaObject()->className()) : QStringLiteral("?"),
           accessible->text(QAccessible::Name), widget ? widget->objectName() : QString())
      .arg(int(accessible->role()));
}

// The controls under `root` a screen reader cannot use: no role that says what they do, no
// action while they are enabled, no name, or their object name as their name.
inline QStringList unusableControls(QWidget* root) {
  QStringList faults;
  walkAccessibles(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* accessible) {
    if (!isControl(accessible)) return;
    const QWidget* widget = widgetOf(accessible);
    const QString name = accessible->text(QAccessible::Name).trimmed();
    const QString what = describeAccessible(accessible);
    if (!pressableRole(accessible->role())) faults << what + QStringLiteral(": no control's role");
    if (name.isEmpty()) faults << what + QStringLiteral(": no name");
    if (widget && !widget->objectName().isEmpty() && name == widget->objectName())
      faults << what + QStringLiteral(": named by its object name");
    if (!accessible->state().disabled) {
      const QAccessibleActionInterface* actions = accessible->actionInterface();
      const QStringList names = actions ? actions->actionNames() : QStringList();
      const bool acts = names.contains(QAccessibleActionInterface::pressAction()) ||
                        names.contains(QAccessibleActionInterface::toggleAction()) ||
                        names.contains(QAccessibleActionInterface::showMenuAction());
      if (!acts) faults << what + QStringLiteral(": no action");
    }
  });
  return faults;
}

// The shown accessible under `root` with this name and a control's role, or none.
inline QAccessibleInterface* accessibleControl(QWidget* root, const QString& name) {
  QAccessibleInterface* found = nullptr;
  walkAccessibles(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* accessible) {
    if (!found && pressableRole(accessible->role()) && accessible->text(QAccessible::Name) == name) found = accessible;
  });
  return found;
}

}  // namespace tovik::test
