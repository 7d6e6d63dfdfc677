#pragma once

// The one road by which a screen changes the platform policy of the stored connection
// configuration: the draft becomes a valid policy, a LAN proxy port that clashes with the local
// API or with the active advanced route's inbounds is refused, a configuration changed behind
// the editor is detected, and the user is asked before a change restarts the running tunnel.
// One service serves every policy page; it belongs to the application's services and outlives
// the pages, so a save that a closed page no longer waits for still ends on a live service.

#include <QCoroTask>
#include <functional>
#include <optional>

#include "core/db/sql_executor.h"
#include "service/advanced/platform_policy/platform_policy.h"
#include "service/advanced/platform_policy/windows_vpn_policy.h"
#include "service/advanced/policy_editor/policy_editor_draft.h"
#include "service/connect/connection_platform.h"
#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

struct PolicyEditorOptions {
  // Default: the running platform in its plain (not packaged) mode.
  std::optional<ConnectionPlatform> platform;
  WindowsMode windowsMode = WindowsMode::exe;
  // The local API's reserved port; default: the application's.
  std::function<QCoro::Task<int>()> reservedPort;
};

class PolicyEditorService {
 public:
  // Receives whether the change leaves the Android app selection empty.
  using Confirm = std::function<QCoro::Task<bool>(bool emptyScope)>;

  using Options = PolicyEditorOptions;

  PolicyEditorService(SqlExecutor& database, ConnectionCoordinator& coordinator, Options options = {});

  ConnectionPlatform platform() const { return platform_; }
  WindowsMode windowsMode() const { return mode_; }

  QCoro::Task<PolicyEditorDraft> load();
  // The policy the draft stands for; throws the policy's format errors. With `requireInterface`
  // a desktop policy without an outbound interface is refused (the Xray pages save without one).
  PlatformPolicy prepare(const PolicyEditorDraft& draft, bool requireInterface = true) const;
  // True once handed to the coordinator; false when the user declined the reconnect.
  QCoro::Task<bool> save(Confirm confirm, PolicyEditorDraft draft, bool requireInterface = true);

  // The members of a policy that reach the running tunnel on the platform.
  static Json effectiveRuntime(const PlatformPolicy& policy, ConnectionPlatform platform, WindowsMode mode,
                               const std::optional<TunJson>& appleTun = std::nullopt, bool applyServerDialing = true);
  static bool sameRuntime(const PlatformPolicy& before, const PlatformPolicy& after, ConnectionPlatform platform,
                          bool applyServerDialing, WindowsMode mode);
  static bool emptyAndroidScope(const PlatformPolicy& policy);

 private:
  QCoro::Task<void> validateLanProxy(const PolicyEditorDraft& draft, const PlatformPolicy& policy);
  QCoro::Task<bool> usesManagedServerDialing(const ConnectionSettings& connection);
  bool msix() const { return platform_ == ConnectionPlatform::windows && mode_ == WindowsMode::msix; }

  SqlExecutor& db_;
  ConnectionCoordinator& coordinator_;
  ConnectionPlatform platform_;
  WindowsMode mode_;
  std::function<QCoro::Task<int>()> reservedPort_;
};

}  // namespace tovik
