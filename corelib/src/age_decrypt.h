#pragma once

// The age file format (age-encryption.org/v1) with X25519 identities, on OpenSSL.

#include <string>
#include <string_view>

namespace tovik::corelib {

struct AgeKeyPair {
  std::string publicKey;  // "age1..."
  std::string secretKey;  // "AGE-SECRET-KEY-1..."
};

// True when the bytes are an age file: binary (starts with the version line) or armoured.
bool looksLikeAgeFile(std::string_view bytes);

// Decrypts a binary or armoured age file with the identities found in `identities` (one
// secret key, or the text of an identity file with comments). CoreError on a wrong key, a
// malformed key, or a corrupt or truncated file.
std::string decryptAge(std::string_view file, std::string_view identities);

AgeKeyPair generateAgeKeyPair();

// The recipient ("age1...") of a secret key, or CoreError.
std::string agePublicKeyOf(std::string_view secretKey);

}  // namespace tovik::corelib
