/*
 * Derives the wording and figures of the usage views from a subscription's record and a given
 * time. The helpers at the top settle dates, total use, nearness of the end and byte texts, and
 * the view functions assemble their lines from them. Nothing is stored between calls, so a caller
 * passes the current time on each one that depends on it. Throughout, an absent value means
 * unknown, while a zero allowance means unlimited and a zero expiry means no end, so the two cases
 * are tested separately.
 */
#include "pages/servers/usage/usage_rules.h"

#include <QLocale>
#include <algorithm>
#include <limits>

#include "core/tools/traffic_format.h"

namespace tovik {

namespace {

constexpr qint64 kSevenDaysMs = 7LL * 24 * 60 * 60 * 1000;

// Cuts at the first underscore and then at the first hyphen, so "zh_Hant" gives "zh" and "en-US"
// gives "en".
QString language(const QString& localeName) { return localeName.section(QLatin1Char('_'), 0, 0).section('-', 0, 0); }

}  // namespace

// Each switch covers the whole enum and returns, so a new skeleton needs a case in all four; a
// language without it would drop through to the English formats, and then to an empty string.
QString dateSkeletonFormat(const QString& localeName, DateSkeleton skeleton) {
  const QString lang = language(localeName);
  if (lang == QLatin1String("fa")) {
    switch (skeleton) {
      case DateSkeleton::yMMMd: return QStringLiteral("d MMM yyyy");
      case DateSkeleton::yMd: return QStringLiteral("yyyy/M/d");
      case DateSkeleton::Md: return QStringLiteral("M/d");
      case DateSkeleton::Hm: return QStringLiteral("H:mm");
    }
  }
  if (lang == QLatin1String("ru")) {
    switch (skeleton) {
      case DateSkeleton::yMMMd: return QStringLiteral("d MMM yyyy");
      case DateSkeleton::yMd: return QStringLiteral("dd.MM.yyyy");
      case DateSkeleton::Md: return QStringLiteral("dd.MM");
      case DateSkeleton::Hm: return QStringLiteral("HH:mm");
    }
  }
  if (lang == QLatin1String("zh")) {
    switch (skeleton) {
      case DateSkeleton::yMMMd: return QStringLiteral("yyyy年M月d日");
      case DateSkeleton::yMd: return QStringLiteral("yyyy/M/d");
      case DateSkeleton::Md: return QStringLiteral("M/d");
      case DateSkeleton::Hm: return QStringLiteral("HH:mm");
    }
  }
  switch (skeleton) {
    case DateSkeleton::yMMMd: return QStringLiteral("MMM d, yyyy");
    case DateSkeleton::yMd: return QStringLiteral("M/d/yyyy");
    case DateSkeleton::Md: return QStringLiteral("M/d");
    case DateSkeleton::Hm: return QStringLiteral("HH:mm");
  }
  return {};
}

// The pattern is chosen by language alone, while month names and digits come from the QLocale of
// the full locale name.
QString formatDateSkeleton(const QString& localeName, const QDateTime& time, DateSkeleton skeleton) {
  const QLocale locale(localeName);
  return locale.toString(time.toLocalTime(), dateSkeletonFormat(localeName, skeleton));
}

std::optional<std::int64_t> usedBytes(const SubscriptionUserInfo& info) {
  if (!info.upload || !info.download) return std::nullopt;
  std::int64_t sum = 0;
  // Signed overflow is undefined in C++, so the builtin checks the addition and a sum that does
  // not fit is reported as unknown.
  if (__builtin_add_overflow(*info.upload, *info.download, &sum)) return std::nullopt;
  return sum;
}

bool expiringSoon(const SubscriptionUserInfo& info, const QDateTime& now) {
  const std::optional<QDateTime> end = info.expiresAt();
  // A past end gives a negative distance and so counts as soon; an end exactly 604,800,000 ms away
  // does not, and neither does a record without an end.
  return end && now.msecsTo(*end) < kSevenDaysMs;
}

QString isolatedBytes(std::int64_t bytes, bool connection) {
  // U+2066 opens the left-to-right isolate and U+2069 closes it; they must stay paired, or the
  // direction would spill into the text that follows.
  return QStringLiteral("\u2066") + formatTraffic(bytes, connection) + QStringLiteral("\u2069");
}

UsageMeterContent usageMeter(const AppLocalizations& texts, const SubscriptionUserInfo& info, const QDateTime& now) {
  UsageMeterContent out;
  QStringList parts;
  const std::optional<std::int64_t> used = usedBytes(info);
  // -1 stands for an unknown allowance, so the tests for a positive total skip both unknown and
  // unlimited; the zero case is read from the record again below.
  const std::int64_t total = info.total.value_or(-1);
  if (total > 0 && used) {
    parts << isolatedBytes(*used) + QStringLiteral(" / ") + isolatedBytes(total);
    // Use of 30 out of 120 gives 0.25; use of 150 out of 100 gives 1.5 and is held at 1, so the
    // bar cannot outgrow its track.
    out.progress = std::clamp(static_cast<double>(*used) / static_cast<double>(total), 0.0, 1.0);
  } else if (used) {
    parts << texts.subscriptionPackageUsedSummary(isolatedBytes(*used));
  } else if (total > 0) {
    parts << texts.subscriptionPackageTotalSummary(isolatedBytes(total));
  }
  if (info.total && *info.total == 0) parts << texts.homePlanUnlimited();
  out.exhausted = info.exhausted();
  if (out.exhausted) parts << texts.subscriptionPackageExhausted();
  if (info.isExpired(now)) parts << texts.subscriptionPackageExpired();
  // An expired plan still shows its end date, after the expired note.
  if (const std::optional<QDateTime> end = info.expiresAt()) {
    parts << texts.homePlanUntil(formatDateSkeleton(texts.localeName(), *end, DateSkeleton::yMMMd));
  } else if (info.expire && *info.expire == 0) {
    parts << texts.subscriptionPackageNoExpiry();
  }
  out.text = parts.join(QStringLiteral(" · "));
  // The warning starts while the end is still ahead, unlike the one in packageSummary, which waits
  // until the plan has expired.
  out.warning = expiringSoon(info, now) || out.exhausted;
  return out;
}

CompactUsageContent compactUsage(const AppLocalizations& texts, const std::optional<SubscriptionUserInfo>& info,
                                 const QDateTime& now) {
  CompactUsageContent out;
  if (!info) return out;
  const std::optional<std::int64_t> used = usedBytes(*info);
  const std::optional<std::int64_t> total = info->total;
  out.exhausted = info->exhausted();
  out.expiringSoon = expiringSoon(*info, now);
  // Both lambdas dereference their optional unchecked, so they may be called only in branches that
  // have tested used or total.
  const auto u = [&] { return isolatedBytes(*used, true); };
  const auto t = [&] { return isolatedBytes(*total, true); };
  // The branches split on whether use is known and whether the allowance is zero, known or
  // unknown: "5/∞", "5/10", "∞", then a total alone or use alone. With neither known, traffic
  // stays unset.
  if (used && total && *total == 0) {
    out.traffic = u() + QStringLiteral("/∞");
  } else if (used && total) {
    out.traffic = u() + QStringLiteral("/") + t();
  } else if (!used && total && *total == 0) {
    out.traffic = QStringLiteral("∞");
  } else if (!used && total) {
    out.traffic = texts.subscriptionPackageTotalSummary(t());
  } else if (used) {
    out.traffic = texts.subscriptionPackageUsedSummary(u());
  }
  // The symbol "∞" is spelled out in words in the tooltip, with the use before it when known.
  if (total && *total == 0) {
    QStringList tip;
    if (used) tip << texts.subscriptionPackageUsedSummary(u());
    tip << texts.subscriptionPackageUnlimited();
    out.trafficTooltip = tip.join(QStringLiteral(" · "));
  } else if (out.traffic) {
    out.trafficTooltip = *out.traffic;
    if (out.exhausted) out.trafficTooltip += QStringLiteral(" · ") + texts.subscriptionPackageExhausted();
  }
  // The lower limit of 1 keeps an unlimited allowance from dividing by zero; such a row gets no
  // gauge.
  if (used && total && *total >= 1) {
    out.gauge = std::clamp(static_cast<double>(*used) / static_cast<double>(*total), 0.0, 1.0);
  }
  if (const std::optional<QDateTime> end = info->expiresAt()) {
    out.expiry = texts.subscriptionPackageExpiry() + QStringLiteral(": ") +
                 formatDateSkeleton(texts.localeName(), *end, DateSkeleton::yMd);
  } else if (info->expire && *info->expire == 0) {
    out.expiry = texts.subscriptionPackageNoExpiry();
  }
  // The expired note goes only into the tooltip; the visible text stays a plain date.
  if (out.expiry) {
    out.expiryTooltip = *out.expiry;
    if (info->isExpired(now)) out.expiryTooltip += QStringLiteral(" · ") + texts.subscriptionPackageExpired();
  }
  return out;
}

PackageSummaryContent packageSummary(const AppLocalizations& texts, const SubscriptionUserInfo& info,
                                     const QDateTime& now, bool showUnlimited) {
  QStringList parts;
  const std::optional<std::int64_t> used = usedBytes(info);
  const std::optional<std::int64_t> remaining = info.remainingBytes();
  // The first match wins, from the most telling fact to the least: what remains, then use, then
  // allowance, then a single direction. An unlimited plan that is not to be named adds no traffic
  // part, even when its use is known.
  if (info.total && *info.total == 0) {
    if (showUnlimited) parts << texts.subscriptionPackageUnlimited();
  } else if (remaining && *remaining == 0) {
    parts << texts.subscriptionPackageExhausted();
  } else if (remaining) {
    parts << texts.subscriptionPackageRemainingSummary(isolatedBytes(*remaining));
  } else if (used) {
    parts << texts.subscriptionPackageUsedSummary(isolatedBytes(*used));
  } else if (info.total) {
    parts << texts.subscriptionPackageTotalSummary(isolatedBytes(*info.total));
  } else if (info.upload) {
    // One direction is shown alone when the other is missing, or when both are known but their sum
    // overflowed in usedBytes.
    parts << texts.prototypeUpload() + QLatin1Char(' ') + isolatedBytes(*info.upload);
  } else if (info.download) {
    parts << texts.prototypeDownload() + QLatin1Char(' ') + isolatedBytes(*info.download);
  }
  if (info.expire && *info.expire == 0) {
    parts << texts.subscriptionPackageNoExpiry();
  } else if (info.expire) {
    if (info.isExpired(now)) {
      parts << texts.subscriptionPackageExpired();
    } else if (const std::optional<QDateTime> end = info.expiresAt()) {
      const qint64 ms = now.msecsTo(*end);
      // Rounds up to whole days of 86,400,000 ms: exactly three days gives 3, and one millisecond
      // more gives 4. Since expired plans were handled above, a plan in its last hours reads as 1
      // day.
      parts << texts.subscriptionPackageExpiresInDays((ms + 86'400'000 - 1) / 86'400'000);
    }
  }
  return {parts.join(QStringLiteral(" · ")), info.exhausted() || info.isExpired(now)};
}

namespace {

QString dateAndTime(const AppLocalizations& texts, const QDateTime& time) {
  return formatDateSkeleton(texts.localeName(), time, DateSkeleton::yMd) + QLatin1Char(' ') +
         formatDateSkeleton(texts.localeName(), time, DateSkeleton::Hm);
}

}  // namespace

std::vector<PackageFact> packageFacts(const AppLocalizations& texts, const SubscriptionUserInfo& info) {
  const QString none = texts.subscriptionPackageNotProvided();
  std::vector<PackageFact> facts;
  const std::optional<std::int64_t> used = usedBytes(info);
  // Values stand alone in their own field here, so they go in without the direction isolates used
  // inside sentences.
  facts.push_back({texts.subscriptionPackageUsed(), used ? formatTraffic(*used) : none});
  QString total = none;
  if (info.total && *info.total == 0) {
    total = texts.subscriptionPackageUnlimited();
  } else if (info.total) {
    total = formatTraffic(*info.total);
  }
  facts.push_back({texts.subscriptionPackageTotal(), total});
  // An unknown allowance keeps the remaining row, with the "not provided" text if the record
  // cannot tell; only a zero allowance drops it.
  if (!info.total || *info.total != 0) {
    const std::optional<std::int64_t> remaining = info.remainingBytes();
    facts.push_back({texts.subscriptionPackageRemaining(), remaining ? formatTraffic(*remaining) : none});
  }
  QString expiry = none;
  if (info.expire && *info.expire == 0) {
    expiry = texts.subscriptionPackageNoExpiry();
  } else if (const std::optional<QDateTime> end = info.expiresAt()) {
    expiry = dateAndTime(texts, *end);
  }
  facts.push_back({texts.subscriptionPackageExpiry(), expiry});
  return facts;
}

QString packageRetrieved(const AppLocalizations& texts, const SubscriptionUserInfo& info) {
  return texts.subscriptionPackageUpdatedAt(dateAndTime(texts, info.updatedAt));
}

}  // namespace tovik
