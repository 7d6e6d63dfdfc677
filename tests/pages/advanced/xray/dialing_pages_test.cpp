// The server dialing and LAN proxy holders over the real policy editor service, coordinator
// (fake native side) and database.

#include <gtest/gtest.h>

#include "pages/advanced/xray/dialing/lan_proxy_controller.h"
#include "pages/advanced/xray/dialing/server_dialing_controller.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Drives the two page holders without widgets: a test seeds a policy through the coordinator,
// opens a holder on it, edits and saves, then compares the holder's state with the configuration
// read back from the coordinator. The recording UI takes the place of the user, giving prepared
// answers to questions and keeping the dialogs and page pops for the assertions. A policy has to
// be stored before its holder is opened, and a test that needs a live connection calls connect()
// before that.
class DialingPagesTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    storeServerForAllTraffic();
    coordinator = make();
    PolicyEditorOptions options;
    // Reads the member at call time, so a test can still change reservedPort after SetUp has built
    // the service.
    options.reservedPort = [this]() -> QCoro::Task<int> { co_return reservedPort; };
    editor = std::make_unique<PolicyEditorService>(db(), *coordinator, std::move(options));
  }
  // Teardown runs from user to used: the holders keep raw pointers to the editor and coordinator,
  // and the editor refers to the coordinator. Either holder may be null, as a test opens just the
  // one it needs.
  void TearDown() override {
    if (dialing) run(dialing->close());
    if (proxy) run(proxy->close());
    dialing.reset();
    proxy.reset();
    editor.reset();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }
  PolicyEditorContext context() {
    PolicyEditorContext c;
    c.service = editor.get();
    c.coordinator = coordinator.get();
    return c;
  }
  // Edits the policy as JSON and applies it through the coordinator, bypassing the editor service
  // and its save checks.
  void storePolicy(const std::function<void(Json&)>& change) {
    ConnectionConfiguration configuration = run(coordinator->configuration());
    Json policy = configuration.policy.toJson();
    change(policy);
    configuration.policy = PlatformPolicy::fromJson(policy);
    run(coordinator->apply(configuration));
  }
  void connect() {
    ConnectionApplyOptions options;
    options.connect = true;
    run(coordinator->apply(run(coordinator->configuration()), options));
    settle();
  }
  Json stored() { return run(coordinator->configuration()).policy.toJson(); }
  template <typename Holder>
  std::unique_ptr<Holder> open() {
    auto holder = std::make_unique<Holder>(context(), ui);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; after a timeout the holder is still returned.
    EXPECT_TRUE(waitUntil([&] { return !holder->state().busy; }));
    return holder;
  }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<PolicyEditorService> editor;
  RecordingPageUi ui;
  int reservedPort = 18587;
  std::unique_ptr<ServerDialingController> dialing;
  std::unique_ptr<LanProxyController> proxy;
};

TEST_F(DialingPagesTest, HappyEyeballsNeedsIpv6AndTheSystemOrDualStackStrategy) {
  // The strategy stays at its stored "system", so IPv6 alone makes the option unavailable here.
  storePolicy([](Json& p) { p["ipv6Enabled"] = false; });
  dialing = open<ServerDialingController>();
  EXPECT_FALSE(dialing->happyEyeballsAvailable());  // IPv6 off, whatever the strategy
  dialing->setHappyEyeballs(true);
  EXPECT_FALSE(dialing->dialing().happyEyeballs);
  run(dialing->close());

  storePolicy([](Json& p) {
    p["ipv6Enabled"] = true;
    p["dialing"]["happyEyeballs"] = true;
    p["dialing"]["domainStrategy"] = "ipv4First";
  });
  dialing = open<ServerDialingController>();
  EXPECT_FALSE(dialing->happyEyeballsAvailable());
  EXPECT_TRUE(dialing->dialing().happyEyeballs);  // kept, shown disabled
  // Only the strategy changes; the flag kept from the stored policy becomes effective again
  // without being set.
  dialing->setDomainStrategy(ServerDomainStrategy::system);
  EXPECT_TRUE(dialing->happyEyeballsAvailable());
  EXPECT_TRUE(dialing->dialing().happyEyeballs);
  dialing->setHappyEyeballs(false);
  EXPECT_TRUE(run(dialing->save()));
  EXPECT_EQ(stored()["dialing"]["domainStrategy"], "system");
  EXPECT_EQ(stored()["dialing"]["happyEyeballs"], false);
  // One pop in total: the first holder was closed without a save.
  ASSERT_EQ(ui.pops.size(), 1u);
  EXPECT_EQ(ui.pops[0], std::optional<QVariant>(QVariant(true)));
}

TEST_F(DialingPagesTest, ChangingTheDialingWhileConnectedAsksBeforeReconnecting) {
  connect();
  dialing = open<ServerDialingController>();
  dialing->setDomainStrategy(ServerDomainStrategy::ipv4);
  // The user declines, so save() returns false, the page stays open and the stored strategy
  // remains "system".
  ui.confirmAnswers = {false};
  EXPECT_FALSE(run(dialing->save()));
  ASSERT_EQ(ui.confirmations.size(), 1u);
  // The policy pages' one question.
  EXPECT_EQ(ui.confirmations[0].title, QStringLiteral("Apply this change?"));
  EXPECT_EQ(stored()["dialing"]["domainStrategy"], "system");
  EXPECT_TRUE(ui.pops.empty());
}

TEST_F(DialingPagesTest, LanProxyPortsAreCheckedBeforeTheService) {
  struct Case {
    QString text;
    std::optional<int> port;
  };
  // Both ends of the range are inclusive: 1024 and 65535 pass, 1023 and 65536 do not. Surrounding
  // blanks are dropped, while trailing letters reject the whole text instead of yielding 80.
  for (const Case& c : std::vector<Case>{{" 2080 ", 2080},
                                         {"1024", 1024},
                                         {"65535", 65535},
                                         {"1023", std::nullopt},
                                         {"65536", std::nullopt},
                                         {"", std::nullopt},
                                         {"80a", std::nullopt}}) {
    EXPECT_EQ(parseProxyPort(c.text), c.port) << c.text.toStdString();
  }
  proxy = open<LanProxyController>();
  EXPECT_EQ(proxy->portField(), "11024");
  proxy->portChanged("80a");
  EXPECT_FALSE(run(proxy->save()));
  EXPECT_EQ(proxy->portError(), std::optional<QString>("Enter a port between 1024 and 65535."));
  EXPECT_EQ(proxy->panelError(), std::nullopt);  // shown under the field, not in the action bar
  // 80 is out of range too, yet the message goes: editing clears it, and the range is checked
  // again on save.
  proxy->portChanged("80");  // the first change removes the message
  EXPECT_EQ(proxy->portError(), std::nullopt);
  EXPECT_EQ(proxy->state().error, std::nullopt);
  EXPECT_EQ(stored()["lanProxy"]["port"], 11024);
}

TEST_F(DialingPagesTest, ANewLanProxyPortIsStoredWithoutAQuestionWhileConnected) {
  connect();
  // Taken after connect(), so the start made by connecting is not counted against the save.
  const int startsBefore = starts;
  proxy = open<LanProxyController>();
  proxy->portChanged(" 2080 ");
  EXPECT_TRUE(run(proxy->save()));
  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_EQ(starts, startsBefore);
  EXPECT_EQ(stored()["lanProxy"]["port"], 2080);
  EXPECT_EQ(ui.pops.size(), 1u);
}

TEST_F(DialingPagesTest, APortOfTheLocalApiIsRefusedByTheServiceWhileTheProxyIsOn) {
  storePolicy([](Json& p) { p["lanProxy"]["enabled"] = true; });
  // 3000 lies within 1024 to 65535 and passes the field's own check, so the refusal comes from the
  // service and appears as the panel error, not under the field.
  reservedPort = 3000;
  proxy = open<LanProxyController>();
  proxy->portChanged("3000");
  EXPECT_FALSE(run(proxy->save()));
  ASSERT_TRUE(proxy->panelError().has_value());
  EXPECT_TRUE(proxy->panelError()->startsWith(QStringLiteral("Save failed"))) << proxy->panelError()->toStdString();
  EXPECT_EQ(proxy->portError(), std::nullopt);
  EXPECT_EQ(stored()["lanProxy"]["port"], 11024);
  EXPECT_TRUE(ui.pops.empty());
}

}  // namespace
}  // namespace tovik::test
