#pragma once

// The secret store plugin: this platform's secret protector (AES-256-GCM under a key from the
// Secret Service keyring or from a 0600 key file). Only this plugin links libsecret and OpenSSL.

#include <QObject>

#include "core/plugins/interfaces/secret_store_plugin.h"

namespace tovik {

class PosixSecretStorePlugin : public QObject, public SecretStorePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.tovik.SecretStorePlugin/1")
  Q_INTERFACES(tovik::SecretStorePlugin)

 public:
  std::shared_ptr<SecretProtector> makeSecretProtector(const QString& keyFolder) override;
};

}  // namespace tovik
