// Pictures of every advanced and policy page for people to look at: light and dark, English and
// Persian, narrow and wide, under <build>/screenshots/.

#include <QTabBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "pages/advanced/advanced_page.h"
#include "pages/advanced/platform/android_pages.h"
#include "pages/advanced/platform/apple_pages.h"
#include "pages/advanced/tunnel/tunnel_pages.h"
#include "pages/advanced/tunnel/vpn_tunnel_pane.h"
#include "core/errors/errors.h"
#include "policy_fixture.h"
#include "support/screenshots.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

// Each test passes shoot a picture name, a function that builds the page and, where the page loads
// something first, a check that tells when it is ready. The drafts come from the fixture's stored
// policy through loaded, and tests change them in memory, so a page can show values that were
// never saved.
class AdvancedScreenshots : public test::PolicyPagesTest {
 protected:
  // The service is a temporary that dies at the end of this statement, so run has to finish the
  // load before returning. The draft comes back by value and outlives it.
  PolicyEditorDraft loaded(PolicyEditorOptions options = windowsOptions()) {
    return run(PolicyEditorService(db(), *coordinator, options).load());
  }
  // The layout makes the window the parent of the page, so the window deletes it. Zero margins let
  // the page reach the window's edges.
  static void put(QWidget& window, QWidget* page) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
  }
  // make is called inside the callback, so each window that shootScreen hands over gets a page of
  // its own; a page built outside would be deleted with the first window.
  void shoot(const QString& name, const std::function<QWidget*()>& make,
             const std::function<bool(QWidget*)>& ready = {}) {
    const QStringList blank = test::shootScreen(name, [&](QWidget& window) {
      QWidget* page = make();
      put(window, page);
      // An empty check skips the wait. A check that times out fails the test but still lets the
      // picture be taken.
      if (ready) EXPECT_TRUE(test::waitUntil([&] { return ready(page); })) << name.toStdString();
      test::settle();
    });
    EXPECT_TRUE(blank.isEmpty()) << name.toStdString() << ": " << blank.join(QStringLiteral(", ")).toStdString();
  }
};

TEST_F(AdvancedScreenshots, TheAdvancedPageAndTheTunnelPane) {
  shoot(
      QStringLiteral("advanced"), [&] { return new AdvancedPage(context(), {}); },
      [](QWidget* page) { return static_cast<AdvancedPage*>(page)->tunnelPane()->holder().state().draft.has_value(); });
  // Tab 1 is the Xray tab. The empty page factory means it holds the placeholder, so there is no
  // load to wait for.
  shoot(QStringLiteral("advanced_xray"),
        [&] {
          auto* page = new AdvancedPage(context(), {});
          page->tabs()->setCurrentIndex(1);
          return page;
        },
        {});
  // The pane with unsaved edits and a refused save: the action bar and its error panel.
  shoot(
      QStringLiteral("tunnel_root"), [&] { return makeTunnelRootPage(context()); },
      [](QWidget* page) {
        // This check also acts. Once the draft is there and unchanged, it restores the defaults
        // and runs a save to its end, then returns true in the same call, so the save's outcome is
        // in the state before the picture.
        auto* pane = page->findChild<VpnTunnelPane*>();
        if (!pane->holder().state().draft) return false;
        if (!pane->holder().state().draft->hasChanges()) {
          pane->holder().restoreDefaults();
          test::runTask(pane->holder().save(false));
        }
        return true;
      });
}

TEST_F(AdvancedScreenshots, TheTunnelDetailPages) {
  shoot(QStringLiteral("tunnel_dns"), [&] {
    auto* page = new TunnelDnsPage(context(), loaded());
    // "1.2.3" has three of the four parts of an IPv4 address. The value is set before the field is
    // reported as left, so the holder has this text when that happens.
    page->holder().setValue("dnsIpv4Address", "1.2.3");
    page->holder().dnsFieldLeft(TunnelDnsField::ipv4);
    return page;
  });
  shoot(QStringLiteral("tunnel_network"), [&] { return new TunnelNetworkPage(context(), loaded()); });
  PolicyEditorContext listed = context();
  // A fixed list keeps the picture independent of the machine's own interfaces. The entries have
  // two addresses, one and none.
  listed.interfaces = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
    co_return std::vector<OutboundInterfaceOption>{
        {"eth-test", {"10.0.0.2", "fd00::2"}, true}, {"wlan0", {"192.168.1.20"}, false}, {"usb0", {}, false}};
  };
  shoot(
      QStringLiteral("outbound_interface"), [&] { return new OutboundInterfacePage(listed, loaded()); },
      [](QWidget* page) { return !static_cast<OutboundInterfacePage*>(page)->holder().state().interfacesLoading; });
  PolicyEditorContext failing = context();
  failing.interfaces = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
    throw StateError("Network interfaces are unavailable");
    // Never reached, but the co_return makes the lambda a coroutine. Without it the error would
    // leave the call itself instead of reaching whoever awaits the task.
    co_return std::vector<OutboundInterfaceOption>{};
  };
  shoot(
      QStringLiteral("outbound_interface_unavailable"), [&] { return new OutboundInterfacePage(failing, loaded()); },
      [](QWidget* page) { return !static_cast<OutboundInterfacePage*>(page)->holder().state().interfacesLoading; });
  shoot(QStringLiteral("windows_vpn"), [&] {
    // The draft and the page's context are given the same msix options, so both describe one
    // Windows mode.
    PolicyEditorDraft draft = loaded(windowsOptions(WindowsMode::msix));
    draft.policy["ipv6Enabled"] = false;
    draft.policy["xrayOutboundInterfaceName"] = "";
    draft.policy["windows"]["excludedCidrs"] = {"10.0.0.0/8", "fd00::/8"};
    return new WindowsVpnPage(context(windowsOptions(WindowsMode::msix)), draft);
  });
}

TEST_F(AdvancedScreenshots, TheAndroidAndApplePages) {
  shoot(QStringLiteral("android_vpn"), [&] {
    PolicyEditorDraft draft = loaded();
    // The scope names the list filled on the next line.
    draft.policy["android"]["appScope"] = "included";
    draft.policy["android"]["includedAppPackageNames"] = {"org.example.browser", "org.example.mail"};
    return new AndroidVpnPage(context(), draft);
  });
  shoot(
      QStringLiteral("android_apps"),
      [&] { return new AndroidAppsPage(QStringLiteral("included"), {QStringLiteral("org.example.browser")}); },
      [](QWidget* page) { return !static_cast<AndroidAppsPage*>(page)->holder().state().loading; });
  shoot(
      QStringLiteral("android_automation"), [&] { return new AndroidAutomationPage(); },
      [](QWidget* page) { return !static_cast<AndroidAutomationPage*>(page)->holder().state().loading; });
  shoot(
      QStringLiteral("apple_vpn"),
      [&] {
        PolicyEditorDraft draft = loaded();
        draft.policy["apple"]["onDemandEnabled"] = true;
        draft.policy["apple"]["connectWifiSsids"] = {"Cafe"};
        return new AppleVpnPage(context(), draft);
      },
      [](QWidget* page) { return !static_cast<AppleVpnPage*>(page)->holder().state().appleCapabilitiesLoading; });
  shoot(QStringLiteral("apple_wifi"), [&] {
    PolicyEditorDraft draft = loaded();
    draft.policy["apple"]["connectWifiSsids"] = {"Home", "Office"};
    // "Office" is in both lists, so the picture includes a network name that they share.
    draft.policy["apple"]["disconnectWifiSsids"] = {"Office"};
    return new AppleWifiPage(context(), draft);
  });
}

}  // namespace
}  // namespace tovik
