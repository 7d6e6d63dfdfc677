#pragma once

// The backup file "Tovik-backup.json": the user's local servers and Raw configurations, manual
// groups, subscriptions with their age keys, custom routes, smart-routing settings, custom
// routing-data sources and this platform's share of the tunnel policy. The file holds age
// secret keys in the clear (the format carries them so that another machine can use them), so
// it is written readable by its owner only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "core/tools/json.h"

namespace tovik {

inline constexpr const char* kBackupFormat = "tovik-backup";
inline constexpr std::int64_t kBackupVersion = 1;
inline constexpr std::size_t kMaxBackupBytes = 64 * 1024 * 1024;
inline constexpr const char* kBackupFileName = "Tovik-backup.json";

struct BackupManualGroup {
  std::string key;  // "g1", "g2", ... only inside the file
  std::string name;
  std::int64_t sortOrder = 0;
  bool operator==(const BackupManualGroup&) const = default;
};

struct BackupCoreConfig {
  std::string name;
  std::string type;  // "outbound" or "raw"
  std::string tags;
  std::string data;  // Base64 of the UTF-8 JSON text
  std::optional<std::string> manualGroupKey;
  std::int64_t manualSortOrder = 0;
  bool operator==(const BackupCoreConfig&) const = default;
};

struct BackupSubscription {
  std::string name;
  std::string url;
  std::optional<std::string> ageSecretKey;
  std::optional<std::string> agePublicKey;
  bool hwidEnabled = false;
  std::optional<std::string> hwid;  // read and ignored
  std::string panel = "generic";
  std::string mode = "appManaged";
  bool operator==(const BackupSubscription&) const = default;
};

struct BackupRoutingProfile {
  std::string name;
  bool advanced = false;
  std::string data;
  bool operator==(const BackupRoutingProfile&) const = default;
};

struct BackupSmartRouting {
  std::int64_t entryCount = 1;
  std::vector<std::string> directRegions;
  bool directPrivate = true;
  bool directApple = true;
  bool directWindows = true;
  bool directDns = true;
  std::optional<std::string> directDnsAddress;
  std::optional<Json> dns;
  std::optional<Json> sniffing;
  std::optional<Json> selection;
  bool fakeDns = false;
  bool fragment = false;
  bool blockAds = false;
  bool operator==(const BackupSmartRouting&) const = default;

  // The smart-routing settings' JSON form of these members.
  Json toSettingsJson() const;
};

struct BackupGeoData {
  std::string name;  // without ".dat"
  std::string type;  // "domain" or "ip"
  std::string url;
  bool operator==(const BackupGeoData&) const = default;
};

struct BackupDocument {
  std::string format = kBackupFormat;
  std::int64_t version = kBackupVersion;
  std::int64_t createdAt = 0;  // milliseconds since the Unix epoch
  std::vector<BackupManualGroup> manualGroups;
  std::vector<BackupCoreConfig> coreConfigs;
  std::vector<BackupSubscription> subscriptions;
  std::vector<BackupRoutingProfile> routingProfiles;
  BackupSmartRouting smartRouting;
  std::vector<BackupGeoData> geoData;
  std::optional<Json> platformSettings;
  bool operator==(const BackupDocument&) const = default;
};

// The file's bytes; FormatError "Unsupported backup format", "Invalid backup creation time",
// a grouping message, or "Backup must be between 1 byte and 64 MiB".
QByteArray encodeBackup(const BackupDocument& document);
// FormatError "Backup must be between 1 byte and 64 MiB" for the size, else every failure is
// "Invalid or unsupported Tovik backup".
BackupDocument decodeBackup(const QByteArray& bytes);
// FormatError "Invalid or duplicate manual group" or "Invalid manual node grouping".
void validateBackupManualGroups(const BackupDocument& document);
// The JSON object of a "data" string; FormatError "Invalid Base64 JSON configuration in backup".
Json decodeBackupConfiguration(const std::string& text);

}  // namespace tovik
