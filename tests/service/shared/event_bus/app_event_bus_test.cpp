// The application event bus: settings saved before they are published, transient updates,
// tracked downloads, the theme initialisation and closing.
#include <functional>

#include "core/async/completion.h"
#include "core/preferences/preferences_test_support.h"
#include "support/run_task.h"
#include "event_bus_test_support.h"

namespace tovik::test {
namespace {

class AppEventBusTest : public PreferencesFixture {
 protected:
  PreferencesKey preferences_ = newPreferences();
};

// One row of the setter table: the call to make, the raw preference key it writes, the JSON value
// expected under that key, and a check on the state that is published.
struct SetterCase {
  const char* name;
  std::function<QCoro::Task<void>(AppEventBus&)> set;
  const char* key;
  Json stored;
  std::function<bool(const AppEventBusState&)> published;
};

TEST_F(AppEventBusTest, EverySetterSavesItsPreferenceThenPublishes) {
  // The two scale rows show that the snapped value is what gets both saved and published: 62
  // becomes 50 and 63 becomes 75, so the file never holds the number that was passed in.
  const std::vector<SetterCase> cases = {
      {"theme", [](AppEventBus& b) { return b.updateThemeCode(ThemeCode::dark); }, "app2.themeCode", "dark",
       [](const AppEventBusState& s) { return s.themeCode == ThemeCode::dark; }},
      {"language", [](AppEventBus& b) { return b.updateLanguageCode(LanguageCode::zhHant); }, "app2.languageCode",
       "zhHant", [](const AppEventBusState& s) { return s.languageCode == LanguageCode::zhHant; }},
      {"sort", [](AppEventBus& b) { return b.setServerSort(ServerSortOrder::delay); }, "app2.serverSort", "delay",
       [](const AppEventBusState& s) { return s.serverSort == ServerSortOrder::delay; }},
      {"latency", [](AppEventBus& b) { return b.setLatencyDisplay(LatencyDisplay::signalBars); }, "app2.latencyDisplay",
       "signalBars", [](const AppEventBusState& s) { return s.latencyDisplay == LatencyDisplay::signalBars; }},
      {"scale 62", [](AppEventBus& b) { return b.setConnectButtonScale(62); }, "app2.connectButtonScale", 50,
       [](const AppEventBusState& s) { return s.connectButtonScale == 50; }},
      {"scale 63", [](AppEventBus& b) { return b.setConnectButtonScale(63); }, "app2.connectButtonScale", 75,
       [](const AppEventBusState& s) { return s.connectButtonScale == 75; }},
      {"compact", [](AppEventBus& b) { return b.setCompactHomeLayout(true); }, "app2.compactHomeLayout", true,
       [](const AppEventBusState& s) { return s.compactHomeLayout; }},
  };
  for (const auto& c : cases) {
    // Each row gets a new bus because the row ends by closing it, and a closed bus no longer
    // publishes.
    AppEventBus bus(preferences_);
    PublishedStates published(bus);
    runTask(c.set(bus));
    // Reads the preference file itself rather than the bus, so a setter that changed just the
    // state would not pass.
    EXPECT_EQ(readRaw()[c.key], c.stored) << c.name;
    const auto states = published.take();
    // Exactly one state per call: a setter that published before and again after saving would give
    // two.
    ASSERT_EQ(states.size(), 1u) << c.name;
    EXPECT_TRUE(c.published(states[0])) << c.name;
    EXPECT_EQ(states[0], bus.state()) << c.name;

    // Once closed, the setter still saves but publishes nothing.
    runTask(bus.close());
    runTask(c.set(bus));
    EXPECT_TRUE(published.take().empty()) << c.name;
  }
}

TEST_F(AppEventBusTest, AFailedSaveIsNotPublished) {
  // With preferences.json in place as a regular file, a path that treats it as a folder cannot be
  // created.
  writeRaw({{"unrelated", 1}});
  // The preference file's folder cannot hold the file: the save fails.
  PreferencesKey broken(std::make_shared<PreferenceStore>(dir_.file("preferences.json/inside.json")));
  AppEventBus bus(broken);
  PublishedStates published(bus);
  // Any exception type is accepted; what matters is that the failure reaches the caller rather
  // than being swallowed.
  EXPECT_ANY_THROW(runTask(bus.updateThemeCode(ThemeCode::light)));
  EXPECT_TRUE(published.take().empty());
  // The state still holds the default, so the setter must not touch it until the save has
  // succeeded.
  EXPECT_EQ(bus.state().themeCode, ThemeCode::system);
}

TEST_F(AppEventBusTest, ResetsPublishDefaultsWithoutTouchingThePreferences) {
  AppEventBus bus(preferences_);
  runTask(bus.setCompactHomeLayout(true));
  runTask(bus.setLatencyDisplay(LatencyDisplay::signalBars));
  runTask(bus.setServerSort(ServerSortOrder::name));
  // Taken after the three setters have saved values other than the defaults. If a reset wrote to
  // the file, the comparison at the end would differ.
  const Json before = readRaw();
  // The resets return no task to wait for, and their effect is visible in state() straight away.
  bus.resetCompactHomeLayout();
  bus.resetLatencyDisplay();
  bus.resetServerSort();
  EXPECT_FALSE(bus.state().compactHomeLayout);
  EXPECT_EQ(bus.state().latencyDisplay, LatencyDisplay::milliseconds);
  EXPECT_EQ(bus.state().serverSort, ServerSortOrder::defaultOrder);
  EXPECT_EQ(readRaw(), before);
}

TEST_F(AppEventBusTest, PingResultsMergeInTheirOrder) {
  AppEventBus bus(preferences_);
  const PingBatchResult failA{false, 10000, "timeout"};
  const PingBatchResult failB{false, 11000, "refused"};
  const PingBatchResult ok{true, 120, ""};
  bus.updatePingResults({{1, failA}, {3, failA}});
  // A success removes the earlier failure of id 1, and the success of id 4 adds nothing. Id 2
  // occurs twice and the later entry wins, so failB stays. Id 3 is not mentioned and keeps failA
  // from the first batch. Since order matters, the batch is a sequence of pairs that may repeat an
  // id.
  bus.updatePingResults({{1, ok}, {2, failA}, {2, failB}, {4, ok}});
  EXPECT_EQ(bus.state().pingFailures, (std::map<std::int64_t, PingBatchResult>{{2, failB}, {3, failA}}));
  bus.clearPingFailures();
  EXPECT_TRUE(bus.state().pingFailures.empty());
}

TEST_F(AppEventBusTest, UpdateInformationIsSetAndCleared) {
  AppEventBus bus(preferences_);
  bus.updateAppUpdateInfo(AppUpdateInfo{"2.0.0"});
  EXPECT_EQ(bus.state().appUpdateInfo, AppUpdateInfo{"2.0.0"});
  bus.updateAppUpdateInfo(std::nullopt);
  EXPECT_EQ(bus.state().appUpdateInfo, std::nullopt);

  // An absent value in copyWith means "keep the old one", so clearing needs its own flag. The flag
  // wins even when a new value is passed along with it, and a copy that changes another field
  // keeps 3.0.0.
  const AppEventBusState found = bus.state().copyWith({.appUpdateInfo = AppUpdateInfo{"3.0.0"}});
  EXPECT_EQ(found.copyWith({.appUpdateInfo = AppUpdateInfo{"4.0.0"}, .clearAppUpdateInfo = true}).appUpdateInfo,
            std::nullopt);
  EXPECT_EQ(found.copyWith({.pinging = true}).appUpdateInfo, AppUpdateInfo{"3.0.0"});
}

TEST_F(AppEventBusTest, OverlappingDownloadsPublishOnOnceAndOffOnceEvenWhenOneFails) {
  AppEventBus bus(preferences_);
  PublishedStates published(bus);
  // The gates hold both downloads open, so the test decides which ends first and the two are sure
  // to overlap.
  auto firstGate = Completion::create();
  auto secondGate = Completion::create();
  // The first task yields int and the second QString, so tracking works for different result
  // types. The co_await alone makes this lambda a coroutine, though it ends by throwing and has no
  // co_return.
  auto first = bus.trackDownload([firstGate]() -> QCoro::Task<int> {
    co_await firstGate->wait();
    throw std::runtime_error("subscription refresh failed");
  });
  auto second = bus.trackDownload([secondGate]() -> QCoro::Task<QString> {
    co_await secondGate->wait();
    co_return QStringLiteral("routing data");
  });
  // The flag is already set although no event has been processed since the calls, so tracking
  // starts with the call itself.
  EXPECT_TRUE(bus.state().downloading);

  firstGate->set();
  // The failure passes through to the one who waits for the task, and it still counts as the end
  // of that download.
  EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
  EXPECT_TRUE(bus.state().downloading) << "the second download still runs";
  secondGate->set();
  EXPECT_EQ(runTask(std::move(second)), QStringLiteral("routing data"));
  EXPECT_FALSE(bus.state().downloading);

  // The number of running downloads goes 0, 1, 2, 1, 0, but the flag changes just twice. The
  // second start and the first end must publish nothing.
  std::vector<bool> flags;
  for (const auto& state : published.take()) flags.push_back(state.downloading);
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

TEST_F(AppEventBusTest, TheThemeInitialisationLoadsTheStoredSettingsAndFollowsTheBranding) {
  // Mixes valid texts with ones that must fall back: "sepia" is no theme and gives system,
  // "SignalBars" differs in letter case and gives milliseconds, and the stored 63 is snapped to 75
  // on loading.
  writeRaw({{"app2.themeCode", "sepia"},
            {"app2.languageCode", "ru"},
            {"app2.serverSort", "name"},
            {"app2.latencyDisplay", "SignalBars"},
            {"app2.connectButtonScale", 63},
            {"app2.compactHomeLayout", true}});
  // Opened after the file has been written, so that loading finds these values.
  PreferencesKey stored = newPreferences();
  AppEventBus bus(stored);
  PublishedStates published(bus);
  FakeBranding branding;
  // Set before the initialisation, which asks the source for its current brand. The first state
  // must still have an empty brand, as the settings are published on their own.
  branding.current.subscriptionId = 7;

  runTask(bus.asyncInitTheme(branding));
  auto states = published.take();
  ASSERT_EQ(states.size(), 2u) << "the settings, then the branding";
  EXPECT_EQ(states[0].themeCode, ThemeCode::system);
  EXPECT_EQ(states[0].languageCode, LanguageCode::ru);
  EXPECT_EQ(states[0].serverSort, ServerSortOrder::name);
  EXPECT_EQ(states[0].latencyDisplay, LatencyDisplay::milliseconds);
  EXPECT_EQ(states[0].connectButtonScale, 75);
  EXPECT_TRUE(states[0].compactHomeLayout);
  EXPECT_TRUE(states[0].brand.isEmpty());
  EXPECT_EQ(states[1].brand.subscriptionId, 7);

  BrandState next;
  next.logo = QByteArray("png");
  // From the initialisation on, the bus follows this signal. Its state changes during the emit,
  // before any event is processed.
  emit branding.brandStateChanged(next);
  EXPECT_EQ(bus.state().brand, next);

  runTask(bus.close());
  // After closing, the same signal must leave the state alone, so the brand stays at next.
  emit branding.brandStateChanged(BrandState{});
  EXPECT_EQ(bus.state().brand, next);
  EXPECT_TRUE(published.take().size() == 1u) << "only the branding change before closing";
}

TEST_F(AppEventBusTest, ClosingStopsTheServicesOnceAndEndsPublishing) {
  int stops = 0;
  AppEventBus bus(preferences_, [&stops] { ++stops; });
  PublishedStates published(bus);
  bus.updatePinging(true);
  runTask(bus.close());
  // Changes made after closing are dropped from the state as well as from the publications, so
  // pinging stays true and just one state arrives.
  bus.updatePinging(false);
  bus.updateBrand(BrandState{1, std::nullopt, std::nullopt});
  // Closing twice is allowed, but the stop callback must not run a second time.
  runTask(bus.close());
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(bus.isActive());
  EXPECT_TRUE(bus.state().pinging);
  const auto states = published.take();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_TRUE(states[0].pinging);
}

TEST_F(AppEventBusTest, PublicationsReachListenersLaterAndInOrder) {
  AppEventBus bus(preferences_);
  std::vector<bool> seen;
  QObject::connect(&bus, &AppEventBus::stateChanged, &bus,
                   [&seen](const AppEventBusState& state) { seen.push_back(state.pinging); });
  bus.updatePinging(true);
  bus.updatePinging(false);
  bus.updatePinging(true);
  // Lets a listener call back into the bus without running in the middle of an update. The three
  // changes are then delivered one by one: they are not merged into the last value, though the
  // first and third are equal.
  EXPECT_TRUE(seen.empty()) << "nothing is delivered from inside the caller";
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(AppEventBusTest, TheNewestBusIsTheInstance) {
  auto first = std::make_unique<AppEventBus>(preferences_);
  EXPECT_EQ(AppEventBus::instance(), first.get());
  {
    AppEventBus second(preferences_);
    EXPECT_EQ(AppEventBus::instance(), &second);
  }
  // The first bus is still alive here, yet it does not become the instance again. When the newest
  // bus goes away, the instance is cleared rather than handed back to an older one.
  EXPECT_EQ(AppEventBus::instance(), nullptr);
}

}  // namespace
}  // namespace tovik::test
