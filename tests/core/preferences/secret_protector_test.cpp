// Secret protection on this platform: AES-256-GCM under a per-user key kept in the keyring or
// in a 0600 key file.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/errors/errors.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "platform/posix/secret/platform_secret_protector.h"
#include "platform/posix/secret/secret_key_file.h"
#include "support/temp_dir.h"

namespace tovik::test {
namespace {

// Tests sealing and opening of secrets, the file that keeps the key, and the factory that brings
// both together for the platform. The cipher tests pass the key in through a lambda, here 32
// copies of one character, and so need no disk; the others work in a temporary folder. Failures
// are expected in two forms: protect and the key file loader throw, while unprotect returns an
// empty optional for whatever it cannot open.
AesGcmSecretProtector fixedKey(char fill) {
  return AesGcmSecretProtector([fill] { return QByteArray(32, fill); });
}

// The mask drops the file type bits so the result compares directly with 0600. If stat fails, the
// zeroed struct gives mode 0, which matches no expected mode.
mode_t modeOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  return info.st_mode & 0777;
}

TEST(AesGcmSecretProtectorTest, RoundTripsAndRejectsAnythingAltered) {
  auto protector = fixedKey('a');
  for (const QByteArray& clear : {QByteArray(), QByteArray("token"), QByteArray(5000, 'x')}) {
    const QByteArray sealed = protector.protect(clear);
    EXPECT_EQ(protector.unprotect(sealed), clear);
    // Searching for an empty array would find it at position 0, so the empty clear text is
    // replaced by a word that is not expected in the sealed bytes.
    EXPECT_EQ(sealed.indexOf(clear.isEmpty() ? QByteArray("never") : clear), -1);
  }
  const QByteArray sealed = protector.protect("token");
  EXPECT_NE(protector.protect("token"), sealed) << "a fresh nonce every time";

  // XOR with 1 flips a single bit, so the byte is certain to change. GCM authenticates the data,
  // so the result must be empty and never a slightly different clear text.
  for (int position : {0, 1, 13, static_cast<int>(sealed.size()) - 1}) {
    QByteArray altered = sealed;
    altered[position] = static_cast<char>(altered[position] ^ 0x01);
    EXPECT_EQ(protector.unprotect(altered), std::nullopt) << position;
  }
  // Cut and empty input must be turned away like altered input, and so must the right bytes under
  // another key.
  EXPECT_EQ(protector.unprotect(sealed.left(20)), std::nullopt);
  EXPECT_EQ(protector.unprotect(QByteArray()), std::nullopt);
  EXPECT_EQ(fixedKey('b').unprotect(sealed), std::nullopt);
}

TEST(AesGcmSecretProtectorTest, AFailingKeySourceFailsProtectionAndUnprotectsNothing) {
  // The return type is spelled out because a lambda that only throws would be deduced as returning
  // void.
  AesGcmSecretProtector broken([]() -> QByteArray { throw FileSystemError("no key"); });
  EXPECT_THROW(broken.protect("x"), FileSystemError);
  // The sealed value is a good one, so the empty result comes from the key source alone; its
  // exception does not leave unprotect.
  EXPECT_EQ(broken.unprotect(fixedKey('a').protect("x")), std::nullopt);
  // 16 bytes would be a valid AES-128 key, so the length has to be refused explicitly instead of
  // quietly giving a weaker cipher.
  AesGcmSecretProtector shortKey([] { return QByteArray(16, 'k'); });
  EXPECT_THROW(shortKey.protect("x"), StateError);
}

TEST(SecretKeyFileTest, CreatesAPrivateKeyOnceAndReusesIt) {
  TempDir dir;
  // The folder "nested" does not exist yet, so the loader has to create it too.
  const QString path = dir.file("nested/protection.key");
  const QByteArray key = loadOrCreateSecretKeyFile(path);
  EXPECT_EQ(key.size(), 32);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(loadOrCreateSecretKeyFile(path), key);
  EXPECT_EQ(QDir(dir.file("nested")).entryList(QDir::Files), QStringList{"protection.key"}) << "no temporary left";

  ::chmod(QFile::encodeName(path).constData(), 0644);
  EXPECT_EQ(loadOrCreateSecretKeyFile(path), key);
  EXPECT_EQ(modeOf(path), 0600u) << "a widened mode is narrowed again";
}

// Replacing a damaged key would make everything sealed under the old one unreadable, so the loader
// must fail and leave the five bytes alone.
TEST(SecretKeyFileTest, ADamagedKeyFileFailsAndIsNotReplaced) {
  TempDir dir;
  const QString path = dir.file("protection.key");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("short");
  // Closing flushes the buffered text, so the loader really sees it, and lets the same object be
  // opened for reading later.
  file.close();
  EXPECT_THROW(loadOrCreateSecretKeyFile(path), FileSystemError);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("short"));
}

TEST(SecretKeyFileTest, SomethingOtherThanAFileInTheKeysPlaceIsRefusedAtOnce) {
  // A FIFO would block the open until a writer came; a link to /dev/zero would never end.
  const struct {
    const char* name;
    // Returns void because the ASSERT macros need that; a failed one leaves just the lambda, not
    // the test.
    std::function<void(const QByteArray&)> make;
  } cases[] = {
      {"fifo", [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); }},
      {"link to /dev/zero", [](const QByteArray& path) { ASSERT_EQ(::symlink("/dev/zero", path.constData()), 0); }},
      {"folder", [](const QByteArray& path) { ASSERT_EQ(::mkdir(path.constData(), 0700), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const QString path = dir.file("protection.key");
    c.make(QFile::encodeName(path));
    // A try block instead of EXPECT_THROW, because the path inside the error is checked too. For
    // the link it must name the key file and not /dev/zero.
    try {
      loadOrCreateSecretKeyFile(path);
      ADD_FAILURE() << "accepted";
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.path(), path.toStdString());
    }
    // The thing in the key's place is left as it was; nothing is created beside it.
    EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
    // QDir::System is needed for the listing to include a FIFO or a device.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"protection.key"});
  }
}

TEST(PlatformSecretProtectorTest, WithoutAKeyringTheKeyFileInTheFolderIsUsed) {
  TempDir dir;
  auto first = makePlatformSecretProtector(dir.path(), false);
  const QByteArray sealed = first->protect("settings");
  EXPECT_TRUE(QFileInfo::exists(dir.file(kSecretKeyFileName)));
  // A later run of the application finds the same key.
  auto later = makePlatformSecretProtector(dir.path(), false);
  // The two protectors share nothing but the folder, so opening the value proves that the key was
  // kept there.
  EXPECT_EQ(later->unprotect(sealed), QByteArray("settings"));
}

TEST(PlatformSecretProtectorTest, AKeyringThatDoesNotAnswerFallsBackToTheKeyFile) {
  TempDir dir;
  const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  // qgetenv returns an empty array both for an unset and for an empty variable, so this flag
  // decides between restoring and unsetting.
  const bool hadValue = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
  // Points the session bus at a socket that does not exist in the new folder, so no keyring can be
  // reached.
  qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + QFile::encodeName(dir.file("no-bus")));
  auto protector = makePlatformSecretProtector(dir.path(), true);
  // The environment belongs to the whole process, so it is put back before the checks and later
  // tests do not inherit the dead address.
  if (hadValue) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
  } else {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  EXPECT_EQ(protector->unprotect(protector->protect("x")), QByteArray("x"));
  // The round trip alone would also pass with a keyring; the file's presence shows that the
  // fallback was taken.
  EXPECT_TRUE(QFileInfo::exists(dir.file(kSecretKeyFileName)));
}

}  // namespace
}  // namespace tovik::test
