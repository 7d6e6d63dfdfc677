// The route table's rules: segments, branches, extras and redirects.

#include <gtest/gtest.h>

#include <QStringList>
#include <cstdint>

#include "pages/main/app_page_destination.h"
#include "pages/main/app_route_list.h"
#include "pages/main/route_match.h"
#include "pages/main/route_params.h"
#include "service/connect/routing/custom/routing_rule_state.h"

namespace tovik {
namespace {

TEST(RouteTable, EveryDestinationHasItsSegmentInOrder) {
  const QStringList expected = {
      "connect", "servers", "advanced", "routing", "tunnel", "xray", "settings", "server-resource",
      "source-details", "server-manual-groups", "xray-diagnostics", "local-api", "xray-logs", "lan-proxy",
      "server-dialing", "android-automation", "tunnel-dns", "tunnel-network", "apple-vpn", "apple-wifi",
      "android-vpn", "android-apps", "windows-vpn", "outbound-interface", "routing-data", "routing-data-add",
      "routing-data-file", "servers-import", "server-group", "manual-server-order", "server-editor",
      "server-final-exit-picker", "raw-editor", "smart-routing", "direct-regions", "custom-routing",
      "advanced-routing", "custom-rule", "share", "subscription-edit", "ping", "log-file", "config-file-viewer",
      "auto-update", "backup", "desktop-settings", "theme", "language", "app-update", "app-icon"};
  const auto all = allPageDestinations();
  ASSERT_EQ(all.size(), std::size_t(expected.size()));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(pageDestinationSegment(all[i]), expected[int(i)]) << i;
    EXPECT_EQ(pageDestinationFromSegment(expected[int(i)]), all[i]);
  }
  // The route list holds the 49 routed pages; appIcon has no route.
  const auto& entries = AppRouteList::instance().entries();
  ASSERT_EQ(entries.size(), 49u);
  EXPECT_EQ(entries.front().destination, AppPageDestination::connect);
  EXPECT_EQ(entries.back().destination, AppPageDestination::appUpdate);
  EXPECT_FALSE(pageDestinationFromSegment("appIcon"));
}

TEST(RouteTable, BranchesAndTheirRootPaths) {
  const QStringList roots = {"/connect", "/servers", "/advanced", "/settings"};
  const QStringList names = {"connect", "servers", "advanced", "settings"};
  const auto primaries = allPrimaryDestinations();
  ASSERT_EQ(primaries.size(), 4u);
  for (std::size_t i = 0; i < primaries.size(); ++i) {
    EXPECT_EQ(primaryRootPath(primaries[i]), roots[int(i)]);
    EXPECT_EQ(primaryDestinationName(primaries[i]), names[int(i)]);
  }
}

TEST(RouteTable, PrimaryDestinationFromPath) {
  struct Case {
    const char* path;
    AppPrimaryDestination expected;
  };
  const Case cases[] = {
      {"/", AppPrimaryDestination::connect},
      {"", AppPrimaryDestination::connect},
      {"/servers", AppPrimaryDestination::servers},
      {"/servers/", AppPrimaryDestination::servers},
      {"/servers/server-editor", AppPrimaryDestination::servers},
      {"/serverss", AppPrimaryDestination::connect},
      {"/serversx/settings", AppPrimaryDestination::connect},
      {"/advanced/ping", AppPrimaryDestination::advanced},
      {"/settings", AppPrimaryDestination::settings},
      {"/connect/settings", AppPrimaryDestination::connect},
      {"/splash", AppPrimaryDestination::connect},
      {"servers", AppPrimaryDestination::connect},
  };
  for (const auto& c : cases) EXPECT_EQ(primaryDestinationFromPath(c.path), c.expected) << c.path;
}

TEST(RouteTable, ExtrasAcceptedAndRefused) {
  using D = AppPageDestination;
  struct Case {
    D destination;
    std::any extra;
    bool accepted;
  };
  const Case cases[] = {
      {D::serverEditor, std::any(), false},
      {D::serverEditor, std::any(std::int64_t(7)), true},
      {D::serverEditor, std::any(7), false},  // an int is not the row id type
      {D::serverEditor, std::any(QString("7")), false},
      {D::routingDataFile, std::any(std::int64_t(3)), true},
      {D::rawEditor, std::any(), true},
      {D::rawEditor, std::any(std::int64_t(3)), true},
      {D::rawEditor, std::any(QString("3")), false},
      {D::serversImport, std::any(), true},
      {D::serversImport, std::any(QString("vless://x")), true},
      {D::serversImport, std::any(QStringList{"a"}), false},
      {D::directRegions, std::any(), true},
      {D::directRegions, std::any(QStringList{"CN"}), true},
      {D::directRegions, std::any(QString("CN")), false},
      {D::customRule, std::any(RoutingRuleState{}), true},
      {D::customRule, std::any(std::int64_t(1)), false},
      {D::share, std::any(SharePageParams{}), true},
      {D::share, std::any(), false},
      {D::tunnelDns, std::any(PolicyEditorDraft(ConnectionConfiguration{})), true},
      {D::tunnelDns, std::any(SharePageParams{}), false},
      {D::androidApps, std::any(AndroidAppsArgument{"", {}}), true},
      {D::androidApps, std::any(QStringList{}), false},
      {D::serverManualGroups, std::any(static_cast<ServersController*>(nullptr)), true},
      {D::serverManualGroups, std::any(), false},
      {D::serverResource, std::any(), false},
      {D::logFile, std::any(LogFileViewerParams{}), true},
      {D::configFileViewer, std::any(LogFileViewerParams{}), false},
      {D::settings, std::any(QString("ignored")), true},
      {D::connect, std::any(), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppRouteList::instance().entry(c.destination).extra.accepts(c.extra), c.accepted)
        << pageDestinationName(c.destination).toStdString();
  }
}

TEST(RouteTable, Redirects) {
  struct Case {
    const char* path;
    std::any extra;
    std::optional<QString> target;
  };
  const Case cases[] = {
      {"/privacy", std::any(), QString("/setup")},
      {"/firstRun", std::any(QString("x")), QString("/setup")},
      {"/setup/region", std::any(), QString("/setup")},
      {"/setup/region", std::any(QString("CN")), QString("/setup")},
      {"/setup/region", std::any(QStringList{"CN"}), std::nullopt},
      {"/setup/interface", std::any(), QString("/setup")},
      {"/setup/interface", std::any(QStringList{}), QString("/setup")},
      {"/setup/interface", std::any(SetupInterfaceParams{}), std::nullopt},
      {"/setup", std::any(), std::nullopt},
      {"/connect", std::any(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(redirectFor(c.path, c.extra), c.target) << c.path;
}

TEST(RouteTable, LocationsMatchTheirRoutes) {
  using K = RouteMatch::Kind;
  struct Case {
    const char* path;
    K kind;
    std::optional<AppPageDestination> destination;
    AppPrimaryDestination branch;
  };
  const Case cases[] = {
      {"/splash", K::top, std::nullopt, AppPrimaryDestination::connect},
      {"/setup/privacy", K::top, std::nullopt, AppPrimaryDestination::connect},
      {"/connect", K::branchRoot, AppPageDestination::connect, AppPrimaryDestination::connect},
      {"/servers/settings", K::branchChild, AppPageDestination::settings, AppPrimaryDestination::servers},
      {"/connect/connect", K::branchChild, AppPageDestination::connect, AppPrimaryDestination::connect},
      {"/settings/app-update", K::branchChild, AppPageDestination::appUpdate, AppPrimaryDestination::settings},
      {"/connect/android-automation", K::notFound, std::nullopt, AppPrimaryDestination::connect},
      {"/connect/app-icon", K::notFound, std::nullopt, AppPrimaryDestination::connect},
      {"/connect/settings/backup", K::notFound, std::nullopt, AppPrimaryDestination::connect},
      {"/routing", K::notFound, std::nullopt, AppPrimaryDestination::connect},
      {"/", K::notFound, std::nullopt, AppPrimaryDestination::connect},
  };
  for (const auto& c : cases) {
    const RouteMatch m = matchLocation(c.path);
    EXPECT_EQ(m.kind, c.kind) << c.path;
    EXPECT_EQ(m.destination, c.destination) << c.path;
    if (c.kind == K::branchRoot || c.kind == K::branchChild) EXPECT_EQ(m.branch, c.branch) << c.path;
  }
}

}  // namespace
}  // namespace tovik
