// The connect button as a screen reader meets it in every phase: a button, named by what it
// shows, pressable exactly while a click on it does something, and its press through the
// accessible is the click's.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>

#include "connection_views.h"
#include "pages/connect/connect_button.h"
#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/kit_localizations.h"
#include "support/settle.h"

namespace tovik::test {
namespace {

// Runs one table of connection phases through a real ConnectButton and checks what Qt's
// accessibility layer reports for it. Each row's view, pending action and server flag go through
// connectButtonStatus into setStatus, and the button's accessible interface is then asked for its
// role, name, disabled state and actions. Finally the press action is invoked through that
// interface and the button's own pressed signal is counted, so the announced state and the actual
// behaviour have to agree.
TEST(ConnectButtonAccessibility, EveryPhaseIsAButtonNamedByWhatItShowsAndPressableWhenAClickActs) {
  installAccessibleControls();
  struct Phase {
    const char* phase;
    ConnectionView view;
    std::optional<QString> pending;
    bool noServers;
    const char* name;
    bool pressable;
  };
  // "Amsterdam" is passed in for every row, so a name reading "Tokyo Premium" shows the running
  // entry taking precedence. The "pressed" row differs from "disconnected" only by its pending
  // action, which is enough to change the label and block the press.
  const Phase phases[] = {
      {"disconnected", connectionViewOf(ConnectionPhase::disconnected, false), {}, false, "Connect · Amsterdam", true},
      {"no servers", connectionViewOf(ConnectionPhase::disconnected, false), {}, true, "Add connection", true},
      {"pressed", connectionViewOf(ConnectionPhase::disconnected, false), QString("connection"), false,
       "Connecting… · Amsterdam", false},
      {"connecting",
       connectionViewOf(ConnectionPhase::connecting, false),
       {},
       false,
       "Connecting… · Amsterdam · Cancel",
       true},
      {"connected",
       connectionViewOf(ConnectionPhase::connected, true, std::nullopt, "Tokyo Premium"),
       {},
       false,
       "Connected · Tokyo Premium · 1:04:07 · Disconnect",
       true},
      {"disconnecting",
       connectionViewOf(ConnectionPhase::disconnecting, true, std::nullopt, "Tokyo Premium"),
       {},
       false,
       "Disconnecting… · Tokyo Premium",
       false},
      {"failed while running",
       connectionViewOf(ConnectionPhase::failed, true, "startFailed", "Tokyo Premium"),
       {},
       false,
       "Connection failed · Tokyo Premium · Disconnect",
       true},
      {"failed",
       connectionViewOf(ConnectionPhase::failed, false, "startFailed"),
       {},
       false,
       "Try again · Amsterdam",
       true},
  };
  // A fixed clock keeps the connected row's time stable: 3847 s is 1 h, 4 min and 7 s, hence
  // "1:04:07".
  const ConnectButton::Clock now = [] { return RuntimeTime(std::chrono::seconds(1'000'000 + 3847)); };
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.phase);
    ConnectButton button(nullptr, now);
    button.show();
    QSignalSpy pressed(&button, &ConnectButton::pressed);
    button.setStatus(
        connectButtonStatus(KitLocalizations::current(), p.view, p.pending, p.noServers, QStringLiteral("Amsterdam")));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(p.name));
    EXPECT_EQ(accessible->state().disabled, !p.pressable);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), p.pressable);
    // Invoked for unpressable phases too, where the action is not listed but a direct call must
    // still emit nothing.
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The press runs once the reader's call has returned, as a click would.
    EXPECT_EQ(pressed.count(), 0);
    settle();
    EXPECT_EQ(pressed.count(), p.pressable ? 1 : 0);
  }
}

}  // namespace
}  // namespace tovik::test
