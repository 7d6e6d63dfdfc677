/*
 * Fetches the protection key from the user's keyring through libsecret, creating and storing a
 * random one when none exists. The calls are synchronous and block until the keyring answers.
 * Every failure is returned as no key.
 */
#include "platform/posix/secret/keyring_secret_key.h"

// GLib's headers use "signals" as a member name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#include <openssl/rand.h>

#include <QDebug>

#include "platform/posix/secret/aes_gcm_secret_protector.h"

namespace tovik {

namespace {

constexpr int kKeySize = AesGcmSecretProtector::kKeySize;
const char kPurpose[] = "secret-protection";

const SecretSchema* keySchema() {
  // The schema name and the purpose attribute find the entry again. Changing either makes the
  // lookup miss the stored key and create another, which cannot open values protected before.
  static const SecretSchema schema = {
      "org.tovik.Tovik.ProtectionKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// Logs the keyring's answer (never a secret) and frees it.
void dropError(GError* error, const char* step) {
  if (!error) return;
  qDebug().noquote() << QStringLiteral("%1 failed: %2").arg(QLatin1String(step), QString::fromUtf8(error->message));
  g_error_free(error);
}

}  // namespace

std::optional<QByteArray> loadOrCreateKeyringKey() {
  GError* error = nullptr;
  gchar* stored = secret_password_lookup_sync(keySchema(), nullptr, &error, "purpose", kPurpose, nullptr);
  // A failed lookup must stop here: only a null result without an error means that no key exists
  // yet.
  if (error) {
    dropError(error, "Secret Service key lookup");
    return std::nullopt;
  }
  if (stored) {
    const QByteArray key = QByteArray::fromBase64(QByteArray(stored));
    secret_password_free(stored);
    if (key.size() == kKeySize) return key;
    // Never overwrite a keyring entry we cannot read: values protected under it stay intact.
    qDebug() << "Secret Service key lookup failed: the stored key is damaged";
    return std::nullopt;
  }

  QByteArray key(kKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) return std::nullopt;
  // The keyring call takes a null-terminated string, and random bytes may contain zeros; Base64
  // turns the 32 bytes into 44 characters.
  const QByteArray encoded = key.toBase64();
  const gboolean saved = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, "Tovik protection key",
                                                    encoded.constData(), nullptr, &error, "purpose", kPurpose, nullptr);
  // An unsaved key is not handed out, since values protected under it could not be read after a
  // restart.
  if (error || !saved) {
    dropError(error, "Secret Service key store");
    return std::nullopt;
  }
  return key;
}

}  // namespace tovik
