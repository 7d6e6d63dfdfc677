// Validation and compilation behind the local API, through the real parsers, validation documents
// and compiler; the core's configuration test is either the built stand-in core library or a
// scripted answer, and the routing-data guard stands in.

#include "service/advanced/local_api/local_api_configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "service/settings/app_localizations_no_context.h"
#include "support/core_library.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;

// Stands in for the core and the routing-data guard and records what reached them. The functions
// given to `configuration` hold a pointer to this object, so a Harness must stay where it was
// built. The flags are read when those functions run, which lets a test set them after
// construction.
struct Harness {
  // Empty means that the core accepts the configuration; other text is its reason for refusing and
  // ends up as the diagnostic's message.
  std::string coreAnswer;
  bool coreFails = false;
  bool guardFails = false;
  bool guarded = false;  // the routing-data guard was entered
  // The texts handed to the core, in order. An empty list proves that a request was settled before
  // the core was asked.
  std::vector<std::string> tested;
  test::CoreLibrary* core = nullptr;  // when set, it answers instead of coreAnswer
  LocalApiConfiguration configuration;

  Harness() : configuration(dependencies()) {}

  LocalApiConfiguration::Dependencies dependencies() {
    LocalApiConfiguration::Dependencies deps;
    deps.testXray = [this](std::string text) -> QCoro::Task<std::string> {
      // Recorded before the possible throw, so an attempt on an unavailable core counts as well.
      tested.push_back(text);
      // Takes precedence over both `core` and `coreAnswer`.
      if (coreFails) throw StateError("core library unavailable");
      std::string answer = core ? core->testXray(text) : coreAnswer;
      co_return answer;
    };
    deps.withFiles = [this](std::function<QCoro::Task<Json>()> body) -> QCoro::Task<Json> {
      // Set before the possible throw: entering the guard counts even when it then fails. In that
      // case `body` is never started, so nothing behind the guard runs.
      guarded = true;
      if (guardFails) throw StateError("routing data is being replaced");
      co_return co_await body();
    };
    return deps;
  }

  Json validate(const Json& request) { return runTask(configuration.validate(request)); }
  Json compile(const Json& request) { return runTask(configuration.compile(request)); }
};

// A complete set of options that compiles as it stands. The refusal cases change one entry at a
// time, so their message can only come from that entry.
Json linuxOptions() {
  return Json::parse(R"({"platform":"linux","sessionDirectory":"/run/tovik","metricsPort":20001,"socksPort":20002,
                          "ipv6":false,"interfaceName":"eth0"})");
}

// For results that carry at least one diagnostic; a passed result has an empty array here.
Json firstDiagnostic(const Json& result) { return result["diagnostics"][0]; }

// Has a name but no tag, so the tag seen later must have been derived from "Home".
const char* const kOutbound = R"({"protocol":"freedom","name":"Home"})";
// The two empty objects are places to be filled: compile asks for exactly two outbounds to go with
// this template, while validate takes it alone.
const char* const kTemplate = R"({"name":"Two","outbounds":[{},{}]})";
const char* const kBasicTemplate =
    R"({"name":"One","outbounds":[{}],"routing":{"rules":[{"domain":["example.com"],"outboundTag":"direct"}]}})";

// Asks the localisation for the text, so the expectation follows its wording and language instead
// of repeating it.
std::string nameRequired() { return appLocalizationsNoContext()->validationNameRequired().toStdString(); }

// A document of megabytes takes a second to read and check, which the window must not stand
// still for: the window's thread hands the request to a worker before anything else, so the
// work has not reached the routing-data guard when it first gives the thread back.
TEST(LocalApiWork, TheDocumentIsReadAndCheckedOffTheWindowsThread) {
  std::string outbounds;
  // The comma goes before each entry except the first. The 2000 entries come to roughly 83 KB of
  // JSON.
  for (int i = 0; i < 2000; ++i) {
    outbounds += (i ? "," : "") + std::string(R"({"tag":"proxy-)") + std::to_string(i) + R"(","protocol":"freedom"})";
  }
  const std::string raw = R"({"name":"Large","outbounds":[)" + outbounds + "]}";
  for (const bool compile : {false, true}) {
    SCOPED_TRACE(compile ? "compile" : "validate");
    // A new harness per round, because `guarded` is never reset and the second round would
    // otherwise start with it true.
    Harness h;
    Json request = {{"kind", "raw"}, {"text", raw}};
    if (compile) request["options"] = linuxOptions();
    // A QCoro task starts at once and runs on the caller's thread up to its first suspension.
    // `request` stays alive in this scope until the task has finished.
    QCoro::Task<Json> work = compile ? h.configuration.compile(request) : h.configuration.validate(request);
    // The event loop has not run since the call, so this sees only what happened before the first
    // suspension. Work done directly on this thread would already have entered the guard.
    EXPECT_FALSE(h.guarded) << "the document was read on the window's thread";
    const Json result = runTask(std::move(work));
    EXPECT_EQ(result["status"], "passed") << result.dump();
  }
}

TEST(LocalApiInput, RefusalsCarryTheirPlaceInTheText) {
  Harness h;
  struct Case {
    const char* name;
    bool compile;
    Json request;
    Json diagnostic;
  };
  const std::vector<Case> cases = {
      {"options on validate, even null", false, Json::parse(R"({"kind":"raw","text":"{}","options":null})"),
       Json::parse(R"({"code":"invalidConfiguration","message":"validate checks the document only; outbounds and )"
                   R"(options are accepted only by compile"})")},
      {"syntax error on the second line", false, Json::parse(R"({"kind":"raw","text":"{\n  \"a\": }"})"),
       Json::parse(R"({"code":"invalidConfiguration","offset":9,"line":2,"column":8})")},
      {"outbound that is an array", true, Json::parse(R"({"kind":"outbound","text":" [1]"})"),
       Json::parse(R"({"code":"invalidConfiguration","message":"An outbound object is required","path":[],)"
                   R"("offset":1,"line":1,"column":2})")},
      {"unknown kind", false, Json::parse(R"({"kind":"json","text":"{}"})"),
       Json::parse(
           R"({"code":"invalidConfiguration","message":"kind must be outbound, routing, advanced-routing or raw"})")},
      {"raw without a name", false, Json::parse(R"({"kind":"raw","text":"{}"})"),
       Json::object({{"code", "invalidConfiguration"}, {"message", nameRequired()}, {"path", Json::array({"name"})}})},
      {"raw with a blank name only in the request", true, Json::parse(R"({"kind":"raw","text":"{ }","name":"  "})"),
       Json::object({{"code", "invalidConfiguration"}, {"message", nameRequired()}, {"path", Json::array({"name"})}})},
      {"raw that is an array", false, Json::parse(R"({"kind":"raw","text":"[]"})"),
       Json::parse(R"({"code":"invalidConfiguration","message":"Xray config root must be an object","path":[]})")},
      {"template naming a routing-data file it does not use", false,
       Json::parse(R"({"kind":"routing","text":"{\"outbounds\":[{}],\"geodata\":{\"assets\":[)"
                   R"({\"file\":\"x.dat\",\"url\":\"https://127.0.0.1/x\"}]}}"})"),
       Json::parse(R"({"code":"invalidConfiguration","message":"Geodata manifest contains an unused file"})")},
      {"template that is an array", false, Json::parse(R"({"kind":"advanced-routing","text":"[{}]"})"),
       Json::parse(R"({"code":"invalidConfiguration","message":"Configuration must be an object"})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json result = c.compile ? h.compile(c.request) : h.validate(c.request);
    EXPECT_EQ(result["status"], "failed");
    EXPECT_EQ(result["stage"], "input");
    EXPECT_FALSE(result.contains("limitations"));
    const Json diagnostic = firstDiagnostic(result);
    // Only the fields named by the case are compared. The syntax error case thus fixes the
    // position but leaves the parser's wording open.
    for (const auto& [key, value] : c.diagnostic.items()) EXPECT_EQ(diagnostic[key], value) << key;
  }
  // The harness is shared by all cases, so this one check covers them together: input refusals
  // never reach the core.
  EXPECT_TRUE(h.tested.empty());
}

TEST(LocalApiValidate, OutboundNamesBecomeTags) {
  struct Case {
    const char* text;
    std::optional<std::string> name;
    const char* tag;
  };
  // A tag already in the document wins over both names, as "own" does in the last case. Without a
  // tag, the name becomes the tag, whether it stands in the document ("Home") or comes with the
  // request ("Office").
  const std::vector<Case> cases = {
      {kOutbound, std::nullopt, "Home"},
      {R"({"protocol":"freedom"})", "Office", "Office"},
      {R"({"protocol":"freedom","tag":"own","name":"Home"})", "Office", "own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Harness h;
    Json request = Json::object({{"kind", "outbound"}, {"text", c.text}});
    // Left out entirely when the case has none, so that the document's own name is used.
    if (c.name) request["name"] = *c.name;
    const Json result = h.validate(request);
    ASSERT_EQ(result["status"], "passed") << result.dump();
    const Json tested = Json::parse(result["validationConfig"].get<std::string>());
    // Searching the dumped text avoids depending on where the outbound sits in the configuration.
    // Parsing and dumping first removes any spacing that would break the match.
    EXPECT_THAT(tested.dump(), ::testing::HasSubstr(std::string("\"tag\":\"") + c.tag + "\""));
    // The name is consumed on the way: no "name" key may remain anywhere in what the core is
    // given.
    EXPECT_THAT(tested.dump(), ::testing::Not(::testing::HasSubstr("\"name\"")));
  }
}

TEST(LocalApiCompile, AnOutboundCompilesIntoAPreview) {
  Harness h;
  const Json result = h.compile(Json::object({{"kind", "outbound"}, {"text", kOutbound}, {"options", linuxOptions()}}));
  ASSERT_EQ(result["status"], "passed") << result.dump();
  EXPECT_EQ(result["stage"], "compile");
  EXPECT_EQ(result["diagnostics"], Json::array());
  EXPECT_FALSE(result.contains("validationConfig"));
  // Fewer than for validate, where the outbound cases expect three.
  EXPECT_EQ(result["limitations"].size(), 2u);
  const Json compiled = Json::parse(result["compiledConfig"].get<std::string>());
  // The port is the `metricsPort` of linuxOptions, which shows that the options reach the compiled
  // text.
  EXPECT_EQ(compiled["metrics"]["listen"], "127.0.0.1:20001");
  EXPECT_TRUE(h.tested.empty());  // nothing reaches the core
}

TEST(LocalApiCompile, RefusesOptionsAndOutboundsWithTheirMessages) {
  Harness h;
  const auto options = [](const char* patch) {
    Json o = linuxOptions();
    // In a JSON merge patch a null removes the key. {"interfaceName":null} therefore tests a
    // missing interface, while the other patches replace or add a value.
    o.merge_patch(Json::parse(patch));
    return o;
  };
  struct Case {
    const char* name;
    Json request;
    const char* message;
  };
  // Most entries differ from a working request in one point. For equal ports, `socksPort` is set
  // to 20001, which `metricsPort` already has. The two template cases separate a wrong count (one
  // outbound for two places) from a right count with an empty object in it, since each has its own
  // message.
  const std::vector<Case> cases = {
      {"no options", Json::parse(R"({"kind":"raw","text":"{\"name\":\"R\"}"})"),
       "options is required and must be object"},
      {"windows without a mode",
       Json::object({{"kind", "outbound"}, {"text", kOutbound}, {"options", options(R"({"platform":"windows"})")}}),
       "windowsMode is required and must be String"},
      {"unknown platform",
       Json::object({{"kind", "outbound"}, {"text", kOutbound}, {"options", options(R"({"platform":"beos"})")}}),
       "Unsupported target platform"},
      {"blank session directory",
       Json::object({{"kind", "outbound"}, {"text", kOutbound}, {"options", options(R"({"sessionDirectory":"  "})")}}),
       "sessionDirectory must not be empty"},
      {"metrics port 0",
       Json::object({{"kind", "outbound"}, {"text", kOutbound}, {"options", options(R"({"metricsPort":0})")}}),
       "Preview ports must be within 1–65535"},
      {"equal ports",
       Json::object({{"kind", "outbound"}, {"text", kOutbound}, {"options", options(R"({"socksPort":20001})")}}),
       "Runtime ports are invalid"},
      {"linux without an interface",
       Json::object({{"kind", "outbound"}, {"text", kOutbound}, {"options", options(R"({"interfaceName":null})")}}),
       "Network interface is required"},
      {"mistyped optional",
       Json::object({{"kind", "outbound"}, {"text", kOutbound}, {"options", options(R"({"logEnabled":"yes"})")}}),
       "logEnabled must be bool"},
      {"outbounds for a raw configuration",
       Json::object(
           {{"kind", "raw"}, {"text", R"({"name":"R"})"}, {"options", linuxOptions()}, {"outbounds", Json::array()}}),
       "outbounds is only accepted for routing templates"},
      {"template with too few outbounds",
       Json::object({{"kind", "advanced-routing"},
                     {"text", kTemplate},
                     {"options", linuxOptions()},
                     {"outbounds", Json::parse(R"([{"protocol":"freedom"}])")}}),
       "Provide exactly 2 explicit outbounds for this template"},
      {"template with an empty outbound",
       Json::object({{"kind", "advanced-routing"},
                     {"text", kTemplate},
                     {"options", linuxOptions()},
                     {"outbounds", Json::parse(R"([{"protocol":"freedom"},{}])")}}),
       "Entry outbounds must be non-empty objects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json result = h.compile(c.request);
    EXPECT_EQ(result["status"], "failed");
    // Refused options and outbounds are reported under "compile", unlike an unreadable document,
    // whose stage is "input".
    EXPECT_EQ(result["stage"], "compile");
    EXPECT_EQ(firstDiagnostic(result)["code"], "invalidConfiguration");
    EXPECT_EQ(firstDiagnostic(result)["message"], c.message);
    // The fault lies in the request around the document, so there is no place in the text to point
    // to.
    EXPECT_FALSE(firstDiagnostic(result).contains("offset"));
  }
}

TEST(LocalApiCompile, TemplatesAndRawConfigurationsCompile) {
  Harness h;
  // Two outbounds for the template's two places, with different tags.
  const Json routed = h.compile(Json::object({{"kind", "advanced-routing"},
                                              {"text", kTemplate},
                                              {"options", linuxOptions()},
                                              {"outbounds", Json::parse(R"([{"protocol":"freedom","tag":"a"},)"
                                                                        R"({"protocol":"freedom","tag":"b"}])")}}));
  EXPECT_EQ(routed["status"], "passed") << routed.dump();

  Json lan = linuxOptions();
  lan["lanProxyEnabled"] = true;
  lan["lanProxyPort"] = 20001;  // would conflict with the metrics port if it were read
  // The document has no name of its own; the "Mine" sent beside it satisfies the rule that a raw
  // configuration needs one.
  const Json raw = h.compile(Json::object(
      {{"kind", "raw"}, {"text", R"({"outbounds":[{"protocol":"freedom"}]})"}, {"name", "Mine"}, {"options", lan}}));
  EXPECT_EQ(raw["status"], "passed") << raw.dump();
  // Passing despite the clashing port and having no LAN proxy entry together show that these
  // options are ignored for a raw configuration.
  EXPECT_THAT(raw["compiledConfig"].get<std::string>(), ::testing::Not(::testing::HasSubstr("app-lan-proxy")));
}

TEST(LocalApiValidate, TheCoreDecidesAndEveryOutcomeIsAResult) {
  struct Case {
    const char* name;
    const char* kind;
    const char* text;
    std::string coreAnswer;
    bool coreFails;
    const char* status;
    const char* code;  // empty: no diagnostics
    std::size_t limitations;
  };
  // An unavailable core gives "notRun" rather than "failed", because the document was never
  // judged. Both template kinds carry one limitation more than outbound and raw: four instead of
  // three.
  const std::vector<Case> cases = {
      {"accepted outbound", "outbound", kOutbound, "", false, "passed", "", 3},
      {"rejected raw", "raw", R"({"name":"R","outbounds":[]})", "bad outbound", false, "failed", "kernelRejected", 3},
      {"template", "advanced-routing", kTemplate, "", false, "passed", "", 4},
      {"basic template", "routing", kBasicTemplate, "", false, "passed", "", 4},
      {"core unavailable", "outbound", kOutbound, "", true, "notRun", "validationUnavailable", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.coreAnswer = c.coreAnswer;
    h.coreFails = c.coreFails;
    const Json result = h.validate(Json::object({{"kind", c.kind}, {"text", c.text}}));
    EXPECT_EQ(result["apiVersion"], 1);
    EXPECT_EQ(result["status"], c.status);
    EXPECT_EQ(result["stage"], "kernel");
    // ASSERT, since front() on an empty vector below would be undefined.
    ASSERT_EQ(h.tested.size(), 1u);
    // The caller is shown exactly the text the core was asked about, also when the core refused it
    // or could not answer.
    EXPECT_EQ(result["validationConfig"], h.tested.front());
    EXPECT_EQ(result["limitations"].size(), c.limitations);
    EXPECT_FALSE(result.contains("compiledConfig"));
    // Tests the first character: an empty `code` stands for a result without diagnostics.
    if (*c.code) {
      EXPECT_EQ(firstDiagnostic(result)["code"], c.code);
    } else {
      EXPECT_EQ(result["diagnostics"], Json::array());
    }
    if (std::string(c.code) == "kernelRejected") EXPECT_EQ(firstDiagnostic(result)["message"], "bad outbound");
  }
}

#ifdef TOVIK_HAS_CORE_LIBRARY
TEST(LocalApiValidate, TheStandInCoreChecksEveryKind) {
  // Declared before the loop because each harness keeps only a plain pointer to it.
  test::CoreLibrary core;
  ASSERT_TRUE(core.loaded());
  struct Case {
    const char* kind;
    const char* text;
    const char* status;
    std::size_t limitations;
  };
  // The two raw cases differ only in the protocol, so the refusal of the second comes from the
  // library having looked at the content.
  const std::vector<Case> cases = {
      {"routing", kBasicTemplate, "passed", 4},
      {"advanced-routing", kTemplate, "passed", 4},
      {"outbound", kOutbound, "passed", 3},
      {"raw", R"({"name":"R","outbounds":[{"protocol":"freedom","tag":"out"}]})", "passed", 3},
      {"raw", R"({"name":"R","outbounds":[{"protocol":"nonsense","tag":"out"}]})", "failed", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.text);
    Harness h;
    h.core = &core;
    const Json result = h.validate(Json::object({{"kind", c.kind}, {"text", c.text}}));
    EXPECT_EQ(result["status"], c.status) << result.dump();
    EXPECT_EQ(result["stage"], "kernel");
    EXPECT_EQ(result["limitations"].size(), c.limitations);
    ASSERT_EQ(h.tested.size(), 1u);
    EXPECT_EQ(result["validationConfig"], h.tested.front());
    if (std::string(c.status) == "failed") {
      EXPECT_EQ(firstDiagnostic(result)["code"], "kernelRejected");
      // The wording belongs to the library, so only its presence is required.
      EXPECT_NE(firstDiagnostic(result)["message"], "");
    }
  }
}
#endif

TEST(LocalApiValidate, AFailingGuardIsAResourceFailure) {
  Harness h;
  h.guardFails = true;
  const Json result = h.validate(Json::object({{"kind", "outbound"}, {"text", kOutbound}}));
  // Comparing the whole object also rules out extra fields: with the guard failing there is no
  // `validationConfig` and no `limitations`. The stage is "compile" although validate was called,
  // because the work stopped before the core's turn.
  EXPECT_EQ(result, Json::parse(R"({"apiVersion":1,"status":"notRun","stage":"compile","diagnostics":[)"
                                R"({"code":"resourcesUnavailable","message":"routing data is being replaced"}]})"));
  EXPECT_TRUE(h.tested.empty());
}

}  // namespace
}  // namespace tovik
