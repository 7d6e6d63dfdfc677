#pragma once

// A protector that keeps secrets as they are, for tests that store secrets but do not look at
// how they are protected.

#include <QByteArray>
#include <optional>

#include "core/interfaces/secret_protector.h"

namespace tovik::test {

class ClearSecretProtector final : public SecretProtector {
 public:
  QByteArray protect(const QByteArray& clear) override { return clear; }
  std::optional<QByteArray> unprotect(const QByteArray& bytes) override { return bytes; }
};

}  // namespace tovik::test
