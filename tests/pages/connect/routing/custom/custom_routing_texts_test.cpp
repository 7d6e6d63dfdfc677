// The custom routing editor's pure rules as tables: the default name of a new route, the name
// rule (code points, case and blanks), the rule list's summary and the highlight after a load.

#include "pages/connect/routing/custom/custom_routing_texts.h"

#include <gtest/gtest.h>

#include "service/connect/routing/custom/custom_routing_editor_exception.h"
#include "support/recording_page_ui.h"

namespace tovik {
namespace {

std::vector<RoutingProfileData> named(std::initializer_list<const char*> names) {
  std::vector<RoutingProfileData> rows;
  std::int64_t id = 0;
  for (const char* name : names) rows.push_back({++id, QString::fromUtf8(name), false, QString()});
  return rows;
}

// A name of `letters` Latin letters followed by a flag (two code points, four UTF-16 units).
QString nameWithFlag(int letters) {
  return QString(letters, QLatin1Char('a')) + QString::fromUtf8("\U0001F1E9\U0001F1EA");
}

TEST(CustomRoutingTexts, DefaultNameTakesTheSmallestFreeTrailingNumber) {
  test::RecordingPageUi ui;
  const struct {
    std::vector<RoutingProfileData> stored;
    const char* expected;
  } cases[] = {
      {{}, "Custom Routing 1"},
      {named({"Custom Routing 1", "Custom Routing 2", "Office 4"}), "Custom Routing 3"},
      {named({"Custom Routing 2"}), "Custom Routing 1"},
      {named({"Custom Routing 1", "Work 3"}), "Custom Routing 2"},
      // Only digits at the very end count.
      {named({"1 Home", "Route 1a"}), "Custom Routing 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(defaultCustomRouteName(ui.texts(), c.stored), QString::fromUtf8(c.expected)) << c.expected;
  }
}

TEST(CustomRoutingTexts, NameRuleCountsCodePointsAndIgnoresCaseAndBlanks) {
  test::RecordingPageUi ui;
  const QString required = QStringLiteral("Route name is required");
  const QString unique = QStringLiteral("Route names must be unique");
  const std::vector<RoutingProfileData> stored = named({"Office", "Home"});
  const struct {
    QString name;
    std::optional<std::int64_t> editing;
    std::optional<QString> expected;
  } cases[] = {
      {QString(), std::nullopt, required},
      {QStringLiteral("   "), std::nullopt, required},
      {nameWithFlag(30), std::nullopt, std::nullopt},  // 32 code points, 34 UTF-16 units
      {nameWithFlag(31), std::nullopt, required},      // 33 code points
      {QString(32, QLatin1Char('b')), std::nullopt, std::nullopt},
      {QString(33, QLatin1Char('b')), std::nullopt, required},
      {QStringLiteral("  office "), std::nullopt, unique},
      {QStringLiteral("OFFICE"), std::int64_t{1}, std::nullopt},  // the route being edited
      {QStringLiteral("OFFICE"), std::int64_t{2}, unique},
      {QStringLiteral("Work"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(customRouteNameError(ui.texts(), c.name, stored, c.editing), c.expected) << c.name.toStdString();
  }
}

TEST(CustomRoutingTexts, RuleSummaryNamesEachConditionInOrder) {
  test::RecordingPageUi ui;
  RoutingRuleState sets;
  sets.domain = {"geosite:cn", "example.com"};
  sets.ip = {"geoip:private"};
  RoutingRuleState plain;
  plain.ruleTag = "Office";
  plain.domain = {"a.com", "b.com"};
  plain.ip = {"10.0.0.0/8", "fd00::/8"};
  plain.port = Json("80, 443, 1000-2000");
  plain.network = Json::array({"tcp", "udp"});
  plain.protocol = {"http", "tls"};
  plain.localOS = {"windows"};
  plain.action = RoutingRuleAction::block;
  RoutingRuleState numeric;
  numeric.port = Json(53);
  numeric.action = RoutingRuleAction::direct;
  const struct {
    RoutingRuleState rule;
    const char* name;
    const char* summary;
    const char* action;
  } cases[] = {
      {RoutingRuleState{}, "New rule", "", "Use VPN"},
      {sets, "New rule", "Website set \u00b7 cn \u00b7 IP set \u00b7 private", "Use VPN"},
      {plain, "Office",
       "a.com, b.com \u00b7 IP \u00b7 10.0.0.0/8, fd00::/8 \u00b7 Target port \u00b7 80, 443, 1000-2000 \u00b7 "
       "Network type \u00b7 tcp, udp \u00b7 Application protocols \u00b7 http, tls \u00b7 Operating systems \u00b7 windows",
       "Block"},
      {numeric, "New rule", "Target port \u00b7 53", "Direct"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(customRuleName(ui.texts(), c.rule), QString::fromUtf8(c.name));
    EXPECT_EQ(customRuleSummary(ui.texts(), c.rule), QString::fromUtf8(c.summary));
    EXPECT_EQ(customRuleAction(ui.texts(), c.rule), QString::fromUtf8(c.action));
  }
}

TEST(CustomRoutingTexts, TheSecondOfSeveralRulesIsHighlightedFirst) {
  EXPECT_EQ(initiallySelectedRule(0), std::nullopt);
  EXPECT_EQ(initiallySelectedRule(1), std::optional<std::size_t>(0));
  EXPECT_EQ(initiallySelectedRule(3), std::optional<std::size_t>(1));
}

TEST(CustomRoutingTexts, ADraggedRuleLandsAmongTheRowsAboveTheDrop) {
  const std::vector<int> middles = {20, 90, 160, 230, 300};  // five rows
  const struct {
    std::size_t from;
    int y;
    std::size_t expected;
  } cases[] = {
      {2, 0, 0},                 // above everything: to the top
      {2, 80, 1},                // above the second row's middle: between the first two
      {2, 100, 2},               // below the second row's middle: its own place
      {0, 240, 3},               // down past three rows
      {4, 10, 0},  {1, 999, 4},  // below everything: to the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ruleDropPosition(middles, c.y, c.from), c.expected) << c.from << " to y " << c.y;
  }
}

// While a rule is dragged it follows the pointer, and the rows it passes move by its height
// (and the gap) towards the place it left; the rows it has not passed stay.
TEST(CustomRoutingTexts, TheRowsADraggedRulePassesMakeRoomForIt) {
  const std::vector<int> tops = {0, 70, 140, 210, 280};
  const std::vector<int> heights = {70, 70, 70, 70, 70};
  const struct {
    std::size_t from;
    int delta;
    std::vector<int> shifts;
  } cases[] = {
      {2, 0, {0, 0, 0, 0, 0}},                // not moved yet
      {2, 30, {0, 0, 30, 0, 0}},              // within its own place: the others stay
      {2, 69, {0, 0, 69, 0, 0}},              // up to the next row's middle: still its own place
      {2, 80, {0, 0, 80, -70, 0}},            // past the next row's middle: that row moves up
      {2, 150, {0, 0, 150, -70, -70}},        // past the last two
      {2, -80, {0, 70, -80, 0, 0}},           // up past the second row's middle
      {2, -999, {70, 70, -999, 0, 0}},        // above everything
      {0, 999, {999, -70, -70, -70, -70}},    // the first to the end
      {4, -100, {0, 0, 0, 70, -100}},         // the last up by one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ruleDragShifts(tops, heights, 0, c.from, c.delta), c.shifts) << c.from << " by " << c.delta;
  }
  // With a gap between the rows, the room is the row and its gap; rows of other heights.
  EXPECT_EQ(ruleDragShifts({0, 40, 120}, {30, 70, 30}, 10, 0, 90), (std::vector<int>{90, -40, 0}));
  EXPECT_EQ(ruleDragShifts({0, 40, 120}, {30, 70, 30}, 10, 0, 130), (std::vector<int>{130, -40, -40}));
  EXPECT_EQ(ruleDragShifts({}, {}, 0, 0, 10), std::vector<int>{});
}

TEST(CustomRoutingTexts, TheServicesRefusalsReadInTheEditorsWords) {
  test::RecordingPageUi ui;
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"name", "Route name is required"},
      {"duplicate", "Route names must be unique"},
      {"limit", "You can save up to 3 custom routes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(customRoutingSaveError(ui.texts(), std::make_exception_ptr(CustomRoutingEditorException(c.code))),
              QString::fromUtf8(c.expected));
  }
  // Anything else carries the "Save failed" label.
  EXPECT_TRUE(customRoutingSaveError(ui.texts(), std::make_exception_ptr(CustomRoutingEditorException("changed")))
                  .startsWith(QStringLiteral("Save failed")));
}

}  // namespace
}  // namespace tovik
