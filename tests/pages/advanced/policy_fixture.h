#pragma once

// The policy pages over the real policy editor service and the real coordinator (temporary
// database, the engine's real preparation, a native side that starts and stops at once), with
// the recording window port.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/db/connection_config_dao.h"
#include "core/ffi/app_host_api.h"
#include "pages/advanced/policy/policy_editor_controller.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"

namespace tovik::test {

class PolicyPagesTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    storeServerForAllTraffic();
    // The preparation's one interface, so that a connect and a save pass the interface check.
    ConnectionConfiguration config = stored();
    Json policy = config.policy.toJson();
    policy["xrayOutboundInterfaceName"] = "eth-test";
    config.policy = PlatformPolicy::fromJson(policy);
    store(config);
    coordinator = make();
  }
  void TearDown() override {
    settle();
    services_.clear();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  static PolicyEditorOptions windowsOptions(WindowsMode mode = WindowsMode::exe) {
    PolicyEditorOptions options;
    options.platform = ConnectionPlatform::windows;
    options.windowsMode = mode;
    return options;
  }

  // The pages' context over a policy editor service for the platform the test plays. Like the
  // application's, each service outlives the pages that save through it (until TearDown).
  PolicyEditorContext context(PolicyEditorOptions options = windowsOptions(), bool requireInterface = true) {
    if (!options.reservedPort) options.reservedPort = []() -> QCoro::Task<int> { co_return 18587; };
    services_.push_back(std::make_unique<PolicyEditorService>(db(), *coordinator, std::move(options)));
    PolicyEditorContext c;
    c.service = services_.back().get();
    c.coordinator = coordinator.get();
    c.requireInterface = requireInterface;
    // The host's real answers on this desktop, as the application hands them.
    c.installedApps = [] { return AppHostApi::instance().getInstalledApps(); };
    c.appleCapabilities = [] { return AppHostApi::instance().appleVpnCapabilities(); };
    return c;
  }

  // A holder with a freshly loaded draft.
  template <typename Holder = PolicyEditorController>
  std::unique_ptr<Holder> openLoaded(PolicyEditorOptions options = windowsOptions(), bool requireInterface = true) {
    auto holder = std::make_unique<Holder>(context(std::move(options), requireInterface), std::nullopt, ui);
    run(holder->load());
    EXPECT_TRUE(holder->state().draft.has_value());
    return holder;
  }

  void store(const ConnectionConfiguration& config) {
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
  }
  ConnectionConfiguration stored() {
    return ConnectionConfiguration::fromJson(
        parseJson(run(ConnectionConfigDao(db()).read()).configurationJson.toStdString()));
  }
  std::string storedText() { return run(ConnectionConfigDao(db()).read()).configurationJson.toStdString(); }

  void connectNow() {
    run(coordinator->connect());
    ASSERT_EQ(coordinator->view().phase, ConnectionPhase::connected);
    starts = 0;
    stops = 0;
  }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  RecordingPageUi ui;

 private:
  std::vector<std::unique_ptr<PolicyEditorService>> services_;
};

}  // namespace tovik::test
