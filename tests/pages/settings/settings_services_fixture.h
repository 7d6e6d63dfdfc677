/*
 * Builds one set of connected services for each test and takes it apart again, and offers helpers
 * that fill the database and read it back in a comparable form. SetUp creates the services in
 * order of dependence, since later ones hold plain pointers or getters to earlier ones, and
 * TearDown releases them in reverse. The database, the preferences and the event bus are shared by
 * all of them, so a change made through one service is seen by the others. A test steers folder
 * choices through `picker`, and compares userData before and after an operation to see what was
 * lost or kept.
 */
#pragma once

// The services the settings pages use, real and on a temporary profile: a database, the
// routing-data store with small default data counted by the built core library, a preference
// file, the event bus, the coordinator with its native side standing in (connected after a
// start), the backup service with a scripted folder picker, data clearing with its restore frame,
// and launch at login through the XDG autostart entry under a temporary XDG_CONFIG_HOME.

#include <gtest/gtest.h>

#include <QDir>

#include "core/backup/platform_backup_storage.h"
#include "core/desktop_startup/desktop_startup_platform.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "platform/posix/autostart/xdg_launch_at_login.h"
#include "service/connect/connection_configuration.h"
#include "service/geodata/geodata_fixture.h"
#include "service/launch/startup/app_startup_service.h"
#include "service/settings/backup/backup_service.h"
#include "service/settings/cleanup/app_data_cleanup_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/coordinator/fake_native_coordinator.h"

namespace tovik::test {

// The folder the user picks next; none cancels.
struct ScriptedFolderPicker : BackupFolderPicker {
  std::optional<QString> folder;
  QCoro::Task<std::optional<QString>> pickFolder() override {
    // The folder is copied and not used up, so every later pick gives the same answer until the
    // test changes it.
    std::optional<QString> chosen = folder;
    co_return chosen;
  }
};

inline QString settingsBase64(const std::string& text) {
  return QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
}

// A user's data: servers in a manual group, raw JSON, a subscription, a custom route and
// smart-routing settings.
inline void storeSettingsUserData(AppDatabase& db) {
  ManualServerGroupCompanion group = ManualServerGroupCompanion::insert(QStringLiteral("Work"));
  group.sortOrder = 1;
  // The group goes in first because the Grouped server below stores the id this insert returns.
  const std::int64_t groupId = run(ManualServerGroupDao(db).insertRow(group));
  CoreConfigCompanion server = CoreConfigCompanion::insert(QStringLiteral("Grouped"), QStringLiteral("outbound"),
                                                           QStringLiteral("vless"), 120, 0);
  server.data = std::optional<QString>(settingsBase64(R"({"protocol":"freedom","tag":"Grouped"})"));
  server.manualGroupId = groupId;
  run(CoreConfigDao(db).insertRow(server));
  CoreConfigCompanion plain =
      CoreConfigCompanion::insert(QStringLiteral("Plain"), QStringLiteral("outbound"), QStringLiteral("vless"), 100, 0);
  plain.data = std::optional<QString>(settingsBase64(R"({"protocol":"freedom","tag":"Plain"})"));
  run(CoreConfigDao(db).insertRow(plain));
  CoreConfigCompanion raw = CoreConfigCompanion::insert(QStringLiteral("Raw"), QStringLiteral("raw"), QString(), 0, 0);
  raw.data = std::optional<QString>(settingsBase64(R"({"outbounds":[{"protocol":"freedom"}]})"));
  run(CoreConfigDao(db).insertRow(raw));
  SubscriptionCompanion sub = SubscriptionCompanion::insert(
      QStringLiteral("Provider"), QStringLiteral("https://127.0.0.1/sub"), QDateTime::currentDateTimeUtc());
  run(SubscriptionDao(db).insertRow(sub));
  RoutingProfileCompanion route =
      RoutingProfileCompanion::insert(QStringLiteral("Office"), settingsBase64(R"({"outbounds":[{}]})"));
  run(RoutingProfileDao(db).insertRow(route));
  ConnectionConfiguration configuration;
  SmartRoutingSettings::Fields smart;
  smart.directRegions = {"RU"};
  smart.blockAds = true;
  configuration.connection.smart = SmartRoutingSettings(smart);
  // The policy is changed through its JSON form: one key is replaced and the rest keeps its
  // default. Together with the region and the ad blocking above, this gives settings that
  // settingsUserData can later look for.
  Json policy = configuration.policy.toJson();
  policy["ipv6Enabled"] = false;
  configuration.policy = PlatformPolicy::fromJson(policy);
  run(ConnectionConfigDao(db).commit(QString::fromStdString(configuration.encode())));
}

// Every carried row (ids replaced by what they point at) and the carried settings.
inline Json settingsUserData(AppDatabase& db) {
  Json out = Json::object();
  // Filled by the group loop before the servers are read, so a server can be listed with its
  // group's name. The Grouped server shows "Work" whatever id the group has, and a server without
  // a group shows an empty text.
  std::map<std::int64_t, std::string> groupNames;
  for (const auto& g : run(ManualServerGroupDao(db).allRows())) {
    groupNames[g.id] = g.name.toStdString();
    // A table without rows never gets here, so its key is missing from the result instead of
    // holding an empty list. Cleared data therefore still compares as different.
    out["groups"].push_back({g.name.toStdString(), g.sortOrder});
  }
  for (const auto& c : run(CoreConfigDao(db).allRowsBySubId(0))) {
    out["servers"].push_back({c.name.toStdString(), c.type.toStdString(), c.tags.toStdString(),
                              c.data.value_or(QString()).toStdString(),
                              c.manualGroupId ? groupNames[*c.manualGroupId] : "", c.manualSortOrder});
  }
  for (const auto& s : run(SubscriptionDao(db).allRows())) {
    out["subscriptions"].push_back({s.name.toStdString(), s.url.toStdString(), s.mode.toStdString(), s.hwidEnabled});
  }
  for (const auto& p : run(RoutingProfileDao(db).allRows())) {
    out["routes"].push_back({p.name.toStdString(), p.advanced, p.data.toStdString()});
  }
  const ConnectionConfiguration configuration =
      ConnectionConfiguration::fromJson(parseJson(run(ConnectionConfigDao(db).read()).configurationJson.toStdString()));
  out["directRegions"] = configuration.connection.smart.directRegions();
  out["blockAds"] = configuration.connection.smart.blockAds();
  out["ipv6"] = configuration.policy.ipv6Enabled();
  return out;
}

class SettingsServicesTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    // Kept so TearDown can put the variable back; a null value means it was not set at all.
    previousConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    // Changed before the launch-at-login adapter is made, so the autostart entry lands in the
    // temporary profile and not in the user's own configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.file(QStringLiteral("config"))));

    assets_ = dir_.file(QStringLiteral("assets"));
    writeFile(QDir(assets_).filePath(QStringLiteral("geoip.dat")), geoListBytes({{"CN", 3}, {"PRIVATE", 2}}));
    writeFile(QDir(assets_).filePath(QStringLiteral("geoip.json")), "{}");
    writeFile(QDir(assets_).filePath(QStringLiteral("geosite.dat")), geoListBytes({{"CN", 4}}));
    writeFile(QDir(assets_).filePath(QStringLiteral("geosite.json")), "{}");
    writeFile(QDir(assets_).filePath(QStringLiteral("timestamp.txt")), "1700000000\n");
    GeoDataService::Dependencies geo;
    // This path, the database pointer and the assets path are captured by value, because the
    // service calls these getters long after SetUp's locals are gone.
    const QString dat = dir_.file(QStringLiteral("dat"));
    geo.datDir = [dat] { return dat; };
    AppDatabase* database = &db();
    geo.database = [database]() -> AppDatabase& { return *database; };
    geo.countGeoData = [](CountGeoDataRequest request) {
      return GeoDataFixture::hostApi().countGeoData(std::move(request));
    };
    const QString assets = assets_;
    geo.assetsDir = [assets] { return assets; };
    routingData = std::make_shared<GeoDataService>(geo);
    GeoDataService::setInstance(routingData);
    // Needs the asset files written above and the database getter, so it comes after both.
    run(routingData->ensureInstalled(false));

    preferences = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))));
    // The bus takes the preferences by reference, so they are created before it and released after
    // it.
    bus = std::make_unique<AppEventBus>(*preferences);
    coordinator = make();

    desktopStartup = std::make_unique<DesktopStartupPlatform>();
    // The adapter is put in place before the start-up service is built on top of this object.
    desktopStartup->setAdapterForTesting(makeXdgLaunchAtLoginAdapterForThisProcess());
    AppStartupService::Dependencies startupDeps;
    startupDeps.preferences = [this]() -> PreferencesKey& { return *preferences; };
    startupDeps.desktopStartup = [this]() -> DesktopStartupPlatform& { return *desktopStartup; };
    startup = std::make_shared<AppStartupService>(startupDeps);

    BackupService::Dependencies backupDeps;
    // The storage shares the picker with the fixture, so a folder set later by a test is the one
    // the backup service receives.
    backupDeps.storage = std::make_shared<PlatformBackupStorage>(picker);
    backupDeps.preferences = preferences.get();
    backupDeps.database = &db();
    backupDeps.geoData = routingData.get();
    backupDeps.platform = ConnectionPlatform::linux;
    backup = std::make_unique<BackupService>(backupDeps);

    AppDataCleanupService::Dependencies cleanupDeps;
    cleanupDeps.coordinator = coordinator.get();
    cleanupDeps.geoData = routingData.get();
    cleanupDeps.database = &db();
    cleanupDeps.preferences = preferences.get();
    AppEventBus* events = bus.get();
    cleanupDeps.eventBus = [events] { return events; };
    cleanupDeps.backup = backup.get();
    // Data clearing reaches launch at login through the start-up service, which therefore has to
    // live as long as `cleanup`.
    cleanupDeps.unregisterLaunchAtLogin = [this] { return startup->unregisterForDataCleanup(); };
    const QString vpn = dir_.path();
    cleanupDeps.vpnDataDir = [vpn] { return vpn; };
    const QString cache = dir_.file(QStringLiteral("cache"));
    cleanupDeps.cacheDir = [cache] { return cache; };
    cleanup = std::make_unique<AppDataCleanupService>(cleanupDeps);
    // Possible only now that both exist. Cleanup already holds a pointer to the backup service, so
    // from here the two are linked both ways and are released together, cleanup first.
    cleanup->attachRestores(*backup);

    backupFolder = dir_.file(QStringLiteral("backups"));
    // The folder is created but not bound; a test binds it by giving it to the picker and
    // selecting.
    QDir().mkpath(backupFolder);
  }

  void TearDown() override {
    // Each service goes before the ones it points to. The base comes last because it provides the
    // database and the temporary folder they work on.
    cleanup.reset();
    backup.reset();
    startup.reset();
    desktopStartup.reset();
    coordinator.reset();
    bus.reset();
    preferences.reset();
    // Null is not the same as empty here: a variable that was unset is removed again, while one
    // that was set to an empty text gets that text back.
    if (previousConfigHome_.isNull()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", previousConfigHome_);
    }
    FakeNativeCoordinatorTest::TearDown();
  }

  // Lies under the folder that SetUp gives as XDG_CONFIG_HOME, so the two paths have to change
  // together.
  QString autostartEntry() const { return dir_.file(QStringLiteral("config/autostart/tovik.desktop")); }
  QString backupFile() const { return QDir(backupFolder).filePath(QStringLiteral("Tovik-backup.json")); }

  // Connects through the coordinator to the stored all-traffic server.
  void connectToStoredServer() {
    // The server is stored before the coordinator starts, so connect finds something to use. The
    // assertion at the end leaves only this helper, not the calling test.
    storeServerForAllTraffic();
    run(coordinator->initialize());
    run(coordinator->connect());
    ASSERT_EQ(coordinator->view().phase, ConnectionPhase::connected);
  }

  void storeUserData() { storeSettingsUserData(db()); }
  Json userData() { return settingsUserData(db()); }

  std::int64_t count(const char* table) {
    // SQL cannot bind a table name as a parameter, so it is written into the quoted identifier;
    // pass only fixed table names.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QLatin1String(table)));
  }

  QString assets_;
  QByteArray previousConfigHome_;
  std::unique_ptr<PreferencesKey> preferences;
  std::unique_ptr<AppEventBus> bus;
  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<DesktopStartupPlatform> desktopStartup;
  std::shared_ptr<AppStartupService> startup;
  // Created with the fixture and not in SetUp, so it already exists when the backup storage takes
  // its share.
  std::shared_ptr<ScriptedFolderPicker> picker = std::make_shared<ScriptedFolderPicker>();
  std::unique_ptr<BackupService> backup;
  std::unique_ptr<AppDataCleanupService> cleanup;
  QString backupFolder;
};

}  // namespace tovik::test
