/*
 * Builds a traffic report either from header text or from a stored row, and derives the remaining
 * bytes and the expiry state from it. Parsing collects the accepted keys in a map, where a missing
 * key and a key without a usable value both end as an empty field. The derived answers keep no
 * state of their own: exhausted rests on remainingBytes and isExpired on expiresAt, so an unknown
 * or zero limit counts neither as used up nor as expired.
 */
#include "service/servers/subscription/subscription_user_info.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <map>

#include "core/db/subscription_row.h"

namespace tovik {
namespace {

// The digit check comes first because toLongLong would also accept a sign or surrounding white
// space; "+5" and "-5" therefore give none. A number above 9223372036854775807 passes the digit
// check but fails the conversion, which gives none as well.
std::optional<std::int64_t> unsignedValue(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

std::optional<SubscriptionUserInfo> SubscriptionUserInfo::parse(const std::optional<QString>& header,
                                                                const QDateTime& receivedAt) {
  if (!header) return std::nullopt;
  static const QRegularExpression separators(QStringLiteral("[;,]"));
  std::map<QString, std::optional<std::int64_t>> values;
  for (const QString& item : header->split(separators)) {
    const qsizetype equals = item.indexOf(u'=');
    if (equals < 0) continue;
    const QString key = item.left(equals).trimmed().toLower();
    if (key != QStringLiteral("upload") && key != QStringLiteral("download") && key != QStringLiteral("total") &&
        key != QStringLiteral("expire")) {
      continue;
    }
    // The key stays in the map with an empty value, so a third occurrence lands here too and
    // cannot bring a value back: "total=1;total=2;total=3" leaves total unknown.
    if (values.contains(key)) {
      values[key] = std::nullopt;
      continue;
    }
    auto value = unsignedValue(item.mid(equals + 1).trimmed());
    if (value && key == QStringLiteral("expire") && *value > kMaxExpire) value = std::nullopt;
    values[key] = value;
  }
  bool any = false;
  for (const auto& entry : values) any = any || entry.second.has_value();
  if (!any) return std::nullopt;
  const auto valueOf = [&values](const char* key) -> std::optional<std::int64_t> {
    const auto found = values.find(QString::fromLatin1(key));
    return found == values.end() ? std::nullopt : found->second;
  };
  return SubscriptionUserInfo{valueOf("upload"), valueOf("download"), valueOf("total"), valueOf("expire"), receivedAt};
}

std::optional<SubscriptionUserInfo> SubscriptionUserInfo::fromSubscription(const SubscriptionData& row) {
  if (!row.userInfoUpdatedAt) return std::nullopt;
  return SubscriptionUserInfo{row.uploadBytes, row.downloadBytes, row.totalBytes, row.expireTimestamp,
                              *row.userInfoUpdatedAt};
}

std::optional<std::int64_t> SubscriptionUserInfo::remainingBytes() const {
  if (!total || *total == 0) return std::nullopt;
  if (!upload || !download) return std::nullopt;
  // Tested by subtraction, since computing the sum first could overflow a signed integer, which is
  // undefined behaviour.
  if (*upload > std::numeric_limits<std::int64_t>::max() - *download) return std::nullopt;
  const std::int64_t used = *upload + *download;
  // With a total of 100, 70 up and 50 down, the difference is -20 and the result 0.
  return std::max<std::int64_t>(*total - used, 0);
}

bool SubscriptionUserInfo::exhausted() const { return remainingBytes() == std::optional<std::int64_t>(0); }

std::optional<QDateTime> SubscriptionUserInfo::expiresAt() const {
  if (!expire || *expire == 0) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(*expire, Qt::UTC);
}

bool SubscriptionUserInfo::isExpired(const QDateTime& now) const {
  const auto at = expiresAt();
  // The expiry second itself already counts as expired.
  return at && !(*at > now);
}

}  // namespace tovik
