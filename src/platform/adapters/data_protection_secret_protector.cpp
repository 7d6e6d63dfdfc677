/*
 * Adapts two injected std::string calls to the QByteArray interface, copying by explicit size so
 * that embedded zero bytes survive. What protect raises reaches the caller, while a raise in
 * unprotect becomes an absent value.
 */
#include "platform/adapters/data_protection_secret_protector.h"

namespace tovik {

DataProtectionSecretProtector::DataProtectionSecretProtector(Protect protect, Unprotect unprotect)
    : protect_(std::move(protect)), unprotect_(std::move(unprotect)) {}

QByteArray DataProtectionSecretProtector::protect(const QByteArray& clear) {
  const std::string sealed = protect_(clear.toStdString());
  return QByteArray(sealed.data(), static_cast<qsizetype>(sealed.size()));
}

std::optional<QByteArray> DataProtectionSecretProtector::unprotect(const QByteArray& protectedBytes) {
  // Empty input is answered here, without calling the platform.
  if (protectedBytes.isEmpty()) return std::nullopt;
  std::optional<std::string> clear;
  try {
    clear = unprotect_(protectedBytes.toStdString());
  } catch (...) {
    return std::nullopt;  // unreadable counts as absent; the cause may carry the value
  }
  if (!clear) return std::nullopt;
  return QByteArray(clear->data(), static_cast<qsizetype>(clear->size()));
}

}  // namespace tovik
