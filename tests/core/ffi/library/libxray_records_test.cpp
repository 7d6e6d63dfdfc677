// Core-library records: JSON forms, the tolerant reply parser and the run request reader.

#include <gtest/gtest.h>

#include "core/bridge/libxray/count_geo_data_request.h"
#include "core/bridge/libxray/get_free_ports_records.h"
#include "core/bridge/libxray/libxray_invoke_request.h"
#include "core/bridge/libxray/libxray_invoke_response_parser.h"
#include "core/bridge/libxray/ping_batch_records.h"
#include "core/bridge/libxray/share_links_records.h"
#include "core/bridge/libxray/subscription_text_records.h"
#include "core/bridge/libxray/xray_run_records.h"
#include "core/bridge/libxray/xray_version_response.h"
#include "core/errors/errors.h"

namespace tovik {
namespace {

// The tests feed JSON to the core-library records and compare what comes out, either as a record
// or as compact text. Two ways of handling bad input are held apart: the reply parser never throws
// in these cases and returns one fixed invalid response, while the records' fromJson and the run
// request reader throw FormatError. Changing a record's members, their order or their types
// therefore shows up here first as a difference in written text or a missing exception.
struct ParserCase {
  const char* name;
  std::string text;
  LibXrayInvokeResponse expected;
};

// Whatever is wrong with a reply, the parser gives this same value. Its success is false and its
// error is not empty, so code that only looks at those two handles it like a failure reported by
// the core.
const LibXrayInvokeResponse kInvalid{false, std::nullopt, "invalid libXray response"};

TEST(LibXrayInvokeResponseParser, ReadsWellFormedRepliesAndTurnsEverythingElseIntoTheInvalidReply) {
  // The brackets balance, 600 opening and 600 closing, so the text is well-formed and only its
  // depth can be the reason for refusing it.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // The rejected cases come first. Both success and error must be present with the right type,
  // even when the reply is a success. Data may be missing or null, and both read as absent, but a
  // list in its place spoils the whole reply. Unknown keys are ignored.
  const std::vector<ParserCase> cases = {
      {"array", "[]", kInvalid},
      {"json null", "null", kInvalid},
      {"not json", "success", kInvalid},
      {"empty text", "", kInvalid},
      {"cut off", R"({"success":true,"error":"")", kInvalid},
      {"nested too deep", R"({"success":true,"error":"","data":{"x":)" + deep + "}}", kInvalid},
      {"error missing", R"({"success":true,"data":{}})", kInvalid},
      {"error null", R"({"success":true,"error":null})", kInvalid},
      {"error not text", R"({"success":false,"error":7})", kInvalid},
      {"success missing", R"({"error":""})", kInvalid},
      {"success not bool", R"({"success":"true","error":""})", kInvalid},
      {"data not object", R"({"success":true,"data":[1],"error":""})", kInvalid},
      {"success without data", R"({"success":true,"error":""})", {true, std::nullopt, ""}},
      {"data null", R"({"success":true,"data":null,"error":""})", {true, std::nullopt, ""}},
      {"data and unknown keys",
       R"({"success":true,"data":{"ports":[1]},"error":"","extra":1})",
       {true, Json{{"ports", {1}}}, ""}},
      {"failure kept as is", R"({"success":false,"error":"core said no"})", {false, std::nullopt, "core said no"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LibXrayInvokeResponseParser::parse(c.text), c.expected) << c.name;
  }
}

// The compact text is compared so that the order of the members counts too, along with the absence
// of those not set.
TEST(LibXrayInvokeRequest, WritesMembersInOrderAndLeavesAbsentOnesOut) {
  EXPECT_EQ(writeJsonCompact(LibXrayInvokeRequest::make(LibXrayMethod::xrayVersion).toJson()),
            R"({"apiVersion":3,"method":"xrayVersion"})");
  EXPECT_EQ(writeJsonCompact(LibXrayInvokeRequest::make(LibXrayMethod::testXray, Json{{"xrayJson", "{}"}}).toJson()),
            R"({"apiVersion":3,"method":"testXray","payload":{"xrayJson":"{}"}})");
  // A request built directly has nothing set, not even the version; it is make that fills in
  // apiVersion 3.
  EXPECT_EQ(writeJsonCompact(LibXrayInvokeRequest{}.toJson()), "{}");
  EXPECT_THROW(LibXrayInvokeRequest::fromJson(Json{{"method", "launchRocket"}}), FormatError);
  // The version follows the number rule of the other records: 3.9 is cut to 3.
  EXPECT_EQ(LibXrayInvokeRequest::fromJson(Json{{"apiVersion", 3.9}, {"method", "stopXray"}}),
            (LibXrayInvokeRequest{3, LibXrayMethod::stopXray, std::nullopt}));
}

// Every record read from its complete JSON form writes the same form back.
TEST(LibXrayRecords, CompleteFormsSurviveAReadAndAWrite) {
  // The record passed in only supplies the type for decltype; its value is not used. Both sides go
  // through the same writer, so spacing in the literal would not matter, while a member that is
  // lost, renamed or moved does.
  const auto roundTrip = [](auto record, const char* text) {
    const Json json = parseJson(text);
    EXPECT_EQ(writeJsonCompact(decltype(record)::fromJson(json).toJson()), writeJsonCompact(json)) << text;
  };
  roundTrip(GetFreePortsRequest{}, R"({"count":2,"excludePorts":[1080,8080]})");
  roundTrip(GetFreePortsResponse{}, R"({"ports":[1,2]})");
  roundTrip(DecodeSubscriptionTextRequest{}, R"({"text":"body","age":{"secretKey":"k"}})");
  roundTrip(ConvertShareLinksToXrayJsonRequest{}, R"({"text":"vless://x","age":{"secretKey":"k"}})");
  roundTrip(DecodeSubscriptionTextResponse{}, R"({"text":"decoded"})");
  roundTrip(ConvertXrayJsonToShareLinksRequest{}, R"({"xrayJson":"{}"})");
  roundTrip(ConvertXrayJsonToShareLinksResponse{}, R"({"links":"a\nb"})");
  roundTrip(CountGeoDataRequest{}, R"({"name":"geoip.dat","geoType":"ip","datDir":"/d"})");
  roundTrip(PingBatchRequest{}, R"({"configs":[{"xrayJson":"{}"}],"timeout":5,"url":"https://x"})");
  // The empty second item must come back as an empty object: absent members are left out and not
  // written as null.
  roundTrip(PingBatchResponse{}, R"({"results":[{"success":true,"delay":80,"error":""},{}]})");
  roundTrip(TestXrayRequest{}, R"({"xrayJson":"{}"})");
  roundTrip(RunXrayRequest{}, R"({"xrayJson":"{}"})");
  roundTrip(XrayVersionResponse{}, R"({"version":"1.8.0"})");
}

TEST(LibXrayRecords, ReadingFollowsTheSharedRules) {
  // A lone delay is truncated toward zero; the other members stay absent.
  EXPECT_EQ(PingBatchItemResponse::fromJson(Json{{"delay", 120.7}}),
            (PingBatchItemResponse{std::nullopt, 120, std::nullopt}));
  // Cutting goes toward zero, so -2.5 becomes -2 and not -3. That a negative port is accepted
  // shows that the record checks types only; the range is checked by the getFreePorts operation.
  EXPECT_EQ(GetFreePortsResponse::fromJson(Json{{"ports", {1080.9, -2.5}}}).ports,
            (std::vector<std::int64_t>{1080, -2}));
  // A null exclusion list is left out.
  EXPECT_EQ(writeJsonCompact(GetFreePortsRequest{2, std::nullopt}.toJson()), R"({"count":2})");
  // Wrong types and missing required members fail the read.
  EXPECT_THROW(GetFreePortsResponse::fromJson(Json{{"ports", {1, "2"}}}), FormatError);
  // The count is required, unlike the exclusion list.
  EXPECT_THROW(GetFreePortsRequest::fromJson(Json::object()), FormatError);
  EXPECT_THROW(PingBatchResponse::fromJson(Json{{"results", {1}}}), FormatError);
  // The number 1 is not taken for true.
  EXPECT_THROW(PingBatchItemResponse::fromJson(Json{{"success", 1}}), FormatError);
  // The age member may be left out, but once it is there it must hold a secret key.
  EXPECT_THROW(DecodeSubscriptionTextRequest::fromJson(Json{{"text", "t"}, {"age", Json::object()}}), FormatError);
}

// The configuration is JSON text inside a JSON string, so reading the envelope removes one level
// of escaping and the inner text is returned unparsed.
TEST(LibXrayRunConfig, RecoversTheRunRequestFromAnEnvelopeText) {
  EXPECT_EQ(
      LibXrayRunConfig::fromInvokeText(R"({"apiVersion":3,"method":"runXray","payload":{"xrayJson":"{\"log\":{}}"}})")
          .request.xrayJson,
      std::optional<std::string>(R"({"log":{}})"));
  // No payload, or a payload without a configuration, is a request with nothing to run.
  EXPECT_EQ(LibXrayRunConfig::fromInvokeText(R"({"apiVersion":3,"method":"runXray"})").request.xrayJson, std::nullopt);
  // Neither the version nor the method has to be present.
  EXPECT_EQ(LibXrayRunConfig::fromInvokeText(R"({"payload":{}})").request.xrayJson, std::nullopt);

  // The first three texts are no JSON object at all. The others each have one bad member: a
  // payload that is a list, a configuration that is a number, an unknown method and a version
  // written as text. A member that may be missing is still refused when it has the wrong type.
  for (const char* bad : {"", "not json", "[]", R"({"payload":[]})", R"({"payload":{"xrayJson":1}})",
                          R"({"method":"launchRocket"})", R"({"apiVersion":"3"})"}) {
    EXPECT_THROW(LibXrayRunConfig::fromInvokeText(bad), FormatError) << bad;
  }
}

}  // namespace
}  // namespace tovik
