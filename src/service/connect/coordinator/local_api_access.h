#pragma once

// What connection preparation needs to know of the loopback HTTP API: the port it keeps for
// itself, whether it listens now, and whether its stored settings enable it. Until the API
// service exists the default answers as a never-enabled API on its default port.

#include <QCoroTask>
#include <functional>

namespace tovik {

struct LocalApiAccess {
  static constexpr int kDefaultPort = 18587;

  std::function<QCoro::Task<int>()> reservedPort;
  std::function<bool()> listening;
  // Fails when the stored settings cannot be read.
  std::function<QCoro::Task<bool>()> loadEnabled;

  static LocalApiAccess disabledDefault();
};

}  // namespace tovik
