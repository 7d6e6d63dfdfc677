// Capture from a real database and restore into another, through the real routing-data store:
// row by row equality, the policy share, and a restore that fails half way.

#include "service/settings/backup/backup_assets.h"

#include <gtest/gtest.h>

#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/db_test_support.h"
#include "core/db/manual_server_group_dao.h"
#include "core/db/routing_profile_dao.h"
#include "core/db/subscription_dao.h"
#include "service/connect/connection_configuration.h"
#include "service/geodata/geodata_fixture.h"
#include "service/settings/backup/backup_asset_validation.h"

namespace tovik {
namespace {

using test::run;

QString base64(const std::string& text) { return QString::fromLatin1(QByteArray::fromStdString(text).toBase64()); }

// One installation: a database, a routing-data store and a secret protector.
class BackupAssetsTest : public test::GeoDataFixture {
 protected:
  // The protector is in place before the base set-up runs, so nothing there can meet a different
  // one. The small assets are written before ensure() for the same reason of order: the store
  // should find them.
  void SetUp() override {
    setSecretProtector(protector_);
    GeoDataFixture::SetUp();
    writeSmallAssets();
    ensure();
  }
  // Built anew on each call, so after close() and open() it works on the current database and
  // store.
  BackupAssets assets() { return BackupAssets(*database_, *service_, ConnectionPlatform::linux); }
  AppDatabase& db() { return *database_; }

  std::int64_t group(const QString& name, std::int64_t sortOrder) {
    ManualServerGroupCompanion row = ManualServerGroupCompanion::insert(name);
    row.sortOrder = sortOrder;
    return run(ManualServerGroupDao(db()).insertRow(row));
  }
  // A `subId` of 0 marks a local server that belongs to no subscription. The name goes into the
  // JSON text unescaped, so it must not contain quotes or backslashes.
  std::int64_t config(const QString& name, const QString& type, std::int64_t subId = 0,
                      std::optional<std::int64_t> groupId = std::nullopt, std::int64_t order = 0) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(name, type, QStringLiteral("tag"), 120, subId);
    row.data = std::optional<QString>(base64(R"({"protocol": "freedom", "tag": ")" + name.toStdString() + "\"}"));
    row.manualGroupId = groupId;
    row.manualSortOrder = order;
    return run(CoreConfigDao(db()).insertRow(row));
  }
  // Panel, device flag and colours are filled in on purpose: the first two have to survive a
  // restore, the colours must not.
  std::int64_t subscription(const QString& name, std::optional<QString> secret, std::optional<QString> publicKey) {
    SubscriptionCompanion row = SubscriptionCompanion::insert(name, QStringLiteral("https://127.0.0.1/") + name,
                                                              QDateTime::currentDateTimeUtc());
    row.ageSecretKey = secret;
    row.agePublicKey = publicKey;
    row.panel = QStringLiteral("remnawave");
    row.hwidEnabled = true;
    row.colorProfile = std::optional<QString>(QStringLiteral("{\"primary\": \"#112233\"}"));
    return run(SubscriptionDao(db()).insertRow(row));
  }
  void route(const QString& name, bool advanced) {
    RoutingProfileCompanion row = RoutingProfileCompanion::insert(name, base64(R"({"outbounds": [{}]})"));
    row.advanced = advanced;
    run(RoutingProfileDao(db()).insertRow(row));
  }
  // Starts from a default configuration, not from the stored one, so a second call does not build
  // on the first. The changes are laid over the policy as a JSON merge patch: members named there
  // replace the old value, the others stay. Mode, selection and final exit get values that a
  // restore is expected to reset.
  void storeConfiguration(const Json& policyChanges) {
    ConnectionConfiguration configuration;
    configuration.connection.trafficMode = TrafficMode::allVpn;
    configuration.connection.selection = ServerSelection{SelectionKind::server, 1};
    Json policy = configuration.policy.toJson();
    policy.merge_patch(policyChanges);
    configuration.policy = PlatformPolicy::fromJson(policy);
    SmartRoutingSettings::Fields smart;
    smart.directRegions = {"RU"};
    smart.blockAds = true;
    smart.finalExitId = 3;
    configuration.connection.smart = SmartRoutingSettings(smart);
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(configuration.encode())));
  }
  ConnectionConfiguration configuration() {
    return ConnectionConfiguration::fromJson(
        parseJson(run(ConnectionConfigDao(db()).read()).configurationJson.toStdString()));
  }

  // The carried columns of every row, ids replaced by what they point at.
  Json rowsOf() {
    // Ids differ between two databases, so comparing them would fail for equal content. A group id
    // without a row gives an empty name, because the map creates the missing entry. Timestamps and
    // colours are left out, as a restore does not bring them back.
    Json out = Json::object();
    std::map<std::int64_t, std::string> groupNames;
    for (const auto& g : run(ManualServerGroupDao(db()).allRows())) {
      groupNames[g.id] = g.name.toStdString();
      out["groups"].push_back({g.name.toStdString(), g.sortOrder});
    }
    // Servers of subscriptions are not carried by a backup, so only those with subscription 0 are
    // compared.
    for (const auto& c : run(CoreConfigDao(db()).allRowsBySubId(0))) {
      out["configs"].push_back({c.name.toStdString(), c.type.toStdString(), c.tags.toStdString(),
                                c.data.value_or(QString()).toStdString(),
                                c.manualGroupId ? groupNames[*c.manualGroupId] : "", c.manualSortOrder});
    }
    for (const auto& s : run(SubscriptionDao(db()).allRows())) {
      out["subscriptions"].push_back({s.name.toStdString(), s.url.toStdString(),
                                      s.ageSecretKey.value_or(QString()).toStdString(),
                                      s.agePublicKey.value_or(QString()).toStdString(), s.panel.toStdString(),
                                      s.mode.toStdString(), s.hwidEnabled});
    }
    for (const auto& p : run(RoutingProfileDao(db()).allRows())) {
      out["profiles"].push_back({p.name.toStdString(), p.advanced, p.data.toStdString()});
    }
    return out;
  }

  // Shared with the global protector, so a test can make the protection fail while the database is
  // in use.
  std::shared_ptr<test::FakeSecretProtector> protector_ = std::make_shared<test::FakeSecretProtector>();
};

TEST_F(BackupAssetsTest, ARestoreIntoAnEmptyInstallationGivesTheSameRows) {
  // "Late" is inserted first but sorts second, so the keys checked below show that groups are
  // numbered by sort order and not by id.
  const std::int64_t late = group(QStringLiteral("Late"), 5);
  const std::int64_t early = group(QStringLiteral("Early"), 2);
  config(QStringLiteral("Local A"), QStringLiteral("outbound"), 0, late, 1);
  config(QStringLiteral("Local B"), QStringLiteral("outbound"), 0, early, 0);
  // No group has the id 999. The server must still be captured, only without a group.
  config(QStringLiteral("Orphan"), QStringLiteral("outbound"), 0, 999, 4);
  config(QStringLiteral("Raw"), QStringLiteral("raw"));
  const std::int64_t sub =
      subscription(QStringLiteral("keys"), QStringLiteral("AGE-SECRET-KEY-1ABC"), QStringLiteral("age1public"));
  config(QStringLiteral("From subscription"), QStringLiteral("outbound"), sub);
  subscription(QStringLiteral("nokeys"), QStringLiteral(" "), std::nullopt);
  route(QStringLiteral("Basic"), false);
  storeConfiguration({{"ipv6Enabled", false}, {"xrayOutboundInterfaceName", "eth-test"}});

  // The key is stored protected, never in the clear.
  const SqlResult clear =
      run(db().select(QStringLiteral("SELECT COUNT(*) FROM subscription WHERE age_secret_key LIKE '%AGE-SECRET%'")));
  EXPECT_EQ(SqlCodec<std::int64_t>::read(clear.rows().at(0).at(0)), 0);

  const BackupDocument captured = run(assets().capture());
  ASSERT_EQ(captured.manualGroups.size(), 2u);
  EXPECT_EQ(captured.manualGroups[0].key, "g1");
  EXPECT_EQ(captured.manualGroups[0].name, "Early");
  EXPECT_EQ(captured.manualGroups[1].name, "Late");
  ASSERT_EQ(captured.coreConfigs.size(), 4u);  // the subscription's server stays behind
  // "Local A" lies in "Late", the second group by sort order, hence "g2".
  EXPECT_EQ(captured.coreConfigs[0].manualGroupKey, std::optional<std::string>("g2"));
  EXPECT_EQ(captured.coreConfigs[2].manualGroupKey, std::nullopt);
  EXPECT_EQ(captured.subscriptions[0].ageSecretKey, std::optional<std::string>("AGE-SECRET-KEY-1ABC"));
  // The blank key was stored as " " and is captured as absent.
  EXPECT_EQ(captured.subscriptions[1].ageSecretKey, std::nullopt);
  // The name of a network interface belongs to one machine, so it stays out of the file.
  EXPECT_FALSE(captured.platformSettings->at("linux").contains("xrayOutboundInterfaceName"));
  validateBackupAssets(captured);
  const QByteArray file = encodeBackup(captured);
  // Must be read now, while the first database is still open.
  Json expected = rowsOf();
  expected["configs"][2][4] = "";        // its group row was gone
  expected["subscriptions"][1][2] = "";  // a blank key is no key

  // A second installation with its own data folder.
  close();
  open();
  writeSmallAssets();
  ensure();
  // The second installation gets its own interface name, which has to survive, and a server that
  // has to disappear: the restore replaces the rows and does not add to them.
  storeConfiguration({{"xrayOutboundInterfaceName", "wlan-new"}});
  config(QStringLiteral("Replaced"), QStringLiteral("outbound"));
  // From here on only the encoded bytes are used, so the comparison covers writing and reading the
  // file too.
  const BackupDocument read = decodeBackup(file);
  validateBackupAssets(read);
  run(assets().validatePlatformSettings(read));
  // The plan for the routing data is worked out before the restore, which takes it as input.
  const GeoDataRestorePlan plan = run(service_->previewRestore(backupSources(read)));
  run(assets().restore(read, plan));

  Json restored = rowsOf();
  EXPECT_EQ(restored, expected);
  for (const auto& s : run(SubscriptionDao(db()).allRows())) {
    // The subscription was inserted with the current time; after the restore it has the epoch
    // instead.
    EXPECT_EQ(s.timestamp.toMSecsSinceEpoch(), 0);
    EXPECT_FALSE(s.colorProfile.has_value());  // branding is not part of the file
  }
  const ConnectionConfiguration after = configuration();
  // Before the restore this installation held all-VPN mode, server 1 and final exit 3. The restore
  // sets the mode to smart, makes the selection automatic and clears the exit. The IPv6 setting
  // comes from the file, as only the first installation had set it to false, while the interface
  // name stays local.
  EXPECT_EQ(after.connection.trafficMode, TrafficMode::smart);
  EXPECT_EQ(after.connection.selection.kind, SelectionKind::automatic);
  EXPECT_EQ(after.connection.smart.directRegions(), std::vector<std::string>{"RU"});
  EXPECT_FALSE(after.connection.smart.finalExitId().has_value());
  EXPECT_FALSE(after.policy.ipv6Enabled());
  EXPECT_EQ(after.policy.xrayOutboundInterfaceName(), "wlan-new");

  // The same file again gives the same rows.
  run(assets().restore(read, run(service_->previewRestore(backupSources(read)))));
  // A second restore over the restored rows must not double them.
  EXPECT_EQ(rowsOf(), expected);
}

TEST_F(BackupAssetsTest, AShareWithOneMemberChangesOnlyThatMember) {
  storeConfiguration({{"xrayOutboundInterfaceName", "eth-keep"}, {"dnsIpv4Address", "9.9.9.9"}});
  BackupDocument document = run(assets().capture());
  const PlatformPolicy current = configuration().policy;
  // Its restore() takes a document and a policy and returns the merged policy, so the cases below
  // need no database write.
  const BackupPlatformSettings settings = assets().platformSettings();

  // Of the three members only ipv6Enabled may take effect. The interface name is not carried
  // between machines even when a file contains it, and the "android" part does not concern Linux.
  document.platformSettings = Json{
      {"linux",
       {{"ipv6Enabled", false}, {"xrayOutboundInterfaceName", "eth-other"}, {"android", {{"appScope", "included"}}}}}};
  Json expected = current.toJson();
  expected["ipv6Enabled"] = false;
  EXPECT_EQ(settings.restore(document, current).toJson(), expected);
  // A document with settings for another platform only, or with none at all, leaves the policy as
  // it is.
  document.platformSettings = Json{{"windows", {{"ipv6Enabled", false}}}};
  EXPECT_EQ(settings.restore(document, current).toJson(), current.toJson());
  document.platformSettings.reset();
  EXPECT_EQ(settings.restore(document, current).toJson(), current.toJson());
  // The share of a platform must be an object.
  document.platformSettings = Json{{"linux", 3}};
  EXPECT_THROW(run(assets().validatePlatformSettings(document)), FormatError);
  // The shape is right here but "loud" is no known log level, so values are checked as well as
  // structure.
  document.platformSettings = Json{{"linux", {{"log", {{"level", "loud"}}}}}};
  EXPECT_THROW(run(assets().validatePlatformSettings(document)), FormatError);
}

TEST_F(BackupAssetsTest, ARestoreThatFailsHalfWayLeavesDatabaseAndFilesAsBefore) {
  // An installed custom source that the backup does not keep: its files are set aside first.
  test::writeFile(dat("corp.dat"), test::geoListBytes({{"X", 1}}));
  test::writeFile(dat("corp.json"), R"({"codes":[{"code":"x","ruleCount":1}],"categoryCount":1,"ruleCount":1})");
  run(GeoDataDao(db()).insertRow(GeoDataCompanion::insert(QStringLiteral("corp"), QStringLiteral("domain"),
                                                          QStringLiteral("https://127.0.0.1/corp.dat"),
                                                          QDateTime::fromSecsSinceEpoch(1234), 1, 1)));
  config(QStringLiteral("Mine"), QStringLiteral("outbound"), 0, group(QStringLiteral("G"), 1), 0);
  route(QStringLiteral("Route"), false);
  storeConfiguration(Json::object());

  BackupDocument document = run(assets().capture());
  // Without its source in the document, "corp" is something the restore has to remove, so files
  // are touched before the failure comes.
  document.geoData.clear();
  BackupSubscription sub;
  sub.name = "late";
  sub.url = "https://127.0.0.1/late";
  sub.ageSecretKey = "AGE-SECRET-KEY-1LATE";
  sub.agePublicKey = "age1late";
  document.subscriptions.push_back(sub);  // written after the servers and groups

  // Both snapshots are taken before the preview, so anything the preview changes or leaves behind
  // would show up too.
  const QString before = test::dumpOf(database_->file());
  const auto files = datContents();
  const GeoDataRestorePlan plan = run(service_->previewRestore(backupSources(document)));
  // Set only after the preview, so the failure strikes inside the restore, when groups and servers
  // have already been written.
  protector_->failing = true;  // the key cannot be protected: the subscription insert fails
  EXPECT_THROW(run(assets().restore(document, plan)), StateError);
  protector_->failing = false;
  // The rows written before the failure must be rolled back, and the files set aside must be back
  // in their place.
  EXPECT_EQ(test::dumpOf(database_->file()), before);
  EXPECT_EQ(datContents(), files);
  // No staging folder may remain after the failure.
  EXPECT_TRUE(stages().isEmpty());
}

}  // namespace
}  // namespace tovik
