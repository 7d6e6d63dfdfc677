/*
 * Checks a whole backup document section by section and throws at the first broken rule, so a
 * normal return means that every check passed. The document is only read, and decoded or parsed
 * values are dropped once they have served as a check. The sets used to find duplicates start
 * empty on each call, so entries are compared within this document and not with anything already
 * stored.
 */
#include "service/settings/backup/backup_asset_validation.h"

#include <QSet>
#include <QString>

#include "core/db/subscription_enums.h"
#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/rules/geo_data_input.h"
#include "service/connect/routing/custom/advanced_routing_profile.h"
#include "service/connect/routing/custom/json_path_label.h"
#include "service/connect/routing/custom/routing_profile_document.h"
#include "service/connect/smart_routing_settings.h"

namespace tovik {

namespace {

QString trimmed(const std::string& text) { return QString::fromStdString(text).trimmed(); }

// An absent key and one of white space only count as the same.
bool blank(const std::optional<std::string>& key) { return !key || trimmed(*key).isEmpty(); }

void requireName(const std::string& name) {
  if (trimmed(name).isEmpty()) throw FormatError("A backup asset name is missing");
}

}  // namespace

void validateBackupAssets(const BackupDocument& document) {
  validateBackupManualGroups(document);

  for (const BackupCoreConfig& config : document.coreConfigs) {
    requireName(config.name);
    if (config.type != "outbound" && config.type != "raw") {
      throw FormatError("Only local outbound and Raw assets can be restored");
    }
    decodeBackupConfiguration(config.data);
  }

  QSet<QString> urls;
  for (const BackupSubscription& sub : document.subscriptions) {
    requireName(sub.name);
    // Called for its check alone; the result is not used.
    GeoDataInput::httpsUri(sub.url);
    if (!subscriptionPanelFromString(QString::fromStdString(sub.panel)) ||
        !subscriptionModeFromString(QString::fromStdString(sub.mode))) {
      throw FormatError("Unsupported subscription panel or mode");
    }
    const QString url = QString::fromStdString(sub.url);
    // Addresses are compared as exact text, unlike the routing and file names below, which ignore
    // case.
    if (urls.contains(url)) throw FormatError("Duplicate subscription URL");
    urls.insert(url);
    // Unequal means that exactly one key is filled in; both present or both blank passes.
    if (blank(sub.ageSecretKey) != blank(sub.agePublicKey)) throw FormatError("Both Age keys are required");
  }

  if (document.routingProfiles.size() > 3) throw FormatError("At most three custom routing profiles are allowed");
  QSet<QString> names;
  for (const BackupRoutingProfile& profile : document.routingProfiles) {
    requireName(profile.name);
    const QString name = trimmed(profile.name);
    // Length and uniqueness are judged on the trimmed name, so "Home" and " home " collide.
    if (routing_path::codePoints(name.toStdString()) > 32 || names.contains(name.toLower())) {
      throw FormatError("Custom routing names must be unique and contain 1–32 characters");
    }
    names.insert(name.toLower());
    const Json stored = decodeBackupConfiguration(profile.data);
    if (profile.advanced) {
      // The profile's own flag picks the parser, as the two kinds have different document forms.
      AdvancedRoutingDocument::fromJson(stored, false, profile.name);
    } else {
      RoutingProfileDocument::fromJson(stored, false, profile.name, std::nullopt, true);
    }
  }

  SmartRoutingSettings::fromJson(document.smartRouting.toSettingsJson()).validate();

  QSet<QString> files;
  for (const BackupGeoData& source : document.geoData) {
    const std::string file = source.name + ".dat";
    // The name must already be in canonical form: one that canonicalFileName would alter is
    // refused, not corrected.
    if (GeoDataInput::canonicalFileName(file) != file) throw FormatError(kInvalidCustomGeoDataFileName);
    GeoDataInput::httpsUri(source.url);
    const QString lower = QString::fromStdString(file).toLower();
    // Lower case is used for the comparison, so "Ads" and "ads" count as one file even when their
    // types differ.
    if ((source.type != "domain" && source.type != "ip") || files.contains(lower)) {
      throw FormatError("Invalid or duplicate Geodata source");
    }
    files.insert(lower);
  }
}

}  // namespace tovik
