// The policy pages as a user sees them, over the real policy editor service and coordinator:
// what the pane offers, the save bar, a DNS problem under its field, the bypass list editor and
// the desktop's failure and empty states of the Android and Apple pages, the interface list's
// radio marks, and the Wi-Fi rows each in one frame.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

#include "pages/advanced/platform/android_pages.h"
#include "pages/advanced/platform/apple_pages.h"
#include "pages/advanced/policy/excluded_networks.h"
#include "pages/advanced/policy/policy_widgets.h"
#include "pages/advanced/tunnel/tunnel_pages.h"
#include "pages/advanced/tunnel/vpn_tunnel_pane.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/radio_mark.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/color_manager.h"
#include "policy_fixture.h"
#include "support/drawn_colours.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

class PolicyPagesWidgetsTest : public test::PolicyPagesTest {
 protected:
  template <typename Page>
  Page* show(Page* page) {
    window.resize(900, 800);
    if (!window.layout()) new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    window.layout()->addWidget(page);
    window.show();
    test::settle();
    return page;
  }
  PolicyEditorDraft loaded(PolicyEditorOptions options = windowsOptions()) {
    return run(PolicyEditorService(db(), *coordinator, options).load());
  }
  static bool shown(const QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

  // The pages go before the policy services they save through, as in the application: a field
  // losing focus as the window goes still reaches a live service.
  void TearDown() override {
    window.hide();
    qDeleteAll(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    test::settle();
    test::PolicyPagesTest::TearDown();
  }

  QWidget window;
};

TEST_F(PolicyPagesWidgetsTest, ThePaneOffersThePlatformsRowsAndASaveBarOnlyForChanges) {
  auto* pane = show(new VpnTunnelPane(context()));
  ASSERT_TRUE(test::waitUntil([&] { return pane->holder().state().draft.has_value(); }));
  test::settle();
  // Windows in its plain mode: DNS, IPv6 and the interface; no system VPN row.
  for (TunnelDestination d : {TunnelDestination::dns, TunnelDestination::network, TunnelDestination::interface}) {
    EXPECT_TRUE(shown(pane->entry(d))) << tunnelDestinationName(d);
  }
  for (TunnelDestination d : {TunnelDestination::apple, TunnelDestination::android, TunnelDestination::windows}) {
    EXPECT_EQ(pane->entry(d), nullptr) << tunnelDestinationName(d);
  }
  EXPECT_EQ(pane->entry(TunnelDestination::interface)->subtitleText()->text(), QStringLiteral("eth-test"));
  EXPECT_EQ(pane->entry(TunnelDestination::dns)->subtitleText()->text(),
            QStringLiteral("8.8.8.8 \u00b7 2001:4860:4860::8888"));
  EXPECT_FALSE(shown(pane->actions()));

  // Restoring defaults changes the draft (the stored interface is not the default): the bar shows.
  auto* restore = pane->findChild<QPushButton*>(QStringLiteral("tunnel-restore-defaults"));
  ASSERT_NE(restore, nullptr);
  QTest::mouseClick(restore, Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(shown(pane->actions()));
  EXPECT_EQ(pane->entry(TunnelDestination::interface)->subtitleText()->text(), QStringLiteral("Choose an interface"));
  // Save refuses with the interface hint in the bar; Cancel brings the stored policy back.
  QTest::mouseClick(pane->actions()->saveButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(pane->actions()->errorText()->text(), QStringLiteral("Choose an Xray outbound interface before saving."));
  QTest::mouseClick(pane->actions()->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !pane->holder().state().busy; }));
  test::settle();
  EXPECT_FALSE(shown(pane->actions()));
  EXPECT_EQ(pane->entry(TunnelDestination::interface)->subtitleText()->text(), QStringLiteral("eth-test"));
}

TEST_F(PolicyPagesWidgetsTest, ADnsErrorShowsUnderItsFieldOnceTheFieldIsLeft) {
  auto* page = show(new TunnelDnsPage(context(), loaded()));
  QLineEdit* ipv4 = page->field(TunnelDnsField::ipv4)->field();
  QLineEdit* ipv6 = page->field(TunnelDnsField::ipv6)->field();
  ipv4->setFocus();
  ipv4->selectAll();
  QTest::keyClicks(ipv4, QStringLiteral("1.2.3"));
  test::settle();
  EXPECT_FALSE(shown(page->field(TunnelDnsField::ipv4)->error()));
  ipv6->setFocus();
  test::settle();
  EXPECT_TRUE(shown(page->field(TunnelDnsField::ipv4)->error()));
  EXPECT_EQ(page->field(TunnelDnsField::ipv4)->error()->text(), QStringLiteral("Enter a valid IPv4 address."));
  EXPECT_EQ(page->holder().value().at("dnsIpv4Address"), "1.2.3");
}

TEST_F(PolicyPagesWidgetsTest, TheBypassListKeepsRowsByPositionAndStopsAtItsMaximum) {
  QStringList published;
  auto* list = show(new ExcludedNetworks(QStringLiteral("windows-cidr-row"), 3, [&](QStringList l) { published = l; }));
  list->render({}, true);
  EXPECT_TRUE(list->addButton()->isEnabled());
  list->render({QStringLiteral("10.0.0.0/8"), QStringLiteral("172.16.0.0/12"), QStringLiteral("192.168.0.0/16")}, true);
  // Full: Add is off even though a row could be blank.
  EXPECT_FALSE(list->addButton()->isEnabled());
  QTest::mouseClick(list->removeButton(1), Qt::LeftButton);
  EXPECT_EQ(published, (QStringList{QStringLiteral("10.0.0.0/8"), QStringLiteral("192.168.0.0/16")}));
  EXPECT_EQ(list->field(1)->text(), QStringLiteral("192.168.0.0/16"));
  EXPECT_EQ(list->field(1)->accessibleName(), QStringLiteral("Bypass network 2"));
  EXPECT_EQ(list->removeButton(1)->toolTip(), QStringLiteral("Remove bypass network 2"));
  QTest::mouseClick(list->addButton(), Qt::LeftButton);
  EXPECT_EQ(published.size(), 3);
  EXPECT_EQ(published.back(), QString());
  QTest::keyClicks(list->field(2), QStringLiteral("fd00::/8"));
  EXPECT_EQ(published.back(), QStringLiteral("fd00::/8"));
}

TEST_F(PolicyPagesWidgetsTest, TheWindowsPageCountsEntriesAndExplainsIpv6Conflicts) {
  PolicyEditorDraft draft = loaded(windowsOptions(WindowsMode::msix));
  draft.policy["ipv6Enabled"] = false;
  draft.policy["windows"]["excludedCidrs"] = {"10.0.0.0/8", " ", "fd00::/8"};
  auto* page = show(new WindowsVpnPage(context(windowsOptions(WindowsMode::msix)), draft));
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("windows-cidr-count"))->text(), QStringLiteral("2 / 64"));
  EXPECT_EQ(page->networks()->rowCount(), 3);
  EXPECT_FALSE(page->scaffold()->actions()->saveButton()->isEnabled());
  bool explained = false;
  for (QLabel* label : page->findChildren<QLabel*>()) {
    if (shown(label) &&
        label->text() == QStringLiteral("Enable IPv6 or remove IPv6 entries in Windows system VPN before saving.")) {
      explained = true;
    }
  }
  EXPECT_TRUE(explained);
  // Without IPv6 entries the save is allowed again.
  QTest::mouseClick(page->networks()->removeButton(2), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(page->scaffold()->actions()->saveButton()->isEnabled());
}

TEST_F(PolicyPagesWidgetsTest, TheAndroidAndApplePagesShowTheDesktopsFailuresAndEmptyLists) {
  {
    auto* automation = show(new AndroidAutomationPage());
    ASSERT_TRUE(test::waitUntil([&] { return !automation->holder().state().loading; }));
    test::settle();
    EXPECT_FALSE(automation->holder().state().saved);
    EXPECT_TRUE(shown(automation->findChild<QPushButton*>(QStringLiteral("automation-retry"))));
    EXPECT_FALSE(shown(automation->findChild<AppSwitch*>(QStringLiteral("automation-enable"))));
    EXPECT_TRUE(automation->holder().state().error.has_value());
    delete automation;
  }
  {
    auto* apple = show(new AppleVpnPage(context(), loaded()));
    ASSERT_TRUE(test::waitUntil([&] { return !apple->holder().state().appleCapabilitiesLoading; }));
    test::settle();
    EXPECT_FALSE(apple->holder().state().appleCapabilities);
    EXPECT_TRUE(shown(apple->findChild<QPushButton*>(QStringLiteral("apple-capabilities-retry"))));
    EXPECT_FALSE(apple->scaffold()->actions()->saveButton()->isEnabled());
    EXPECT_FALSE(apple->scaffold()->actions()->errorText()->text().isEmpty());
    delete apple;
  }
  {
    auto* apps = show(new AndroidAppsPage(QStringLiteral("included"), {QStringLiteral("org.example.gone")},
                                          [] { return AppHostApi::instance().getInstalledApps(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !apps->holder().state().loading; }));
    // Nothing is installed here: the chosen package is listed as missing, and a search that
    // leaves it out shows the empty text.
    EXPECT_EQ(apps->holder().missingPackages(), QStringList{QStringLiteral("org.example.gone")});
    apps->holder().search(QStringLiteral("  NOTHING "));
    EXPECT_EQ(apps->holder().state().query, QStringLiteral("nothing"));
    EXPECT_TRUE(apps->holder().missingPackages().isEmpty());
    test::settle();
    bool empty = false;
    for (QLabel* label : apps->findChildren<QLabel*>()) {
      if (shown(label) && label->text() == QStringLiteral("No installed apps match your search.")) empty = true;
    }
    EXPECT_TRUE(empty);
    delete apps;
  }
}

TEST_F(PolicyPagesWidgetsTest, TheInterfaceListMarksTheChosenNameWithARadio) {
  PolicyEditorContext listed = context();
  listed.interfaces = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
    co_return std::vector<OutboundInterfaceOption>{{"eth0", {"10.0.0.2"}, true}, {"wlan0", {}, false}};
  };
  PolicyEditorDraft draft = loaded();
  draft.policy["xrayOutboundInterfaceName"] = "wlan0";
  auto* page = show(new OutboundInterfacePage(listed, draft));
  ASSERT_TRUE(test::waitUntil([&] { return !page->holder().state().interfacesLoading; }));
  test::settle();
  // The rows drawn now (a new choice draws the list again; the old rows go later).
  auto rowOf = [&](const char* name) -> QWidget* {
    for (QWidget* row : page->findChildren<QWidget*>(QStringLiteral("outbound-interface-") + QLatin1String(name))) {
      if (row->isVisible()) return row;
    }
    return nullptr;
  };
  auto markOf = [&](const char* name) -> RadioMark* {
    QWidget* row = rowOf(name);
    return row ? row->findChild<RadioMark*>() : nullptr;
  };
  ASSERT_NE(markOf("eth0"), nullptr);
  ASSERT_NE(markOf("wlan0"), nullptr);
  EXPECT_TRUE(markOf("wlan0")->isSelected());
  EXPECT_FALSE(markOf("eth0")->isSelected());
  // The setup's list draws this choice with radio marks; no check circle stands in for them here.
  EXPECT_TRUE(page->findChildren<SettingsChoiceIndicator*>().isEmpty());

  QTest::mouseClick(rowOf("eth0"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return markOf("eth0") && markOf("eth0")->isSelected(); }));
  EXPECT_FALSE(markOf("wlan0")->isSelected());
  EXPECT_EQ(page->holder().value().value("xrayOutboundInterfaceName", std::string()), "eth0");
}

TEST_F(PolicyPagesWidgetsTest, EachWifiNameSitsInOneFrameThatShowsAClash) {
  PolicyEditorDraft draft = loaded();
  draft.policy["apple"]["connectWifiSsids"] = {"Home", "Office"};
  draft.policy["apple"]["disconnectWifiSsids"] = {"Office"};
  // In the window's own look, where a field draws a frame of its own unless told otherwise.
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  auto* page = show(new AppleWifiPage(context(), draft));
  test::settle();
  const AppPalette& palette = ColorManager::instance().palette();
  QList<QLineEdit*> fields;
  for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
    if (field->parentWidget()->objectName() == QStringLiteral("apple-wifi-row")) fields << field;
  }
  ASSERT_EQ(fields.size(), 3);
  for (QLineEdit* field : fields) {
    SCOPED_TRACE(field->text().toStdString());
    QWidget* row = field->parentWidget();
    const QImage picture = row->grab().toImage();
    const int middle = row->height() / 2;
    // The row's own edge: red only for the name that stands in both lists.
    const QColor edge = picture.pixelColor(0, middle);
    const QColor expected = field->text() == QStringLiteral("Office") ? palette.destructive : palette.border;
    EXPECT_LE(test::colourDistance(edge, expected), 40) << edge.name().toStdString();
    // No second frame around the field inside it: the field's own edge is the row's surface.
    const QColor inner = picture.pixelColor(field->x(), field->y() + field->height() / 2);
    EXPECT_LE(test::colourDistance(inner, palette.card), 8) << inner.name().toStdString();
  }
}

}  // namespace
}  // namespace tovik
