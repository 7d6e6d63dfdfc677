#pragma once

// How the controls a user presses, toggles or chooses show themselves to a screen reader. One
// accessible serves every button of the window and every painted control marked below:
// - its role says what it does (button, switch or check, one of several choices, a select);
// - its action does what a click does: a button's press, toggle or menu ends in the button's own
//   click (so the screen's `clicked` handlers run, as for the mouse), a painted control's runs
//   the handler it was marked with. The action runs from the event loop, after the screen
//   reader's call has returned, so a control that closes its page never pulls the page away
//   under the reader;
// - its name is the accessible name the screen gave it, else its visible text, else its
//   tooltip: a screen that relabels its controls for a new language relabels what is heard.
// Every read goes through a guarded pointer: the accessible answers harmlessly once its widget
// is going, as it may be asked while the widget is torn down.

#include <QString>
#include <QWidget>
#include <functional>

namespace tovik {

enum class AccessibleControlKind {
  button,  // pressed, it runs its action
  toggle,  // a switch or a check: pressed or toggled, it flips its value
  choice,  // one of several exclusive options: pressed, it becomes the chosen one
  select,  // shows the chosen option (its value) and opens the list of options when pressed
};

struct AccessibleControl {
  AccessibleControlKind kind = AccessibleControlKind::button;
  // What a press does; none for a button, whose own click is pressed.
  std::function<void()> activate;
  // A toggle's or choice's state; none for a button, which says whether it is checked itself.
  std::function<bool()> checked;
  // A select's value: the option it shows.
  std::function<QString()> value;
  // Whether what the control opens and closes (a group's rows) is open; none when it opens
  // nothing.
  std::function<bool()> expanded;

  static AccessibleControl button(std::function<void()> activate = {}) {
    AccessibleControl made;
    made.activate = std::move(activate);
    return made;
  }
  static AccessibleControl choice(std::function<void()> activate = {}, std::function<bool()> checked = {}) {
    AccessibleControl made;
    made.kind = AccessibleControlKind::choice;
    made.activate = std::move(activate);
    made.checked = std::move(checked);
    return made;
  }
  static AccessibleControl select(std::function<QString()> value) {
    AccessibleControl made;
    made.kind = AccessibleControlKind::select;
    made.value = std::move(value);
    return made;
  }
  // The same control, which opens and closes something.
  AccessibleControl expanding(std::function<bool()> isExpanded) && {
    expanded = std::move(isExpanded);
    return std::move(*this);
  }
};

// Marks a control: a painted widget (which is no button) or a button whose role its look hides
// (a choice drawn as a button). The mark lives as long as the widget.
void setAccessibleControl(QWidget* control, AccessibleControl how);

// Installs the kit's accessibles, once. The window installs them before it makes any widget; a
// page's window port and every mark install them again, which costs nothing.
void installAccessibleControls();

// The name a screen reader hears for a control: its accessible name, else its visible text
// (without the mnemonic's ampersand), else its tooltip.
QString accessibleControlName(const QWidget* control);

}  // namespace tovik
