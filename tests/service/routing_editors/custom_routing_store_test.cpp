// The storage rules of custom routes over a real database, and the configuration the core tests
// a route with, checked by the stand-in core library.

#include "service/connect/routing/custom/custom_routing_service.h"

#include <gtest/gtest.h>

#include "editors_fixture.h"
#include "service/connect/routing/custom/advanced_routing_profile.h"
#include "service/connect/routing/custom/custom_routing_editor_exception.h"
#include "service/connect/xray_fragment.h"
#include "support/core_library.h"

namespace tovik {
namespace {

using test::failureOf;
using test::run;

// The count is in copies of the piece, not in bytes, so a piece that is one four-byte UTF-8
// character gives a string of exactly count code points.
std::string repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Each slot is an empty object in "outbounds", so slotCount 2 gives [{}, {}]. Going through
// fromJson means the tests get a profile parsed from a document, as opposed to one assembled field
// by field.
std::shared_ptr<const RoutingConfiguration> advanced(const std::string& name, int slotCount) {
  Json outbounds = Json::array();
  for (int i = 0; i < slotCount; ++i) outbounds.push_back(Json::object());
  Json document = {{"outbounds", outbounds},
                   {"routing", {{"rules", Json::array({{{"domain", {"example.org"}}, {"outboundTag", "direct"}}})}}}};
  return std::make_shared<AdvancedRoutingProfile>(AdvancedRoutingDocument::fromJson(document, false, name).profile);
}

class CustomRoutingStoreTest : public test::EditorsTest {
 protected:
  // Turns the outcome of one save into text that a test can compare: the failure's text, or "no
  // error" when the save succeeds. Leaving out original means the caller holds no earlier row to
  // compare with the stored one.
  std::string saveFailure(std::shared_ptr<const RoutingConfiguration> profile,
                          std::optional<RoutingProfileData> original = std::nullopt) {
    return failureOf(CustomRoutingService(db()).save(std::move(profile), std::move(original)));
  }
  std::int64_t count() { return scalar(QStringLiteral("SELECT COUNT(*) FROM routing_profile")); }
};

// Each case checks both the answer and the row count, so a refused name that still left a row
// behind would be noticed.
TEST_F(CustomRoutingStoreTest, NamesAreCountedInCodePointsAndStoredTrimmed) {
  struct Case {
    std::string name;
    std::string failure;  // empty: accepted
  };
  // 32 emoji take 128 bytes in UTF-8 and 64 units in UTF-16, yet they must pass, while 33 must
  // fail. A limit measured in either of those units would refuse the first case. A name of nothing
  // but spaces fails with the same "name" code as one that is too long.
  const std::vector<Case> cases = {
      {repeat("\xF0\x9F\x98\x80", 32), ""},  // 32 emoji outside the Basic Multilingual Plane
      {repeat("\xF0\x9F\x98\x80", 33), "name"}, {repeat("a", 32), ""}, {repeat("a", 33), "name"}, {"   ", "name"},
  };
  for (const Case& c : cases) {
    // The table is emptied before each case because the expected count is exactly 1 or 0, and
    // because rows left over would run into the limit of three routes.
    exec(QStringLiteral("DELETE FROM routing_profile"));
    EXPECT_EQ(saveFailure(basic(c.name)), c.failure.empty() ? "no error" : c.failure) << c.name;
    EXPECT_EQ(count(), c.failure.empty() ? 1 : 0) << c.name;
  }
  exec(QStringLiteral("DELETE FROM routing_profile"));
  const std::int64_t id = run(CustomRoutingService(db()).save(basic("  Office  ")));
  EXPECT_EQ(routeRow(id).name, QStringLiteral("Office"));
}

// The duplicate check compares trimmed names without case, and must leave out the row being
// updated, or a route could not change the case of its own name.
TEST_F(CustomRoutingStoreTest, DuplicatesIgnoreCaseButARouteMayRenameItself) {
  const std::int64_t office = run(CustomRoutingService(db()).save(basic("Office")));
  // " office " differs from the stored "Office" in both case and spaces and is still a duplicate.
  EXPECT_EQ(saveFailure(basic(" office ")), "duplicate");
  EXPECT_EQ(count(), 1);
  const RoutingProfileData row = routeRow(office);
  // The copy carries the stored id, which makes the save an update of that row. The returned id is
  // therefore the old one, not that of a new row.
  const auto renamed = basic("OFFICE")->copyConfiguration("OFFICE", office);
  EXPECT_EQ(run(CustomRoutingService(db()).save(renamed, row)), office);
  EXPECT_EQ(routeRow(office).name, QStringLiteral("OFFICE"));
}

// Three routes fill the table. The limit applies to inserts, so saving over one of the three must
// still work when it is full.
TEST_F(CustomRoutingStoreTest, AFourthRouteIsRefusedWhileUpdatesGoOn) {
  std::vector<std::int64_t> ids;
  for (const char* name : {"One", "Two", "Three"}) ids.push_back(run(CustomRoutingService(db()).save(basic(name))));
  EXPECT_EQ(saveFailure(basic("Four")), "limit");
  EXPECT_EQ(count(), 3);
  const RoutingProfileData two = routeRow(ids[1]);
  // The added rule makes the stored data differ from the first save, so the last check can tell a
  // real write from an update that was silently dropped.
  const auto update = basic("Two", {rule("r", RoutingRuleAction::direct)})->copyConfiguration("Two", ids[1]);
  EXPECT_EQ(run(CustomRoutingService(db()).save(update, two)), ids[1]);
  EXPECT_NE(routeRow(ids[1]).data, two.data);
}

TEST_F(CustomRoutingStoreTest, ConflictsAndKindChangesWriteNothing) {
  const std::int64_t id = run(CustomRoutingService(db()).save(basic("Home")));
  // This snapshot is what an editor would hold. It is passed back as the original, and the save is
  // refused once the stored row no longer matches it.
  const RoutingProfileData loaded = routeRow(id);
  // Another writer changed the row after the editor loaded it.
  exec(QStringLiteral("UPDATE routing_profile SET name = 'Elsewhere' WHERE id = ?"), sqlParams(id));
  const auto edit = basic("Home", {rule("r", RoutingRuleAction::block)})->copyConfiguration("Home", id);
  EXPECT_EQ(saveFailure(edit, loaded), "changed");
  EXPECT_EQ(routeRow(id).name, QStringLiteral("Elsewhere"));

  // No row has this id, so an update of a vanished route fails and does not turn into an insert.
  // The final count of 1 confirms it.
  EXPECT_EQ(saveFailure(basic("Ghost")->copyConfiguration("Ghost", id + 40)), "missing");
  // The name and id both match the existing row, which leaves the kind, basic against advanced, as
  // the reason for the refusal.
  EXPECT_EQ(saveFailure(advanced("Elsewhere", 1)->copyConfiguration("Elsewhere", id)),
            "Custom routing mode cannot be changed");
  EXPECT_FALSE(routeRow(id).advanced);
  EXPECT_EQ(count(), 1);
}

TEST_F(CustomRoutingStoreTest, AWriteInsideAnOuterTransactionRollsBackWithIt) {
  // The service is built over the open transaction and not over the database, so its write belongs
  // to the outer unit of work. The save has finished when the exception is thrown, which makes the
  // empty table proof of a rollback.
  auto body = [](Transaction& tx) -> QCoro::Task<void> {
    co_await CustomRoutingService(tx).save(basic("Inside"));
    throw StateError("later step failed");
  };
  // The original error text must also come through the transaction unchanged.
  EXPECT_EQ(failureOf(db().transaction(std::move(body))), "later step failed");
  EXPECT_EQ(count(), 0);
}

TEST(CustomRoutingValidationTest, AdvancedSlotsBecomeNumberedPlaceholders) {
  const Json tested = parseJson(CustomRoutingService::validationJson(*advanced("Two slots", 2)));
  std::vector<std::string> entries;
  for (const Json& outbound : tested.at("outbounds")) {
    // Outbounds without a tag read as an empty string and are skipped, since the configuration may
    // hold other outbounds besides the placeholders.
    const std::string tag = outbound.value("tag", "");
    if (tag.rfind("app-entry-", 0) == 0) {
      entries.push_back(tag);
      // Freedom is Xray's direct outbound and needs no server address, so the core can test the
      // route without a real server in the slot.
      EXPECT_EQ(outbound.at("protocol"), "freedom");
    }
  }
  // Comparing the whole list fixes the number of placeholders, their order and the numbering from
  // 0.
  EXPECT_EQ(entries, (std::vector<std::string>{"app-entry-0", "app-entry-1"}));
}

TEST(CustomRoutingValidationTest, TheCoreAnswerDecidesAndItsMessageIsKept) {
  const auto profile = test::EditorsTest::basic("Test");
  // This runner awaits the body at once, so validation runs within the call and its exception
  // reaches the test.
  auto direct = [](std::function<QCoro::Task<void>()> body) -> QCoro::Task<void> { co_await body(); };
  // An empty answer from the core means the configuration was accepted. Any exception from the
  // next call would fail the test.
  auto accept = [](std::string) -> QCoro::Task<std::string> { co_return std::string(); };
  run(CustomRoutingService::validate(profile, accept, direct));
  auto reject = [](std::string) -> QCoro::Task<std::string> { co_return std::string("bad balancer"); };
  // The exception is caught by hand because three of its parts matter: the category, the code, and
  // the core's own message kept as the cause.
  try {
    run(CustomRoutingService::validate(profile, reject, direct));
    FAIL() << "accepted";
  } catch (const AppFailure& e) {
    EXPECT_EQ(e.category(), FailureCategory::configuration);
    EXPECT_EQ(e.code(), "xrayValidation");
    EXPECT_EQ(*e.cause().text(), "bad balancer");
  }
}

#ifdef TOVIK_HAS_CORE_LIBRARY
TEST(CustomRoutingValidationTest, TheStandInCoreAcceptsBothKinds) {
  test::CoreLibrary core;
  // A fatal check, so the test ends here and does not call into a library that failed to load.
  ASSERT_TRUE(core.loaded());
  RoutingProfileState::Fields fields;
  fields.name = "Rich";
  // Several entries, fake DNS, a balancer strategy, a fragment outbound and both rule actions are
  // combined, so that one generated configuration exercises them together.
  fields.entryCount = 3;
  fields.fakeDns = true;
  fields.selection.type = "leastPing";
  fields.fragmentOutbound = XrayFragment::defaultOutbound();
  fields.rules = {test::EditorsTest::rule("a", RoutingRuleAction::direct),
                  test::EditorsTest::rule("b", RoutingRuleAction::block, {"geosite:category-ads"})};
  fields.dns.nonAddressPolicy = NonAddressDnsPolicy::direct;
  const RoutingProfileState rich(fields);
  EXPECT_EQ(core.testXray(CustomRoutingService::validationJson(rich)), "");
  EXPECT_EQ(core.testXray(CustomRoutingService::validationJson(*advanced("Adv", 2))), "");
}
#endif

}  // namespace
}  // namespace tovik
