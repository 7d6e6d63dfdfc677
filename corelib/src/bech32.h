#pragma once

// Bech32 (BIP 173 checksum, no length limit), the text form of age keys.

#include <optional>
#include <string>
#include <string_view>

namespace tovik::corelib {

// Lower-case Bech32 of the bytes under the human-readable part.
std::string bech32Encode(const std::string& hrp, std::string_view bytes);

struct Bech32Data {
  std::string hrp;  // lower case
  std::string bytes;
};

// Nothing when the text is not valid Bech32 (mixed case, bad characters, bad checksum,
// non-zero padding).
std::optional<Bech32Data> bech32Decode(std::string_view text);

}  // namespace tovik::corelib
