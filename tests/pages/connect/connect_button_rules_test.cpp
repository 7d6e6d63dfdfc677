// The connect button's rules: labels and press by phase, sizes by the size setting, the clock,
// and fitting its lines into the circle.

#include <gtest/gtest.h>

#include "l10n/lookup_app_localizations.h"
#include "pages/connect/connect_button_rules.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "support/english_texts.h"

namespace tovik {
namespace {

using test::english;

// Checks the connect button's rules as plain functions, without creating a widget. The first tests
// build a ConnectionView with the two helpers here, turn it into a ConnectButtonStatus and compare
// its labels and press, then the accessible name composed from that status. The remaining tests
// feed numbers straight into the sizing, clock and line-fitting functions. Expected texts are
// English, so label checks depend on the localization returned by english().
ConnectionRuntime runtimeNamed(const std::string& entry) {
  ConnectionRuntime::Fields f;
  f.entries.push_back(RuntimeNode(5, entry));
  f.startedAt = RuntimeTime(std::chrono::seconds(1000));
  return ConnectionRuntime(f);
}

// The runtime is set independently of the phase, because a failed connection can be tested both
// with something still running and with nothing running. When present, its entry is named "Tokyo".
ConnectionView view(ConnectionPhase phase, bool withRuntime = false, std::optional<std::string> issue = std::nullopt) {
  ConnectionView v;
  v.phase = phase;
  if (withRuntime) v.runtime = runtimeNamed("Tokyo");
  v.issue = std::move(issue);
  return v;
}

TEST(ConnectButtonRulesTest, StatusSecondaryAndPressForEachPhaseRuntimeAndIssue) {
  const auto texts = english();
  using P = ConnectionPhase;
  struct Case {
    ConnectionView view;
    std::optional<QString> pending;
    bool noServers;
    QString status;
    std::optional<QString> secondary;
    ConnectPress press;
    // Compared with failedNotConnected. It stays true for a failed phase even when the label falls
    // back to "Connect" because there are no servers.
    bool failedNote;
  };
  const std::optional<QString> none;
  const std::optional<QString> pending = QStringLiteral("connection");
  // Rows that differ in one input show which one decides. A pending action turns the press to
  // none, yet a connected button keeps its "Disconnect" label. Having no servers matters when
  // disconnected or failed, but not while connecting. A failed phase offers "Disconnect" if a
  // runtime exists or the issue is "stopFailed"; with "startFailed" and no runtime it reads "Try
  // again". The issues "cancelled" and "selectionReset" leave a disconnected button unchanged.
  const std::vector<Case> cases = {
      {view(P::disconnected), none, false, "Connect", none, ConnectPress::connectionAction, false},
      {view(P::disconnected), none, true, "Connect", none, ConnectPress::addServers, false},
      {view(P::disconnected), pending, false, "Connecting…", none, ConnectPress::none, false},
      {view(P::preparing), none, false, "Connecting…", QString("Cancel"), ConnectPress::connectionAction, false},
      {view(P::connecting, true), none, true, "Connecting…", QString("Cancel"), ConnectPress::connectionAction, false},
      {view(P::connected, true), none, false, "Connected", QString("Disconnect"), ConnectPress::connectionAction,
       false},
      {view(P::connected, true), pending, false, "Connected", QString("Disconnect"), ConnectPress::none, false},
      {view(P::disconnecting, true), none, false, "Disconnecting…", none, ConnectPress::none, false},
      {view(P::failed, true, "startFailed"), none, false, "Connection failed", QString("Disconnect"),
       ConnectPress::connectionAction, true},
      {view(P::failed, false, "startFailed"), none, false, "Try again", none, ConnectPress::connectionAction, true},
      {view(P::failed, false, "stopFailed"), none, false, "Connection failed", QString("Disconnect"),
       ConnectPress::connectionAction, true},
      {view(P::failed, false, "startFailed"), none, true, "Connect", none, ConnectPress::addServers, true},
      {view(P::disconnected, false, "cancelled"), none, false, "Connect", none, ConnectPress::connectionAction, false},
      {view(P::disconnected, false, "selectionReset"), none, false, "Connect", none, ConnectPress::connectionAction,
       false},
  };
  // Zero-based row number, printed on failure to identify the case in the table.
  int i = 0;
  for (const Case& c : cases) {
    const ConnectButtonStatus s = connectButtonStatus(*texts, c.view, c.pending, c.noServers, QString("Home"));
    EXPECT_EQ(s.statusLabel, c.status) << i;
    EXPECT_EQ(s.secondaryLabel, c.secondary) << i;
    EXPECT_EQ(s.press, c.press) << i;
    EXPECT_EQ(s.failedNotConnected, c.failedNote) << i;
    ++i;
  }
}

TEST(ConnectButtonRulesTest, AddModeIsAnnouncedAsAddConnectionAndBusyShowsNoSecondaryAction) {
  const auto texts = english();
  const ConnectButtonStatus add = connectButtonStatus(*texts, view(ConnectionPhase::disconnected), {}, true, {});
  // The visible status for this state is "Connect", so the accessible name must come from the
  // add-servers state and not from the label alone.
  EXPECT_EQ(connectButtonAccessibleName(add, std::nullopt), "Add connection");
  const ConnectButtonStatus on =
      connectButtonStatus(*texts, view(ConnectionPhase::connected, true), {}, false, QString("Home"));
  // The running entry's name wins over the "Home" passed in.
  EXPECT_EQ(on.displayName, QString("Tokyo"));
  EXPECT_EQ(connectButtonAccessibleName(on, QString("4:07")), "Connected · Tokyo · 4:07 · Disconnect");
  const ConnectButtonStatus off =
      connectButtonStatus(*texts, view(ConnectionPhase::disconnected), {}, false, QString("🇯🇵 Tokyo"));
  EXPECT_EQ(connectButtonAccessibleName(off, std::nullopt), "Connect · 🇯🇵 Tokyo");
}

TEST(ConnectButtonRulesTest, SizesFollowTheSettingAndTheWindowWidth) {
  struct Case {
    int scale;
    bool wide;
    bool connected;
    double diameter, stack, ring, icon, nameCap;
  };
  // Diameter, stack and ring scale with the setting: a narrow 160 becomes 240 at 150. A setting of
  // 10 gives the same sizes as 25, so the diameter stops at 40 instead of falling to 16. The wide
  // connected icon is bounded separately: 29 at 100, still 29 at 150 where scaling would give
  // 43.5, and 20 at 25 where it would give 7.25. The name cap ignores the setting and stays at
  // 0.77 of the unscaled diameter, 123.2 narrow or 164.78 wide.
  const std::vector<Case> cases = {
      {25, false, false, 40, 59, 46, 7.5, 123.2},     {25, true, false, 53.5, 72.5, 59.5, 9.5, 164.78},
      {25, true, true, 53.5, 72.5, 59.5, 20, 164.78}, {100, false, false, 160, 236, 184, 30, 123.2},
      {100, true, false, 214, 290, 238, 38, 164.78},  {100, true, true, 214, 290, 238, 29, 164.78},
      {150, false, false, 240, 354, 276, 45, 123.2},  {150, true, true, 321, 435, 357, 29, 164.78},
      {10, false, false, 40, 59, 46, 7.5, 123.2},
  };
  for (const Case& c : cases) {
    const ConnectButtonSizes s = connectButtonSizes(c.scale, c.wide, c.connected);
    EXPECT_DOUBLE_EQ(s.diameter, c.diameter) << c.scale;
    EXPECT_DOUBLE_EQ(s.stack, c.stack) << c.scale;
    EXPECT_DOUBLE_EQ(s.ring, c.ring) << c.scale;
    EXPECT_DOUBLE_EQ(s.icon, c.icon) << c.scale;
    // A small tolerance, since the caps are fractional values that need not come out bit-for-bit
    // equal to the literals.
    EXPECT_NEAR(s.nameCap, c.nameCap, 1e-9) << c.scale;
  }
  // The boundary is exclusive: 720 is still narrow and 721 is the first wide width.
  EXPECT_FALSE(wideConnectLayout(720));
  EXPECT_TRUE(wideConnectLayout(721));
}

TEST(ConnectButtonRulesTest, ClockReadsMinutesThenHours) {
  // Minutes are unpadded until an hour is reached, then take two digits, so 3599 reads "59:59" and
  // 3600 reads "1:00:00". Hours are never padded, and a negative count reads as zero.
  const std::vector<std::pair<std::int64_t, QString>> cases = {{0, "0:00"},
                                                               {7, "0:07"},
                                                               {247, "4:07"},
                                                               {3599, "59:59"},
                                                               {3600, "1:00:00"},
                                                               {3847, "1:04:07"},
                                                               {36000 + 61, "10:01:01"},
                                                               {-5, "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(elapsedClockText(seconds), text) << seconds;
  const RuntimeTime start(std::chrono::seconds(100));
  EXPECT_EQ(elapsedSeconds(start, start + std::chrono::minutes(59) + std::chrono::seconds(59)), 3599);
  // Without a start time the elapsed count is zero, whatever the current time is.
  EXPECT_EQ(elapsedSeconds(std::nullopt, start), 0);
}

TEST(ConnectButtonRulesTest, LinesThatDoNotFitAreDroppedFromTheEnd) {
  using K = ButtonLine::Kind;
  // Everything fits in a full-size button.
  const std::vector<ButtonLine> lines = {{K::status, 80, 20}, {K::name, 60, 16}, {K::secondary, 50, 16}};
  // The diameter 160, icon 30 and name cap 123.2 are the narrow sizes at setting 100; the 40 and
  // 7.5 used next belong to setting 25.
  EXPECT_EQ(fitButtonLines(160, 30, lines, 123.2, 8).lines, 3);
  // A tiny button keeps only what fits.
  EXPECT_LT(fitButtonLines(40, 7.5, lines, 123.2, 8).lines, 3);
  // A long name is cut, not dropped, while twice the ellipsis fits.
  const std::vector<ButtonLine> longName = {{K::status, 80, 20}, {K::name, 900, 16}};
  const ButtonFit cut = fitButtonLines(160, 30, longName, 123.2, 8);
  EXPECT_EQ(cut.lines, 2);
  // maxWidths runs parallel to the input lines, so index 1 is the name. Its natural width of 900
  // has to come down to the cap or less.
  EXPECT_LE(cut.maxWidths[1], 123.2);
  // A status too long for two lines leaves only the icon.
  const std::vector<ButtonLine> tooLong = {{K::status, 1e9, 40, true}};
  EXPECT_EQ(fitButtonLines(160, 30, tooLong, 123.2, 8).lines, 0);
}

}  // namespace
}  // namespace tovik
