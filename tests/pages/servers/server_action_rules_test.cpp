// The plain rules of the server actions: the menu's order, the double click, the age of a
// subscription's last check, the deletion labels and the support links that may open.

#include <gtest/gtest.h>

#include "l10n/lookup_app_localizations.h"
#include "pages/servers/server_action_rules.h"
#include "support/english_texts.h"

namespace tovik {
namespace {

using test::english;

// Keeps only the actions, so the order of a menu can be compared without its texts.
std::vector<ServerAction> actionsOf(const std::vector<ServerMenuEntry>& entries) {
  std::vector<ServerAction> out;
  for (const ServerMenuEntry& e : entries) out.push_back(e.action);
  return out;
}

// The first flag stands for a provider's row, the second for a manual server. Without the second
// the "move" entry is absent and the rest keep their order; a provider's row has no "test" entry
// either, and its titles differ.
TEST(ServerMenuEntries, FollowTheMenuOrderNotTheActionOrder) {
  const auto texts = english();
  using A = ServerAction;
  // The menu puts "move" before "share", unlike the action enumeration.
  EXPECT_EQ(actionsOf(serverMenuEntries(*texts, false, true)),
            (std::vector<A>{A::edit, A::test, A::copy, A::move, A::share, A::remove}));
  EXPECT_EQ(actionsOf(serverMenuEntries(*texts, false, false)),
            (std::vector<A>{A::edit, A::test, A::copy, A::share, A::remove}));
  const auto provider = serverMenuEntries(*texts, true, false);
  EXPECT_EQ(actionsOf(provider), (std::vector<A>{A::edit, A::copy, A::share, A::remove}));
  EXPECT_EQ(provider[0].title, "View JSON");
  EXPECT_EQ(provider[1].title, "Copy to personal Raw");
  EXPECT_EQ(provider[1].hint, texts->providerCopyAsRawHint());
  EXPECT_EQ(provider[2].title, "Share");
  const auto manual = serverMenuEntries(*texts, false, true);
  EXPECT_EQ(manual[0].title, "Edit server");
  EXPECT_EQ(manual[2].title, "Save as a local server");
  EXPECT_EQ(manual[3].title, "Move to group");
  EXPECT_EQ(manual[4].title, "Share server");
  // The destructive entry is expected at the very end.
  EXPECT_TRUE(manual.back().destructive);
  EXPECT_EQ(manual.back().title, "Delete");
}

// The gap is given in microseconds to test the limit sharply: 350'001 is already too long, though
// cut to whole milliseconds it would still read as 350.
TEST(DoubleClick, CountsUpToAndIncluding350Milliseconds) {
  const RuntimeTime first{std::chrono::microseconds(1'000'000)};
  struct Case {
    std::int64_t gapMicros;
    bool twice;
  };
  for (const Case c :
       {Case{0, true}, Case{349'999, true}, Case{350'000, true}, Case{350'001, false}, Case{351'000, false}}) {
    EXPECT_EQ(isDoubleClick(first, first + std::chrono::microseconds(c.gapMicros)), c.twice) << c.gapMicros;
  }
  // Without an earlier click there is nothing to pair with, so the first click is never a double
  // one.
  EXPECT_FALSE(isDoubleClick(std::nullopt, first));
}

TEST(SourceCheckedLabel, ByTheTimeSinceTheCheck) {
  const auto texts = english();
  // The present moment is passed in, so the labels do not depend on when the test runs.
  const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
  struct Case {
    qint64 secondsAgo;
    const char* label;
  };
  // A check time in the future, here by 300 seconds, counts as just now. Units are rounded down:
  // 3599 seconds are 59 minutes, and 86399 seconds, one short of a day, are still 23 hours.
  for (const Case c : {Case{-300, "Updated just now"}, Case{0, "Updated just now"}, Case{59, "Updated just now"},
                       Case{60, "Updated 1 minute ago"}, Case{59 * 60 + 59, "Updated 59 minutes ago"},
                       Case{61 * 60, "Updated 1 hour ago"}, Case{23 * 3600 + 3599, "Updated 23 hours ago"},
                       Case{25 * 3600, "Updated 1 day ago"}, Case{3 * 86400, "Updated 3 days ago"}}) {
    EXPECT_EQ(sourceCheckedLabel(*texts, now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.label)) << c.secondsAgo;
  }
}

// With the first flag set, the second chooses between disconnecting and reconnecting, and only
// reconnecting brings the notice. With the first flag unset, the given label comes back unchanged.
TEST(RemovalLabels, ComeFromThePreview) {
  const auto texts = english();
  const RemovalLabels stop = removalLabels(*texts, true, true, "Delete");
  EXPECT_EQ(stop.confirmLabel, "Delete and disconnect");
  EXPECT_FALSE(stop.reconnectNotice);
  const RemovalLabels rebuild = removalLabels(*texts, true, false, "Delete");
  EXPECT_EQ(rebuild.confirmLabel, "Delete and reconnect");
  EXPECT_TRUE(rebuild.reconnectNotice);
  EXPECT_EQ(removalLabels(*texts, false, false, "Reinstall").confirmLabel, "Reinstall");
}

// The decision goes by the scheme: http, https, tg and mailto give a link. Other schemes, an empty
// text and a text with no scheme give none.
TEST(SupportUrl, OpensOnlyWebTelegramAndMailLinks) {
  for (const char* open :
       {"https://example.com/help", "http://example.com", "tg://resolve?domain=x", "mailto:help@example.com"}) {
    EXPECT_TRUE(supportUrl(QString::fromUtf8(open))) << open;
  }
  for (const char* closed : {"ftp://example.com", "file:///etc/passwd", "javascript:alert(1)", "", "not a link"}) {
    EXPECT_FALSE(supportUrl(QString::fromUtf8(closed))) << closed;
  }
}

}  // namespace
}  // namespace tovik
