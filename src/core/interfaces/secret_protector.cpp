/*
 * Holds the process-wide protector behind a mutex; both are made on first use, whatever the order
 * of static initialization.
 */
#include "core/interfaces/secret_protector.h"

#include <mutex>

#include "core/errors/errors.h"

namespace tovik {

namespace {
std::mutex& protectorMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<SecretProtector>& installedProtector() {
  static std::shared_ptr<SecretProtector> protector;
  return protector;
}
}  // namespace

// The lock covers the lookup only: the reference is valid just while something still owns that
// protector.
SecretProtector& secretProtector() {
  std::lock_guard lock(protectorMutex());
  auto& protector = installedProtector();
  if (!protector) throw StateError("Secret protection is unavailable");
  return *protector;
}

void setSecretProtector(std::shared_ptr<SecretProtector> protector) {
  std::lock_guard lock(protectorMutex());
  installedProtector() = std::move(protector);
}

}  // namespace tovik
