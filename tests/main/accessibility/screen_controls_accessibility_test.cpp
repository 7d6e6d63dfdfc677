// Every screen of the window as a screen reader walks it: each control a user can press, toggle
// or choose says what it is, has a name a person reads (never its object name) and an action.
// The connect button is pressed through its accessible: the first press connects, the second
// disconnects.

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>

#include "accessibility_window_fixture.h"
#include "core/db/connection_config_dao.h"
#include "pages/connect/connect_page.h"
#include "pages/connect/home_server_list.h"
#include "support/accessible_controls.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

class ScreenControlsAccessibility : public AccessibilityWindowFixture {
 protected:
  ConnectPage* connectPage() { return window().findChild<ConnectPage*>(); }

  // Everything through the VPN: no routing data is needed for a connection.
  void routeEverythingThroughTheVpn() {
    ConnectionConfiguration config;
    config.connection.trafficMode = TrafficMode::allVpn;
    runTask(ConnectionConfigDao(services().database()).commit(QString::fromStdString(config.encode())));
  }

  static void press(QAccessibleInterface* accessible) {
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
};

TEST_F(ScreenControlsAccessibility, EveryControlOfEveryScreenHasARoleANameAndAnAction) {
  const std::int64_t server = storeVlessServer(services().database(), QStringLiteral("Alpha"));
  for (const QString& root : {QStringLiteral("/connect"), QStringLiteral("/servers"), QStringLiteral("/advanced"),
                              QStringLiteral("/settings")}) {
    go(root);
    EXPECT_EQ(unusableControls(&window()).join(QLatin1Char('\n')).toStdString(), "") << root.toStdString();
  }
  forEachPage(server, [&](const QString& location) {
    EXPECT_EQ(unusableControls(&window()).join(QLatin1Char('\n')).toStdString(), "") << location.toStdString();
  });
}

TEST_F(ScreenControlsAccessibility, TheConnectButtonsPressConnectsAndItsSecondPressDisconnects) {
  const std::int64_t server = storeVlessServer(services().database(), QStringLiteral("Alpha"));
  routeEverythingThroughTheVpn();
  ConnectPage* home = connectPage();
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(waitUntil([&] { return home->homeList().row(server) != nullptr; }));
  // The server is chosen through its row's accessible, as a screen reader chooses it.
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(home->homeList().row(server));
  ASSERT_EQ(row->role(), QAccessible::RadioButton);
  press(row);
  ASSERT_TRUE(waitUntil([&] { return home->homeList().row(server)->facts().chosen; }));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(home->homeList().row(server))->state().checked);

  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&home->button());
  ASSERT_EQ(button->role(), QAccessible::Button);
  press(button);
  ASSERT_TRUE(waitUntil([&] { return home->button().status().connected; }, std::chrono::seconds(60)))
      << home->button().status().statusLabel.toStdString();
  EXPECT_TRUE(button->text(QAccessible::Name).startsWith(QStringLiteral("Connected · Alpha")))
      << button->text(QAccessible::Name).toStdString();
  waitUntil([&] { return !button->state().disabled; });
  press(button);
  ASSERT_TRUE(waitUntil(
      [&] {
        return services().coordinator().view().phase == ConnectionPhase::disconnected && !home->button().status().busy;
      },
      std::chrono::seconds(60)));
  EXPECT_TRUE(button->text(QAccessible::Name).startsWith(QStringLiteral("Connect · Alpha")))
      << button->text(QAccessible::Name).toStdString();
}

}  // namespace
}  // namespace tovik::test
