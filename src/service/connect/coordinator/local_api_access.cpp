#include "service/connect/coordinator/local_api_access.h"

namespace tovik {
namespace {

std::optional<LocalApiAccess>& installed() {
  static std::optional<LocalApiAccess> access;
  return access;
}

}  // namespace

LocalApiAccess LocalApiAccess::disabledDefault() {
  LocalApiAccess access;
  access.reservedPort = []() -> QCoro::Task<int> { co_return kDefaultPort; };
  access.listening = [] { return false; };
  access.loadEnabled = []() -> QCoro::Task<bool> { co_return false; };
  return access;
}

LocalApiAccess LocalApiAccess::current() { return installed() ? *installed() : disabledDefault(); }

void LocalApiAccess::install(std::optional<LocalApiAccess> access) { installed() = std::move(access); }

}  // namespace tovik
