#pragma once

// Storing a changed core-logging section of the platform policy: refused when someone changed
// it since the screen loaded it, nothing to do when it is unchanged, and, while connected, only
// after the user agreed to reconnect.

#include <QCoroTask>
#include <functional>

#include "core/tools/json.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

// What the log policy needs of the connection coordinator.
struct LogPolicyCoordinator {
  std::function<QCoro::Task<ConnectionConfiguration>()> configuration;
  std::function<ConnectionView()> view;
  std::function<QCoro::Task<void>(ConnectionConfiguration, ConnectionApplyOptions)> apply;

  static LogPolicyCoordinator of(ConnectionCoordinator& coordinator);
};

// True when stored or nothing to store; false when the user declined the reconnection.
// ConnectionHostException "configurationChanged" when the stored log section differs from
// expected's; the policy's own error for an invalid section.
QCoro::Task<bool> saveRuntimeLogPolicy(ConnectionConfiguration expected,
                                       std::function<QCoro::Task<bool>()> confirmReconnect,
                                       LogPolicyCoordinator coordinator, Json log);

}  // namespace tovik
