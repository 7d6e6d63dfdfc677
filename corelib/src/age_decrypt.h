#pragma once

// The age file format (age-encryption.org/v1) with X25519 identities, on OpenSSL.

#include <cstddef>
#include <string>
#include <string_view>

namespace tovik::corelib {

// The error texts of age decryption. Callers tell the failures apart by these exact texts, so
// they carry no detail: a wrong key and a damaged file both read as "unable to decrypt".
inline constexpr const char* kAgeInvalidKey = "invalid or unsupported age secret key";
inline constexpr const char* kAgeMissingKey = "missing age secret key";
inline constexpr const char* kAgeDecryptFailed = "unable to decrypt age subscription";
inline constexpr const char* kAgeMalformedArmor = "malformed age armor";
inline constexpr const char* kAgeTooLarge = "decrypted subscription exceeds the 16 MiB size limit";
inline constexpr const char* kAgeUnsupported = "decrypted subscription is unsupported";
inline constexpr std::size_t kAgeMaxPlainBytes = 16 * 1024 * 1024;

struct AgeKeyPair {
  std::string publicKey;  // "age1..."
  std::string secretKey;  // "AGE-SECRET-KEY-1..."
};

// True when the bytes are an age file: binary (starts with the version line) or armoured.
bool looksLikeAgeFile(std::string_view bytes);

// Decrypts a binary or armoured age file with the identities found in `identities` (one
// secret key, or the text of an identity file with comments). CoreError with one of the texts
// above: a malformed or missing key, broken armour, a wrong key or a corrupt or truncated file,
// or a plain text over the size limit.
std::string decryptAge(std::string_view file, std::string_view identities);

AgeKeyPair generateAgeKeyPair();

// The recipient ("age1...") of a secret key, or CoreError.
std::string agePublicKeyOf(std::string_view secretKey);

}  // namespace tovik::corelib
