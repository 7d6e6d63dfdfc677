// The secret protector behind the secret store plugin: nothing is loaded until a secret is first
// sealed, then the real protector (keyring or key file) seals and opens through the plugin.

#include "core/plugins/plugin_secret_protector.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "core/plugins/plugin_loader.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

bool mapped(const QString& library) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library.toUtf8());
}

TEST(PluginSecretProtector, LoadsTheStoreOnFirstUseAndSealsWithItsKeyFile) {
  test::TempDir dir;
  // No keyring answers here, so the key file in the given folder seals.
  qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + QFile::encodeName(dir.file("no-bus")));
  PluginSecretProtector protector(dir.path());
  EXPECT_FALSE(mapped(QStringLiteral("libtovik_secret_store")));
  EXPECT_FALSE(mapped(QStringLiteral("libsecret-1")));

  const QByteArray sealed = protector.protect("token");
  EXPECT_TRUE(mapped(QStringLiteral("libtovik_secret_store")));
  EXPECT_NE(sealed, QByteArray("token"));
  EXPECT_EQ(protector.sealingSource(), QStringLiteral("file"));
  EXPECT_EQ(protector.unprotect(sealed), QByteArray("token"));
  EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("protection.key"))).permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());

  // A later start opens what this one sealed, with the same key file.
  PluginSecretProtector later(dir.path());
  EXPECT_EQ(later.unprotectWith(QStringLiteral("file"), sealed), QByteArray("token"));
  EXPECT_EQ(later.unprotect("not sealed by us"), std::nullopt);
}

TEST(PluginLoader, AMissingPluginFailsNamingIt) {
  try {
    loadPlugin(QStringLiteral("tovik_no_such_plugin"));
    ADD_FAILURE() << "loaded";
  } catch (const StateError& error) {
    EXPECT_NE(std::string(error.what()).find("tovik_no_such_plugin"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tovik
