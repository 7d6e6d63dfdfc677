/*
 * Encrypts and decrypts secrets with AES-256-GCM through OpenSSL, both directions sharing one key
 * that is fetched on demand and cached under a mutex. Protecting builds version, nonce, cipher
 * text and tag in a single buffer; unprotecting splits the same layout and releases the text only
 * when the tag matches. Protecting reports failures by throwing, while unprotecting gives no value
 * for a bad input, key or tag.
 */
#include "platform/posix/secret/aes_gcm_secret_protector.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "core/errors/errors.h"

namespace tovik {

namespace {

constexpr char kVersion = 0x01;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) throw StateError("Secret protection failed: no cipher context");
  return context;
}

const unsigned char* bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }
unsigned char* bytes(QByteArray& data) { return reinterpret_cast<unsigned char*>(data.data()); }

}  // namespace

AesGcmSecretProtector::AesGcmSecretProtector(std::function<QByteArray()> keySource)
    : keySource_(std::move(keySource)) {}

QByteArray AesGcmSecretProtector::key_() {
  // The lock is held while the source runs, so concurrent first callers wait for one fetch. A
  // source that throws or gives a wrong size leaves the cache empty, and the next call asks again.
  std::lock_guard lock(mutex_);
  if (!cachedKey_) {
    QByteArray key = keySource_();
    if (key.size() != kKeySize) throw StateError("Secret protection key has the wrong size");
    cachedKey_ = std::move(key);
  }
  return *cachedKey_;
}

QByteArray AesGcmSecretProtector::protect(const QByteArray& clear) {
  const QByteArray key = key_();
  // A 5-byte secret gives 1 + 12 + 5 + 16 = 34 bytes, with the cipher text at offset 13 and the
  // tag at offset 18.
  QByteArray out(1 + kNonceSize + clear.size() + kTagSize, '\0');
  out[0] = kVersion;
  unsigned char* nonce = bytes(out) + 1;
  if (RAND_bytes(nonce, kNonceSize) != 1) throw StateError("Secret protection failed: no random nonce");

  auto context = newContext();
  int length = 0;
  const unsigned char version = static_cast<unsigned char>(kVersion);
  // The cipher must be chosen before the nonce length, and the key and nonce come last. A null
  // output pointer feeds the version in as associated data, covered by the tag but not encrypted.
  bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce) == 1 &&
            EVP_EncryptUpdate(context.get(), nullptr, &length, &version, 1) == 1;  // the version is authenticated
  unsigned char* cipher = nonce + kNonceSize;
  int written = 0;
  ok = ok && EVP_EncryptUpdate(context.get(), cipher, &length, bytes(clear), static_cast<int>(clear.size())) == 1;
  written = length;
  ok = ok && EVP_EncryptFinal_ex(context.get(), cipher + written, &length) == 1;
  written += length;
  ok = ok && written == clear.size() &&
       EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + written) == 1;
  if (!ok) throw StateError("Secret protection failed");
  return out;
}

std::optional<QByteArray> AesGcmSecretProtector::unprotect(const QByteArray& protectedBytes) {
  // The shortest valid form is 29 bytes, an empty secret; this check also keeps cipherSize from
  // going negative.
  if (protectedBytes.size() < 1 + kNonceSize + kTagSize || protectedBytes[0] != kVersion) return std::nullopt;
  QByteArray key;
  try {
    key = key_();
  } catch (...) {
    return std::nullopt;
  }
  const unsigned char* nonce = bytes(protectedBytes) + 1;
  const unsigned char* cipher = nonce + kNonceSize;
  const int cipherSize = static_cast<int>(protectedBytes.size()) - 1 - kNonceSize - kTagSize;
  QByteArray tag = protectedBytes.right(kTagSize);
  QByteArray clear(cipherSize, '\0');

  auto context = newContext();
  int length = 0;
  const unsigned char version = static_cast<unsigned char>(kVersion);
  bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce) == 1 &&
            EVP_DecryptUpdate(context.get(), nullptr, &length, &version, 1) == 1 &&
            EVP_DecryptUpdate(context.get(), bytes(clear), &length, cipher, cipherSize) == 1;
  const int written = length;
  // The tag must be set before the final call. The buffer already holds decrypted but unverified
  // text here, so it may be returned only after that call succeeds.
  ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) == 1 &&
       EVP_DecryptFinal_ex(context.get(), bytes(clear) + written, &length) == 1;  // checks the tag
  if (!ok) return std::nullopt;
  return clear;
}

}  // namespace tovik
