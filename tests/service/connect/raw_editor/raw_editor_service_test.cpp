// The raw configuration editor's service over a real database and the coordinator with a
// standing-in native side: names, the limit of three, stale drafts, the core's test, and when a
// running configuration asks to reconnect.

#include "service/connect/raw_editor/raw_editor_service.h"

#include <gtest/gtest.h>

#include "support/coordinator/coordinator_host_fixture.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/raw_editor/raw_editor_exception.h"
#include "service/connect/raw_editor/xray_raw_db.h"

namespace tovik {
namespace {

using test::run;
using P = ConnectionPhase;

// Its name is "Home", so saving it under that name leaves the text exactly as written here.
const std::string kRaw = R"({"name":"Home","outbounds":[{"protocol":"freedom","tag":"direct"}]})";

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Turns an outcome into one comparable string: a reason, a diagnostic with its prefix, a code or a
// plain message. The first matching handler wins, so std::exception has to stay last. "none" means
// the action returned normally.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RawEditorException& e) {
    return e.reason();
  } catch (const JsonDiagnostic& e) {
    return "diagnostic: " + e.message();
  } catch (const AppFailure& e) {
    return e.code();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "none";
}

TEST(RawEditorNames, TheNameAndTheJsonAreCheckedAndNormalised) {
  // 32 of these make 64 UTF-16 units and 128 bytes, so accepting them shows that the limit of 32
  // counts code points.
  const std::string face = "\xF0\x9F\x98\x80";  // one code point, two UTF-16 units
  struct Case {
    const char* what;
    std::string name;
    std::string text;
    std::string failure;  // "none" when accepted
    std::string stored;   // the text to store when accepted
  };
  // The name is trimmed before it is compared. " Home " equals the name in the JSON, so the odd
  // spacing of the text survives; "Mine" differs from "Old", so the text is written anew with an
  // indent of two, keeping the order of its keys.
  const Case cases[] = {
      {"empty name", "", kRaw, "name", ""},
      {"blank name", "  \t", kRaw, "name", ""},
      {"32 code points", repeated(face, 32), R"({"name":")" + repeated(face, 32) + R"("})", "none",
       R"({"name":")" + repeated(face, 32) + R"("})"},
      {"33 code points", repeated(face, 33), kRaw, "name", ""},
      {"same name keeps the text as typed", " Home ", "{ \"name\" :\"Home\",\"outbounds\":[] }", "none",
       "{ \"name\" :\"Home\",\"outbounds\":[] }"},
      {"missing name is added last", "  Mine ", R"({"outbounds":[]})", "none",
       "{\n  \"outbounds\": [],\n  \"name\": \"Mine\"\n}"},
      {"another name is replaced in place", "Mine", R"({"name":"Old","log":{}})", "none",
       "{\n  \"name\": \"Mine\",\n  \"log\": {}\n}"},
      {"root not an object", "Mine", "[1]", "diagnostic: Xray config root must be an object", ""},
      {"broken JSON", "Mine", "{\"outbounds\":", "diagnostic", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string stored;
    const std::string failure =
        failureOf([&] { stored = RawEditorService::namedConfiguration(c.name, c.text).source.text; });
    // A bare "diagnostic" accepts any parser message by its prefix, while the case with the full
    // text is compared exactly.
    if (c.failure == "diagnostic") {
      EXPECT_EQ(failure.rfind("diagnostic", 0), 0u) << failure;
    } else {
      EXPECT_EQ(failure, c.failure);
    }
    // On a refusal the assignment to `stored` never happens, so there is only something to compare
    // for accepted cases.
    if (c.failure == "none") EXPECT_EQ(stored, c.stored);
  }
}

TEST(RawEditorValidation, TheCoresRefusalCarriesItsText) {
  // The instance is shared by the whole process, so the test sets it back to null at its end.
  GeoDataService::setInstance(std::make_shared<GeoDataService>());
  const ParsedRawConfiguration parsed = XrayRawValidator::normalize(kRaw);
  std::string tested;
  // The tester's answer is the core's error text. Any text means refused, and the empty string
  // returned by `accept` below means the configuration is good.
  auto refuse = [&tested](std::string text) -> QCoro::Task<std::string> {
    tested = text;
    co_return "failed to build outbound: unknown protocol";
  };
  try {
    run(XrayRawValidator::validateParsed(parsed, refuse));
    ADD_FAILURE() << "accepted";
  } catch (const AppFailure& e) {
    EXPECT_EQ(e.code(), "xrayValidation");
    EXPECT_EQ(e.category(), FailureCategory::configuration);
    // The cause may carry no text, so the pointer is checked before it is dereferenced.
    ASSERT_NE(e.cause().text(), nullptr);
    EXPECT_EQ(*e.cause().text(), "failed to build outbound: unknown protocol");
  }
  // Only a part is searched for, so the test does not depend on how the configuration is laid out
  // when it reaches the core.
  EXPECT_NE(tested.find("freedom"), std::string::npos) << "the core saw the configuration";

  auto accept = [](std::string) -> QCoro::Task<std::string> { co_return std::string(); };
  EXPECT_EQ(run(XrayRawValidator::validateParsed(parsed, accept)).name, "Home");
  GeoDataService::setInstance(nullptr);
}

// Joins the service to the fixture's database and a coordinator, with the core's test and the
// user's answer under the test's control. The counters show how far a save got: `tests` for the
// core's test and `asked` for the reconnect question.
class RawEditorTest : public test::CoordinatorTest {
 protected:
  void SetUp() override {
    CoordinatorTest::SetUp();
    useRoutingDataStore();
    coordinator = make();
    RawEditorService::Dependencies d;
    d.database = &db();
    d.coordinator = coordinator.get();
    d.validate = [this](std::string text) -> QCoro::Task<void> {
      ++tests;
      validated = text;
      // An empty answer accepts at once. Otherwise the real validator runs with a core that
      // returns this text, so the refusal has the same form as in use.
      if (coreAnswer.empty()) co_return;
      // This local copy hides the bool member `answer`, which belongs to confirm(), and the inner
      // lambda takes its own copy of it.
      auto answer = coreAnswer;
      auto testXray = [answer](std::string) -> QCoro::Task<std::string> { co_return answer; };
      co_await XrayRawValidator::validateParsed(XrayRawValidator::normalize(text), testXray, coordinator->filesTurn());
    };
    d.preparation = [this] { return prepDeps(); };
    service = std::make_unique<RawEditorService>(d);
  }

  // Writes the row directly, past the name check, the limit and the core's test, so `tests` stays
  // at 0. Returns the new row's id.
  std::int64_t storeRaw(const std::string& name, const std::string& text) {
    return run(CoreConfigDao(db()).insertAssetRow(XrayRawDb::configCompanion(name, text)));
  }
  // Confirms with `answer`, which is true unless a test changes it, so a failure seen here is not
  // the user declining.
  std::string failureOfSave(RawEditorDraft draft) {
    return failureOf([&] { run(service->save(std::move(draft), confirm())); });
  }
  // `answer` is read when the question is asked, not when the callback is made.
  std::function<QCoro::Task<bool>()> confirm() {
    return [this]() -> QCoro::Task<bool> {
      ++asked;
      co_return answer;
    };
  }
  // Connects with the stored raw configuration.
  void runRaw(std::int64_t id) {
    ConnectionConfiguration config = run(coordinator->configuration());
    // The selection is applied before connecting, so the first start already runs the raw
    // configuration.
    config.connection.expert = true;
    config.connection.rawId = id;
    run(coordinator->apply(config));
    run(coordinator->connect());
    // A failed assertion in a helper ends only the helper. The calling test is marked as failed
    // but still goes on.
    ASSERT_EQ(coordinator->view().phase, P::connected);
  }

  // Declared before the service, which holds a raw pointer to it. Members are destroyed in reverse
  // order, so the service goes first.
  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<RawEditorService> service;
  int tests = 0;
  std::string validated;
  std::string coreAnswer;
  int asked = 0;
  bool answer = true;
};

TEST_F(RawEditorTest, ANewConfigurationStartsFromTheTemplateAndIsStored) {
  RawEditorDraft draft = run(service->load());
  EXPECT_FALSE(draft.row.has_value());
  EXPECT_EQ(draft.text, "{\n  \"outbounds\": []\n}");
  // The spaces are trimmed, and since the template has no name, "Work" is added to the JSON as its
  // last key.
  draft.name = " Work ";
  const std::optional<std::int64_t> id = run(service->save(draft, confirm()));
  ASSERT_TRUE(id.has_value());
  const RawEditorDraft loaded = run(service->load(*id));
  EXPECT_EQ(loaded.name, "Work");
  EXPECT_EQ(loaded.text, "{\n  \"outbounds\": [],\n  \"name\": \"Work\"\n}");
  EXPECT_EQ(loaded.text, validated) << "the stored text is the tested one";
  // Nothing is connected, so there is no reason to ask about reconnecting.
  EXPECT_EQ(asked, 0);

  // The id exists but belongs to a server. It gives the same answer as an id that is not there at
  // all.
  EXPECT_EQ(failureOf([&] { run(service->load(serverId)); }), "missing") << "not a raw configuration";
  EXPECT_EQ(failureOf([&] { run(service->load(987654)); }), "missing");
}

TEST_F(RawEditorTest, TheLimitOfThreeHoldsBeforeAnyTest) {
  std::vector<std::int64_t> ids;
  for (const char* name : {"One", "Two", "Three"}) ids.push_back(storeRaw(name, kRaw));
  RawEditorDraft fourth = run(service->load());
  fourth.name = "Four";
  EXPECT_EQ(failureOfSave(fourth), "limit");
  EXPECT_EQ(tests, 0) << "refused before the core is asked";

  // Saving an existing row adds none, so it is allowed with all three places taken.
  RawEditorDraft second = run(service->load(ids[1]));
  second.text = R"({"name":"Two","outbounds":[{"protocol":"blackhole","tag":"block"}]})";
  EXPECT_EQ(run(service->save(second, confirm())), ids[1]);
  // Only this save reached the core's test; the refused fourth one did not.
  EXPECT_EQ(tests, 1);
  EXPECT_NE(run(service->load(ids[1])).text.find("blackhole"), std::string::npos);
}

TEST_F(RawEditorTest, AStaleDraftAndARefusedTestLeaveTheRowAsItWas) {
  const std::int64_t id = storeRaw("Home", kRaw);
  RawEditorDraft mine = run(service->load(id));
  // Both drafts start from the same row. Saving this one first makes the other out of date,
  // although its own text is valid.
  RawEditorDraft theirs = run(service->load(id));
  theirs.name = "Theirs";
  run(service->save(theirs, confirm()));

  mine.text = R"({"name":"Home","outbounds":[]})";
  EXPECT_EQ(failureOfSave(mine), "changed");
  const RawEditorDraft now = run(service->load(id));
  EXPECT_EQ(now.name, "Theirs");

  // Built from the freshly loaded row, so this draft is not stale and gets as far as the core's
  // test.
  RawEditorDraft refused = now;
  refused.text = R"({"name":"Theirs","outbounds":[{"protocol":"nonsense"}]})";
  coreAnswer = "unknown protocol nonsense";
  // Caught here and not through failureOfSave(), which would keep only the code and lose the
  // core's text.
  try {
    run(service->save(refused, confirm()));
    ADD_FAILURE() << "saved";
  } catch (const AppFailure& e) {
    EXPECT_EQ(e.code(), "xrayValidation");
    ASSERT_NE(e.cause().text(), nullptr);
    EXPECT_EQ(*e.cause().text(), "unknown protocol nonsense");
  }
  EXPECT_EQ(run(service->load(id)).text, now.text);
}

TEST_F(RawEditorTest, OnlyAChangeThatMattersToTheRunningCoreAsksToReconnect) {
  const std::int64_t id = storeRaw("Home", kRaw);
  runRaw(id);
  // Counted after the first connection, so any later difference is a restart caused by a save.
  const int starts = host.starts;

  RawEditorDraft renamed = run(service->load(id));
  renamed.name = "Renamed";
  EXPECT_EQ(run(service->save(renamed, confirm())), id);
  EXPECT_EQ(asked, 0) << "the name alone changes nothing for the core";
  EXPECT_EQ(host.starts, starts);
  EXPECT_EQ(run(service->load(id)).name, "Renamed");

  // Loaded again after the rename; a draft from before it would be refused as "changed".
  RawEditorDraft changed = run(service->load(id));
  changed.text = R"({"name":"Renamed","outbounds":[{"protocol":"blackhole","tag":"block"}]})";
  answer = false;
  // Declining is an ordinary outcome: no id comes back and nothing is thrown.
  EXPECT_EQ(run(service->save(changed, confirm())), std::nullopt);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(run(service->load(id)).text.find("blackhole"), std::string::npos) << "declined: nothing written";

  answer = true;
  // The same draft can be saved again because the declined save left its row untouched. The
  // question comes a second time, and a yes leads to exactly one restart.
  EXPECT_EQ(run(service->save(changed, confirm())), id);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(host.starts, starts + 1);
  ASSERT_TRUE(coordinator->view().runtime.has_value());
  EXPECT_NE(coordinator->view().runtime->xrayJson().find("blackhole"), std::string::npos)
      << "the new connection runs the saved draft";
}

TEST_F(RawEditorTest, EditingTheRunningConfigurationAfterTheSelectionMovedIsRefused) {
  const std::int64_t id = storeRaw("Home", kRaw);
  runRaw(id);
  // Another window leaves expert mode without restarting the core.
  ConnectionConfiguration config = run(coordinator->configuration());
  config.connection.expert = false;
  ConnectionApplyOptions options;
  // The stored selection moves away from the raw configuration while the core goes on running it,
  // so the two no longer agree.
  options.affectsRuntime = false;
  run(coordinator->apply(config, options));

  // The draft is fresh and its row has not changed, so "changed" here comes from the moved
  // selection and not from a stale text.
  RawEditorDraft draft = run(service->load(id));
  draft.text = R"({"name":"Home","outbounds":[]})";
  EXPECT_EQ(failureOfSave(draft), "changed");
  EXPECT_EQ(run(service->load(id)).text, kRaw);
}

}  // namespace
}  // namespace tovik
