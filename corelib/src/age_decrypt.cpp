/*
 * Opens age files with X25519 secret keys and makes new key pairs, leaving the cryptography to
 * OpenSSL. Decryption is one pass: the key text becomes raw 32-byte secrets, armour is stripped if
 * present, the header is split into stanzas, one stanza yields the 16-byte file key, and that key
 * first checks the header's MAC and then opens the payload chunk by chunk. The parsed header holds
 * views into the file bytes, so those bytes must stay in place until the payload is decrypted.
 * Structural damage behind the armour and a wrong key end in the same error text.
 */
#include "age_decrypt.h"

#include "base64.h"
#include "bech32.h"
#include "core_error.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

namespace tovik::corelib {

namespace {

constexpr std::string_view kVersionLine = "age-encryption.org/v1";
constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";
constexpr std::string_view kArmorEnd = "-----END AGE ENCRYPTED FILE-----";
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kTagSize = 16;

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Which part of the file is broken is not told: the caller only needs to know it cannot be opened.
[[noreturn]] void corrupt(const std::string&) { throw CoreError(kAgeDecryptFailed); }

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// HKDF with SHA-256 and a fixed 32-byte output. The info text keeps apart keys drawn from the same
// secret: "header" and "payload" both start from the file key yet give unrelated results.
std::string hkdf(std::string_view key, std::string_view salt, std::string_view info) {
  // An empty salt means a hash-length block of zeros (RFC 5869), which OpenSSL wants spelled out.
  std::string zeros(32, '\0');
  // The view now points into zeros, which is why that string is declared outside the condition: it
  // has to live until the derive call below.
  if (salt.empty()) salt = zeros;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), EVP_PKEY_CTX_free);
  std::string out(32, '\0');
  std::size_t length = out.size();
  // The order matters: derive_init has to come before the setters, and derive comes last. OpenSSL
  // signals failure here with zero or a negative value, hence the comparison with <= 0.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), bytes(salt), static_cast<int>(salt.size())) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), bytes(key), static_cast<int>(key.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), bytes(info), static_cast<int>(info.size())) <= 0 ||
      EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length) <= 0) {
    throw CoreError("key derivation failed");
  }
  return out;
}

// Nothing when the tag does not verify.
std::optional<std::string> openAead(std::string_view key, std::string_view nonce, std::string_view sealed) {
  // Also keeps the subtractions below from wrapping around, since sizes are unsigned.
  if (sealed.size() < kTagSize) return std::nullopt;
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string plain(sealed.size() - kTagSize, '\0');
  int length = 0;
  std::string tag(sealed.substr(sealed.size() - kTagSize));
  // The cipher is chosen first, then the nonce length, then key and nonce, because OpenSSL has to
  // know the length before it reads the nonce. It takes 32 bytes from the key pointer without
  // seeing a size, so callers must pass a key of exactly that length.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1) {
    throw CoreError("cipher set-up failed");
  }
  // With nothing but a tag in the input there is no cipher text to feed in; length stays 0 and the
  // tag check below still decides.
  if (!plain.empty() && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                                          bytes(sealed), static_cast<int>(plain.size())) != 1) {
    return std::nullopt;
  }
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1) {
    return std::nullopt;
  }
  int finalLength = 0;
  // Compares the tag. Until this succeeds the bytes in plain are unverified and must not leave the
  // function, so a failure returns nothing instead of a partial text.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &finalLength) != 1) {
    return std::nullopt;
  }
  return plain;
}

std::string x25519Public(std::string_view secret) {
  PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(secret), secret.size()), EVP_PKEY_free);
  std::string out(32, '\0');
  std::size_t length = out.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1) {
    throw CoreError(kAgeInvalidKey);
  }
  return out;
}

// The Diffie-Hellman step between one of our secrets and the ephemeral share from a stanza. A
// share OpenSSL refuses counts as a damaged file, while a bad secret is reported by x25519Public
// as an invalid key.
std::string x25519Shared(std::string_view secret, std::string_view peerPublic) {
  PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(secret), secret.size()), EVP_PKEY_free);
  PkeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublic), peerPublic.size()),
               EVP_PKEY_free);
  if (!key || !peer) corrupt("invalid X25519 share");
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  std::string out(32, '\0');
  std::size_t length = out.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0 ||
      EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length) <= 0) {
    corrupt("invalid X25519 share");
  }
  return out;
}

// Reads one key per line and skips blank lines and "#" comments. A single bad line rejects the
// whole text, even when other lines hold good keys. The loop runs while start <= size, so a last
// line without a newline is still read.
std::vector<std::string> parseIdentities(std::string_view text) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    auto decoded = bech32Decode(line);
    // bech32Decode folds to lower case, so the prefix is compared in lower case although keys are
    // written in capitals. The length check guarantees the 32 raw bytes the X25519 helpers expect.
    if (!decoded || decoded->hrp != "age-secret-key-" || decoded->bytes.size() != 32) {
      throw CoreError(kAgeInvalidKey);
    }
    keys.push_back(decoded->bytes);
  }
  if (keys.empty()) throw CoreError(kAgeMissingKey);
  return keys;
}

std::string dearmor(std::string_view text) {
  std::size_t begin = text.find(kArmorBegin);
  std::size_t end = text.find(kArmorEnd);
  // Refusing an end marker before the begin marker keeps the length computed below from wrapping.
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
    throw CoreError(kAgeMalformedArmor);
  }
  std::string_view inner = text.substr(begin + kArmorBegin.size(), end - begin - kArmorBegin.size());
  auto decoded = decodeBase64(inner, true);
  if (!decoded) throw CoreError(kAgeMalformedArmor);
  return *decoded;
}

struct Stanza {
  std::vector<std::string> args;
  std::string body;
};

struct Header {
  std::vector<Stanza> stanzas;
  std::string_view macInput;  // from the start through "---"
  std::string mac;
  std::string_view payload;
};

// Returns the line without its newline and moves position past it. A header line must end in a
// newline, so running out of input here means the file was cut off.
std::string_view readLine(std::string_view file, std::size_t& position) {
  std::size_t end = file.find('\n', position);
  if (end == std::string_view::npos) corrupt("truncated");
  std::string_view line = file.substr(position, end - position);
  position = end + 1;
  return line;
}

std::vector<std::string> splitArgs(std::string_view line) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t space = line.find(' ', start);
    if (space == std::string_view::npos) space = line.size();
    // Two spaces in a row, a leading or trailing space, or an empty line would give an empty
    // argument; each is refused, so the result holds at least one argument and none is empty.
    if (space == start) corrupt("malformed stanza line");
    args.emplace_back(line.substr(start, space - start));
    start = space + 1;
  }
  return args;
}

Header parseHeader(std::string_view file) {
  Header header;
  std::size_t position = 0;
  if (readLine(file, position) != kVersionLine) corrupt("unknown version line");
  for (;;) {
    std::string_view line = readLine(file, position);
    if (line.substr(0, 4) == "--- ") {
      // The MAC covers the header up to and including "---", but not the space and the MAC after
      // it. position is already past the newline: for a 47-byte line starting at 100 it is 148,
      // and 148 - 47 - 1 + 3 = 103 bytes are covered.
      header.macInput = file.substr(0, position - line.size() - 1 + 3);
      auto mac = decodeBase64(line.substr(4));
      // decodeBase64 accepts padding, the header format does not, so "=" is refused separately.
      if (!mac || mac->size() != 32 || line.find('=') != std::string_view::npos) corrupt("malformed header MAC");
      header.mac = *mac;
      header.payload = file.substr(position);
      return header;
    }
    if (line.substr(0, 3) != "-> ") corrupt("malformed header");
    Stanza stanza;
    stanza.args = splitArgs(line.substr(3));
    std::string encoded;
    for (;;) {
      std::string_view bodyLine = readLine(file, position);
      if (bodyLine.size() > 64 || bodyLine.find('=') != std::string_view::npos) corrupt("malformed stanza body");
      encoded += bodyLine;
      // A line shorter than 64 characters ends the body. A body that fills its last line exactly,
      // such as 48 bytes in 64 characters, must therefore be followed by an empty line.
      if (bodyLine.size() < 64) break;
    }
    auto body = decodeBase64(encoded);
    if (!body) corrupt("malformed stanza body");
    stanza.body = *body;
    header.stanzas.push_back(std::move(stanza));
    if (header.stanzas.size() > 1024) corrupt("too many recipients");
  }
}

// Tries each identity on each X25519 stanza until one opens. Stanzas of unknown types are skipped,
// since another recipient may use them. Nothing is returned when well-formed stanzas exist but no
// identity fits.
std::optional<std::string> unwrapFileKey(const Header& header, const std::vector<std::string>& identities) {
  bool sawX25519 = false;
  for (const Stanza& stanza : header.stanzas) {
    if (stanza.args.empty()) corrupt("empty stanza");
    if (stanza.args[0] == "scrypt") {
      // A passphrase file cannot be opened with a secret key.
      corrupt("passphrase recipient");
    }
    if (stanza.args[0] != "X25519") continue;
    sawX25519 = true;
    if (stanza.args.size() != 2) corrupt("malformed X25519 stanza");
    auto share = decodeBase64(stanza.args[1]);
    // 32 bytes take 43 Base64 characters without padding; the length check rules out the padded
    // 44-character form.
    if (!share || share->size() != 32 || stanza.args[1].size() != 43) corrupt("malformed X25519 share");
    if (stanza.body.size() != 32) corrupt("malformed X25519 stanza body");
    for (const std::string& identity : identities) {
      std::string shared = x25519Shared(identity, *share);
      if (CRYPTO_memcmp(shared.data(), std::string(32, '\0').data(), 32) == 0) corrupt("low-order X25519 share");
      // The salt is the ephemeral share followed by our own public key, in that order, which ties
      // the wrap key to this file and this recipient.
      std::string salt = *share + x25519Public(identity);
      std::string wrapKey = hkdf(shared, salt, "age-encryption.org/v1/X25519");
      if (auto fileKey = openAead(wrapKey, std::string(12, '\0'), stanza.body); fileKey && fileKey->size() == 16) {
        return fileKey;
      }
    }
  }
  if (!sawX25519) corrupt("no X25519 recipient");
  return std::nullopt;
}

// The first 16 bytes are a nonce that salts the payload key; the rest is chunks of 64 KiB, each
// with its own 16-byte tag, and the final one may be shorter.
std::string decryptPayload(std::string_view payload, const std::string& fileKey) {
  if (payload.size() < 16) corrupt("truncated");
  std::string key = hkdf(fileKey, payload.substr(0, 16), "payload");
  std::string_view rest = payload.substr(16);
  if (rest.size() < kTagSize) corrupt("truncated");
  std::string plain;
  std::uint64_t counter = 0;
  while (true) {
    std::size_t take = std::min(rest.size(), kChunkSize + kTagSize);
    // The chunk that uses up the input is opened as the last one. If a file is cut at a chunk
    // boundary, an earlier chunk lands here with the last flag set, its nonce differs from the one
    // it was sealed with, and the tag fails.
    bool last = take == rest.size();
    std::string nonce(12, '\0');
    // The counter is written big-endian and ends at byte 10, with byte 11 left for the flag.
    // Counter 258 gives nonce[9] = 1 and nonce[10] = 2.
    for (int i = 0; i < 8; ++i) nonce[10 - i] = static_cast<char>((counter >> (8 * i)) & 0xFF);
    nonce[11] = last ? 1 : 0;
    auto chunk = openAead(key, nonce, rest.substr(0, take));
    if (!chunk) {
      corrupt(last ? "corrupt or truncated" : "corrupt chunk");
    }
    // An empty last chunk is legal only as the sole chunk, for an empty plain text.
    if (last && chunk->empty() && counter > 0) corrupt("empty final chunk");
    plain += *chunk;
    // Checked after each chunk, so memory use exceeds the limit by no more than one chunk.
    if (plain.size() > kAgeMaxPlainBytes) throw CoreError(kAgeTooLarge);
    rest = rest.substr(take);
    ++counter;
    if (last) break;
  }
  return plain;
}

}  // namespace

bool looksLikeAgeFile(std::string_view data) {
  std::size_t start = data.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  // Leading white space is tolerated for the test. The newline belongs to the comparison with the
  // version line, so a longer version such as "v10" does not match.
  data = data.substr(start);
  return data.substr(0, kArmorBegin.size()) == kArmorBegin ||
         data.substr(0, kVersionLine.size() + 1) == std::string(kVersionLine) + "\n";
}

std::string decryptAge(std::string_view file, std::string_view identityText) {
  // Parsed before the file is looked at, so a bad or missing key is reported as such even when the
  // file is damaged too.
  std::vector<std::string> identities = parseIdentities(identityText);
  std::size_t start = file.find_first_not_of(" \t\r\n");
  // Owns the bytes that file and the header's views point to once the armour is off; it must
  // outlive both.
  std::string storage;
  if (start != std::string_view::npos && file.substr(start, kArmorBegin.size()) == kArmorBegin) {
    storage = dearmor(file);
    file = storage;
  }
  Header header = parseHeader(file);
  auto fileKey = unwrapFileKey(header, identities);
  if (!fileKey) throw CoreError(kAgeDecryptFailed);
  std::string macKey = hkdf(*fileKey, "", "header");
  unsigned char mac[32];
  unsigned int macLength = sizeof mac;
  // The MAC is checked before any payload byte is decrypted. A changed stanza fails here even when
  // the file key itself unwrapped correctly.
  if (HMAC(EVP_sha256(), macKey.data(), static_cast<int>(macKey.size()), bytes(header.macInput), header.macInput.size(),
           mac, &macLength) == nullptr ||
      CRYPTO_memcmp(mac, header.mac.data(), 32) != 0) {
    corrupt("header MAC mismatch");
  }
  return decryptPayload(header.payload, *fileKey);
}

AgeKeyPair generateAgeKeyPair() {
  std::string secret(32, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(secret.data()), 32) != 1) throw CoreError("no secure random bytes");
  AgeKeyPair pair;
  pair.publicKey = bech32Encode("age", x25519Public(secret));
  std::string encoded = bech32Encode("age-secret-key-", secret);
  // Secret keys are shown in capitals by convention. Bech32 allows either case as long as it is
  // not mixed, so parseIdentities reads the result back.
  for (char& c : encoded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  pair.secretKey = encoded;
  OPENSSL_cleanse(secret.data(), secret.size());
  return pair;
}

std::string agePublicKeyOf(std::string_view secretKey) {
  std::vector<std::string> identities = parseIdentities(secretKey);
  // For a text with several keys the first one counts; parseIdentities has already thrown if there
  // was none.
  return bech32Encode("age", x25519Public(identities.front()));
}

}  // namespace tovik::corelib
