// The route table's rules: segments, branches, extras and redirects.

#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "core/db/app_database.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/advanced/config_editor/json_configuration_editor_routes.h"
#include "pages/launch/setup/setup_interface_params.h"
#include "pages/main/route_match.h"
#include "pages/routes/app_page_destination.h"
#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/shared/share/share_page_routes.h"
#include "service/connect/routing/custom/routing_rule_state.h"
#include "support/launch_routes.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

// Checks the lookups that turn a location and its extra into a page, mostly through tables of
// cases with the expected result beside each input. Destinations are translated to segments and
// back, a path is reduced to its main branch, an extra is accepted or refused by its type, and a
// location is redirected or matched to a route. The route list is one instance shared by the
// process, so tests that register builders there take them out again. Those builders refer to
// objects local to the test, which makes the clean-up necessary and not just tidy.
TEST(RouteTable, EveryDestinationHasItsSegmentInOrder) {
  const QStringList expected = {"connect",
                                "servers",
                                "advanced",
                                "routing",
                                "tunnel",
                                "xray",
                                "settings",
                                "server-resource",
                                "source-details",
                                "server-manual-groups",
                                "xray-diagnostics",
                                "local-api",
                                "xray-logs",
                                "lan-proxy",
                                "server-dialing",
                                "android-automation",
                                "tunnel-dns",
                                "tunnel-network",
                                "apple-vpn",
                                "apple-wifi",
                                "android-vpn",
                                "android-apps",
                                "windows-vpn",
                                "outbound-interface",
                                "routing-data",
                                "routing-data-add",
                                "routing-data-file",
                                "servers-import",
                                "server-group",
                                "manual-server-order",
                                "server-editor",
                                "server-final-exit-picker",
                                "raw-editor",
                                "smart-routing",
                                "direct-regions",
                                "custom-routing",
                                "advanced-routing",
                                "custom-rule",
                                "share",
                                "subscription-edit",
                                "ping",
                                "log-file",
                                "config-file-viewer",
                                "auto-update",
                                "backup",
                                "desktop-settings",
                                "theme",
                                "language",
                                "app-update",
                                "app-icon"};
  const auto all = allPageDestinations();
  // Stops the test on a mismatch, because the loop below uses one index for both lists. Segments
  // are compared by position, so a new page belongs at the same place in both.
  ASSERT_EQ(all.size(), std::size_t(expected.size()));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(pageDestinationSegment(all[i]), expected[int(i)]) << i;
    // The way back is checked too, which also proves that no two pages share a segment.
    EXPECT_EQ(pageDestinationFromSegment(expected[int(i)]), all[i]);
  }
  // The route list holds the 49 routed pages; appIcon has no route.
  const auto& entries = AppRouteList::instance().entries();
  ASSERT_EQ(entries.size(), 49u);
  EXPECT_EQ(entries.front().destination, AppPageDestination::connect);
  EXPECT_EQ(entries.back().destination, AppPageDestination::appUpdate);
  // The lookup takes segments, not names: "app-icon" was found in the loop above, while the
  // spelling "appIcon" gives nothing.
  EXPECT_FALSE(pageDestinationFromSegment("appIcon"));
}

// The paths and the names are compared by position with the same list, so the order of the
// branches is part of what is checked.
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

// The first segment decides, and it has to match as a whole: "/servers/" and
// "/servers/server-editor" belong to servers, but "/serverss" does not. Later segments have no
// say, so "/connect/settings" stays with connect. A path that names no branch, is empty or lacks
// the leading slash falls back to connect.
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
  // The built screens declare their extras when they register; the others are declared ahead.
  test::TempDir dir;
  // The folder is declared before the database, so the database is closed first and its file still
  // has a home until then.
  const auto db = AppDatabase::createForFile(dir.file(QStringLiteral("db.sqlite")));
  PageServices services;
  // Hands out the local database by reference, which ties whatever keeps these services to the
  // lifetime of this test.
  services.database = [&db]() -> AppDatabase& { return *db; };
  registerSharePageRoutes(AppRouteList::instance(), services);
  registerJsonConfigurationEditorRoutes(AppRouteList::instance(), services);

  using D = AppPageDestination;
  // Pairs a destination with an extra; a default RouteExtra stands for opening the page with none.
  struct Case {
    D destination;
    RouteExtra extra;
    bool accepted;
  };
  // What counts is the type of the extra, not the value in it: for the server editor
  // ServerEditorParams{7} passes, while RoutingDataFileParams{7}, the number 7 and the text "7"
  // are refused. Having no extra is a case of its own: the raw editor and the import page allow
  // it, the server editor and the share page do not.
  const Case cases[] = {
      {D::serverEditor, RouteExtra(), false},
      {D::serverEditor, ServerEditorParams{7}, true},
      {D::serverEditor, std::int64_t(7), false},  // a bare row id is not the route's extra
      {D::serverEditor, RoutingDataFileParams{7}, false},
      {D::serverEditor, QString("7"), false},
      {D::routingDataFile, RoutingDataFileParams{3}, true},
      {D::rawEditor, RouteExtra(), true},
      {D::rawEditor, JsonConfigurationEditorParams{3}, true},
      {D::rawEditor, std::int64_t(3), false},
      {D::rawEditor, QString("3"), false},
      {D::advancedRouting, JsonConfigurationEditorParams{3}, true},
      {D::advancedRouting, CustomRoutingParams{3}, false},
      {D::serversImport, RouteExtra(), true},
      {D::serversImport, ServersImportParams{"vless://x"}, true},
      {D::serversImport, QString("vless://x"), false},
      {D::directRegions, RouteExtra(), true},
      {D::directRegions, DirectRegionsParams{{"CN"}}, true},
      {D::directRegions, QStringList{"CN"}, false},
      {D::customRule, CustomRuleParams{RoutingRuleState{}}, true},
      {D::customRule, std::int64_t(1), false},
      {D::share, SharePageParams{}, true},
      {D::share, RouteExtra(), false},
      {D::tunnelDns, TunnelDetailParams{PolicyEditorDraft(ConnectionConfiguration{})}, true},
      {D::tunnelDns, PolicyEditorDraft(ConnectionConfiguration{}), false},
      {D::tunnelDns, SharePageParams{}, false},
      {D::androidApps, AndroidAppsParams{"", {}}, true},
      {D::androidApps, QStringList{}, false},
      {D::serverManualGroups, ServerManualGroupsParams{nullptr}, true},
      {D::serverManualGroups, RouteExtra(), false},
      {D::serverResource, RouteExtra(), false},
      {D::logFile, LogFileViewerParams{}, true},
      {D::configFileViewer, LogFileViewerParams{}, false},
      {D::settings, QString("ignored"), true},
      {D::connect, RouteExtra(), true},
  };
  for (const auto& c : cases) {
    // Asks the route's declaration directly, so no page has to be built to learn the answer.
    EXPECT_EQ(AppRouteList::instance().entry(c.destination).extra.accepts(c.extra), c.accepted)
        << pageDestinationName(c.destination).toStdString();
  }
  // The builders registered above were given services that lead to this test's database. They must
  // leave the shared list before it is destroyed, or a later build would reach a dead object.
  AppRouteList::instance().setBuilder(D::share, {});
  AppRouteList::instance().setBuilder(D::rawEditor, {});
  AppRouteList::instance().setBuilder(D::advancedRouting, {});
}

TEST(RouteTable, RegisteredBuildersGetTheirTypedExtra) {
  using D = AppPageDestination;
  // Filled by the builder, so the checks can see what the route list passed to it after unpacking
  // the extra.
  std::optional<std::int64_t> seen;
  QWidget* seenParent = nullptr;
  int built = 0;
  AppRouteList::instance().registerOptional<CustomRoutingParams>(
      D::customRouting, [&](std::optional<CustomRoutingParams> params, QWidget* parent) -> QWidget* {
        ++built;
        // Ends up empty both when no params came and when they came without an id.
        seen = params ? params->id : std::nullopt;
        seenParent = parent;
        // The test looks at the arguments only, so no page is made.
        return nullptr;
      });
  // The builder also gets the widget that will show its page, to make the page in.
  QWidget holder;
  // First call: with an extra and a holder, so the id 9 and the holder's address must both arrive.
  AppRouteList::instance().build(D::customRouting,
                                 RouteState{"/routing/custom-routing", CustomRoutingParams{9}, "k", &holder});
  EXPECT_EQ(seen, std::optional<std::int64_t>(9));
  EXPECT_EQ(seenParent, &holder);
  // Second call: neither an extra nor a parent. The builder still runs, and the 9 from the first
  // call must be replaced by an empty value.
  AppRouteList::instance().build(D::customRouting, RouteState{"/routing/custom-routing", RouteExtra(), "k"});
  EXPECT_EQ(seen, std::nullopt);
  EXPECT_EQ(seenParent, nullptr);
  EXPECT_EQ(built, 2);
  // Without a builder the destination builds nothing (the router shows its placeholder).
  AppRouteList::instance().setBuilder(D::customRouting, {});
  EXPECT_EQ(AppRouteList::instance().build(D::customRouting, RouteState{}), nullptr);
}

TEST(RouteTable, Redirects) {
  // The setup's interface page takes the interface list: the launch screens register it so.
  test::TempDir folder;
  PreferencesKey preferences{std::make_shared<PreferenceStore>(folder.file(QStringLiteral("preferences.json")))};
  // Declared after the preferences it refers to, so it is destroyed before them.
  test::ScopedLaunchRoutes launch([&]() -> PreferencesKey& { return preferences; });
  struct Case {
    const char* path;
    RouteExtra extra;
    // Empty means that the location is left as it is.
    std::optional<QString> target;
  };
  // The region page opens only with DirectRegionsParams: the text "CN" and a plain list holding
  // "CN" both lead back to the setup's start, as does no extra. The interface page does the same
  // for anything but SetupInterfaceParams, even an empty list. "/privacy" and "/firstRun" go to
  // "/setup", the latter even with an extra.
  const Case cases[] = {
      {"/privacy", RouteExtra(), QString("/setup")},
      {"/firstRun", QString("x"), QString("/setup")},
      {"/setup/region", RouteExtra(), QString("/setup")},
      {"/setup/region", QString("CN"), QString("/setup")},
      {"/setup/region", QStringList{"CN"}, QString("/setup")},
      {"/setup/region", DirectRegionsParams{{"CN"}}, std::nullopt},
      {"/setup/interface", RouteExtra(), QString("/setup")},
      {"/setup/interface", QStringList{}, QString("/setup")},
      {"/setup/interface", SetupInterfaceParams{}, std::nullopt},
      {"/setup", RouteExtra(), std::nullopt},
      {"/connect", RouteExtra(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(redirectFor(c.path, c.extra), c.target) << c.path;
}

TEST(RouteTable, LocationsMatchTheirRoutes) {
  using K = RouteMatch::Kind;
  struct Case {
    const char* path;
    K kind;
    std::optional<AppPageDestination> destination;
    // Has a meaning only for the two branch kinds. The other rows fill in connect because the
    // field needs a value, and it is not compared for them.
    AppPrimaryDestination branch;
  };
  // The first segment picks the branch and the second the page, so "/servers/settings" is the
  // settings page within servers. A branch may even hold its own page as a child, as in
  // "/connect/connect". A known segment is not enough: "/routing" is no branch,
  // "/connect/app-icon" has no route and "/connect/settings/backup" goes one level too deep. "/"
  // is not found here, although primaryDestinationFromPath() puts it under connect.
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
    // Goes by the expected kind, so a row wrongly matched as something else still has its branch
    // compared.
    if (c.kind == K::branchRoot || c.kind == K::branchChild) EXPECT_EQ(m.branch, c.branch) << c.path;
  }
}

}  // namespace
}  // namespace tovik
