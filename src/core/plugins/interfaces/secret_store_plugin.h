#pragma once

// What the secret store plugin offers: this platform's secret protector (keys in the desktop
// keyring, or in a key file of the user's own).

#include <QString>
#include <QtPlugin>
#include <memory>

#include "core/interfaces/secret_protector.h"

namespace tovik {

inline constexpr char kSecretStorePlugin[] = "tovik_secret_store";

class SecretStorePlugin {
 public:
  virtual ~SecretStorePlugin() = default;

  // The protector whose key file, when it needs one, lies in `keyFolder`.
  virtual std::shared_ptr<SecretProtector> makeSecretProtector(const QString& keyFolder) = 0;
};

}  // namespace tovik

Q_DECLARE_INTERFACE(tovik::SecretStorePlugin, "org.tovik.SecretStorePlugin/1")
