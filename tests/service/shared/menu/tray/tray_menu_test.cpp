// The tray menu as data: the items, their keys, and when they are ticked or disabled.
#include "service/shared/menu/tray/tray_menu_data.h"

#include <gtest/gtest.h>

#include "l10n/lookup_app_localizations.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/english_texts.h"

namespace tovik {
namespace {

using test::english;

// Builds a stored server through the same conversion that the application uses for its rows, so
// the menu reads data in its real form. With readable false the data is text that does not parse,
// which gives a server that is still listed but cannot be chosen.
CoreConfigData outbound(std::int64_t id, std::int64_t subId, QString name, bool readable = true) {
  const CoreConfigCompanion companion =
      outboundCompanion(Json{{"protocol", "vless"}, {"tag", name.toStdString()}}, std::nullopt);
  CoreConfigData row;
  row.id = id;
  row.subId = subId;
  row.name = name;
  row.type = QStringLiteral("outbound");
  row.data = readable ? *companion.data : QStringLiteral("not json");
  return row;
}

SubscriptionData subscription(std::int64_t id, QString name, QString mode = QStringLiteral("appManaged")) {
  SubscriptionData row;
  row.id = id;
  row.name = name;
  row.mode = mode;
  return row;
}

// Searches one level only, so a nested entry needs one call for each submenu on the way. A missing
// label throws with its name instead of returning null, and the first of two equal labels wins.
// The result refers into the given entries, so the menu must stay alive while it is used.
const TrayMenuEntry& find(const std::vector<TrayMenuEntry>& entries, const QString& label) {
  for (const TrayMenuEntry& entry : entries) {
    if (entry.label == label) return entry;
  }
  throw std::runtime_error("no entry " + label.toStdString());
}

// Separators become "---", so a single comparison checks the order of the items and their grouping
// together.
std::vector<QString> labels(const std::vector<TrayMenuEntry>& entries) {
  std::vector<QString> out;
  for (const TrayMenuEntry& entry : entries) out.push_back(entry.separator ? QStringLiteral("---") : entry.label);
  return out;
}

// The whole top level is pinned here because later tests reach into it by position: 3 is Servers,
// 4 is Raw JSON, 6 is Update subscriptions and 7 is the routing data. Moving an item means
// changing those positions too.
TEST(TrayMenuTest, AnEmptyStoreDisablesWhatHasNothingToOffer) {
  const auto l10n = english();
  const std::vector<TrayMenuEntry> menu = trayMenu(TrayMenuData{}, *l10n, {});
  EXPECT_EQ(labels(menu),
            (std::vector<QString>{"Start VPN", "Reconnect", "---", "Servers", "Raw JSON", "---", "Update subscriptions",
                                  "Routing data (Geodata)", "---", "Show Tovik", "Quit"}));
  EXPECT_EQ(menu[0].key, QStringLiteral("startVpn"));
  EXPECT_TRUE(menu[1].disabled);  // reconnect only while connected
  const TrayMenuEntry& servers = menu[3];
  EXPECT_FALSE(servers.disabled);
  const TrayMenuEntry& automatic = find(*servers.submenu, "Automatic selection");
  EXPECT_FALSE(automatic.disabled);
  EXPECT_EQ(automatic.checked, true);
  EXPECT_TRUE(find(*servers.submenu, "By subscription").disabled);
  EXPECT_TRUE(find(*servers.submenu, "Servers").disabled);
  EXPECT_TRUE(find(menu, "Raw JSON").disabled);
  EXPECT_TRUE(find(menu, "Update subscriptions").disabled);
  EXPECT_FALSE(find(menu, "Routing data (Geodata)").disabled);
  for (const TrayMenuEntry& entry : menu) EXPECT_NE(entry.key, QStringLiteral("quitAndStopVpn"));
}

TEST(TrayMenuTest, ListsAreCutAtTenAndUnreadableServersAreDisabled) {
  const auto l10n = english();
  std::vector<SubscriptionData> sources;
  for (int i = 1; i <= 12; ++i) sources.push_back(subscription(i, QStringLiteral("Sub %1").arg(i)));
  // The unreadable row goes in first so that it survives the cut: 13 rows are given, ten are
  // listed, and server 100 must be among them to be seen disabled.
  std::vector<CoreConfigData> rows{outbound(100, 0, "Broken", false)};
  for (int i = 1; i <= 12; ++i) rows.push_back(outbound(100 + i, 0, QStringLiteral("Server %1").arg(i)));
  TrayMenuData data;
  data.catalog = ServerCatalog(rows, sources);
  const std::vector<TrayMenuEntry> menu = trayMenu(data, *l10n, {});

  const auto& servers = *menu[3].submenu;
  const auto& bySource = *find(servers, "By subscription").submenu;
  ASSERT_EQ(bySource.size(), 11u);  // the manual source and ten subscriptions
  EXPECT_EQ(bySource[0].key, QStringLiteral("source:0"));
  EXPECT_EQ(bySource[0].label, QStringLiteral("Manual additions"));
  // Ten subscriptions follow the manual source, so index 10 holds subscription 10, while 11 and 12
  // are cut. The manual source does not use up one of the ten places.
  EXPECT_EQ(bySource[10].key, QStringLiteral("source:10"));
  const auto& outboundItems = *find(servers, "Servers").submenu;
  ASSERT_EQ(outboundItems.size(), 10u);
  const TrayMenuEntry& broken = outboundItems[0];
  EXPECT_EQ(broken.key, QStringLiteral("server:100"));
  EXPECT_TRUE(broken.disabled);
  EXPECT_FALSE(outboundItems[1].disabled);

  const auto& updates = *find(menu, "Update subscriptions").submenu;
  ASSERT_EQ(updates.size(), 12u);  // "Update all", a separator and ten subscriptions
  EXPECT_EQ(updates[0].key, QStringLiteral("updateSubscriptions"));
  EXPECT_TRUE(updates[1].separator);
  EXPECT_EQ(updates[11].key, QStringLiteral("updateSubscription:10"));
}

// A provider's subscription is a group without a key, so the choice is made on a server inside it.
// An app-managed one carries a "source:" key itself, as the previous test shows.
TEST(TrayMenuTest, ProviderManagedSubscriptionsListTheirServers) {
  const auto l10n = english();
  CoreConfigData provider = outbound(7, 3, "Provider node");
  provider.type = QStringLiteral("Remnawave");
  TrayMenuData data;
  data.catalog = ServerCatalog(
      {provider}, {subscription(3, "Provider", "providerManaged"), subscription(4, "Empty", "providerManaged")});
  const std::vector<TrayMenuEntry> menu = trayMenu(data, *l10n, {});
  const auto& bySource = *find(*menu[3].submenu, "By subscription").submenu;
  ASSERT_EQ(bySource.size(), 2u);
  EXPECT_FALSE(bySource[0].key.has_value());
  ASSERT_EQ(bySource[0].submenu->size(), 1u);
  EXPECT_EQ((*bySource[0].submenu)[0].key, QStringLiteral("server:7"));
  EXPECT_TRUE(bySource[1].disabled);  // nothing to choose
}

TEST(TrayMenuTest, TicksFollowTheSelectionAndRawMode) {
  const auto l10n = english();
  CoreConfigData raw;
  raw.id = 40;
  raw.name = "My raw";
  raw.type = "raw";
  TrayMenuData data;
  data.catalog = ServerCatalog({outbound(5, 0, "Five")}, {});
  data.rawRows = {raw};
  data.settings.selection = ServerSelection::server(5);

  // Builds the menu anew on each call from data captured by reference, so a changed setting shows
  // in the next call. The three values are the ticks of the automatic item, the first server and
  // the first raw row, in that order.
  auto ticks = [&] {
    const std::vector<TrayMenuEntry> menu = trayMenu(data, *l10n, {});
    const auto& servers = *menu[3].submenu;
    return std::vector<std::optional<bool>>{find(servers, "Automatic selection").checked,
                                            (*find(servers, "Servers").submenu)[0].checked,
                                            (*menu[4].submenu)[0].checked};
  };
  EXPECT_EQ(ticks(), (std::vector<std::optional<bool>>{false, true, false}));
  // The selection still names server 5, yet its tick goes away: in expert mode the raw row with
  // the matching id is the one ticked.
  data.settings.expert = true;
  data.settings.rawId = 40;
  EXPECT_EQ(ticks(), (std::vector<std::optional<bool>>{false, false, true}));
}

// After a failure canDisconnect decides between start and stop, while connecting offers stop even
// without it. Reconnect depends on the connected phase and stays enabled during a selection, but
// the server choices are disabled both while connecting and while a selection is applied.
TEST(TrayMenuTest, PhasesDecideTheFirstItemsAndBusyDisablesSelections) {
  const auto l10n = english();
  TrayMenuData data;
  data.catalog = ServerCatalog({outbound(5, 0, "Five")}, {});
  struct Case {
    ConnectionPhase phase;
    bool canDisconnect;
    bool selecting;
    const char* first;
    bool reconnectEnabled;
    bool selectionDisabled;
  };
  for (const Case& c : {Case{ConnectionPhase::connecting, false, false, "stopVpn", false, true},
                        Case{ConnectionPhase::connected, true, false, "stopVpn", true, false},
                        Case{ConnectionPhase::connected, true, true, "stopVpn", true, true},
                        Case{ConnectionPhase::failed, false, false, "startVpn", false, false},
                        Case{ConnectionPhase::failed, true, false, "stopVpn", false, false}}) {
    SCOPED_TRACE(std::string(connectionPhaseName(c.phase)) + (c.selecting ? " selecting" : ""));
    TrayMenuState state;
    state.phase = c.phase;
    state.canDisconnect = c.canDisconnect;
    state.selecting = c.selecting;
    const std::vector<TrayMenuEntry> menu = trayMenu(data, *l10n, state);
    EXPECT_EQ(menu[0].key, QString::fromLatin1(c.first));
    EXPECT_EQ(!menu[1].disabled, c.reconnectEnabled);
    EXPECT_EQ(menu[3].disabled, c.selectionDisabled);
    EXPECT_EQ(find(*menu[3].submenu, "Automatic selection").disabled, c.selectionDisabled);
  }
}

TEST(TrayMenuTest, ARunningUpdateSaysPleaseWaitOnItsItemAndItsGroup) {
  const auto l10n = english();
  GeoDataData custom;
  custom.id = 3;
  custom.name = "ads";
  TrayMenuData data;
  data.catalog = ServerCatalog({}, {subscription(1, "One"), subscription(2, "Two")});
  data.geoDataRows = {custom};

  // Returns copies of the two update submenus, because the menu they come from ends with this
  // call.
  auto submenus = [&](QSet<QString> running) {
    TrayMenuState state;
    state.running = running;
    const std::vector<TrayMenuEntry> menu = trayMenu(data, *l10n, state);
    return std::pair(*menu[6].submenu, *menu[7].submenu);
  };
  {
    // The 3 in the key is the id of the routing data row, not its position, although the entry
    // also happens to stand at index 3, after the default data.
    const auto [subscriptions, geoData] = submenus({"updateGeodata:3"});
    EXPECT_EQ(geoData[3].label, QStringLiteral("ads.dat · Please wait"));
    EXPECT_TRUE(geoData[3].disabled);
    EXPECT_FALSE(geoData[0].disabled);
    EXPECT_EQ(geoData[2].label, QStringLiteral("Default routing data"));
  }
  {
    // Updating all subscriptions covers every single one, so both of their items are disabled
    // along with the first.
    const auto [subscriptions, geoData] = submenus({"updateSubscriptions"});
    EXPECT_TRUE(subscriptions[0].disabled);
    EXPECT_TRUE(subscriptions[2].disabled);
    EXPECT_TRUE(subscriptions[3].disabled);
  }
  {
    // One running subscription blocks only itself. Subscription 2 stands at index 3, after "Update
    // all", the separator and subscription 1.
    const auto [subscriptions, geoData] = submenus({"updateSubscription:2"});
    EXPECT_FALSE(subscriptions[0].disabled);
    EXPECT_FALSE(subscriptions[2].disabled);
    EXPECT_EQ(subscriptions[3].label, QStringLiteral("Two · Please wait"));
  }
}

}  // namespace
}  // namespace tovik
