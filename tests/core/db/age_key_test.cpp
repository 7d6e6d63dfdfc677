// The protected age secret key: a key that cannot be unprotected is kept, never overwritten by
// a whole-row write; the key that sealed a value is recorded and used to open it; plain keys
// are protected at every opening until none is left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include "core/db/age_key_protection.h"
#include "db_test_support.h"
#include "platform/posix/secret/platform_secret_protector.h"

namespace tovik::test {
namespace {

const QString keyA = QStringLiteral("AGE-SECRET-KEY-1AAAAAA");
const QString keyB = QStringLiteral("AGE-SECRET-KEY-1BBBBBB");

class AgeKeyTest : public DbTest {
 protected:
  std::int64_t insert(const QString& key) {
    auto row = SubscriptionCompanion::insert(QStringLiteral("s"), QStringLiteral("https://s/") + key,
                                             QDateTime::fromSecsSinceEpoch(1));
    row.ageSecretKey = std::optional<QString>(key);
    return run(SubscriptionDao(db()).insertRow(row));
  }
  std::optional<QString> stored(std::int64_t id) {
    const SqlResult result =
        run(db().select(QStringLiteral("SELECT age_secret_key FROM subscription WHERE id = ?"), sqlParams(id)));
    return SqlCodec<std::optional<QString>>::read(result.rows().at(0).at(0));
  }
  SubscriptionData row(std::int64_t id) { return *run(SubscriptionDao(db()).searchRow(id)); }
  void rename(std::int64_t id, const QString& name) {
    SubscriptionData changed = row(id);
    changed.name = name;
    EXPECT_TRUE(run(SubscriptionDao(db()).updateRow(changed)));
  }
};

TEST_F(AgeKeyTest, AnUnreadableKeyIsKeptByWholeRowWritesUntilANewKeyIsSet) {
  const auto id = insert(keyA);
  const QString foreign = QStringLiteral("protected:bm90LW91cnM=");  // sealed for another account
  exec(QStringLiteral("UPDATE subscription SET age_secret_key = ? WHERE id = ?"), sqlParams(foreign, id));

  const SubscriptionData unreadable = row(id);
  EXPECT_FALSE(unreadable.ageSecretKey);
  EXPECT_TRUE(unreadable.ageSecretKeyUnreadable);
  EXPECT_FALSE(unreadable.toCompanion().ageSecretKey.present());
  rename(id, QStringLiteral("renamed"));
  EXPECT_EQ(row(id).name, QStringLiteral("renamed"));
  EXPECT_EQ(stored(id), foreign);  // byte for byte

  // A key that was never there stays absent; only a new key replaces the unreadable one.
  SubscriptionData withKey = row(id);
  withKey.ageSecretKey = keyB;
  run(SubscriptionDao(db()).updateRow(withKey));
  EXPECT_EQ(row(id).ageSecretKey, keyB);
  EXPECT_FALSE(row(id).ageSecretKeyUnreadable);

  // Clearing the flag on purpose removes the stored key.
  exec(QStringLiteral("UPDATE subscription SET age_secret_key = ? WHERE id = ?"), sqlParams(foreign, id));
  SubscriptionData cleared = row(id);
  cleared.ageSecretKeyUnreadable = false;
  run(SubscriptionDao(db()).updateRow(cleared));
  EXPECT_EQ(stored(id), std::nullopt);
}

QByteArray randomKey() {
  QByteArray key(32, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size()));
  return key;
}

TEST_F(AgeKeyTest, AValueOpensWithTheKeyThatSealedItWhicheverKeySealsNow) {
  TempDir keys;
  std::optional<QByteArray> keyring;  // what the desktop keyring answers at each start
  auto start = [&] { setSecretProtector(makePlatformSecretProtector(keys.path(), [&keyring] { return keyring; })); };

  // A start with a keyring and no key file seals with the keyring.
  keyring = randomKey();
  start();
  const auto sealedByKeyring = insert(keyA);
  EXPECT_TRUE(stored(sealedByKeyring)->startsWith(QStringLiteral("protected:keyring:")));

  // The keyring does not answer at the next start: the key file seals, the keyring's value is
  // kept unreadable, and a rename leaves it as it was.
  const QByteArray keyringKey = *keyring;
  keyring.reset();
  start();
  const auto sealedByFile = insert(keyB);
  EXPECT_TRUE(stored(sealedByFile)->startsWith(QStringLiteral("protected:file:")));
  const auto before = stored(sealedByKeyring);
  EXPECT_TRUE(row(sealedByKeyring).ageSecretKeyUnreadable);
  rename(sealedByKeyring, QStringLiteral("renamed"));
  EXPECT_EQ(stored(sealedByKeyring), before);

  // The keyring answers again: both values open, and the key file stays the sealing key.
  keyring = keyringKey;
  start();
  EXPECT_EQ(row(sealedByKeyring).ageSecretKey, keyA);
  EXPECT_EQ(row(sealedByFile).ageSecretKey, keyB);
  const auto later = insert(QStringLiteral("AGE-SECRET-KEY-1CCCCCC"));
  EXPECT_TRUE(stored(later)->startsWith(QStringLiteral("protected:file:")));

  // A value of an older version, without the name of its key, still opens.
  const QByteArray sealed = secretProtector().protect(keyA.toUtf8());
  exec(QStringLiteral("UPDATE subscription SET age_secret_key = ? WHERE id = ?"),
       sqlParams(QStringLiteral("protected:") + QString::fromLatin1(sealed.toBase64()), sealedByFile));
  EXPECT_EQ(row(sealedByFile).ageSecretKey, keyA);
}

TEST_F(AgeKeyTest, PlainKeysAreProtectedAtEveryOpeningUntilNoneIsLeft) {
  const auto id = insert(keyA);
  exec(QStringLiteral("UPDATE subscription SET age_secret_key = ? WHERE id = ?"), sqlParams(keyA, id));
  run(db().close());

  // An opening whose protection fails leaves the key as it was...
  protector_->failing = true;
  db_ = AppDatabase::createForFile(file());
  EXPECT_EQ(stored(id), keyA);
  run(db().close());

  // ...and the next opening protects it, although the file needed no upgrade.
  protector_->failing = false;
  db_ = AppDatabase::createForFile(file());
  EXPECT_NE(stored(id), keyA);
  EXPECT_TRUE(AgeKeyProtection::isProtected(*stored(id)));
  EXPECT_EQ(row(id).ageSecretKey, keyA);
}

}  // namespace
}  // namespace tovik::test
