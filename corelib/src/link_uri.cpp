#include "link_uri.h"

#include "base64.h"
#include "core_error.h"
#include "plain_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace tovik::corelib {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Five digits at most keep value below 100000, so the int cannot overflow. Signs and spaces are
// refused, leading zeros are not: "00443" gives 443, while "0" and "65536" give nothing.
std::optional<int> parsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

// Position of the first '&', '=', '%' or '+' at or after i, or the text's length.
std::size_t nextQueryMark(std::string_view text, std::size_t i) {
  using namespace plain_text_detail;
  // The word test tells only that a mark is among these eight bytes. The byte loop below finds
  // which one, and also covers a tail shorter than eight bytes, which must not be loaded as a
  // word.
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t x = load(text.data() + i);
    if (((equal(x, '&') | equal(x, '=') | equal(x, '%') | equal(x, '+')) & kHigh) != 0) break;
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&' || c == '=' || c == '%' || c == '+') return i;
  }
  return i;
}

// What a part holds that decoding changes.
struct Escapes {
  bool percent = false;
  // Matters only to form decoding, where a plus stands for a space.
  bool plus = false;
};

Escapes escapesIn(std::string_view text) {
  Escapes found;
  std::size_t i = 0;
  // Most parts have neither: whole words are passed over.
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t x = plain_text_detail::load(text.data() + i);
    if (((plain_text_detail::equal(x, '%') | plain_text_detail::equal(x, '+')) & plain_text_detail::kHigh) != 0) break;
  }
  // Runs to the end of the text without stopping at the first hit, because both flags must be
  // complete: "a+b%20" has to report the percent as well as the plus.
  for (; i < text.size(); ++i) {
    found.percent |= text[i] == '%';
    found.plus |= text[i] == '+';
  }
  return found;
}

bool needsDecoding(std::string_view text, bool formPlus) {
  const Escapes found = escapesIn(text);
  return found.percent || (formPlus && found.plus);
}

// Strict percent decoding into to (room for text.size() bytes): the decoded length, or nothing
// on a bad escape.
std::optional<std::size_t> decodeInto(std::string_view text, bool formPlus, char* to) {
  // The output never outgrows the input, since three bytes of an escape become one. Only raw bytes
  // are tested for a plus, so with formPlus "a+b%2Bc" becomes "a b+c".
  char* const start = to;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, "%41" has size 3
      // and passes.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      *to++ = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      *to++ = c == '+' && formPlus ? ' ' : c;
    }
  }
  return static_cast<std::size_t>(to - start);
}

// The decoded text: the raw view itself when there is nothing to decode, else a copy in arena.
// Nothing on a bad escape, or when decoded escapes are not UTF-8 (the rest of a part cut from
// UTF-8 text at ASCII delimiters is UTF-8 already).
std::optional<std::string_view> decodedView(TextArena& arena, std::string_view raw, bool formPlus) {
  const Escapes found = escapesIn(raw);
  if (!found.percent && !(formPlus && found.plus)) return raw;
  char* to = arena.take(raw.size());
  const auto length = decodeInto(raw, formPlus, to);
  if (!length) return std::nullopt;
  const std::string_view decoded(to, *length);
  // Turning a plus into a space swaps one ASCII byte for another and cannot break UTF-8, so the
  // check is needed only after percent escapes.
  if (found.percent && !isValidUtf8(decoded)) return std::nullopt;
  return decoded;
}

// Decodes what it can and keeps malformed escapes as written.
std::size_t decodeLenientInto(std::string_view text, char* to) {
  char* const start = to;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A malformed percent sign is copied alone and scanning resumes at the very next byte, so
    // "%%41" becomes "%A".
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      *to++ = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      *to++ = text[i];
    }
  }
  return static_cast<std::size_t>(to - start);
}

}  // namespace

std::string_view TextArena::keep(std::string_view text) {
  // An empty view may have null data, which memcpy must not be given.
  if (text.empty()) return {};
  char* to = take(text.size());
  std::memcpy(to, text.data(), text.size());
  return {to, text.size()};
}

namespace {

// Equal texts of the same length: names are a few bytes long, shorter than a call to memcmp.
bool sameBytes(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> LinkUri::param(std::string_view key) const {
  // Most names asked for are not in the link, and most of those are ruled out by the summary.
  if ((querySummary_ & summaryBit(key)) == 0 && moreQuery_.empty()) return std::nullopt;
  // Pairs are searched in the order they were added, so the first of several equal names wins.
  for (std::size_t i = 0; i < queryCount_; ++i) {
    const RawPair& pair = query_[i];
    if (pair.keySize == key.size() && sameBytes(pair.key, key.data(), key.size()))
      return std::string_view(pair.value, pair.valueSize);
  }
  // These pairs were added after query_ filled up, so searching them second keeps the first-wins
  // order. The summary does not cover them, which is why it can rule a name out only while this
  // list is empty.
  for (const auto& [k, v] : moreQuery_) {
    if (k == key) return v;
  }
  return std::nullopt;
}

// The fallback is for absent names: a name present with an empty value yields the empty value.
std::string_view LinkUri::paramOr(std::string_view key, std::string_view fallback) const {
  auto value = param(key);
  return value ? *value : fallback;
}

// Copies both texts, so the caller's may go away afterwards. The pair is appended and does not
// override an earlier one of the same name.
void LinkUri::addParam(std::string_view key, std::string_view value) { pushParam(keep(key), keep(value)); }

// Stores the views as they are: their bytes must live as long as this object.
void LinkUri::pushParam(std::string_view key, std::string_view value) {
  if (queryCount_ < std::size(query_)) {
    querySummary_ |= summaryBit(key);
    query_[queryCount_++] = {key.data(), key.size(), value.data(), value.size()};
  } else {
    moreQuery_.emplace_back(key, value);
  }
}

std::string_view LinkUri::decodeText(std::string_view raw, const char* what) {
  auto decoded = decodedView(arena_, raw, false);
  // An unchanged data pointer means nothing was decoded, and then decodedView has not checked for
  // UTF-8, so it is done here. A decoded copy has been checked already.
  if (!decoded || (decoded->data() == raw.data() && !isValidUtf8(*decoded)))
    throw CoreError(std::string("link has an invalid ") + what);
  return *decoded;
}

// The result may be invalid UTF-8 ("%FF" gives that single byte); callers that need text must
// check it.
std::optional<std::string> percentDecode(std::string_view text, bool formPlus) {
  if (!needsDecoding(text, formPlus)) return std::string(text);
  std::string out(text.size(), '\0');
  const auto length = decodeInto(text, formPlus, out.data());
  if (!length) return std::nullopt;
  out.resize(*length);
  return out;
}

std::string decodeLinkText(std::string_view text, const std::string& what) {
  auto decoded = percentDecode(text);
  if (!decoded || !isValidUtf8(*decoded)) throw CoreError("link has an invalid " + what);
  return *decoded;
}

std::string percentDecodeLenient(std::string_view text) {
  std::string out(text.size(), '\0');
  out.resize(decodeLenientInto(text, out.data()));
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Three output bytes per input byte is the worst case, so the string does not reallocate.
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// Brackets keep the colons of an IPv6 address apart from the one before a port: "::1" becomes
// "[::1]". The address must come without brackets.
std::string linkHost(std::string_view address) {
  if (address.find(':') != std::string_view::npos) return "[" + std::string(address) + "]";
  return std::string(address);
}

// Names are written unescaped, so they must need no encoding; values are encoded. The pairs a=1
// and b="x y" give "?a=1&b=x%20y", and an empty list gives no question mark.
std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    out += out.empty() ? '?' : '&';
    out += k;
    out += '=';
    out += percentEncode(v);
  }
  return out;
}

LinkUri::LinkUri(std::string_view link, bool checkedUtf8) {
  // Later steps check only decoded escapes and rely on the link itself being UTF-8, so checkedUtf8
  // may be true only when the caller has verified that.
  if (!checkedUtf8 && !isValidUtf8(link)) throw CoreError("link is not UTF-8 text");
  std::size_t schemeEnd = link.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) throw CoreError("link has no scheme");
  char* lowered = arena_.take(schemeEnd);
  for (std::size_t i = 0; i < schemeEnd; ++i) {
    const char c = link[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '+' && c != '-' && c != '.') {
      throw CoreError("link has an invalid scheme");
    }
    lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  scheme = std::string_view(lowered, schemeEnd);
  std::string_view rest = link.substr(schemeEnd + 3);
  // The fragment goes first, because a '?', '/' or '@' after the hash belongs to the name.
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    // A name that does not decode to UTF-8 is kept as written rather than losing the server.
    const std::string_view raw = rest.substr(hash + 1);
    fragment = raw;
    if (escapesIn(raw).percent) {
      char* to = arena_.take(raw.size());
      const std::string_view name(to, decodeLenientInto(raw, to));
      if (isValidUtf8(name)) fragment = name;
    }
    rest = rest.substr(0, hash);
  }
  std::string_view queryText;
  // The query is cut before the path is looked for, since its values may hold slashes, as in
  // "?path=/ws".
  if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
    queryText = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  std::string_view authority = rest;
  if (std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    authority = rest.substr(0, slash);
    path = rest.substr(slash);
  }
  // The last '@' separates the user info, which may thus contain others. memrchr is skipped for an
  // empty view, whose data may be null.
  if (const void* found = authority.empty() ? nullptr : memrchr(authority.data(), '@', authority.size())) {
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - authority.data());
    userInfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  std::string_view hostText = authority;
  std::string_view portText;
  bool hasPort = false;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) throw CoreError("link has an unterminated IPv6 address");
    hostText = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw CoreError("link has an invalid server address");
      portText = after.substr(1);
      hasPort = true;
    }
  } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    hostText = authority.substr(0, colon);
    portText = authority.substr(colon + 1);
    hasPort = true;
    // A second colon outside brackets would leave unclear where the address ends and the port
    // begins, so "::1:443" is refused.
    if (hostText.find(':') != std::string_view::npos) throw CoreError("link has an invalid server address");
  }
  // Parts cut from UTF-8 text at ASCII delimiters are UTF-8 themselves: only decoded escapes
  // need a check.
  auto decodedHost = decodedView(arena_, hostText, false);
  if (!decodedHost) {
    throw CoreError("link has an invalid server address");
  }
  host = *decodedHost;
  // A colon with nothing after it still sets hasPort, so "host:" fails, while "host" leaves port
  // untouched.
  if (hasPort) {
    port = parsePort(portText);
    if (!port) throw CoreError("link has an invalid port");
  }
  // One pass over the query, a word at a time between the bytes that matter.
  for (std::size_t at = 0; at < queryText.size();) {
    const std::size_t start = at;
    std::size_t eq = std::string_view::npos;
    bool keyEscaped = false;
    bool valueEscaped = false;
    std::size_t end = start;
    for (;; ++end) {
      end = nextQueryMark(queryText, end);
      if (end == queryText.size() || queryText[end] == '&') break;
      if (queryText[end] == '=') {
        // Only the first '=' splits the pair; later ones stay in the value, so "k=YWI=" gives the
        // value "YWI=".
        if (eq == std::string_view::npos) eq = end;
      } else {
        (eq == std::string_view::npos ? keyEscaped : valueEscaped) = true;
      }
    }
    at = end + 1;
    // Empty parts, as in "a=1&&b=2", are skipped.
    if (end == start) continue;
    // Without an '=' eq is npos, the largest value, so min picks end: "a&b=1" gives the name "a"
    // with an empty value.
    const std::string_view key = queryText.substr(start, std::min(eq, end) - start);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : queryText.substr(eq + 1, end - eq - 1);
    // Decoding comes after the cut, so "a=1%262" stays one pair with the value "1&2".
    auto k = keyEscaped ? decodedView(arena_, key, true) : std::optional<std::string_view>(key);
    auto v = valueEscaped ? decodedView(arena_, value, true) : std::optional<std::string_view>(value);
    if (!k || !v) {
      throw CoreError("link has an invalid query escape");
    }
    pushParam(*k, *v);
  }
}

}  // namespace tovik::corelib
