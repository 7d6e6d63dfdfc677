/*
 * Drives the core library through its one text entry: a JSON request envelope goes in, a JSON
 * reply comes out. Most tests build the envelope with request(), send it with call(), which also
 * checks the reply's fixed shape, and then look at success, error and data. The last test, built
 * only when TOVIK_HAS_CORELIB is defined, sends the same envelopes through the C functions of the
 * shared library, where a reply stays the library's memory and has to go back through its own free
 * function.
 */
#include "invoke.h"
#include "json_input.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>

#include "support/test_paths.h"

namespace tovik::corelib {
namespace {

// Checks what holds for success and failure alike: an object with a boolean success and a text
// error. Indexing a mutable Json adds a missing key as null, so a reply without either member
// fails its type check instead of stopping the test.
Json call(const std::string& request) {
  Json reply = Json::parse(invoke(request));
  EXPECT_TRUE(reply.is_object());
  EXPECT_TRUE(reply["success"].is_boolean());
  EXPECT_TRUE(reply["error"].is_string());
  return reply;
}

// A null payload stands for none, and the member is then left out altogether. An explicit null
// payload can't be sent this way and has to be written as raw text.
Json request(const std::string& method, const Json& payload = Json()) {
  Json envelope{{"apiVersion", 3}, {"method", method}};
  if (!payload.is_null()) envelope["payload"] = payload;
  return envelope;
}

// Each text must give a failed reply whose error contains the fragment beside it. The rows go from
// text that isn't JSON, through a wrong envelope, to payload members of a wrong type or range: a
// count of "2" fails for its type, a count of 0 for its range. The 600 brackets go past the
// parser's limit of 512 levels.
TEST(Envelope, MalformedRequestsGetAFailedReply) {
  const std::pair<std::string, const char*> kBad[] = {
      {"", "invalid request JSON"},
      {"{", "invalid request JSON"},
      {"[]", "must be a JSON object"},
      {R"({"apiVersion":2,"method":"xrayVersion"})", "apiVersion"},
      {R"({"apiVersion":"3","method":"xrayVersion"})", "apiVersion"},
      {R"({"apiVersion":3})", "no method"},
      {R"({"apiVersion":3,"method":"launchRockets"})", "unknown method"},
      {R"({"apiVersion":3,"method":"testXray","payload":[]})", "payload must be a JSON object"},
      {R"({"apiVersion":3,"method":"testXray","payload":{}})", "xrayJson"},
      {R"({"apiVersion":3,"method":"testXray","payload":{"xrayJson":{}}})", "must be text"},
      {R"({"apiVersion":3,"method":"getFreePorts","payload":{"count":"2"}})", "count"},
      {R"({"apiVersion":3,"method":"getFreePorts","payload":{"count":0}})", "between 1 and 1024"},
      {R"({"apiVersion":3,"method":"decodeSubscriptionText","payload":{"text":"x","age":"k"}})", "age"},
      {R"({"apiVersion":3,"method":"pingBatch","payload":{"configs":[],"timeout":1}})", "url"},
      {R"({"apiVersion":3,"method":"runXray","payload":{"xrayJson":"{}"}})", "not available"},
      {R"({"apiVersion":3,"method":"stopXray"})", "not available"},
      {std::string(600, '[') + std::string(600, ']'), "nesting"},
      // 2^64-1 used to read as -1, and 1e400 escaped as an error of another kind.
      {R"({"apiVersion":3,"method":"getFreePorts","payload":{"count":18446744073709551615}})", "\"count\" must be"},
      {R"({"apiVersion":3,"method":"getFreePorts","payload":{"count":1e400}})", "number out of range"},
      {R"({"apiVersion":18446744073709551615,"method":"xrayVersion"})", "apiVersion"},
  };
  for (const auto& [text, reason] : kBad) {
    // Cut to 80 bytes, or the 1200 brackets would flood the failure output.
    SCOPED_TRACE(text.substr(0, 80));
    Json reply = call(text);
    EXPECT_FALSE(reply["success"].get<bool>());
    // Asked with contains, because reading reply["data"] first would add the key.
    EXPECT_FALSE(reply.contains("data"));
    EXPECT_NE(reply["error"].get<std::string>().find(reason), std::string::npos) << reply["error"];
  }
}

// A method without arguments needs no payload member. On success the error is still there as empty
// text, as call() demands.
TEST(Envelope, VersionWithoutPayload) {
  Json reply = call(R"({"apiVersion":3,"method":"xrayVersion"})");
  EXPECT_TRUE(reply["success"].get<bool>());
  EXPECT_EQ(reply["error"], "");
  EXPECT_EQ(reply["data"]["version"], kCoreVersion);
}

TEST(Envelope, FreePortsAreDistinctBindableAndAvoidTheExclusions) {
  Json first = call(request("getFreePorts", {{"count", 3}}).dump());
  // Has to stop the test on failure, since the next line reads ports that a failed reply doesn't
  // carry.
  ASSERT_TRUE(first["success"].get<bool>()) << first;
  std::vector<int> exclude = first["data"]["ports"].get<std::vector<int>>();
  // The fraction of a count is dropped, so 4.9 asks for four ports. The three ports from the first
  // call must not come back.
  Json reply = call(request("getFreePorts", {{"count", 4.9}, {"excludePorts", exclude}}).dump());
  ASSERT_TRUE(reply["success"].get<bool>()) << reply;
  // A set, so that a port given twice would leave fewer than four.
  std::set<int> ports;
  for (int port : reply["data"]["ports"].get<std::vector<int>>()) {
    EXPECT_GE(port, 1);
    EXPECT_LE(port, 65535);
    EXPECT_EQ(std::count(exclude.begin(), exclude.end(), port), 0);
    ports.insert(port);
  }
  EXPECT_EQ(ports.size(), 4u);
}

// The verdict on a configuration travels in success and error alone. A refusal names the place in
// the configuration, here the protocol of the outbound at index 0.
TEST(Envelope, TestXrayAnswersEmptyForValidAndTheMessageOtherwise) {
  Json good = call(request("testXray", {{"xrayJson", R"({"outbounds":[{"protocol":"freedom"}]})"}}).dump());
  EXPECT_TRUE(good["success"].get<bool>());
  EXPECT_EQ(good["error"], "");
  Json bad = call(request("testXray", {{"xrayJson", R"({"outbounds":[{"protocol":"warp"}]})"}}).dump());
  EXPECT_FALSE(bad["success"].get<bool>());
  EXPECT_NE(bad["error"].get<std::string>().find("outbounds[0].protocol"), std::string::npos);
}

TEST(Envelope, AgeKeyPairAndBlankKeys) {
  Json pair = call(request("generateAgeKeyPair").dump());
  ASSERT_TRUE(pair["success"].get<bool>());
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // the text begins with the prefix.
  EXPECT_EQ(pair["data"]["publicKey"].get<std::string>().rfind("age1", 0), 0u);
  EXPECT_EQ(pair["data"]["secretKey"].get<std::string>().rfind("AGE-SECRET-KEY-1", 0), 0u);
  // A blank key is no key: a plain body decodes without one.
  Json reply = call(request("decodeSubscriptionText", {{"text", "dGV4dA=="}, {"age", {{"secretKey", "  "}}}}).dump());
  // The body is the Base64 form of "text", so getting that word back shows that the key of two
  // blanks did not turn on decryption.
  EXPECT_EQ(reply["data"]["text"], "text");
}

#ifdef TOVIK_HAS_CORELIB
// The shared library as the application loads it: only the two entry points, and a reply
// for every operation the application sends.
TEST(Envelope, SharedLibraryAnswersEveryOperation) {
  // RTLD_NOW resolves every function at load, so an unresolved one fails here with a dlerror text
  // and not in the middle of a later call. RTLD_LOCAL keeps the library's symbols from serving
  // libraries loaded afterwards.
  void* library = dlopen(test::requiredTestPath("TOVIK_CORELIB_PATH").toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Invoke = char* (*)(char*);
  using Free = void (*)(char*);
  auto invokeFn = reinterpret_cast<Invoke>(dlsym(library, "CGoInvoke"));
  auto freeFn = reinterpret_cast<Free>(dlsym(library, "CGoFree"));
  ASSERT_NE(invokeFn, nullptr);
  ASSERT_NE(freeFn, nullptr);
  // The mangled name of tovik::corelib::invoke taking a std::string_view. Finding it would mean
  // that C++ functions leak out of the library's exported names.
  EXPECT_EQ(dlsym(library, "_ZN5tovik7corelib6invokeESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);

  // Takes the text by value because the C function wants a writable, null-terminated buffer. The
  // reply is parsed into a tree of its own before it is freed, so nothing returned points into the
  // library's memory.
  auto roundTrip = [&](std::string text) {
    char* reply = invokeFn(text.data());
    EXPECT_NE(reply, nullptr);
    Json parsed = Json::parse(reply);
    freeFn(reply);
    return parsed;
  };
  const Json kRequests[] = {
      request("getFreePorts", {{"count", 2}}),
      request("convertShareLinksToXrayJson", {{"text", "trojan://pw@h.example:443#t"}}),
      request("decodeSubscriptionText", {{"text", "dHJvamFuOi8vcHdAaC5leGFtcGxlOjQ0Mw=="}}),
      request(
          "convertXrayJsonToShareLinks",
          {{"xrayJson",
            R"({"outbounds":[{"protocol":"trojan","settings":{"servers":[{"address":"h.example","port":443,"password":"pw"}]}}]})"}}),
      request("testXray", {{"xrayJson", R"({"outbounds":[{"protocol":"freedom","tag":"direct"}]})"}}),
      request("pingBatch", {{"configs", Json::array()}, {"timeout", 1}, {"url", "https://example.com"}}),
      request("xrayVersion"),
  };
  for (const Json& r : kRequests) {
    SCOPED_TRACE(r.dump());
    // Indented on purpose, so requests with line breaks cross the C interface too.
    Json reply = roundTrip(r.dump(2));
    EXPECT_TRUE(reply["success"].get<bool>()) << reply;
    // Of these operations only testXray answers without a data object; an empty pingBatch still
    // returns one.
    EXPECT_EQ(reply["data"].is_object(), r["method"] != "testXray");
  }
  Json geo =
      roundTrip(request("countGeoData", {{"name", "missing"}, {"geoType", "ip"}, {"datDir", "/nonexistent"}}).dump());
  EXPECT_FALSE(geo["success"].get<bool>());
  EXPECT_NE(geo["error"].get<std::string>().find("unavailable"), std::string::npos);

  // A null request still gets a readable failed reply, which is freed like any other. Freeing null
  // must do nothing.
  char* nullReply = invokeFn(nullptr);
  ASSERT_NE(nullReply, nullptr);
  EXPECT_FALSE(Json::parse(nullReply)["success"].get<bool>());
  freeFn(nullReply);
  freeFn(nullptr);
  // Comes last, because invokeFn and freeFn point into the library's code.
  dlclose(library);
}
#endif

}  // namespace
}  // namespace tovik::corelib
