// The secret protector over per-user data protection calls: bytes (also zero bytes) survive the
// round trip, a refused protection is raised, and what cannot be opened reads as absent.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "platform/adapters/data_protection_secret_protector.h"

namespace tovik {
namespace {

// Stands in for the platform: "sealed:" plus the bytes reversed, opened only with that mark.
DataProtectionSecretProtector fakeProtection(bool refuse = false) {
  return DataProtectionSecretProtector(
      [refuse](const std::string& clear) {
        if (refuse) throw StateError("CryptProtectData failed: 87");
        return "sealed:" + std::string(clear.rbegin(), clear.rend());
      },
      [](const std::string& sealed) -> std::optional<std::string> {
        if (sealed == "throws") throw StateError("CryptUnprotectData failed: 13");
        if (sealed.rfind("sealed:", 0) != 0) return std::nullopt;
        const std::string body = sealed.substr(7);
        return std::string(body.rbegin(), body.rend());
      });
}

TEST(DataProtectionSecretProtector, RoundTripAndFailures) {
  DataProtectionSecretProtector protector = fakeProtection();
  const QByteArray clear("to\0ken\xff", 7);
  const QByteArray sealed = protector.protect(clear);
  EXPECT_NE(sealed, clear);
  EXPECT_EQ(protector.unprotect(sealed), clear);
  EXPECT_EQ(protector.unprotectWith(QString(), sealed), clear);

  for (const QByteArray& unreadable : {QByteArray("damaged"), QByteArray("throws"), QByteArray()}) {
    EXPECT_EQ(protector.unprotect(unreadable), std::nullopt) << unreadable.toStdString();
  }

  DataProtectionSecretProtector refusing = fakeProtection(true);
  try {
    refusing.protect("x");
    FAIL() << "a refused protection must not pass";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "CryptProtectData failed: 87");
  }
}

}  // namespace
}  // namespace tovik
