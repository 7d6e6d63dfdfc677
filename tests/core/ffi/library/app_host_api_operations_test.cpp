// The eight core-library operations: the payload each sends and how each reads its reply.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "road_fixture.h"

namespace tovik::test {
namespace {

// Each test scripts a reply, runs one operation to its end and compares the returned value or the
// exception with what the reply should lead to. The double hands out replies in the order they
// were queued, so a reply has to be queued before the call that is to receive it. Where the sent
// payload is checked as well, the recorded requests must hold just that one call, which is why a
// reset stands between two such checks in one test.
Json ok(Json data) { return Json{{"success", true}, {"data", std::move(data)}, {"error", ""}}; }
// There is no data member here: the reply parser needs only a boolean success and a text error to
// accept an envelope.
Json failed(const std::string& error) { return Json{{"success", false}, {"error", error}}; }

struct FreePortsCase {
  const char* name;
  // With nothing here the call has no exclusion list at all, which is different from passing an
  // empty one.
  std::optional<std::vector<int>> exclude;
  Json reply;
  std::vector<int> ports;  // when the reply is accepted
  // An empty text also selects the branch that expects ports, so a case that should raise an
  // exception needs a non-empty text here.
  std::string failure;     // LibXrayInvokeException text when it is not
};

// Every case asks for 2 ports, so one port is too few and three are too many. Fractions are cut
// off first: 1080.9 and 2000.2 become 1080 and 2000. The core's own error text wins over the check
// of the list, even when success is true, as with "partial"; if that text is empty, the general
// message takes its place.
TEST_F(RoadTest, GetFreePortsAcceptsOnlyTheRequestedNumberOfDistinctUsablePorts) {
  const std::string invalid = "Invalid free ports response";
  const std::vector<FreePortsCase> cases = {
      {"accepted in the core's order", std::nullopt, ok({{"ports", {2000, 1080}}}), {2000, 1080}, ""},
      {"numbers truncated", std::vector<int>{3000}, ok({{"ports", {1080.9, 2000.2}}}), {1080, 2000}, ""},
      {"duplicate", std::nullopt, ok({{"ports", {1080, 1080}}}), {}, invalid},
      {"zero", std::nullopt, ok({{"ports", {0, 1080}}}), {}, invalid},
      {"above 65535", std::nullopt, ok({{"ports", {70000, 1080}}}), {}, invalid},
      {"65535 and 1 are fine", std::nullopt, ok({{"ports", {65535, 1}}}), {65535, 1}, ""},
      {"too few", std::nullopt, ok({{"ports", {1080}}}), {}, invalid},
      {"too many", std::nullopt, ok({{"ports", {1080, 1081, 1082}}}), {}, invalid},
      {"an excluded port", std::vector<int>{1080}, ok({{"ports", {1080, 2000}}}), {}, invalid},
      {"no ports member", std::nullopt, ok(Json::object()), {}, invalid},
      {"success without data", std::nullopt, Json{{"success", true}, {"error", ""}}, {}, invalid},
      {"core's error", std::nullopt, failed("no free port"), {}, "no free port"},
      {"empty core error", std::nullopt, failed(""), {}, invalid},
      {"core's error on a bad list",
       std::nullopt,
       Json{{"success", true}, {"data", {{"ports", {1}}}}, {"error", "partial"}},
       {},
       "partial"},
      {"not an envelope", std::nullopt, Json::array(), {}, "invalid libXray response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One reply is queued and one is used up in each round, so a case cannot receive the reply of
    // its neighbour.
    library_.queueJson(c.reply);
    if (c.failure.empty()) {
      EXPECT_EQ(runTask(api_.getFreePorts(2, c.exclude)), c.ports);
    } else {
      expectFailure<LibXrayInvokeException>(api_.getFreePorts(2, c.exclude), c.failure);
    }
  }
}

TEST_F(RoadTest, GetFreePortsSendsExclusionsOnlyWhenGivenAndPassesTypeErrorsOn) {
  library_.queueJson(ok({{"ports", {1, 2}}}));
  runTask(api_.getFreePorts(2));
  // Comparing the written text shows that an absent list leaves the member out instead of sending
  // null.
  EXPECT_EQ(writeJsonCompact(library_.onlyPayload()), R"({"count":2})");

  library_.reset();
  library_.queueJson(ok({{"ports", {1, 2}}}));
  runTask(api_.getFreePorts(2, std::vector<int>{1080, 8080}));
  EXPECT_EQ(writeJsonCompact(library_.onlyPayload()), R"({"count":2,"excludePorts":[1080,8080]})");

  // A text where the list belongs fails while the record is read, so the caller sees a FormatError
  // and not the LibXrayInvokeException of a list with unusable ports. No reset is needed, as the
  // payload is not looked at.
  library_.queueJson(ok({{"ports", "1080,2000"}}));
  EXPECT_THROW(runTask(api_.getFreePorts(2)), FormatError);
}

// For these two operations the error text is the result: an empty string means success, and a
// failure reported by the core raises nothing.
TEST_F(RoadTest, TestXrayAndCountGeoDataReturnTheCoresErrorInsteadOfFailing) {
  library_.queueJson(failed("unknown outbound protocol"));
  EXPECT_EQ(runTask(api_.testXray(R"({"outbounds":[]})")), "unknown outbound protocol");
  EXPECT_EQ(library_.onlyPayload(), (Json{{"xrayJson", R"({"outbounds":[]})"}}));

  library_.reset();
  library_.queueJson(failed("geosite.dat: broken"));
  EXPECT_EQ(runTask(api_.countGeoData({"geosite.dat", "domain", "/data/dat"})), "geosite.dat: broken");
  EXPECT_EQ(writeJsonCompact(library_.onlyPayload()),
            R"({"name":"geosite.dat","geoType":"domain","datDir":"/data/dat"})");

  // Success gives the empty string whether the reply carries an empty data object or no data at
  // all.
  library_.queueJson(ok(Json::object()));
  EXPECT_EQ(runTask(api_.testXray("{}")), "");
  library_.queueJson(Json{{"success", true}, {"error", ""}});
  EXPECT_EQ(runTask(api_.countGeoData({"a.dat", "ip", "/d"})), "");
}

TEST_F(RoadTest, PingBatchReadsTheResultsOrRaisesTheCoresError) {
  const PingBatchRequest request{{{"{\"a\":1}"}, {"{\"b\":2}"}}, 5, "https://probe.example/204"};
  // The first item has only a delay, cut from 120.7 to 120, and the second only success and error.
  // Members missing from an item stay absent in the result and get no default value.
  library_.queueJson(ok({{"results", {{{"delay", 120.7}}, {{"success", false}, {"error", "timeout"}}}}}));
  const PingBatchResponse response = runTask(api_.pingBatch(request));
  EXPECT_EQ(library_.onlyPayload(), request.toJson());
  ASSERT_TRUE(response.results);
  EXPECT_EQ(*response.results,
            (std::vector<PingBatchItemResponse>{{std::nullopt, 120, std::nullopt}, {false, std::nullopt, "timeout"}}));

  library_.queueJson(failed("core busy"));
  expectFailure<LibXrayInvokeException>(api_.pingBatch(request), "core busy");
  // Success without data is still a failure here, and the exception takes the reply's error text
  // even when it is empty. getFreePorts puts its own message in that place.
  library_.queueJson(Json{{"success", true}, {"error", ""}});
  expectFailure<LibXrayInvokeException>(api_.pingBatch(request), "");
}

// A key of nothing but blanks counts as no key, so the age member is left out. Otherwise the
// spaces and the line break around the key are removed before it is sent.
TEST_F(RoadTest, SubscriptionOperationsSendTheTrimmedKeyOnlyWhenOneIsLeft) {
  const std::vector<std::pair<std::optional<std::string>, Json>> keys = {
      {std::nullopt, Json{{"text", "body"}}},
      {"   \t ", Json{{"text", "body"}}},
      {"  AGE-SECRET-KEY-1ABC \n", Json{{"text", "body"}, {"age", {{"secretKey", "AGE-SECRET-KEY-1ABC"}}}}},
  };
  for (const auto& [key, payload] : keys) {
    // Both operations must send the same payload for the same key, and each check allows one
    // recorded request, hence a reset before each call.
    library_.reset();
    library_.queueJson(ok({{"text", "decoded"}}));
    EXPECT_EQ(runTask(api_.decodeSubscriptionText("body", key)), "decoded");
    EXPECT_EQ(library_.onlyPayload(), payload);

    library_.reset();
    library_.queueJson(ok({{"outbounds", Json::array()}}));
    EXPECT_EQ(runTask(api_.convertShareLinksToXrayJson("body", key)), std::vector<Json>{});
    EXPECT_EQ(library_.onlyPayload(), payload);
  }
}

TEST_F(RoadTest, SubscriptionOperationsCheckTheShapeOfTheirData) {
  // A missing text, a number and null all give the same FormatError, so none of them passes for an
  // empty subscription.
  for (const Json& data : {Json::object(), Json{{"text", 5}}, Json{{"text", nullptr}}}) {
    library_.queueJson(ok(data));
    expectFailure<FormatError>(api_.decodeSubscriptionText("body"), "Invalid decoded subscription text");
  }
  // An error reported by the core arrives as LibXrayInvokeException, which lets a caller tell it
  // from data of the wrong shape.
  library_.queueJson(failed("unable to decrypt age subscription"));
  expectFailure<LibXrayInvokeException>(api_.decodeSubscriptionText("body", "key"),
                                        "unable to decrypt age subscription");

  // In turn: no list, a list whose second item is text, and a single object where a list belongs.
  // One bad item refuses the whole list; the good first one is not returned.
  for (const Json& data : {Json::object(), Json{{"outbounds", {{{"protocol", "vless"}}, "vmess://x"}}},
                           Json{{"outbounds", {{"protocol", "vless"}}}}}) {
    library_.queueJson(ok(data));
    expectFailure<FormatError>(api_.convertShareLinksToXrayJson("vless://x"), "Invalid import outbounds");
  }
  const std::vector<Json> outbounds = {Json{{"protocol", "vless"}}, Json{{"protocol", "trojan"}}};
  library_.queueJson(ok({{"outbounds", outbounds}}));
  EXPECT_EQ(runTask(api_.convertShareLinksToXrayJson("vless://x\ntrojan://y")), outbounds);
  library_.queueJson(failed("no links found"));
  expectFailure<LibXrayInvokeException>(api_.convertShareLinksToXrayJson("x"), "no links found");
}

TEST_F(RoadTest, ConvertXrayJsonToShareLinksSendsIndentedTextAndReadsOptionalLinks) {
  const Json config = {{"outbounds", {{{"protocol", "vless"}, {"tag", "proxy"}}}}};
  library_.queueJson(ok({{"links", "vless://a"}}));
  EXPECT_EQ(runTask(api_.convertXrayJsonToShareLinks(config)), "vless://a");
  // The configuration travels as text inside a string member, not as a nested object, so its
  // indentation is part of what is sent.
  EXPECT_EQ(library_.onlyPayload(), (Json{{"xrayJson", writeJsonIndented(config)}}));

  // Missing links read as an empty string, while decodeSubscriptionText refuses a reply without
  // its text.
  library_.queueJson(ok(Json::object()));
  EXPECT_EQ(runTask(api_.convertXrayJsonToShareLinks(config)), "");
  library_.queueJson(failed("unsupported protocol"));
  expectFailure<LibXrayInvokeException>(api_.convertXrayJsonToShareLinks(config), "unsupported protocol");
}

// Every failure becomes an empty version: a core error, missing data, a version that is a number,
// and a reply that is no envelope.
TEST_F(RoadTest, XrayVersionNeverFails) {
  for (const std::string reply : {R"({"success":false,"error":"x"})", R"({"success":true,"error":""})",
                                  R"({"success":true,"data":{"version":7},"error":""})", "[]"}) {
    library_.queueReply(reply);
    EXPECT_EQ(runTask(api_.xrayVersion()), "") << reply;
  }
  // The same null reply makes testXray fail with a StateError; here it is swallowed too.
  library_.queueNullReply();
  EXPECT_EQ(runTask(api_.xrayVersion()), "");
}

}  // namespace
}  // namespace tovik::test
