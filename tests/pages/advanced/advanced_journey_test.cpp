// A user's way through the program's own window over a temporary profile (the application's
// services, the stand-in core library and core). Nothing links to the advanced branch in this
// build, so the journey starts by sending the window's router there. Widgets are found by their
// accessible names, as a screen reader does.

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/db/connection_config_dao.h"
#include "pages/advanced/advanced_page.h"
#include "pages/advanced/tunnel/tunnel_pages.h"
#include "pages/advanced/tunnel/vpn_tunnel_pane.h"
#include "service/advanced/tunnel/outbound_interface_query.h"
#include "service/connect/connection_configuration.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"

namespace tovik {
namespace {

class AdvancedJourney : public test::AppWindowFixture {
 protected:
  PlatformPolicy storedPolicy() {
    const ConnectionConfigData row = test::runTask(ConnectionConfigDao(services().database()).read());
    return ConnectionConfiguration::fromJson(parseJson(row.configurationJson.toStdString())).policy;
  }
  bool at(const char* location) {
    return test::waitUntil([&] { return router().location() == QLatin1String(location); });
  }
  VpnTunnelPane* pane() { return router().currentPage()->findChild<VpnTunnelPane*>(); }
  bool paneLoaded() {
    return test::waitUntil([&] { return pane() && pane()->holder().state().draft && !pane()->holder().state().busy; });
  }
  void openAdvanced() {
    go(QStringLiteral("/advanced"));
    ASSERT_NE(qobject_cast<AdvancedPage*>(router().currentPage()), nullptr);
    ASSERT_TRUE(paneLoaded());
  }
};

TEST_F(AdvancedJourney, ChooseAnInterfaceOfThisMachineThenChangeTheTunnelDns) {
  openAdvanced();

  // The interface list is this machine's own; only the chosen name is stored. (Without one the
  // policy cannot be saved on this platform, so it comes first.)
  const std::vector<OutboundInterfaceOption> offered =
      test::runTask(OutboundInterfaceQuery().queryXrayOutboundInterfaces());
  if (offered.empty()) GTEST_SKIP() << "this machine offers no interface to choose";
  click(waitForNamed<QPushButton>(QStringLiteral("Xray outbound interface")));
  ASSERT_TRUE(at("/advanced/outbound-interface"));
  auto* interfaces = qobject_cast<OutboundInterfacePage*>(router().currentPage());
  ASSERT_NE(interfaces, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return !interfaces->holder().state().interfacesLoading; }));
  test::settle();
  EXPECT_EQ(interfaces->holder().state().interfaces, offered);
  const QString chosen = QString::fromStdString(offered.back().name);
  click(waitForNamed(chosen));
  click(named<QPushButton>(QStringLiteral("Save")));
  ASSERT_TRUE(at("/advanced")) << interfaces->holder().state().error.value_or(QString()).toStdString();
  EXPECT_EQ(storedPolicy().xrayOutboundInterfaceName(), chosen.toStdString());
  ASSERT_TRUE(paneLoaded());
  EXPECT_EQ(pane()->entry(TunnelDestination::interface)->subtitleText()->text(), chosen);

  // Open Tunnel DNS, type a new IPv4 resolver, save.
  click(waitForNamed<QPushButton>(QStringLiteral("Tunnel DNS")));
  ASSERT_TRUE(at("/advanced/tunnel-dns"));
  auto* dns = qobject_cast<TunnelDnsPage*>(router().currentPage());
  ASSERT_NE(dns, nullptr);
  QLineEdit* ipv4 = waitForNamed<QLineEdit>(QStringLiteral("IPv4 DNS"));
  ASSERT_NE(ipv4, nullptr);
  ipv4->setFocus();
  ipv4->selectAll();
  type(ipv4, QStringLiteral("9.9.9.9"));
  click(named<QPushButton>(QStringLiteral("Save")));
  ASSERT_TRUE(at("/advanced")) << dns->holder().state().error.value_or(QString()).toStdString();
  EXPECT_EQ(storedPolicy().dnsIpv4Address(), "9.9.9.9");

  // The pane shows what was stored, and the page reopens with it.
  ASSERT_TRUE(paneLoaded());
  ASSERT_TRUE(test::waitUntil([&] {
    return pane()->entry(TunnelDestination::dns)->subtitleText()->text().startsWith(QStringLiteral("9.9.9.9"));
  }));
  click(waitForNamed<QPushButton>(QStringLiteral("Tunnel DNS")));
  ASSERT_TRUE(at("/advanced/tunnel-dns"));
  EXPECT_EQ(waitForNamed<QLineEdit>(QStringLiteral("IPv4 DNS"))->text(), QStringLiteral("9.9.9.9"));
  click(named<QPushButton>(QStringLiteral("Cancel")));
  ASSERT_TRUE(at("/advanced"));

  // After a restart over the same profile the advanced page still shows both.
  reopenWindow();
  openAdvanced();
  EXPECT_TRUE(pane()->entry(TunnelDestination::dns)->subtitleText()->text().startsWith(QStringLiteral("9.9.9.9")));
  EXPECT_EQ(pane()->entry(TunnelDestination::interface)->subtitleText()->text(), chosen);
}

}  // namespace
}  // namespace tovik
