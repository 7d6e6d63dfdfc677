// A user's way through the real window: the application's root with the advanced screens
// registered over a temporary database and the real coordinator (its native side standing in).
// Nothing links to the advanced branch in this build, so the journey starts by sending the
// window's router there. Widgets are found by their accessible names, as a screen reader does.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/advanced/advanced_page.h"
#include "pages/advanced/tunnel/tunnel_page_routes.h"
#include "pages/advanced/tunnel/tunnel_pages.h"
#include "pages/advanced/tunnel/vpn_tunnel_pane.h"
#include "pages/main/advanced_root_pages.h"
#include "pages/main/app_router.h"
#include "pages/main/go_route_app.h"
#include "policy_fixture.h"
#include "service/advanced/tunnel/outbound_interface_query.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

QCoro::Task<void> nothing() { co_return; }

template <typename T = QWidget>
T* byName(QWidget* root, const QString& name) {
  for (T* widget : root->findChildren<T*>()) {
    if (widget->accessibleName() == name && widget->isVisible()) return widget;
  }
  return nullptr;
}

class AdvancedJourney : public test::PolicyPagesTest {
 protected:
  void SetUp() override {
    PolicyPagesTest::SetUp();
    PreferencesKey::setInstance(&preferences_);
    services_.database = [this]() -> AppDatabase& { return db(); };
    services_.coordinator = [this]() -> ConnectionCoordinator& { return *coordinator; };
    registerAdvancedRootRoutes(AppRouteList::instance(), services_);
    registerTunnelPageRoutes(AppRouteList::instance(), services_);
    GoRouteApp::Options options;
    options.shell.serviceInit = nothing;
    options.bootstrap = []() -> QCoro::Task<LaunchDestination> { co_return LaunchDestination::connect; };
    options.showMainWindow = nothing;
    options.systemBrightness = [] { return Brightness::light; };
    app_ = new GoRouteApp(options);
    window_.resize(1000, 800);
    auto* layout = new QVBoxLayout(&window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(app_);
    window_.show();
    ASSERT_TRUE(test::waitUntil([&] { return app_->router().location() == QStringLiteral("/connect"); }));
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
    test::settle();
    for (auto d : {AppPageDestination::tunnel, AppPageDestination::xray, AppPageDestination::advanced,
                   AppPageDestination::tunnelDns, AppPageDestination::tunnelNetwork, AppPageDestination::outboundInterface,
                   AppPageDestination::windowsVpn, AppPageDestination::androidVpn, AppPageDestination::appleVpn,
                   AppPageDestination::appleWifi, AppPageDestination::androidApps}) {
      AppRouteList::instance().setBuilder(d, {});
    }
    PreferencesKey::setInstance(nullptr);
    PolicyPagesTest::TearDown();
  }

  AppRouter& router() { return app_->router(); }
  QWidget* page() { return router().currentPage(); }
  bool at(const char* location) { return test::waitUntil([&] { return router().location() == QLatin1String(location); }); }
  VpnTunnelPane* pane() { return page()->findChild<VpnTunnelPane*>(); }
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }

  test::TempDir prefsDir_;
  PreferencesKey preferences_{std::make_shared<PreferenceStore>(prefsDir_.file(QStringLiteral("preferences.json")))};
  PageServices services_;
  QWidget window_;
  GoRouteApp* app_ = nullptr;
};

TEST_F(AdvancedJourney, ChangeTheTunnelDnsThenChooseAnInterfaceOfThisMachine) {
  router().go(QStringLiteral("/advanced"));
  ASSERT_TRUE(at("/advanced"));
  ASSERT_NE(qobject_cast<AdvancedPage*>(page()), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return pane() && pane()->holder().state().draft.has_value(); }));
  test::settle();

  // Open Tunnel DNS, type a new IPv4 resolver, save.
  click(byName<QPushButton>(page(), QStringLiteral("Tunnel DNS")));
  ASSERT_TRUE(at("/advanced/tunnel-dns"));
  test::settle();
  QLineEdit* ipv4 = byName<QLineEdit>(page(), QStringLiteral("IPv4 DNS"));
  ASSERT_NE(ipv4, nullptr);
  ipv4->setFocus();
  ipv4->selectAll();
  QTest::keyClicks(ipv4, QStringLiteral("9.9.9.9"));
  click(byName<QPushButton>(page(), QStringLiteral("Save")));
  ASSERT_TRUE(at("/advanced"));
  EXPECT_EQ(stored().policy.dnsIpv4Address(), "9.9.9.9");

  // The pane shows what was stored, and the page reopens with it.
  ASSERT_TRUE(test::waitUntil([&] {
    TunnelEntryRow* dns = pane()->entry(TunnelDestination::dns);
    return dns && dns->subtitleText()->text().startsWith(QStringLiteral("9.9.9.9"));
  }));
  click(byName<QPushButton>(page(), QStringLiteral("Tunnel DNS")));
  ASSERT_TRUE(at("/advanced/tunnel-dns"));
  test::settle();
  EXPECT_EQ(byName<QLineEdit>(page(), QStringLiteral("IPv4 DNS"))->text(), QStringLiteral("9.9.9.9"));
  click(byName<QPushButton>(page(), QStringLiteral("Cancel")));
  ASSERT_TRUE(at("/advanced"));

  // The interface list is this machine's own.
  const std::vector<OutboundInterfaceOption> offered = run(OutboundInterfaceQuery().queryXrayOutboundInterfaces());
  ASSERT_TRUE(test::waitUntil([&] { return !pane()->holder().state().busy; }));
  click(byName<QPushButton>(page(), QStringLiteral("Xray outbound interface")));
  ASSERT_TRUE(at("/advanced/outbound-interface"));
  auto* interfaces = qobject_cast<OutboundInterfacePage*>(page());
  ASSERT_NE(interfaces, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return !interfaces->holder().state().interfacesLoading; }));
  test::settle();
  if (offered.empty()) GTEST_SKIP() << "this machine offers no interface to choose";
  ASSERT_EQ(interfaces->holder().state().interfaces, offered);
  const QString chosen = QString::fromStdString(offered.front().name);
  click(byName(page(), chosen));
  test::settle();
  click(byName<QPushButton>(page(), QStringLiteral("Save")));
  ASSERT_TRUE(at("/advanced"));
  EXPECT_EQ(stored().policy.xrayOutboundInterfaceName(), chosen.toStdString());
  // Only the name is stored: the addresses stay out of the policy.
  EXPECT_EQ(stored().policy.toJson().at("xrayOutboundInterfaceName"), chosen.toStdString());
  ASSERT_TRUE(test::waitUntil(
      [&] { return pane()->entry(TunnelDestination::interface)->subtitleText()->text() == chosen; }));
}

}  // namespace
}  // namespace tovik
