/*
 * Describes a stored subscription as a full record, as a partial row whose slots may be absent,
 * and as a descriptor that pairs the two column by column. A result row is read through fields()
 * into a SubscriptionData and then passed to adjustRead. An INSERT is built from a partial row and
 * an UPDATE from a record, both calling adjustWrite on the values they set. A new column therefore
 * needs a member in both structs and an entry in fields().
 */
#pragma once

// The subscription table: one provider subscription and what the provider last reported. Its row record, its partial
// row for inserts and updates, and its descriptor.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <tuple>

#include "core/db/table_descriptor.h"
#include "core/db/value.h"

namespace tovik {

struct SubscriptionCompanion;

struct SubscriptionData {
  // An UPDATE uses the id only in its WHERE clause. toCompanion() makes the slot present even at
  // 0, so an INSERT from that partial row names the id explicitly.
  std::int64_t id = 0;
  QString name;
  QString url;
  std::optional<QString> userAgent;
  // Panel and mode are plain text here, so mapping a row does not check them against the enums.
  // These defaults serve records built in code; SubscriptionCompanion::insert() leaves both slots
  // absent, so its INSERT omits the columns.
  QString panel = QStringLiteral("generic");
  QString mode = QStringLiteral("appManaged");
  // After a read this is the key in the clear. Empty means either that no key is stored or that it
  // could not be unprotected; ageSecretKeyUnreadable tells the two apart, and toCompanion() leaves
  // the slot absent in the second case.
  std::optional<QString> ageSecretKey;
  std::optional<QString> agePublicKey;
  bool hwidEnabled = false;
  std::optional<QString> hwid;
  QDateTime timestamp;
  // An empty optional stands for NULL and stays distinct from a stored 0. A NULL in a column whose
  // member is not optional, such as name, makes the read throw StateError instead.
  std::optional<std::int64_t> uploadBytes;
  std::optional<std::int64_t> downloadBytes;
  std::optional<std::int64_t> totalBytes;
  std::optional<std::int64_t> expireTimestamp;
  std::optional<QDateTime> userInfoUpdatedAt;
  std::optional<QString> announce;
  std::optional<QString> announceUrl;
  std::optional<QString> profileDescription;
  std::optional<QString> profileTitle;
  std::optional<QString> supportUrl;
  std::optional<QString> webPageUrl;
  std::optional<std::int64_t> updateIntervalHours;
  bool notifyExpire = false;
  bool collapseLocked = false;
  std::optional<QString> colorProfile;
  std::optional<QString> profileLogo;
  std::optional<QByteArray> profileLogoData;
  bool appearanceEnabled = true;
  std::optional<QString> pendingMigrationUrl;
  std::optional<QString> fallbackDomain;
  // Not a column: the stored age secret key could not be unprotected (its key is unavailable
  // now, or the file comes from another account), so `ageSecretKey` reads as absent. Whole-row
  // writes of this record then keep the stored text, unless `ageSecretKey` is given a new key;
  // set this to false to remove the stored key.
  bool ageSecretKeyUnreadable = false;

  // The comparison includes ageSecretKeyUnreadable, so a record with an unreadable key differs
  // from one without a key, although ageSecretKey is empty in both.
  bool operator==(const SubscriptionData&) const = default;
  // The partial row with every slot present and holding this record's values.
  SubscriptionCompanion toCompanion() const;
  QString toString() const;
};

// Covers the columns in fields() and not ageSecretKeyUnreadable. Equal records still hash alike;
// two that differ only in that flag share a hash and are told apart by operator==.
std::size_t qHash(const SubscriptionData& record, std::size_t seed = 0);

struct SubscriptionCompanion {
  // Left absent by insert(), so the INSERT does not name the column.
  Value<std::int64_t> id;
  Value<QString> name;
  Value<QString> url;
  // Assigning std::nullopt makes the slot present and writes NULL, while assigning {} makes it
  // absent and leaves the column out of the statement.
  Value<std::optional<QString>> userAgent;
  Value<QString> panel;
  Value<QString> mode;
  Value<std::optional<QString>> ageSecretKey;
  Value<std::optional<QString>> agePublicKey;
  Value<bool> hwidEnabled;
  Value<std::optional<QString>> hwid;
  Value<QDateTime> timestamp;
  Value<std::optional<std::int64_t>> uploadBytes;
  Value<std::optional<std::int64_t>> downloadBytes;
  Value<std::optional<std::int64_t>> totalBytes;
  Value<std::optional<std::int64_t>> expireTimestamp;
  Value<std::optional<QDateTime>> userInfoUpdatedAt;
  Value<std::optional<QString>> announce;
  Value<std::optional<QString>> announceUrl;
  Value<std::optional<QString>> profileDescription;
  Value<std::optional<QString>> profileTitle;
  Value<std::optional<QString>> supportUrl;
  Value<std::optional<QString>> webPageUrl;
  Value<std::optional<std::int64_t>> updateIntervalHours;
  Value<bool> notifyExpire;
  Value<bool> collapseLocked;
  Value<std::optional<QString>> colorProfile;
  Value<std::optional<QString>> profileLogo;
  Value<std::optional<QByteArray>> profileLogoData;
  Value<bool> appearanceEnabled;
  Value<std::optional<QString>> pendingMigrationUrl;
  Value<std::optional<QString>> fallbackDomain;

  // A new row: the required columns are the arguments; every other slot is absent.
  static SubscriptionCompanion insert(const QString& name, const QString& url, const QDateTime& timestamp);
  // An absent slot and a present one holding NULL compare as different.
  bool operator==(const SubscriptionCompanion&) const = default;
  QString toString() const;
};

// The base reaches fields(), name() and the hooks through Self at compile time, with no virtual
// calls. The hooks must stay static and public, and they replace the base's versions by hiding
// them.
class SubscriptionTable : public TableDescriptor<SubscriptionTable, SubscriptionData, SubscriptionCompanion> {
 public:
  // The descriptor has no data members, so one shared constant object serves every caller.
  static const SubscriptionTable& instance();
  static QString name() { return QStringLiteral("subscription"); }
  // The age secret key is stored protected and read back in the clear.
  static void adjustRead(SubscriptionData& record);
  // Runs after the value has been converted to its SQL form, once for each column being set, so it
  // must leave other columns untouched.
  static void adjustWrite(const QString& column, SqlValue& value);
  // An unreadable age secret key is never written back as absent.
  static bool keepsStored(const SubscriptionData& record, const QString& column);

  // The single list behind reading, writing, hashing and describing; a member missing from it
  // takes part in none of them. The name must match the result column exactly, or mapping throws
  // StateError. It also yields the printed field name: "user_agent" becomes "userAgent".
  static constexpr auto fields() {
    // A trailing true marks a column whose slot must be present for an INSERT, otherwise
    // validate() throws InvalidDataError. The marked ones, name, url and timestamp, are the
    // arguments of SubscriptionCompanion::insert(), so keep the two in step.
    return std::make_tuple(
        column("id", &SubscriptionData::id, &SubscriptionCompanion::id),
        column("name", &SubscriptionData::name, &SubscriptionCompanion::name, true),
        column("url", &SubscriptionData::url, &SubscriptionCompanion::url, true),
        column("user_agent", &SubscriptionData::userAgent, &SubscriptionCompanion::userAgent),
        column("panel", &SubscriptionData::panel, &SubscriptionCompanion::panel),
        column("mode", &SubscriptionData::mode, &SubscriptionCompanion::mode),
        column("age_secret_key", &SubscriptionData::ageSecretKey, &SubscriptionCompanion::ageSecretKey),
        column("age_public_key", &SubscriptionData::agePublicKey, &SubscriptionCompanion::agePublicKey),
        column("hwid_enabled", &SubscriptionData::hwidEnabled, &SubscriptionCompanion::hwidEnabled),
        column("hwid", &SubscriptionData::hwid, &SubscriptionCompanion::hwid),
        column("timestamp", &SubscriptionData::timestamp, &SubscriptionCompanion::timestamp, true),
        column("upload_bytes", &SubscriptionData::uploadBytes, &SubscriptionCompanion::uploadBytes),
        column("download_bytes", &SubscriptionData::downloadBytes, &SubscriptionCompanion::downloadBytes),
        column("total_bytes", &SubscriptionData::totalBytes, &SubscriptionCompanion::totalBytes),
        column("expire_timestamp", &SubscriptionData::expireTimestamp, &SubscriptionCompanion::expireTimestamp),
        column("user_info_updated_at", &SubscriptionData::userInfoUpdatedAt, &SubscriptionCompanion::userInfoUpdatedAt),
        column("announce", &SubscriptionData::announce, &SubscriptionCompanion::announce),
        column("announce_url", &SubscriptionData::announceUrl, &SubscriptionCompanion::announceUrl),
        column("profile_description", &SubscriptionData::profileDescription,
               &SubscriptionCompanion::profileDescription),
        column("profile_title", &SubscriptionData::profileTitle, &SubscriptionCompanion::profileTitle),
        column("support_url", &SubscriptionData::supportUrl, &SubscriptionCompanion::supportUrl),
        column("web_page_url", &SubscriptionData::webPageUrl, &SubscriptionCompanion::webPageUrl),
        column("update_interval_hours", &SubscriptionData::updateIntervalHours,
               &SubscriptionCompanion::updateIntervalHours),
        column("notify_expire", &SubscriptionData::notifyExpire, &SubscriptionCompanion::notifyExpire),
        column("collapse_locked", &SubscriptionData::collapseLocked, &SubscriptionCompanion::collapseLocked),
        column("color_profile", &SubscriptionData::colorProfile, &SubscriptionCompanion::colorProfile),
        column("profile_logo", &SubscriptionData::profileLogo, &SubscriptionCompanion::profileLogo),
        column("profile_logo_data", &SubscriptionData::profileLogoData, &SubscriptionCompanion::profileLogoData),
        column("appearance_enabled", &SubscriptionData::appearanceEnabled, &SubscriptionCompanion::appearanceEnabled),
        column("pending_migration_url", &SubscriptionData::pendingMigrationUrl,
               &SubscriptionCompanion::pendingMigrationUrl),
        column("fallback_domain", &SubscriptionData::fallbackDomain, &SubscriptionCompanion::fallbackDomain));
  }
};

}  // namespace tovik
