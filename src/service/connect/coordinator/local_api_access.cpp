#include "service/connect/coordinator/local_api_access.h"

namespace tovik {

LocalApiAccess LocalApiAccess::disabledDefault() {
  LocalApiAccess access;
  access.reservedPort = []() -> QCoro::Task<int> { co_return kDefaultPort; };
  access.listening = [] { return false; };
  access.loadEnabled = []() -> QCoro::Task<bool> { co_return false; };
  return access;
}

}  // namespace tovik
