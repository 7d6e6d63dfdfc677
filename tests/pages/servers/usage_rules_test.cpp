// What the usage views say for the provider's record: totals, exhaustion, expiry, overflow,
// the day count and the dates in each language's formats.

#include <gtest/gtest.h>

#include "core/tools/traffic_format.h"
#include "l10n/lookup_app_localizations.h"
#include "pages/servers/usage/usage_rules.h"
#include "support/english_texts.h"

namespace tovik {
namespace {

using test::english;

// Feeds provider records into the functions that turn them into usage texts and warnings, then
// compares the results with exact English wording. info() builds a record and in() places its
// expiry relative to the fixed kNow, so most results do not depend on the clock. An empty field
// means the provider said nothing, while a total of 0 means unlimited and an expiry of 0 means
// none; many cases turn on that difference. The last tests cover the date and traffic formatting
// by itself.
constexpr std::int64_t GiB = 1024LL * 1024 * 1024;
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// The arguments are upload, download, total and expiry, the first three in bytes and the last in
// epoch seconds. The retrieval time is fixed at kNow.
SubscriptionUserInfo info(std::optional<std::int64_t> up, std::optional<std::int64_t> down,
                          std::optional<std::int64_t> total, std::optional<std::int64_t> expire) {
  SubscriptionUserInfo i;
  i.upload = up;
  i.download = down;
  i.total = total;
  i.expire = expire;
  i.updatedAt = kNow;
  return i;
}

// Wraps a figure in the Unicode marks for a left-to-right isolate and its end, which keep it in
// order inside right-to-left text. They are invisible, so a mismatch caused by a lost mark looks
// like two equal strings.
QString iso(const QString& s) { return QStringLiteral("\u2066") + s + QStringLiteral("\u2069"); }

// Gives the epoch second that lies the given number of seconds after kNow; negative values lie in
// the past.
std::int64_t in(std::int64_t seconds) { return kNow.toSecsSinceEpoch() + seconds; }

TEST(UsageMeter, UnlimitedWithUseShowsTheUseAndNoBar) {
  const auto texts = english();
  // 1 + 4 GiB gives the 5.0 GiB shown. With a total of 0 there is nothing to divide by, so no
  // progress is set.
  const UsageMeterContent m = usageMeter(*texts, info(GiB, 4 * GiB, 0, 0), kNow);
  EXPECT_EQ(m.text, iso("5.0 GiB") + " used · Unlimited · No expiry");
  EXPECT_FALSE(m.progress);
  EXPECT_FALSE(m.warning);
}

TEST(UsageMeter, ExhaustedFillsTheBarAndWarns) {
  const auto texts = english();
  const UsageMeterContent m = usageMeter(*texts, info(6 * GiB, 0, 5 * GiB, std::nullopt), kNow);
  EXPECT_EQ(m.text, iso("6.0 GiB") + " / " + iso("5.0 GiB") + " · Data allowance used up");
  // 6 of 5 GiB would be 1.2; the bar's value is capped at 1.0. The expiry is empty here, not 0,
  // and so the text says nothing about it.
  EXPECT_EQ(m.progress, 1.0);
  EXPECT_TRUE(m.exhausted);
  EXPECT_TRUE(m.warning);
}

TEST(UsageMeter, ExpiredShowsBothTheExpiryAndTheDate) {
  const auto texts = english();
  const UsageMeterContent m = usageMeter(*texts, info(std::nullopt, std::nullopt, std::nullopt, in(-86400)), kNow);
  // One day before kNow is noon UTC on May 31, far enough from midnight that the date holds in
  // most time zones.
  EXPECT_TRUE(m.text.startsWith("Expired · until May 31, 2026")) << m.text.toStdString();
  EXPECT_TRUE(m.warning);
}

TEST(UsageMeter, NothingKnownTakesNoSpaceAndOverflowIsUnknownUse) {
  const auto texts = english();
  EXPECT_TRUE(usageMeter(*texts, info(std::nullopt, std::nullopt, std::nullopt, std::nullopt), kNow).text.isEmpty());
  // The largest 64-bit value plus 1 cannot be represented, so the sum counts as unknown instead of
  // turning negative. The total is still known, and the meter falls back to naming the allowance
  // alone.
  const SubscriptionUserInfo huge = info(std::numeric_limits<std::int64_t>::max(), 1, 5 * GiB, std::nullopt);
  EXPECT_FALSE(usedBytes(huge));
  EXPECT_EQ(usageMeter(*texts, huge, kNow).text, iso("5.0 GiB") + " allowance");
}

TEST(UsageMeter, ExpiringWithinSevenDaysWarns) {
  const auto texts = english();
  // The seven-day limit is exclusive: 601200 s ahead warns, exactly 604800 s does not.
  EXPECT_TRUE(usageMeter(*texts, info(0, 0, 10 * GiB, in(7 * 86400 - 3600)), kNow).warning);
  EXPECT_FALSE(usageMeter(*texts, info(0, 0, 10 * GiB, in(7 * 86400)), kNow).warning);
}

TEST(CompactUsage, TrafficTextsByTheKnownFacts) {
  const auto texts = english();
  struct Case {
    SubscriptionUserInfo record;
    std::optional<QString> traffic;
  };
  // Use is known when upload and download are both present. With the upload missing, 1 GiB of
  // download is not passed off as the use, and just "∞" or the allowance remains. "GB" here still
  // counts in steps of 1024.
  const std::vector<Case> cases = {
      {info(GiB, 4 * GiB, 0, std::nullopt), iso("5 GB") + "/∞"},
      {info(GiB, GiB, 4 * GiB, std::nullopt), iso("2 GB") + "/" + iso("4 GB")},
      {info(std::nullopt, GiB, 0, std::nullopt), QStringLiteral("∞")},
      {info(std::nullopt, GiB, 4 * GiB, std::nullopt), iso("4 GB") + " allowance"},
      {info(GiB, GiB, std::nullopt, std::nullopt), iso("2 GB") + " used"},
      {info(std::nullopt, std::nullopt, std::nullopt, std::nullopt), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(compactUsage(*texts, c.record, kNow).traffic, c.traffic);
  const CompactUsageContent unlimited = compactUsage(*texts, info(GiB, 4 * GiB, 0, std::nullopt), kNow);
  EXPECT_EQ(unlimited.trafficTooltip, iso("5 GB") + " used · Unlimited data");
  const CompactUsageContent expired = compactUsage(*texts, info(0, 0, 0, in(-60)), kNow);
  EXPECT_TRUE(expired.expiry->startsWith("Expires: "));
  EXPECT_TRUE(expired.expiryTooltip.endsWith(" · Expired"));
  // No record at all is also accepted and gives no traffic text, like a record with nothing in it.
  EXPECT_FALSE(compactUsage(*texts, std::nullopt, kNow).traffic);
}

TEST(PackageSummary, DaysAreRoundedUp) {
  const auto texts = english();
  // 36 hours are 1.5 days and become 2; exactly 24 hours stay 1 and take the singular.
  EXPECT_EQ(packageSummary(*texts, info(0, 0, 0, in(36 * 3600)), kNow, false).text, "Expires in 2 days");
  EXPECT_EQ(packageSummary(*texts, info(0, 0, 0, in(24 * 3600)), kNow, false).text, "Expires in 1 day");
  // With the last argument false, the zero total in the two cases above goes unmentioned; with
  // true it is spelled out.
  EXPECT_EQ(packageSummary(*texts, info(0, 0, 0, 0), kNow, true).text, "Unlimited data · No expiry");
  // Use equal to the allowance, 5 of 5 GiB, already counts as used up, and one second past the end
  // already counts as expired.
  const PackageSummaryContent up = packageSummary(*texts, info(5 * GiB, 0, 5 * GiB, in(-1)), kNow, false);
  EXPECT_EQ(up.text, "Data allowance used up · Expired");
  EXPECT_TRUE(up.warning);
  // With the download missing no sum can be formed, so the one known figure is shown under its own
  // name.
  EXPECT_EQ(packageSummary(*texts, info(GiB, std::nullopt, std::nullopt, std::nullopt), kNow, false).text,
            "Upload " + iso("1.0 GiB"));
}

// The plan panel's facts: "Not provided" for what the provider left out, no "Remaining" for an
// unlimited allowance, and the end in the language's date and time.
TEST(PackageFacts, ByTheKnownFacts) {
  const auto texts = english();
  // fromSecsSinceEpoch gives local time, so the expected end is built the same way and follows the
  // time zone of the machine running the test.
  const QString end =
      formatDateSkeleton(QStringLiteral("en"), QDateTime::fromSecsSinceEpoch(in(86400)), DateSkeleton::yMd) + " " +
      formatDateSkeleton(QStringLiteral("en"), QDateTime::fromSecsSinceEpoch(in(86400)), DateSkeleton::Hm);
  struct Case {
    SubscriptionUserInfo info;
    std::vector<PackageFact> facts;
  };
  // The remainder is 10 - 2 = 8 GiB in the first case and stops at 0 B in the last, where 12 of 10
  // GiB are used. The unlimited case has three facts instead of four.
  const std::vector<Case> cases{
      {info(GiB, GiB, 10 * GiB, in(86400)),
       {{"Used", "2.0 GiB"}, {"Data allowance", "10.0 GiB"}, {"Remaining", "8.0 GiB"}, {"Expires", end}}},
      {info(GiB, 4 * GiB, 0, 0), {{"Used", "5.0 GiB"}, {"Data allowance", "Unlimited data"}, {"Expires", "No expiry"}}},
      {info(GiB, std::nullopt, std::nullopt, std::nullopt),
       {{"Used", "Not provided"},
        {"Data allowance", "Not provided"},
        {"Remaining", "Not provided"},
        {"Expires", "Not provided"}}},
      {info(6 * GiB, 6 * GiB, 10 * GiB, in(-60)),
       {{"Used", "12.0 GiB"},
        {"Data allowance", "10.0 GiB"},
        {"Remaining", "0 B"},
        {"Expires",
         formatDateSkeleton(QStringLiteral("en"), QDateTime::fromSecsSinceEpoch(in(-60)), DateSkeleton::yMd) + " " +
             formatDateSkeleton(QStringLiteral("en"), QDateTime::fromSecsSinceEpoch(in(-60)), DateSkeleton::Hm)}}},
  };
  for (const Case& c : cases) {
    const std::vector<PackageFact> facts = packageFacts(*texts, c.info);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(facts.size(), c.facts.size());
    for (std::size_t i = 0; i < facts.size(); ++i) {
      EXPECT_EQ(facts[i].label, c.facts[i].label);
      EXPECT_EQ(facts[i].value, c.facts[i].value) << facts[i].label.toStdString();
    }
  }
  EXPECT_TRUE(packageRetrieved(*texts, info(0, 0, 0, 0)).startsWith("Retrieved: "));
}

TEST(DateSkeletons, EachLanguageHasItsFormats) {
  // A one-digit month, day and hour show which formats pad: English gives 3/7/2026, Russian
  // 07.03.2026.
  const QDateTime t(QDate(2026, 3, 7), QTime(9, 5));
  EXPECT_EQ(formatDateSkeleton("en", t, DateSkeleton::yMMMd), "Mar 7, 2026");
  EXPECT_EQ(formatDateSkeleton("en", t, DateSkeleton::yMd), "3/7/2026");
  EXPECT_EQ(formatDateSkeleton("en", t, DateSkeleton::Md), "3/7");
  EXPECT_EQ(formatDateSkeleton("en", t, DateSkeleton::Hm), "09:05");
  EXPECT_EQ(formatDateSkeleton("ru", t, DateSkeleton::yMd), "07.03.2026");
  EXPECT_EQ(formatDateSkeleton("zh", t, DateSkeleton::yMMMd), "2026年3月7日");
  // For Persian the pattern is compared, not a finished text; "H:mm" leaves the hour unpadded, so
  // 9:05 has no leading zero.
  EXPECT_EQ(dateSkeletonFormat("fa", DateSkeleton::Hm), "H:mm");
}

// The traffic figures keep the service's rounding at the unit boundaries.
TEST(TrafficFormat, Boundaries) {
  EXPECT_EQ(formatTraffic(1023), "1023 B");
  EXPECT_EQ(formatTraffic(1024), "1.0 KiB");
  // 1048575 / 1024 is about 1023.999. The unit is chosen before rounding, so this reads 1024.0 KiB
  // and not 1.0 MiB.
  EXPECT_EQ(formatTraffic(1024 * 1024 - 1), "1024.0 KiB");
  // The second argument switches to the short unit names and drops a zero decimal, while 1536 /
  // 1024 = 1.5 keeps its digit.
  EXPECT_EQ(formatTraffic(1024 * 1024, true), "1 MB");
  EXPECT_EQ(formatTraffic(1536, true), "1.5 KB");
}

}  // namespace
}  // namespace tovik
