/*
 * Converts a backup between BackupDocument and compact JSON bytes, with the same header, date,
 * size and manual-group limits on both paths. Encoding checks the document, builds the JSON tree
 * and measures the text last. Decoding measures the bytes first, parses them, fills the document
 * through small helpers that throw on a bad shape, and then checks the groups. Errors met after
 * the size check collapse into one message when decoding, while encoding lets the particular
 * message through. Server data stays Base64 text on both paths and is opened separately by
 * decodeBackupConfiguration.
 */
#include <QDateTime>
#include <QSet>
#include <QString>

#include "core/backup/backup_document.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

// The largest time a date can hold, in milliseconds either side of the epoch.
constexpr std::int64_t kMaxDateMilliseconds = 8'640'000'000'000'000;

constexpr const char* kSizeMessage = "Backup must be between 1 byte and 64 MiB";

// None becomes an explicit null rather than a missing key; the reading overload below turns both
// back into none.
Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

Json toJson(const BackupDocument& d) {
  Json out = Json::object();
  out["format"] = d.format;
  out["version"] = d.version;
  out["createdAt"] = d.createdAt;
  Json groups = Json::array();
  for (const BackupManualGroup& g : d.manualGroups) {
    groups.push_back(Json{{"key", g.key}, {"name", g.name}, {"sortOrder", g.sortOrder}});
  }
  out["manualGroups"] = std::move(groups);
  Json configs = Json::array();
  for (const BackupCoreConfig& c : d.coreConfigs) {
    Json config = {{"name", c.name}, {"type", c.type}, {"tags", c.tags}, {"data", c.data}};
    // Left out when unset, because readDocument takes a present key as text and would refuse a
    // null.
    if (c.manualGroupKey) config["manualGroupKey"] = *c.manualGroupKey;
    config["manualSortOrder"] = c.manualSortOrder;
    configs.push_back(std::move(config));
  }
  out["coreConfigs"] = std::move(configs);
  Json subscriptions = Json::array();
  // The hwid key is written as null whatever the document holds, so a document read back after
  // encoding has none.
  for (const BackupSubscription& s : d.subscriptions) {
    subscriptions.push_back(Json{{"name", s.name},
                                 {"url", s.url},
                                 {"ageSecretKey", optionalText(s.ageSecretKey)},
                                 {"agePublicKey", optionalText(s.agePublicKey)},
                                 {"hwidEnabled", s.hwidEnabled},
                                 {"hwid", nullptr},
                                 {"panel", s.panel},
                                 {"mode", s.mode}});
  }
  out["subscriptions"] = std::move(subscriptions);
  Json profiles = Json::array();
  for (const BackupRoutingProfile& p : d.routingProfiles) {
    profiles.push_back(Json{{"name", p.name}, {"advanced", p.advanced}, {"data", p.data}});
  }
  out["routingProfiles"] = std::move(profiles);
  const BackupSmartRouting& r = d.smartRouting;
  Json smart = {{"entryCount", r.entryCount},   {"directRegions", r.directRegions}, {"directPrivate", r.directPrivate},
                {"directApple", r.directApple}, {"directWindows", r.directWindows}, {"directDns", r.directDns}};
  if (r.directDnsAddress) smart["directDnsAddress"] = *r.directDnsAddress;
  // Unset objects are left out, since optionalObject refuses a null on the way back.
  if (r.dns) smart["dns"] = *r.dns;
  if (r.sniffing) smart["sniffing"] = *r.sniffing;
  if (r.selection) smart["selection"] = *r.selection;
  smart["fakeDns"] = r.fakeDns;
  smart["fragment"] = r.fragment;
  smart["blockAds"] = r.blockAds;
  out["smartRouting"] = std::move(smart);
  Json sources = Json::array();
  for (const BackupGeoData& g : d.geoData) sources.push_back(Json{{"name", g.name}, {"type", g.type}, {"url", g.url}});
  out["geoData"] = std::move(sources);
  if (d.platformSettings) out["platformSettings"] = *d.platformSettings;
  return out;
}

// --- Reading: every helper throws on a missing key or a wrong type; the caller reports it.

const Json& required(const Json& object, const char* key) {
  // Lets the loops in readDocument do without their own type check: an entry that is not an object
  // fails at its first field.
  if (!object.is_object()) throw FormatError("object expected");
  const auto it = object.find(key);
  if (it == object.end()) throw FormatError(std::string("missing ") + key);
  return *it;
}

// Null means the key is absent; a key holding JSON null still gives a pointer. The pointer leads
// into the parsed tree and lasts only as long as that tree does.
const Json* present(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text(const Json& object, const char* key) { return required(object, key).get<std::string>(); }

bool flag(const Json& object, const char* key) {
  const Json& value = required(object, key);
  if (!value.is_boolean()) throw FormatError(std::string("not a boolean: ") + key);
  return value.get<bool>();
}

// Accepts integer literals only, so 5.0 fails although it is whole.
std::int64_t integer(const Json& value) {
  if (!value.is_number_integer()) throw FormatError("integer literal expected");
  // Without this check 9223372036854775808, one above INT64_MAX, would turn negative in the
  // conversion below.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    throw FormatError("integer out of range");
  }
  return value.get<std::int64_t>();
}

// Absent and null read as none.
std::optional<std::string> optionalText(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (!value || value->is_null()) return std::nullopt;
  return value->get<std::string>();
}

// Unlike optionalText, this refuses a null: the key is either absent or holds an object.
std::optional<Json> optionalObject(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (!value) return std::nullopt;
  if (!value->is_object()) throw FormatError(std::string("not an object: ") + key);
  return *value;
}

const Json& list(const Json& object, const char* key) {
  const Json& value = required(object, key);
  if (!value.is_array()) throw FormatError(std::string("not a list: ") + key);
  return value;
}

// Runs before the typed reads, so readDocument can take sortOrder with a plain at(). A missing
// sortOrder fails, while a missing manualSortOrder is allowed and stays 0.
void checkManualGroupFieldTypes(const Json& root) {
  if (const Json* groups = present(root, "manualGroups")) {
    if (!groups->is_array()) throw FormatError("manualGroups");
    for (const Json& group : *groups) {
      if (!group.is_object()) throw FormatError("manualGroups");
      integer(required(group, "sortOrder"));
    }
  }
  if (const Json* configs = present(root, "coreConfigs"); configs && configs->is_array()) {
    for (const Json& config : *configs) {
      if (!config.is_object()) continue;
      if (const Json* order = present(config, "manualSortOrder")) integer(*order);
    }
  }
}

BackupSmartRouting readSmartRouting(const Json& object) {
  if (!object.is_object()) throw FormatError("smartRouting");
  BackupSmartRouting r;
  const Json& count = required(object, "entryCount");
  if (!count.is_number()) throw FormatError("entryCount");
  // A fraction is cut toward zero, so 2.7 reads as 2; whole literals go through the range check of
  // integer().
  r.entryCount = count.is_number_integer() ? integer(count) : static_cast<std::int64_t>(count.get<double>());
  r.directRegions = list(object, "directRegions").get<std::vector<std::string>>();
  r.directPrivate = flag(object, "directPrivate");
  r.directApple = flag(object, "directApple");
  r.directWindows = flag(object, "directWindows");
  r.directDns = flag(object, "directDns");
  r.directDnsAddress = optionalText(object, "directDnsAddress");
  r.dns = optionalObject(object, "dns");
  r.sniffing = optionalObject(object, "sniffing");
  r.selection = optionalObject(object, "selection");
  r.fakeDns = flag(object, "fakeDns");
  const Json* fragment = present(object, "fragment");
  // Absent and null both read as false; the other flags must be present.
  r.fragment = fragment && !fragment->is_null() ? fragment->get<bool>() : false;
  if (fragment && !fragment->is_null() && !fragment->is_boolean()) throw FormatError("fragment");
  r.blockAds = flag(object, "blockAds");
  return r;
}

BackupDocument readDocument(const Json& root) {
  if (!root.is_object()) throw FormatError("object expected");
  // Compared as JSON values, so a format that is not text counts as a mismatch.
  if (required(root, "format") != Json(kBackupFormat)) throw FormatError("format");
  const Json& version = required(root, "version");
  // Compared as a double, so both 1 and 1.0 pass.
  if (!version.is_number() || version.get<double>() != static_cast<double>(kBackupVersion)) {
    throw FormatError("version");
  }
  // Its format and version keep their defaults, which equal the values just checked.
  BackupDocument d;
  d.createdAt = integer(required(root, "createdAt"));
  if (d.createdAt <= 0) throw FormatError("createdAt");
  checkManualGroupFieldTypes(root);

  // This list may be missing and then stays empty; the four lists read below are required.
  if (const Json* groups = present(root, "manualGroups")) {
    for (const Json& g : *groups)
      d.manualGroups.push_back({text(g, "key"), text(g, "name"), integer(g.at("sortOrder"))});
  }
  for (const Json& c : list(root, "coreConfigs")) {
    BackupCoreConfig config;
    config.name = text(c, "name");
    config.type = text(c, "type");
    config.tags = text(c, "tags");
    config.data = text(c, "data");
    if (const Json* key = present(c, "manualGroupKey")) config.manualGroupKey = key->get<std::string>();
    if (const Json* order = present(c, "manualSortOrder")) config.manualSortOrder = integer(*order);
    d.coreConfigs.push_back(std::move(config));
  }
  for (const Json& s : list(root, "subscriptions")) {
    BackupSubscription sub;
    sub.name = text(s, "name");
    sub.url = text(s, "url");
    sub.ageSecretKey = optionalText(s, "ageSecretKey");
    sub.agePublicKey = optionalText(s, "agePublicKey");
    sub.hwidEnabled = flag(s, "hwidEnabled");
    sub.hwid = optionalText(s, "hwid");
    sub.panel = optionalText(s, "panel").value_or("generic");
    sub.mode = optionalText(s, "mode").value_or("appManaged");
    d.subscriptions.push_back(std::move(sub));
  }
  for (const Json& p : list(root, "routingProfiles")) {
    d.routingProfiles.push_back({text(p, "name"), flag(p, "advanced"), text(p, "data")});
  }
  d.smartRouting = readSmartRouting(required(root, "smartRouting"));
  for (const Json& g : list(root, "geoData")) d.geoData.push_back({text(g, "name"), text(g, "type"), text(g, "url")});
  d.platformSettings = optionalObject(root, "platformSettings");
  return d;
}

}  // namespace

// Writes the same keys as the smartRouting block of toJson, so a new setting has to go into both,
// and into readSmartRouting to be read back. Unset optional members are left out.
Json BackupSmartRouting::toSettingsJson() const {
  Json out = {{"entryCount", entryCount},   {"directRegions", directRegions}, {"directPrivate", directPrivate},
              {"directApple", directApple}, {"directWindows", directWindows}, {"directDns", directDns}};
  if (directDnsAddress) out["directDnsAddress"] = *directDnsAddress;
  if (dns) out["dns"] = *dns;
  if (sniffing) out["sniffing"] = *sniffing;
  if (selection) out["selection"] = *selection;
  out["fakeDns"] = fakeDns;
  out["fragment"] = fragment;
  out["blockAds"] = blockAds;
  return out;
}

QByteArray encodeBackup(const BackupDocument& document) {
  // Checked before the groups, so a wrong header is the error reported when both are bad.
  if (document.format != kBackupFormat || document.version != kBackupVersion || document.createdAt <= 0) {
    throw FormatError("Unsupported backup format");
  }
  validateBackupManualGroups(document);
  if (document.createdAt > kMaxDateMilliseconds) throw FormatError("Invalid backup creation time");
  const std::string text = writeJsonCompact(toJson(document));
  // The limit applies to the finished text, Base64 data included; exactly 67108864 bytes still
  // pass.
  if (text.empty() || text.size() > kMaxBackupBytes) throw FormatError(kSizeMessage);
  return QByteArray::fromStdString(text);
}

BackupDocument decodeBackup(const QByteArray& bytes) {
  // Stands outside the try so that a size error keeps its own message.
  if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) > kMaxBackupBytes) throw FormatError(kSizeMessage);
  try {
    BackupDocument document = readDocument(parseJson(std::string_view(bytes.constData(), bytes.size())));
    if (document.createdAt > kMaxDateMilliseconds) throw FormatError("createdAt");
    validateBackupManualGroups(document);
    return document;
  } catch (...) {
    // Replaces parser, type and grouping errors alike, so a caller sees a single FormatError text
    // for bad contents.
    throw FormatError("Invalid or unsupported Tovik backup");
  }
}

// Called by both encodeBackup and decodeBackup. Group keys must be distinct, but group names may
// repeat.
void validateBackupManualGroups(const BackupDocument& document) {
  QSet<QString> keys;
  for (const BackupManualGroup& group : document.manualGroups) {
    const QString key = QString::fromStdString(group.key);
    // Trimming serves the blank test only: "g1" and "g1 " count as two keys.
    if (key.trimmed().isEmpty() || keys.contains(key) || QString::fromStdString(group.name).trimmed().isEmpty() ||
        group.sortOrder < 0) {
      throw FormatError("Invalid or duplicate manual group");
    }
    keys.insert(key);
  }
  for (const BackupCoreConfig& config : document.coreConfigs) {
    // A config without a key belongs to no group; one with a key must name a group from the loop
    // above.
    const bool knownKey = !config.manualGroupKey || keys.contains(QString::fromStdString(*config.manualGroupKey));
    // Other types may carry neither a group nor a position: "raw" passes with no key and order 0,
    // and fails with order 3 or with key "g1".
    const bool outboundOnly = config.type == "outbound" || (!config.manualGroupKey && config.manualSortOrder == 0);
    if (config.manualSortOrder < 0 || !knownKey || !outboundOnly) throw FormatError("Invalid manual node grouping");
  }
}

Json decodeBackupConfiguration(const std::string& text) {
  try {
    // With this option a character outside the Base64 alphabet fails the decode; Qt's default
    // skips it and would yield altered bytes.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw FormatError("base64");
    const QByteArray& bytes = *decoded;
    Json value = parseJson(std::string_view(bytes.constData(), bytes.size()));
    if (!value.is_object()) throw FormatError("object");
    return value;
  } catch (...) {
    throw FormatError("Invalid Base64 JSON configuration in backup");
  }
}

}  // namespace tovik
