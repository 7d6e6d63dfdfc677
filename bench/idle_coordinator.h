#pragma once

// The connection coordinator's dependencies without its native side, for benchmarks of pages
// that need a coordinator but never connect: nothing runs, nothing is inspected, files are
// handed over at once.

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

#include "service/connect/coordinator/connection_coordinator.h"

namespace bench {

inline tovik::ConnectionCoordinator::Dependencies idleCoordinator() {
  using namespace tovik;
  ConnectionCoordinator::Dependencies d;
  d.inspect = [](std::optional<ConnectionRuntime>, std::optional<VpnStatus>) -> QCoro::Task<HostConnection> {
    co_return HostConnection{};
  };
  d.readRuntime = []() -> QCoro::Task<std::optional<ConnectionRuntime>> { co_return std::nullopt; };
  d.observeVpnStatus = []() -> QCoro::Task<void> { co_return; };
  d.disposeVpnStatus = [] {};
  d.withFiles = [](std::function<QCoro::Task<void>(const FilesTurn&)> body) -> QCoro::Task<void> {
    co_await body(FilesTurn{});
  };
  d.followApplicationState = false;
  d.trafficInterval = std::chrono::hours(1);
  return d;
}

}  // namespace bench
