// The Xray runtime holder over the real coordinator (fake native side), a real database and a
// real preference file: loading, the log section's save with its reconnect question, the LAN
// proxy switch, and the texts of the runtime card.

#include <gtest/gtest.h>

#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/advanced/xray/runtime/runtime_status_rules.h"
#include "pages/advanced/xray/runtime/xray_runtime_controller.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// The texts are a function-local static, so the returned reference stays valid until the process
// ends and the tests share one instance.
const AppLocalizations& english() {
  static const AppLocalizationsEn texts;
  return texts;
}

// Parts left out stay empty. runtimeWith({}) is therefore a runtime without nodes, profile or raw
// name, which the rules treat differently from having no runtime at all.
ConnectionRuntime runtimeWith(std::vector<RuntimeNode> entries, std::optional<RuntimeNode> exit = std::nullopt,
                              std::optional<RuntimeProfile> profile = std::nullopt,
                              std::optional<std::string> raw = std::nullopt) {
  ConnectionRuntime::Fields f;
  f.entries = std::move(entries);
  f.finalExit = std::move(exit);
  f.profile = std::move(profile);
  f.rawName = std::move(raw);
  return ConnectionRuntime(f);
}

TEST(RuntimeStatusRules, UptimeIsHoursThenTwoDigitMinutesAndSeconds) {
  using std::chrono::seconds;
  EXPECT_EQ(formatUptime(seconds(0)), "0:00:00");
  EXPECT_EQ(formatUptime(seconds(7)), "0:00:07");
  // Hours are neither padded nor wrapped at a day: 27 * 3600 + 3 * 60 + 9 = 97389 seconds gives
  // "27:03:09", not one day and three hours.
  EXPECT_EQ(formatUptime(seconds(3600 * 27 + 3 * 60 + 9)), "27:03:09");
  // A negative duration is shown as zero instead of with a minus sign.
  EXPECT_EQ(formatUptime(seconds(-5)), "0:00:00");
}

TEST(RuntimeStatusRules, CurrentConnectionNamesWhatRuns) {
  using P = ConnectionPhase;
  const auto two = runtimeWith({RuntimeNode(1, "Paris"), RuntimeNode(2, "Rome")}, RuntimeNode(3, "Oslo"));
  const auto profile =
      runtimeWith({RuntimeNode(1, "Paris")}, std::nullopt, RuntimeProfile{5, 6, "Provider", "Remnawave"});
  const auto raw = runtimeWith({}, std::nullopt, std::nullopt, std::string("My raw"));
  const auto complete = runtimeWith({});
  struct Case {
    ConnectionPhase phase;
    std::optional<ConnectionRuntime> runtime;
    QString text;
  };
  // The phase decides before the runtime does: a failed phase reads "Not running" although a
  // runtime is present, while connecting or connected without one gives the unknown value. Within
  // a runtime, the profile's "Provider" wins over its entry "Paris", and a runtime with no parts
  // is named as a complete configuration.
  const std::vector<Case> cases = {
      {P::disconnected, std::nullopt, "Not running"},
      {P::failed, two, "Not running"},
      {P::connecting, std::nullopt, kUnknownValue},
      {P::connected, std::nullopt, kUnknownValue},
      {P::connected, two, "Paris + Rome \u2192 Oslo"},
      {P::disconnecting, profile, "Provider"},
      {P::connected, raw, "My raw"},
      {P::connected, complete, "Complete Xray configuration"},
  };
  for (const Case& c : cases) {
    ConnectionView view;
    view.phase = c.phase;
    view.runtime = c.runtime;
    EXPECT_EQ(currentConnectionText(english(), view), c.text) << connectionPhaseName(c.phase);
  }
}

TEST(RuntimeStatusRules, StatusLabelsAndSpeedSummary) {
  using P = ConnectionPhase;
  // Preparing and connecting share one label, so the user sees no change between these two phases.
  const std::vector<std::pair<P, QString>> labels = {
      {P::disconnected, "Disconnected"}, {P::preparing, "Connecting…"},        {P::connecting, "Connecting…"},
      {P::connected, "Connected"},       {P::disconnecting, "Disconnecting…"}, {P::failed, "Connection failed"}};
  for (const auto& [phase, text] : labels) EXPECT_EQ(runtimeStatusLabel(english(), phase), text);
  EXPECT_EQ(speedSummary(english(), 5, PingUrl::cloudflare), "5 seconds \u00b7 Cloudflare");
  EXPECT_EQ(speedSummary(english(), 8, PingUrl::custom), "8 seconds \u00b7 Custom URL");
  // The summary shows whole seconds, so a timeout of 6.4 reads as 6.
  EXPECT_EQ(speedSummary(english(), 6.4, PingUrl::google), "6 seconds \u00b7 Google");
}

// Fixture for the controller tests. SetUp builds what the holder depends on, and each test calls
// open() itself, which leaves room to change inputs such as reservedPort first. Stored values are
// read back through the coordinator and edited ones through state(), so a test can tell a saved
// change from a pending one.
class XrayRuntimeControllerTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    storeServerForAllTraffic();
    coordinator = make();
    PolicyEditorOptions options;
    // The lambda reads the member when it is called, so a value set by a test after SetUp still
    // takes effect.
    options.reservedPort = [this]() -> QCoro::Task<int> { co_return reservedPort; };
    editor = std::make_unique<PolicyEditorService>(db(), *coordinator, std::move(options));
  }
  // The holder keeps raw pointers to the coordinator, the editor and the database, so it is closed
  // and destroyed before them. It is null when a test ended before open() created it.
  void TearDown() override {
    if (holder) run(holder->close());
    holder.reset();
    editor.reset();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }
  // Creates the holder and returns once its first load is over. A failed ASSERT in here leaves
  // only this helper, not the calling test.
  void open() {
    XrayRuntimeController::Services s;
    s.coordinator = coordinator.get();
    s.database = &db();
    s.preferences = &preferences;
    s.policyEditor = editor.get();
    s.readVersion = []() -> QCoro::Task<std::string> { co_return std::string("25.1.1"); };
    holder = std::make_unique<XrayRuntimeController>(s, ui);
    ASSERT_TRUE(waitUntil([&] { return !holder->state().loading; }));
    settle();
  }
  // Applies the stored configuration unchanged, with the request to connect, then waits until the
  // holder itself reports the connection. Without a holder there is nothing to wait for.
  void connect() {
    ConnectionApplyOptions options;
    options.connect = true;
    run(coordinator->apply(run(coordinator->configuration()), options));
    ASSERT_TRUE(waitUntil([&] { return holder == nullptr || holder->state().connected(); }));
  }
  // Reads the log section from the coordinator's configuration, never from the holder, so edits
  // that are not saved yet do not show up here.
  Json storedLog() { return run(coordinator->configuration()).policy.toJson()["log"]; }
  const XrayRuntimePageState& state() const { return holder->state(); }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<PolicyEditorService> editor;
  PreferencesKey preferences{std::make_shared<PreferenceStore>(dir_.file("preferences.json"))};
  int reservedPort = 18587;
  RecordingPageUi ui;
  // Declared last, so it is also destroyed first among these members, before the services and the
  // UI it refers to.
  std::unique_ptr<XrayRuntimeController> holder;
};

TEST_F(XrayRuntimeControllerTest, DisconnectedWithoutAStartFileHasNoRuntimeToShow) {
  open();
  EXPECT_TRUE(state().base.has_value());
  EXPECT_FALSE(state().runtime.has_value());
  EXPECT_EQ(state().xrayVersion, "25.1.1");
  EXPECT_EQ(state().uptime, kUnknownValue);
  EXPECT_EQ(currentConnectionText(english(), state().connection), "Not running");
  EXPECT_EQ(holder->configParams(english()), std::nullopt);
  EXPECT_EQ(holder->logPath(false), std::nullopt);
  EXPECT_EQ(holder->speedSummary(english()), "5 seconds \u00b7 Cloudflare");
  EXPECT_FALSE(state().logsEnabled());
  EXPECT_EQ(state().level(), "warning");
}

TEST_F(XrayRuntimeControllerTest, ConnectedShowsTheServerAndItsConfiguration) {
  open();
  connect();
  EXPECT_EQ(currentConnectionText(english(), state().connection), "a");
  const std::optional<ConfigFileViewerParams> config = holder->configParams(english());
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->title, "Recently generated Xray configuration");
  EXPECT_TRUE(config->text.contains("outbounds"));
  // Only the presence of an uptime is checked, since its exact value depends on how long the test
  // has been running.
  EXPECT_NE(state().uptime, kUnknownValue);
}

TEST_F(XrayRuntimeControllerTest, SavingUnchangedLogSettingsOnlySaysSaved) {
  open();
  // The whole encoded configuration is compared afterwards, which would reveal a change outside
  // the log section too.
  const std::string before = run(coordinator->configuration()).encode();
  run(holder->save());
  EXPECT_EQ(ui.toasts(), QStringList{"Settings saved"});
  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_EQ(run(coordinator->configuration()).encode(), before);
}

TEST_F(XrayRuntimeControllerTest, ChangedLogSettingsAreStoredWithoutAQuestionWhileDisconnected) {
  open();
  holder->setLog("enabled", true);
  holder->setLevel(QStringLiteral("debug"));
  EXPECT_TRUE(state().dirty());
  run(holder->save());
  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_EQ(storedLog()["enabled"], true);
  EXPECT_EQ(storedLog()["level"], "debug");
  EXPECT_FALSE(state().dirty());
  EXPECT_EQ(ui.toasts(), QStringList{"Settings saved"});
}

TEST_F(XrayRuntimeControllerTest, WhileConnectedTheSaveAsksAndCancelStoresNothing) {
  open();
  connect();
  // connect() has already caused starts, so the reconnect is measured as a difference.
  const int startsBefore = starts;
  holder->setLog("enabled", true);
  // One answer for the one question expected: the user declines.
  ui.confirmAnswers = {false};
  run(holder->save());
  ASSERT_EQ(ui.confirmations.size(), 1u);
  EXPECT_EQ(ui.confirmations[0].title, "Save and reconnect");
  EXPECT_EQ(ui.confirmations[0].message,
            "The VPN will briefly disconnect and reconnect. This usually takes only a few seconds.");
  EXPECT_EQ(storedLog()["enabled"], false);
  EXPECT_TRUE(state().dirty());  // the edits stay
  EXPECT_FALSE(state().failed);
  EXPECT_TRUE(ui.toasts().isEmpty());

  // setLog is not called again: the second save works with the edit that survived the cancel.
  ui.confirmAnswers = {true};
  run(holder->save());
  EXPECT_EQ(storedLog()["enabled"], true);
  EXPECT_EQ(starts, startsBefore + 1);  // reconnected
}

TEST_F(XrayRuntimeControllerTest, AStoredSectionChangedMeanwhileFailsTheSave) {
  open();
  holder->setLog("maskIp", false);
  // Plays a second writer that goes straight to the coordinator. It changes the level while the
  // editor changed maskIp, so the save is refused although the two edits touch different fields:
  // the section is compared as a whole.
  ConnectionConfiguration other = run(coordinator->configuration());
  Json policy = other.policy.toJson();
  policy["log"]["level"] = "error";
  other.policy = PlatformPolicy::fromJson(policy);
  run(coordinator->apply(other));
  run(holder->save());
  EXPECT_TRUE(state().failed);
  EXPECT_EQ(storedLog()["maskIp"], true);
  EXPECT_FALSE(state().maskIp());  // kept for another try
}

TEST_F(XrayRuntimeControllerTest, RestoreDefaultsOnlyChangesTheEditor) {
  open();
  holder->setLog("enabled", true);
  holder->setLog("recordDns", false);
  holder->restoreDefaults();
  EXPECT_FALSE(state().logsEnabled());
  EXPECT_TRUE(state().recordDns());
  EXPECT_TRUE(state().maskIp());
  EXPECT_EQ(state().level(), "warning");
  // Nothing was saved in this test, so the stored section still equals the defaults and restoring
  // them leaves no difference.
  EXPECT_FALSE(state().dirty());
}

TEST_F(XrayRuntimeControllerTest, TheLanProxySwitchIsStoredWithoutAQuestionOrAReconnect) {
  open();
  connect();
  const int startsBefore = starts;
  run(holder->setLanProxyEnabled(true));
  EXPECT_TRUE(ui.confirmations.empty());
  // An unchanged count shows that the running connection was not restarted for the switch.
  EXPECT_EQ(starts, startsBefore);
  EXPECT_TRUE(run(coordinator->configuration()).policy.lanProxyEnabled());
  EXPECT_TRUE(state().lanProxyEnabled());
  EXPECT_EQ(ui.toasts(), QStringList{"Settings saved"});
}

TEST_F(XrayRuntimeControllerTest, ALanProxyPortThatClashesWithTheLocalApiIsRefused) {
  // With the fixture's usual 18587 the same switch is accepted, as the test above shows; this
  // value is what makes it fail.
  reservedPort = 11024;
  open();
  run(holder->setLanProxyEnabled(true));
  EXPECT_TRUE(state().failed);
  EXPECT_FALSE(state().lanProxyEnabled());
  EXPECT_FALSE(run(coordinator->configuration()).policy.lanProxyEnabled());
  // The saving flag has to drop after a refusal as well, or the switch would look busy for good.
  EXPECT_FALSE(state().lanProxySaving);
}

TEST_F(XrayRuntimeControllerTest, SpeedTestSettingsAreReadAgainAfterTheirPage) {
  open();
  PingState ping;
  ping.timeout = 8;
  ping.url = PingUrl::custom;
  ping.customUrl = "https://probe.example";
  // Written to the same preferences the holder uses, but behind its back, as another page would do
  // it.
  run(ping.saveToPreferences(preferences));
  run(holder->refreshPingSettings());
  EXPECT_EQ(holder->speedSummary(english()), "8 seconds \u00b7 Custom URL");
}

TEST_F(XrayRuntimeControllerTest, ACloseDuringTheReconnectQuestionStoresNothing) {
  open();
  connect();
  holder->setLog("enabled", true);
  // Keeps the question unanswered, so that the save is suspended in the middle when the page
  // closes.
  ui.holdAsks();
  auto saving = holder->save();
  ASSERT_TRUE(waitUntil([&] { return ui.confirmations.size() == 1u; }));
  run(holder->close());
  // The answer is yes, so the close is the only thing that can keep the save from storing.
  ui.confirmAnswers = {true};
  ui.releaseAsks();
  // Gives the resumed save the chance to write before the stored value is checked.
  settle();
  EXPECT_EQ(storedLog()["enabled"], false);
}

}  // namespace
}  // namespace tovik::test
