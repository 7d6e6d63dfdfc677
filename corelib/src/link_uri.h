#pragma once

// The parts of a share link ("scheme://user@host:port/path?query#fragment"), split the way
// share links are written rather than by a general URI grammar: hosts may be IPv6 literals in
// brackets, user information may hold any escaped text, and the query is form-encoded.
//
// A subscription holds thousands of links, so a parsed link owns no heap text of its own: its
// parts are views into the link, and the few parts that need decoding are decoded into a buffer
// inside the LinkUri. The link's text must therefore outlive its LinkUri, which cannot be copied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::corelib {

// Room for decoded text that never moves while its owner lives: views handed out stay valid.
class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // n bytes to write into. A link's decoded parts are never longer than the link, so links of
  // ordinary length stay in the inline block.
  char* take(std::size_t n) {
    if (n <= sizeof inline_ - used_) {
      char* to = inline_ + used_;
      used_ += n;
      return to;
    }
    return spill_.emplace_back(std::make_unique<char[]>(n)).get();
  }
  // A copy of text that lives as long as the arena.
  std::string_view keep(std::string_view text);

 private:
  char inline_[1024];
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> spill_;
};

class LinkUri {
 public:
  // An empty link, filled in by hand (the older vmess form).
  LinkUri() = default;
  // Fails with CoreError on text that is not UTF-8, a missing scheme, an invalid port or an
  // unterminated IPv6 literal. checkedUtf8: the caller has found the link to be UTF-8 already.
  explicit LinkUri(std::string_view link, bool checkedUtf8 = false);
  LinkUri(const LinkUri&) = delete;
  LinkUri& operator=(const LinkUri&) = delete;

  std::string_view scheme;                   // lower case
  std::optional<std::string_view> userInfo;  // raw, still percent-encoded
  std::string_view host;                     // brackets of an IPv6 literal removed, percent-decoded
  std::optional<int> port;
  std::string_view path;  // raw

  std::optional<std::string_view> fragment;  // decoded

  // The first value under the key, or nothing (query decoded).
  std::optional<std::string_view> param(std::string_view key) const;
  std::string_view paramOr(std::string_view key, std::string_view fallback = {}) const;
  // Adds a query pair; the texts are copied.
  void addParam(std::string_view key, std::string_view value);

  // Decoded text that lives as long as this link: strict percent decoding to UTF-8 text, or
  // CoreError "link has an invalid <what>".
  std::string_view decodeText(std::string_view raw, const char* what);
  // A copy that lives as long as this link.
  std::string_view keep(std::string_view text) { return arena_.keep(text); }

 private:
  using Pair = std::pair<std::string_view, std::string_view>;
  // A query pair as pointers and lengths: a plain struct, so that the fixed room for them is not
  // filled in for every link.
  struct RawPair {
    const char* key;
    std::size_t keySize;
    const char* value;
    std::size_t valueSize;
  };
  void pushParam(std::string_view key, std::string_view value);

  // One bit per (length, first letter) of a name: a name whose bit is clear is not in query_.
  static std::uint64_t summaryBit(std::string_view name) {
    const unsigned first = name.empty() ? 0u : static_cast<unsigned char>(name[0]);
    return std::uint64_t{1} << ((name.size() * 7 + first) & 63);
  }

  TextArena arena_;
  // Links rarely carry more than a couple of dozen parameters; more go to the overflow list.
  RawPair query_[24];
  std::size_t queryCount_ = 0;
  std::uint64_t querySummary_ = 0;
  std::vector<Pair> moreQuery_;
};

// Strict percent decoding: nothing on a bad escape. formPlus turns "+" into a blank.
std::optional<std::string> percentDecode(std::string_view text, bool formPlus = false);
// Strict percent decoding to UTF-8 text; CoreError "link has an invalid <what>" otherwise.
std::string decodeLinkText(std::string_view text, const std::string& what);
// Decodes what it can and keeps malformed escapes as written (for display names).
std::string percentDecodeLenient(std::string_view text);
// Escapes everything but the unreserved characters of RFC 3986.
std::string percentEncode(std::string_view text);

// Host as written in a link: IPv6 literals get brackets.
std::string linkHost(std::string_view address);

// Builds "?k=v&k=v" (empty when there are no pairs), values escaped.
std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace tovik::corelib
