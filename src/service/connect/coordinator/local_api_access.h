#pragma once

// What connection preparation needs to know of the loopback HTTP API: the port it keeps for
// itself, whether it listens now, and whether its stored settings enable it. The API service
// sits above the connection engine, so the program installs its answers here at start-up
// (the composition root); until then, and in tests that install nothing, the API counts as a
// never-enabled one on its default port.

#include <QCoroTask>
#include <functional>
#include <optional>

namespace tovik {

struct LocalApiAccess {
  static constexpr int kDefaultPort = 18587;

  std::function<QCoro::Task<int>()> reservedPort;
  std::function<bool()> listening;
  // Fails when the stored settings cannot be read.
  std::function<QCoro::Task<bool>()> loadEnabled;

  static LocalApiAccess disabledDefault();

  // The process's access: the installed one, else disabledDefault().
  static LocalApiAccess current();
  // Installs the process's access; an empty argument returns to disabledDefault().
  static void install(std::optional<LocalApiAccess> access);
};

}  // namespace tovik
