#pragma once

// What the usage views of a subscription say: the derived facts (used, expiring soon), the
// meter's line, the compact row's texts, the summary line, and the dates in the catalogue's
// language. Every view recomputes them from the provider's record and the time of drawing.
//
// Dates: Qt has no date-skeleton API, so each language gets fixed QLocale formats for the four
// skeletons the views use (Gregorian calendar, the language's own digits):
//   language   yMMMd          yMd          Md      Hm
//   en         MMM d, yyyy    M/d/yyyy     M/d     HH:mm
//   fa         d MMM yyyy     yyyy/M/d     M/d     H:mm
//   ru         d MMM yyyy     dd.MM.yyyy   dd.MM   HH:mm
//   zh         yyyy年M月d日    yyyy/M/d     M/d     HH:mm   (also zh_Hant)
// Any other language takes the English formats in its own locale.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "l10n/app_localizations.h"
#include "service/servers/subscription/subscription_user_info.h"

namespace tovik {

enum class DateSkeleton { yMMMd, yMd, Md, Hm };

// The QLocale format of a skeleton in a catalogue's language (see the table above).
QString dateSkeletonFormat(const QString& localeName, DateSkeleton skeleton);
// A local time in that format, with the language's digits.
QString formatDateSkeleton(const QString& localeName, const QDateTime& time, DateSkeleton skeleton);

// Upload plus download; none when either is unknown or the sum leaves the 64-bit range.
std::optional<std::int64_t> usedBytes(const SubscriptionUserInfo& info);
// The end is less than seven days away (or past).
bool expiringSoon(const SubscriptionUserInfo& info, const QDateTime& now);

// A byte count between left-to-right isolates, so that it keeps its order in right-to-left text.
QString isolatedBytes(std::int64_t bytes, bool connection = false);

struct UsageMeterContent {
  QString text;                    // empty: the meter takes no space
  bool warning = false;            // used up, or ending within seven days
  std::optional<double> progress;  // 0..1, when an allowance and the use are known
  bool exhausted = false;
};
UsageMeterContent usageMeter(const AppLocalizations& texts, const SubscriptionUserInfo& info, const QDateTime& now);

struct CompactUsageContent {
  std::optional<QString> traffic;  // none: no pill
  QString trafficTooltip;
  std::optional<double> gauge;
  std::optional<QString> expiry;
  QString expiryTooltip;
  bool exhausted = false;
  bool expiringSoon = false;
};
CompactUsageContent compactUsage(const AppLocalizations& texts, const std::optional<SubscriptionUserInfo>& info,
                                 const QDateTime& now);

struct PackageSummaryContent {
  QString text;
  bool warning = false;  // used up or expired
};
PackageSummaryContent packageSummary(const AppLocalizations& texts, const SubscriptionUserInfo& info,
                                     const QDateTime& now, bool showUnlimited);

// The details panel's facts, in order: used, allowance, remaining (not for an unlimited
// allowance) and expiry, each a label over its value ("Not provided" when unknown).
struct PackageFact {
  QString label;
  QString value;
  bool operator==(const PackageFact&) const = default;
};
std::vector<PackageFact> packageFacts(const AppLocalizations& texts, const SubscriptionUserInfo& info);
// "Retrieved: " and the time the record was received, in the language's "yMd" and "Hm".
QString packageRetrieved(const AppLocalizations& texts, const SubscriptionUserInfo& info);

}  // namespace tovik
