// Saving smart-routing settings through the real coordinator: when the user is asked, when the
// core restarts, when the core tests the options, and what a refusal leaves stored.

#include "service/connect/routing/smart/smart_routing_editor_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "editors_fixture.h"
#include "support/core_library.h"

namespace tovik {
namespace {

using test::failureOf;
using test::run;

// Adds to the shared fixture the region indexes that a smart connection needs and counters for
// questions and core tests, so a test can tell which steps a save went through.
class SmartRoutingEditorTest : public test::EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    useMode(TrafficMode::smart);
    // The indexes a smart connection reads its regions from.
    QDir().mkpath(dir_.file(QStringLiteral("dat")));
    for (const char* name : {"geosite.json", "geoip.json"}) {
      QFile index(dir_.file(QStringLiteral("dat/") + QString::fromLatin1(name)));
      // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with missing
      // index files.
      ASSERT_TRUE(index.open(QIODevice::WriteOnly));
      index.write(R"({"codes": [{"code": "cn", "ruleCount": 5}, {"code": "ru", "ruleCount": 5},
                              {"code": "category-ru", "ruleCount": 5}]})");
    }
  }

  // Rewrites the stored mode and leaves a running connection as it is. Expert mode is switched off
  // unless the caller asks for it.
  void useMode(TrafficMode mode, bool expert = false) {
    ConnectionConfiguration config = stored();
    config.connection.trafficMode = mode;
    config.connection.expert = expert;
    store(config);
  }

  SmartRoutingEditorService editor() {
    SmartRoutingEditorService::Dependencies d;
    // The answer is read when the test is made and not when the service is built, so a test may
    // change coreAnswer between two saves of the same service.
    d.testXray = [this](std::string) -> QCoro::Task<std::string> {
      ++coreTests;
      co_return coreAnswer;
    };
    // The catalog comes from the real asset, but the two lists of available codes are fixed, so
    // the regions on offer do not depend on the index files.
    d.regions = []() -> QCoro::Task<RegionCatalog> {
      co_return RegionCatalog::fromJson(RegionCatalog::loadAsset(), {"cn", "ru"}, {"cn", "category-ru"});
    };
    return SmartRoutingEditorService(db(), *coordinator, d);
  }

  SmartRoutingEditorService::ConfirmReconnect answer(bool yes) {
    return [this, yes]() -> QCoro::Task<bool> {
      ++questions;
      co_return yes;
    };
  }

  // Settings are not edited in place: the fields are copied, changed and built into a new object.
  // The base stays intact, which matters because save also takes the loaded configuration to
  // compare with the stored one.
  static SmartRoutingSettings with(const SmartRoutingSettings& base,
                                   const std::function<void(SmartRoutingSettings::Fields&)>& change) {
    SmartRoutingSettings::Fields fields = base.fields();
    change(fields);
    return SmartRoutingSettings(fields);
  }

  int coreTests = 0;
  int questions = 0;
  std::string coreAnswer;
};

TEST_F(SmartRoutingEditorTest, AProbeChangeOfRoundRobinIsStoredWithoutQuestionRestartOrTest) {
  connect();
  SmartRoutingEditorService service = editor();
  const SmartRoutingEditorDraft draft = run(service.load());
  const auto next = with(draft.configuration.connection.smart,
                         [](auto& f) { f.selection.probeURL = "https://127.0.0.1/generate_204"; });
  // The declining answer acts as a trap: had the user been asked, save would return false and
  // store nothing.
  EXPECT_TRUE(run(service.save(answer(false), draft.configuration, next)));
  // One sum covers all four counters, the core test included, because none of them ever goes down.
  EXPECT_EQ(questions + starts + stops + coreTests, 0);
  EXPECT_EQ(stored().connection.smart.selection().probeURL, "https://127.0.0.1/generate_204");
}

TEST_F(SmartRoutingEditorTest, ADirectRegionAddedAsksAndADeclineStoresNothing) {
  connect();
  SmartRoutingEditorService service = editor();
  const SmartRoutingEditorDraft draft = run(service.load());
  const std::string before = storedText();
  const auto next = with(draft.configuration.connection.smart, [](auto& f) { f.directRegions = {"CN", "RU"}; });

  // The first attempt is declined, so the question must come before the write and before the
  // running core is touched.
  EXPECT_FALSE(run(service.save(answer(false), draft.configuration, next)));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(storedText(), before);
  EXPECT_EQ(starts + stops, 0);

  // The draft is reused without loading again. This works because the declined attempt left the
  // stored configuration as it was when the draft was loaded.
  EXPECT_TRUE(run(service.save(answer(true), draft.configuration, next)));
  EXPECT_EQ(questions, 2);
  // Accepting costs exactly one stop and one start, and the restarted core must hold the same
  // regions as the database.
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stored().connection.smart.directRegions(), (std::vector<std::string>{"CN", "RU"}));
  EXPECT_EQ(runtime->configuration().connection.smart.directRegions(), (std::vector<std::string>{"CN", "RU"}));
}

TEST_F(SmartRoutingEditorTest, ModesThatDoNotRunSmartRoutingNeverAskOrReconnect) {
  struct Case {
    const char* what;
    TrafficMode mode;
    bool expert;
  };
  // Each case blocks smart routing in its own way: the first by the mode, the second by expert
  // mode although the stored mode is smart.
  const std::vector<Case> cases = {
      {"all VPN", TrafficMode::allVpn, false},
      {"expert", TrafficMode::smart, true},
  };
  for (const Case& c : cases) {
    // The connection is always started in all-VPN mode, and the case's mode is stored afterwards,
    // so there is a live tunnel that a wrong decision would restart.
    useMode(TrafficMode::allVpn);
    connect();
    useMode(c.mode, c.expert);
    SmartRoutingEditorService service = editor();
    const SmartRoutingEditorDraft draft = run(service.load());
    // Flipping the value guarantees a real change whatever was stored before, including by the
    // previous case.
    const auto next = with(draft.configuration.connection.smart, [](auto& f) { f.directPrivate = !f.directPrivate; });
    EXPECT_TRUE(run(service.save(answer(false), draft.configuration, next))) << c.what;
    EXPECT_EQ(questions + starts + stops, 0) << c.what;
    EXPECT_EQ(stored().connection.smart.directPrivate(), next.directPrivate()) << c.what;
    // Disconnecting adds to the stop counter, but the next connect resets it, so the cases do not
    // disturb each other.
    run(coordinator->disconnect());
  }

  // A provider configuration selected as the one server while a connection runs.
  useMode(TrafficMode::allVpn);
  connect();
  const std::int64_t sub = addSubscription(QStringLiteral("providerManaged"));
  const std::int64_t provider = addProvider(sub);
  ConnectionConfiguration config = stored();
  config.connection.trafficMode = TrafficMode::smart;
  // The stored mode is smart and expert is off, so the selected provider configuration is what
  // must keep the edit from asking or reconnecting.
  config.connection.selection = ServerSelection{SelectionKind::server, provider};
  store(config);
  SmartRoutingEditorService service = editor();
  const SmartRoutingEditorDraft draft = run(service.load());
  const auto next = with(draft.configuration.connection.smart, [](auto& f) { f.blockAds = true; });
  EXPECT_TRUE(run(service.save(answer(false), draft.configuration, next)));
  EXPECT_EQ(questions + starts + stops, 0);
  EXPECT_TRUE(stored().connection.smart.blockAds());
}

TEST_F(SmartRoutingEditorTest, EntryCountAloneIsNoRuntimeChangeForOneSelectedServer) {
  // An empty catalog is enough, since the two sides differ in the entry count and not in their
  // regions.
  const RegionCatalog catalog;
  ConnectionSettings single;
  single.selection = ServerSelection{SelectionKind::server, serverId};
  SmartRoutingSettings::Fields more = single.smart.fields();
  more.entryCount = 3;
  // With one selected server there is nothing to spread over several entries, so raising the count
  // to 3 changes nothing at run time. Under the default selection below, the same edit does count.
  EXPECT_TRUE(SmartRoutingEditorService::sameRuntime(single, SmartRoutingSettings(more), catalog));
  ConnectionSettings automatic;
  EXPECT_FALSE(SmartRoutingEditorService::sameRuntime(automatic, SmartRoutingSettings(more), catalog));
}

TEST_F(SmartRoutingEditorTest, AnInvalidFinalExitFailsAndStoresNothing) {
  const std::int64_t broken = addSubscription(QStringLiteral("providerManaged"));
  const std::int64_t notAnOutbound = addProvider(broken);
  ConnectionConfiguration config = stored();
  // The server is selected explicitly, so that choosing it again as the final exit becomes the
  // first invalid case.
  config.connection.selection = ServerSelection{SelectionKind::server, serverId};
  store(config);
  struct Case {
    const char* what;
    std::int64_t exit;
  };
  // Three different reasons lead to the same message: the exit equals the entry server, the id has
  // no row, or the row holds a provider configuration and not a single outbound.
  for (const Case& c : std::vector<Case>{
           {"the selected server", serverId}, {"a missing row", serverId + 99}, {"a provider row", notAnOutbound}}) {
    SmartRoutingEditorService service = editor();
    const SmartRoutingEditorDraft draft = run(service.load());
    const std::string before = storedText();
    const auto next = with(draft.configuration.connection.smart, [&](auto& f) { f.finalExitId = c.exit; });
    EXPECT_EQ(failureOf(service.save(answer(true), draft.configuration, next)), "Invalid final exit selection")
        << c.what;
    EXPECT_EQ(storedText(), before) << c.what;
  }
  // A second ordinary server shows that the refusals above were due to the choice of exit and not
  // to the setting itself.
  const std::int64_t exit = addServer("exit");
  SmartRoutingEditorService service = editor();
  const SmartRoutingEditorDraft draft = run(service.load());
  // The draft carries display names along with ids. "a" is the name of the server stored by the
  // fixture, and the exit's name appears once the new setting is loaded again.
  EXPECT_EQ(draft.selectionName, std::optional<std::string>("a"));
  const auto next = with(draft.configuration.connection.smart, [&](auto& f) { f.finalExitId = exit; });
  EXPECT_TRUE(run(service.save(answer(true), draft.configuration, next)));
  EXPECT_EQ(run(service.load()).finalExitName, std::optional<std::string>("exit"));
}

TEST_F(SmartRoutingEditorTest, FakeDnsIsProvedByTheCoreAndAStaleDraftIsRefused) {
  SmartRoutingEditorService service = editor();
  const SmartRoutingEditorDraft draft = run(service.load());
  const auto fake = with(draft.configuration.connection.smart, [](auto& f) { f.fakeDns = true; });
  // Any text from the core counts as a refusal. The save must then fail with the validation code
  // and leave the stored text alone, even though the user would have agreed.
  coreAnswer = "fakedns pool overlaps";
  const std::string before = storedText();
  EXPECT_EQ(failureOf(service.save(answer(true), draft.configuration, fake)), "xrayValidation");
  EXPECT_EQ(coreTests, 1);
  EXPECT_EQ(storedText(), before);

  // Another screen stored a change after this draft was loaded.
  ConnectionConfiguration other = stored();
  other.connection.smart = with(other.connection.smart, [](auto& f) { f.blockAds = true; });
  store(other);
  // The core would now accept, so the second refusal can come only from the draft being out of
  // date.
  coreAnswer.clear();
  EXPECT_EQ(failureOf(service.save(answer(true), draft.configuration, fake)), "configurationChanged");
  // The other screen's change survives and the refused draft leaves no trace, so neither a full
  // overwrite nor a partial merge took place.
  EXPECT_TRUE(stored().connection.smart.blockAds());
  EXPECT_FALSE(stored().connection.smart.fakeDns());
}

#ifdef TOVIK_HAS_CORE_LIBRARY
TEST(SmartRoutingValidationTest, TheStandInCoreAcceptsTheTestConfiguration) {
  test::CoreLibrary core;
  ASSERT_TRUE(core.loaded());
  SmartRoutingSettings::Fields fields;
  // The optional features are switched on together, because each adds its own part to the
  // generated configuration and the parts must also be valid side by side. The default settings
  // are tested after them as the plain case.
  fields.entryCount = 3;
  fields.fakeDns = true;
  fields.fragment = true;
  fields.selection.type = "leastPing";
  fields.dns.nonAddressPolicy = NonAddressDnsPolicy::empty;
  EXPECT_EQ(core.testXray(SmartRoutingEditorService::validationJson(SmartRoutingSettings(fields))), "");
  EXPECT_EQ(core.testXray(SmartRoutingEditorService::validationJson(SmartRoutingSettings())), "");
}
#endif

}  // namespace
}  // namespace tovik
