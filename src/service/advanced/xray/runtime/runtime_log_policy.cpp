/*
 * Replaces the log section of the stored policy and leaves the rest of the configuration as it was
 * stored. The save reads the configuration, compares log sections, asks for consent when
 * connected, and then passes an edited copy to the coordinator. It reaches the coordinator through
 * three functions alone.
 */
#include "service/advanced/xray/runtime/runtime_log_policy.h"

#include "service/connect/runtime/connection_host_exception.h"

namespace tovik {

namespace {

std::string logSection(const ConnectionConfiguration& configuration) {
  // A missing section is written as null, so missing and null compare equal.
  const Json policy = configuration.policy.toJson();
  const auto log = policy.find("log");
  return writeJsonCompact(log == policy.end() ? Json() : *log);
}

}  // namespace

// The functions hold a reference, so the coordinator must outlive the returned object and any save
// using it.
LogPolicyCoordinator LogPolicyCoordinator::of(ConnectionCoordinator& coordinator) {
  LogPolicyCoordinator target;
  target.configuration = [&coordinator] { return coordinator.configuration(); };
  target.view = [&coordinator] { return coordinator.view(); };
  target.apply = [&coordinator](ConnectionConfiguration configuration, ConnectionApplyOptions options) {
    return coordinator.apply(std::move(configuration), std::move(options));
  };
  return target;
}

QCoro::Task<bool> saveRuntimeLogPolicy(ConnectionConfiguration expected,
                                       std::function<QCoro::Task<bool>()> confirmReconnect,
                                       LogPolicyCoordinator coordinator, Json log) {
  const ConnectionConfiguration stored = co_await coordinator.configuration();
  if (logSection(stored) != logSection(expected)) throw ConnectionHostException("configurationChanged");
  if (writeJsonCompact(log) == logSection(stored)) co_return true;

  const bool connected = coordinator.view().phase == ConnectionPhase::connected;
  if (connected && !co_await confirmReconnect()) co_return false;

  Json policy = stored.policy.toJson();
  policy["log"] = std::move(log);
  // Starting from stored, not expected, keeps changes made to other sections since the caller
  // loaded its copy.
  ConnectionConfiguration next = stored;
  next.policy = PlatformPolicy::fromJson(policy);
  ConnectionApplyOptions options;
  // This is the state read before the confirmation, the one the edit is based on.
  options.expectedConfiguration = stored.encode();
  options.allowReconnect = connected;
  co_await coordinator.apply(std::move(next), std::move(options));
  co_return true;
}

}  // namespace tovik
