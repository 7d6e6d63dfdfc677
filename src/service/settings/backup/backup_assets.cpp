/*
 * Copies the stored tables into a BackupDocument and writes such a document back over them.
 * Capture reads everything it needs inside one transaction and only then maps rows to records.
 * Restore runs inside out: the geo-data service calls a commit callback, the callback merges the
 * policy and hands the table rewrite to the connection configuration's own commit, and the source
 * rows are written last. Database ids never enter the document, so groups and servers are linked
 * by generated keys that become new ids on the way back.
 */
#include "service/settings/backup/backup_assets.h"

#include <QDateTime>
#include <algorithm>
#include <map>

#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/geo_data_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "core/db/routing_profile_dao.h"
#include "core/db/subscription_dao.h"
#include "core/db/transaction.h"
#include "core/errors/errors.h"
#include "service/connect/connection_configuration.h"

namespace tovik {

namespace {

// Text that is empty or only spaces counts as no key at all. A key with content is kept untrimmed,
// so " k " keeps both spaces.
std::optional<std::string> keyText(const std::optional<QString>& key) {
  if (!key || key->trimmed().isEmpty()) return std::nullopt;
  return key->toStdString();
}

// Applies keyText's rule in the other direction, so a blank key in a document also ends up as an
// absent column value and not as an empty string.
std::optional<QString> keyColumn(const std::optional<std::string>& key) {
  if (!key || QString::fromStdString(*key).trimmed().isEmpty()) return std::nullopt;
  return QString::fromStdString(*key);
}

// Copies field by field, so a new smart-routing setting reaches the backup only when it is added
// here too. The restore reads the record back through toSettingsJson.
BackupSmartRouting smartRecord(const SmartRoutingSettings& smart) {
  BackupSmartRouting r;
  r.entryCount = smart.entryCount();
  r.directRegions = smart.directRegions();
  r.directPrivate = smart.directPrivate();
  r.directApple = smart.directApple();
  r.directWindows = smart.directWindows();
  r.directDns = smart.directDns();
  r.dns = smart.dns().toJson();
  r.sniffing = smart.sniffing().toJson();
  r.selection = smart.selection().toJson();
  r.fakeDns = smart.fakeDns();
  r.fragment = smart.fragment();
  r.blockAds = smart.blockAds();
  return r;
}

// Capture, validation and restore all decode the stored row here, so they see the configuration in
// the same form.
ConnectionConfiguration decodeConfiguration(const ConnectionConfigData& row) {
  return ConnectionConfiguration::fromJson(parseJson(row.configurationJson.toStdString()));
}

// Replaces every carried table by the document's rows, on the restore's transaction.
QCoro::Task<void> writeRows(Transaction& tx, const BackupDocument& document) {
  // Configurations are cleared before the groups, since their rows name a group by manualGroupId.
  co_await CoreConfigDao(tx).clear();
  co_await ManualServerGroupDao(tx).clear();
  co_await SubscriptionDao(tx).clear();
  co_await RoutingProfileDao(tx).clear();

  // Maps the document's group keys to the ids the inserts return, so groups have to be written
  // before the configurations. If group "g1" gets id 7 here, each configuration with the key "g1"
  // is stored with manualGroupId 7.
  std::map<std::string, std::int64_t> groupIds;
  for (const BackupManualGroup& group : document.manualGroups) {
    ManualServerGroupCompanion row = ManualServerGroupCompanion::insert(QString::fromStdString(group.name));
    row.sortOrder = group.sortOrder;
    groupIds[group.key] = co_await ManualServerGroupDao(tx).insertRow(row);
  }
  for (const BackupCoreConfig& config : document.coreConfigs) {
    CoreConfigCompanion row =
        CoreConfigCompanion::insert(QString::fromStdString(config.name), QString::fromStdString(config.type),
                                    QString::fromStdString(config.tags), 9000, 0);
    row.data = std::optional<QString>(QString::fromStdString(config.data));
    // A key that no group in the document carries makes at() throw std::out_of_range, which ends
    // the rewrite here instead of storing the server without its group.
    row.manualGroupId =
        config.manualGroupKey ? std::optional<std::int64_t>(groupIds.at(*config.manualGroupKey)) : std::nullopt;
    row.manualSortOrder = config.manualSortOrder;
    co_await CoreConfigDao(tx).insertRow(row);
  }
  for (const BackupSubscription& sub : document.subscriptions) {
    // Capture records no time for a subscription, so the row starts from a fixed one, 1970-01-01
    // UTC.
    SubscriptionCompanion row = SubscriptionCompanion::insert(
        QString::fromStdString(sub.name), QString::fromStdString(sub.url), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    row.panel = QString::fromStdString(sub.panel);
    row.mode = QString::fromStdString(sub.mode);
    row.hwidEnabled = sub.hwidEnabled;
    row.ageSecretKey = keyColumn(sub.ageSecretKey);
    row.agePublicKey = keyColumn(sub.agePublicKey);
    co_await SubscriptionDao(tx).insertRow(row);
  }
  for (const BackupRoutingProfile& profile : document.routingProfiles) {
    RoutingProfileCompanion row =
        RoutingProfileCompanion::insert(QString::fromStdString(profile.name), QString::fromStdString(profile.data));
    row.advanced = profile.advanced;
    co_await RoutingProfileDao(tx).insertRow(row);
  }
}

}  // namespace

// Both services are held by reference and must outlive this object.
BackupAssets::BackupAssets(SqlExecutor& database, GeoDataService& geoData, ConnectionPlatform platform)
    : db_(database), geoData_(geoData), settings_(platform) {}

// The name gets ".dat" appended, so a source called "ads" is requested as "ads.dat".
std::vector<GeoDataInput> backupSources(const BackupDocument& document) {
  std::vector<GeoDataInput> inputs;
  for (const BackupGeoData& source : document.geoData) {
    inputs.push_back(GeoDataInput{source.name + ".dat", geoDataTypeFromCode(source.type), source.url});
  }
  return inputs;
}

QCoro::Task<BackupDocument> BackupAssets::capture() {
  // The settings are copied into the body, which therefore needs nothing from this object while it
  // runs.
  const BackupPlatformSettings settings = settings_;
  auto body = [settings](Transaction& tx) -> QCoro::Task<BackupDocument> {
    std::vector<CoreConfigData> configs;
    // Only rows with subscription id 0 and the type "outbound" or "raw" are carried; other types
    // under that id are skipped.
    for (CoreConfigData& row : co_await CoreConfigDao(tx).allRowsBySubId(0)) {
      if (row.type == QStringLiteral("outbound") || row.type == QStringLiteral("raw"))
        configs.push_back(std::move(row));
    }
    // The restore inserts in document order, so sorting by id fixes the order in which the servers
    // are created again.
    std::sort(configs.begin(), configs.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    const std::vector<SubscriptionData> subscriptions = co_await SubscriptionDao(tx).allRows();
    const std::vector<ManualServerGroupData> groups = co_await ManualServerGroupDao(tx).allRows();
    const std::vector<RoutingProfileData> profiles = co_await RoutingProfileDao(tx).allRows();
    const std::vector<GeoDataData> sources = co_await GeoDataDao(tx).allRows();
    const ConnectionConfiguration configuration = decodeConfiguration(co_await ConnectionConfigDao(tx).read());

    BackupDocument document;
    document.createdAt = QDateTime::currentMSecsSinceEpoch();
    document.platformSettings = settings.capture(configuration.policy);
    // Keys are numbered by position from 1, whatever the ids are: groups with ids 12 and 30 become
    // "g1" and "g2".
    std::map<std::int64_t, std::string> keys;
    for (const ManualServerGroupData& group : groups) {
      const std::string key = "g" + std::to_string(keys.size() + 1);
      keys[group.id] = key;
      document.manualGroups.push_back({key, group.name.toStdString(), group.sortOrder});
    }
    for (const CoreConfigData& row : configs) {
      // One row without data fails the whole capture, so no backup is produced that silently lacks
      // a server.
      if (!row.data) throw FormatError("A configuration has no data");
      BackupCoreConfig config;
      config.name = row.name.toStdString();
      config.type = row.type.toStdString();
      config.tags = row.tags.toStdString();
      config.data = row.data->toStdString();
      // Only "outbound" rows carry a group and a manual position; "raw" rows leave both at the
      // record's defaults. A group id that matches no group read above leaves the key unset, which
      // restores the server as ungrouped.
      if (row.type == QStringLiteral("outbound")) {
        if (row.manualGroupId && keys.count(*row.manualGroupId)) config.manualGroupKey = keys.at(*row.manualGroupId);
        config.manualSortOrder = row.manualSortOrder;
      }
      document.coreConfigs.push_back(std::move(config));
    }
    for (const SubscriptionData& row : subscriptions) {
      BackupSubscription sub;
      sub.name = row.name.toStdString();
      sub.url = row.url.toStdString();
      sub.panel = row.panel.toStdString();
      sub.mode = row.mode.toStdString();
      sub.hwidEnabled = row.hwidEnabled;
      sub.ageSecretKey = keyText(row.ageSecretKey);
      sub.agePublicKey = keyText(row.agePublicKey);
      document.subscriptions.push_back(std::move(sub));
    }
    for (const RoutingProfileData& row : profiles) {
      document.routingProfiles.push_back({row.name.toStdString(), row.advanced, row.data.toStdString()});
    }
    document.smartRouting = smartRecord(configuration.connection.smart);
    for (const GeoDataData& row : sources) {
      document.geoData.push_back({row.name.toStdString(), row.type.toStdString(), row.url.toStdString()});
    }
    co_return document;
  };
  co_return co_await db_.transaction(std::move(body));
}

// Runs the same merge as the restore and drops the result, since only an exception matters here.
// The restore merges again, because the stored policy may change between preview and commit.
QCoro::Task<void> BackupAssets::validatePlatformSettings(BackupDocument document) {
  const ConnectionConfiguration configuration = decodeConfiguration(co_await ConnectionConfigDao(db_).read());
  settings_.restore(document, configuration.policy);
}

QCoro::Task<void> BackupAssets::restore(BackupDocument document, GeoDataRestorePlan plan, FilesTurn turn) {
  const BackupPlatformSettings settings = settings_;
  // A coroutine lambda keeps its captures in the closure and not in the coroutine frame, so the
  // closure has to live until its task ends. That is why it is moved into the call that runs it.
  GeoDataRestoreCommit commit = [document, settings](Transaction& tx, GeoDataRowWriter sourceRows,
                                                     const FilesTurn&) -> QCoro::Task<void> {
    // Read through tx, so the merge starts from the policy as this transaction sees it.
    const ConnectionConfiguration current = decodeConfiguration(co_await ConnectionConfigDao(tx).read());
    // Only smart routing and the policy are filled in. The rest of the connection keeps its
    // defaults, so nothing else from the current connection is carried over to the replaced rows.
    ConnectionConfiguration next;
    next.connection.smart = SmartRoutingSettings::fromJson(document.smartRouting.toSettingsJson());
    next.policy = settings.restore(document, current.policy);
    // Both writes use the inner transaction handed in by the configuration commit, so the tables
    // and the source rows belong to the same unit as the new configuration.
    auto assets = [document, sourceRows](Transaction& inner) -> QCoro::Task<void> {
      co_await writeRows(inner, document);
      co_await sourceRows(inner);
    };
    co_await ConnectionConfigDao(tx).commit(QString::fromStdString(next.encode()), std::move(assets));
  };
  co_await geoData_.restoreSources(std::move(plan), std::move(commit), std::move(turn));
}

}  // namespace tovik
