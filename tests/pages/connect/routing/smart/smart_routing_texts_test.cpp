// The editor's sentences as tables: the region summary, the VPN path of each selection kind, the
// Direct line and the count of direct rules.

#include "pages/connect/routing/smart/smart_routing_texts.h"

#include <gtest/gtest.h>

#include <memory>

#include "l10n/lookup_app_localizations.h"

namespace tovik {
namespace {

// Checks the functions that turn a selection, the smart options and a region catalog into the
// editor's short sentences, and the direct and block rules built from the same options. Everything
// is passed in as arguments, so no controller, database or window is needed. Most expectations are
// English literals. Each case begins with default options and changes only what it is about, so a
// changed default can alter the expected lines too.
class SmartRoutingTextsTest : public ::testing::Test {
 protected:
  std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}});
  std::unique_ptr<AppLocalizations> fa = lookupAppLocalizations(AppLocale{QStringLiteral("fa"), {}, {}});

  static SmartRoutingSettings with(const std::function<void(SmartRoutingSettings::Fields&)>& change) {
    SmartRoutingSettings::Fields fields;
    change(fields);
    return SmartRoutingSettings(fields);
  }
};

TEST_F(SmartRoutingTextsTest, RegionsSummary) {
  struct Case {
    std::vector<std::string> regions;
    const char* english;
  };
  // Up to two regions are named in full, while three or more give the first name and the number
  // left over: DE, FR and XX become Germany and 2 more. Codes match in either case, and one
  // without a name is shown as it stands.
  const std::vector<Case> cases = {
      {{}, "No direct regions"},
      {{"de"}, "Germany"},
      {{"DE", "fr"}, "Germany \u00b7 France"},
      {{"DE", "FR", "XX"}, "Germany and 2 more"},
      {{"XX"}, "XX"},
  };
  for (const Case& c : cases) EXPECT_EQ(regionsSummary(*en, c.regions).toStdString(), c.english);
  // Compared with the localization's own name for the region, so no translated text is repeated
  // here.
  EXPECT_EQ(regionsSummary(*fa, {"DE"}), fa->countryRegionName(QStringLiteral("DE")));
}

TEST_F(SmartRoutingTextsTest, VpnPathByKindOfSelection) {
  struct Case {
    ServerSelection selection;
    std::optional<QString> name;
    std::int64_t count;
    std::optional<std::int64_t> exit;
    std::optional<QString> exitName;
    const char* text;
  };
  // A single server shows no count, while a source or the automatic selection does. An id whose
  // name could not be found still takes its place as Temporarily unavailable: exit 9 without a
  // name keeps its arrow, so the path does not hide that an exit is set.
  const std::vector<Case> cases = {
      {ServerSelection::server(4), QStringLiteral("Tokyo"), 1, {}, {}, "Tokyo"},
      {ServerSelection::server(4), std::nullopt, 1, {}, {}, "Temporarily unavailable"},
      {ServerSelection::source(2), QStringLiteral("Provider"), 2, {}, {}, "Provider \u00b7 Use 2 entry servers"},
      {ServerSelection::automatic(), std::nullopt, 3, {}, {}, "Automatic selection \u00b7 3 entry nodes"},
      {ServerSelection::server(4), QStringLiteral("Tokyo"), 1, 9, QStringLiteral("Exit"), "Tokyo \u2192 Exit"},
      {ServerSelection::automatic(), std::nullopt, 1, 9, std::nullopt,
       "Automatic selection \u00b7 1 entry nodes \u2192 Temporarily unavailable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vpnPath(*en, c.selection, c.name, c.count, c.exit, c.exitName).toStdString(), c.text);
  }
}

TEST_F(SmartRoutingTextsTest, DirectLineAndRuleCounts) {
  // de is in the first code list only and cn is in both, which is why the region cases below
  // differ in their rule counts.
  const RegionCatalog catalog = RegionCatalog::fromJson(RegionCatalog::loadAsset(), {"de", "cn"}, {"cn"});
  struct Case {
    SmartRoutingSettings settings;
    const char* direct;
    std::size_t directRules;
  };
  const std::vector<Case> cases = {
      {with([](auto& f) {
         // These three options are on by default, as the last case shows, so they are switched off
         // to leave nothing direct.
         f.directPrivate = f.directApple = f.directWindows = false;
         f.directRegions = {};
       }),
       "None", 0},
      // A region with only address lists gives one rule.
      {with([](auto& f) {
         f.directPrivate = f.directApple = f.directWindows = false;
         f.directRegions = {"de"};
       }),
       "Germany", 1},
      {with([](auto& f) {
         // CN and cn are one region and XX is not in the catalog, so a single name is added to the
         // line. The count is 2 although the line has four names: rules are not counted per name.
         f.directRegions = {"CN", "cn", "XX"};
       }),
       "Local network and private addresses / Apple services / Windows services / Mainland China", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directPreview(*en, c.settings, &catalog).toStdString(), c.direct);
    EXPECT_EQ(smartRulesFor(c.settings, catalog, "direct").size(), c.directRules);
  }
  // Before a load no region is known.
  EXPECT_EQ(
      directPreview(*en, with([](auto& f) { f.directPrivate = f.directApple = f.directWindows = false; }), nullptr),
      QStringLiteral("None"));
  // The block line depends on whether any block rule came out, not on the option itself, so this
  // also shows that blocking ads yields a rule.
  EXPECT_EQ(blockPreview(*en, !smartRulesFor(with([](auto& f) { f.blockAds = true; }), catalog, "block").empty()),
            QStringLiteral("Common ad domains"));
  // One chosen server overrides the stored count of 3, while a missing selection leaves that count
  // as it is.
  EXPECT_EQ(effectiveEntryCount(ServerSelection::server(1), with([](auto& f) { f.entryCount = 3; })), 1);
  EXPECT_EQ(effectiveEntryCount(std::nullopt, with([](auto& f) { f.entryCount = 3; })), 3);
}

}  // namespace
}  // namespace tovik
