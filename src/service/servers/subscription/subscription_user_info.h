#pragma once

// A provider's report of a subscription's traffic plan (the "subscription-userinfo" header):
// bytes up and down, the quota and the expiry time, with the remaining traffic and the expiry
// state derived from them.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace tovik {

struct SubscriptionData;

struct SubscriptionUserInfo {
  static constexpr std::int64_t kMaxExpire = 253402300799;  // the last second of the year 9999, UTC

  std::optional<std::int64_t> upload;
  std::optional<std::int64_t> download;
  std::optional<std::int64_t> total;   // 0: no quota
  std::optional<std::int64_t> expire;  // seconds since the epoch; 0: no expiry
  QDateTime updatedAt;

  // "key=value" items separated by ";" or ","; a repeated key loses its value. None when no
  // key of the four gave a value.
  static std::optional<SubscriptionUserInfo> parse(const std::optional<QString>& header, const QDateTime& receivedAt);
  // None when the row holds no user information (no update time).
  static std::optional<SubscriptionUserInfo> fromSubscription(const SubscriptionData& row);

  // Quota minus what was used, never below 0; none without a quota or a known use.
  std::optional<std::int64_t> remainingBytes() const;
  bool exhausted() const;
  std::optional<QDateTime> expiresAt() const;  // UTC
  bool isExpired(const QDateTime& now) const;

  bool operator==(const SubscriptionUserInfo&) const = default;
};

}  // namespace tovik
