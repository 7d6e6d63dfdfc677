/*
 * Moves what a load brought into a subscription row, clears it again, and compares two rows by
 * where their data comes from. These functions change only the row object passed in; writing it to
 * storage is left to the caller.
 */
#include "service/servers/subscription/subscription_row_columns.h"

#include <QUrl>

#include "service/servers/branding/subscription_brand.h"

namespace tovik::SubscriptionRowColumns {

QString resolvedName(const QString& name, const std::optional<QString>& title, const QString& url) {
  if (!name.trimmed().isEmpty()) return name.trimmed();
  if (title && !title->trimmed().isEmpty()) return title->trimmed();
  const QUrl parsed(url);
  if (parsed.isValid() && !parsed.host().trimmed().isEmpty()) return parsed.host().trimmed();
  return url;
}

bool sameRequestSource(const SubscriptionData& a, const SubscriptionData& b) {
  return a.url == b.url && a.ageSecretKey == b.ageSecretKey && a.ageSecretKeyUnreadable == b.ageSecretKeyUnreadable &&
         a.agePublicKey == b.agePublicKey && a.hwidEnabled == b.hwidEnabled && a.hwid == b.hwid;
}

bool sameSource(const SubscriptionData& a, const SubscriptionData& b) {
  return sameRequestSource(a, b) && a.panel == b.panel && a.mode == b.mode;
}

// Leaves announceUrl, profileDescription, pendingMigrationUrl and fallbackDomain as they are,
// unlike clearProviderData, so a caller has to handle those itself.
void applyProviderData(SubscriptionData& row, const SubscriptionLoadResult& load) {
  const auto& info = load.userInfo;
  row.uploadBytes = info ? info->upload : std::nullopt;
  row.downloadBytes = info ? info->download : std::nullopt;
  row.totalBytes = info ? info->total : std::nullopt;
  row.expireTimestamp = info ? info->expire : std::nullopt;
  row.userInfoUpdatedAt = info ? std::optional<QDateTime>(info->updatedAt) : std::nullopt;
  const auto& meta = load.meta;
  row.announce = meta ? meta->announce : std::nullopt;
  row.profileTitle = meta ? meta->title() : std::nullopt;
  row.supportUrl = meta ? meta->supportUrl : std::nullopt;
  row.webPageUrl = meta ? meta->webPageUrl : std::nullopt;
  row.updateIntervalHours = meta ? meta->updateIntervalHours : std::nullopt;
  row.notifyExpire = meta && meta->notifyExpire;
  row.collapseLocked = meta && meta->collapseLocked;
  row.colorProfile = meta ? meta->colorProfile : std::nullopt;
  const std::optional<QString> logoColumn = SubscriptionBrand::logoColumn(meta ? meta->profileLogo : std::nullopt);
  // Compares with the row's old reference, so profileLogo may be overwritten only after this.
  // Unchanged reference and no bytes: the stored bytes stay. Changed or withdrawn reference and no
  // bytes: they are dropped, so an old picture is never paired with a new reference.
  if (load.logo) {
    row.profileLogoData = load.logo;
  } else if (!(logoColumn == row.profileLogo)) {
    row.profileLogoData = std::nullopt;  // a new reference whose bytes did not arrive
  }
  row.profileLogo = logoColumn;
}

void clearProviderData(SubscriptionData& row) {
  // A provider column added to the row must be cleared here too, or its old value would outlive
  // the clearing.
  row.uploadBytes = row.downloadBytes = row.totalBytes = row.expireTimestamp = std::nullopt;
  row.userInfoUpdatedAt = std::nullopt;
  row.announce = row.announceUrl = row.profileDescription = row.profileTitle = std::nullopt;
  row.supportUrl = row.webPageUrl = std::nullopt;
  row.updateIntervalHours = std::nullopt;
  row.colorProfile = row.profileLogo = std::nullopt;
  row.profileLogoData = std::nullopt;
  row.pendingMigrationUrl = row.fallbackDomain = std::nullopt;
  row.notifyExpire = row.collapseLocked = false;
}

}  // namespace tovik::SubscriptionRowColumns
