#include "core/tools/json_span_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovik {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at text[at..at+4), or -1.
int hexUnit(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  int unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// Length of the UTF-8 sequence at text[at] (a byte of 0x80 or more), or 0 when it is not valid.
std::size_t utf8Sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    const unsigned b = byte(i);
    return b >= low && b <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(at + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return continuation(at + 1, low, high) && continuation(at + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return continuation(at + 1, low, high) && continuation(at + 2) && continuation(at + 3) ? 4 : 0;
  }
  return 0;
}

// Bytes that stand for themselves in a string, sixteen or eight at a time while there are as many.
std::size_t plainRun(std::string_view text, std::size_t at) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t high = 0x8080808080808080ull;
  const auto equal = [](std::uint64_t x, char c) {
    const std::uint64_t y = x ^ (ones * static_cast<std::uint8_t>(c));
    return (y - ones) & ~y;
  };
  std::size_t i = at;
#if defined(__SSE2__)
  // As signed bytes, those of 0x80 and over are negative: one comparison finds them with the
  // control characters.
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), _mm_cmplt_epi8(x, space));
    if (const int mask = _mm_movemask_epi8(stops)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    if ((((x - ones * 0x20) & ~x) | equal(x, '"') | equal(x, '\\') | x) & high) break;
  }
  while (i < text.size()) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u >= 0x80 || u == '"' || u == '\\') break;
    ++i;
  }
  return i;
}

// Whether the number (in JSON's syntax) lies beyond the largest double.
bool overflowsDouble(std::string_view number) {
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc::result_out_of_range) return false;
  // Out of range either way: too large when the number has digits before its point once its
  // exponent is applied, too small (read as zero) otherwise.
  std::size_t i = number.front() == '-' ? 1 : 0;
  long magnitude = 0;  // digits before the point, from the first that is not zero
  bool leading = true;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
    if (number[i] != '0') leading = false;
    if (!leading) ++magnitude;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      if (!leading) continue;
      if (number[i] != '0') {
        leading = false;
        break;
      }
      --magnitude;
    }
    while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i;
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    const char* digits = number.data() + i + 1 + (number[i + 1] == '+' ? 1 : 0);
    long exponent = 0;
    if (std::from_chars(digits, number.data() + number.size(), exponent).ec != std::errc()) {
      // An exponent past any long: its sign alone decides.
      return *digits != '-';
    }
    magnitude += exponent;
  }
  return magnitude > 0;
}

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

bool JsonSpanReader::spaceRun_() {
  const std::size_t from = at_;
  while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
  // White space inside a value is never written by the compact writer.
  if (at_ != from && nesting_ > 0) compact_ = false;
  return at_ < text_.size();
}

bool JsonSpanReader::value(std::string_view& span, int depth) {
  if (!space_()) return false;
  const std::size_t begin = at_;
  // Once the compact form is no longer told, a value is only checked: without the form's
  // bookkeeping, and without a call for each value inside it.
  if (!(compact_ ? value_(depth) : skip_(depth))) return false;
  span = text_.substr(begin, at_ - begin);
  return true;
}

bool JsonSpanReader::string(std::string_view& raw) {
  if (!take('"')) return false;
  const std::size_t begin = at_;
  if (!stringBody_()) return false;
  raw = text_.substr(begin, at_ - begin);
  ++at_;
  return true;
}

// The rest of a string after its opening quote, up to its closing one (not taken).
bool JsonSpanReader::stringBody_() {
  // Most strings are plain ASCII: the run of plain bytes ends at the closing quote.
  const std::size_t end = plainRun(text_, at_);
  at_ = end;
  if (end < text_.size() && text_[end] == '"') return true;
  return stringRest_();
}

// The rest of a string whose plain run stopped before its closing quote: at an escape, a byte
// of a multi-byte character, a control character or the end of the text.
bool JsonSpanReader::stringRest_() {
  for (;;) {
    at_ = plainRun(text_, at_);
    if (at_ >= text_.size()) return false;
    const auto c = static_cast<unsigned char>(text_[at_]);
    if (c == '"') break;
    if (c < 0x20) return false;
    if (c >= 0x80) {
      const std::size_t length = utf8Sequence(text_, at_);
      if (length == 0) return false;
      at_ += length;
      continue;
    }
    // A backslash.
    if (at_ + 1 >= text_.size()) return false;
    const char kind = text_[at_ + 1];
    switch (kind) {
      case '"':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': at_ += 2; break;
      case '/':
        compact_ = false;
        at_ += 2;
        break;
      case 'u': {
        const int unit = hexUnit(text_, at_ + 2);
        if (unit < 0) return false;
        // The compact writer uses this escape only for control characters, in lower-case hex.
        const bool written = unit < 0x20 && unit != '\b' && unit != '\f' && unit != '\n' && unit != '\r' &&
                             unit != '\t' && text_.substr(at_ + 2, 2) == "00" &&
                             hexValue(text_[at_ + 4]) == (unit >> 4) && hexValue(text_[at_ + 5]) == (unit & 0xF) &&
                             !(text_[at_ + 5] >= 'A' && text_[at_ + 5] <= 'F');
        if (!written) compact_ = false;
        at_ += 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (text_.substr(at_, 2) != "\\u") return false;
          const int low = hexUnit(text_, at_ + 2);
          if (low < 0xDC00 || low > 0xDFFF) return false;
          at_ += 6;
        }
        break;
      }
      default: return false;
    }
  }
  return true;
}

bool JsonSpanReader::value_(int depth) {
  switch (text_[at_]) {
    case '{': return object_(depth + 1);
    case '[': return array_(depth + 1);
    case '"': {
      std::string_view raw;
      return string(raw);
    }
    case 't': return literal_("true");
    case 'f': return literal_("false");
    case 'n': return literal_("null");
    default: return number_();
  }
}

bool JsonSpanReader::object_(int depth) {
  if (depth > maxDepth_) return false;
  ++at_;
  ++nesting_;
  const bool read = members_(depth);
  --nesting_;
  return read;
}

bool JsonSpanReader::members_(int depth) {
  if (take('}')) return true;
  // Keys of small objects are compared one by one: a repeated key would be written once. The
  // first keys are kept on the stack: every object of every outbound of a reply passes here,
  // and a list on the heap for each was a large share of reading one. Past a few dozen keys,
  // the repeats are found in one sorted pass at the end instead: comparing each key with all
  // before it takes time in the square of the keys, and an outside document may hold an object
  // of a hundred thousand.
  constexpr std::size_t kKeysOnStack = 8;
  constexpr std::size_t kKeysComparedOneByOne = 32;
  std::array<std::string_view, kKeysOnStack> firstKeys;
  std::vector<std::string_view> laterKeys;
  std::size_t keys = 0;
  do {
    std::string_view key;
    if (!string(key)) return false;
    if (compact_) {
      if (keys < kKeysComparedOneByOne) {
        for (std::size_t i = 0; i < std::min(keys, kKeysOnStack); ++i) {
          if (firstKeys[i] == key) compact_ = false;
        }
        for (const std::string_view& seen : laterKeys) {
          if (seen == key) compact_ = false;
        }
      }
      if (keys < kKeysOnStack) {
        firstKeys[keys] = key;
      } else {
        laterKeys.push_back(key);
      }
      ++keys;
    }
    if (!take(':') || !space_() || !value_(depth)) return false;
  } while (take(','));
  if (!take('}')) return false;
  if (compact_ && keys > kKeysComparedOneByOne) {
    laterKeys.insert(laterKeys.end(), firstKeys.begin(), firstKeys.end());
    std::sort(laterKeys.begin(), laterKeys.end());
    if (std::adjacent_find(laterKeys.begin(), laterKeys.end()) != laterKeys.end()) compact_ = false;
  }
  return true;
}

// The value that starts at the next byte, checked as value_ checks it (syntax, UTF-8, escapes,
// numbers and the depth limit) but without a call for each value inside it: the kinds of the
// containers open around the place are kept as bits. Only for a reader that no longer tells the
// compact form, which this does not follow.
bool JsonSpanReader::skip_(int depth) {
  constexpr int kOpenBits = 1024;
  // Deeper documents than the bits hold are read the general way.
  if (maxDepth_ - depth > kOpenBits) return value_(depth);
  std::array<std::uint64_t, kOpenBits / 64> objects;  // bit set: the open container is an object
  int open = 0;
  const auto isObject = [&](int at) { return (objects[at / 64] >> (at % 64)) & 1u; };
  // The key of a member and its colon, up to the member's value.
  const auto key = [&]() {
    if (!take('"') || !stringBody_()) return false;
    ++at_;
    return take(':') && space_();
  };
  for (;;) {
    // A value starts at at_, which is inside the text and not white space.
    const char c = text_[at_];
    bool closed = true;
    if (c == '{' || c == '[') {
      if (depth + open + 1 > maxDepth_) return false;
      const std::uint64_t bit = std::uint64_t{1} << (open % 64);
      if (c == '{') {
        objects[open / 64] |= bit;
      } else {
        objects[open / 64] &= ~bit;
      }
      ++open;
      ++at_;
      if (take(c == '{' ? '}' : ']')) {
        --open;
      } else {
        if (c == '{' ? !key() : !space_()) return false;
        closed = false;
      }
    } else if (c == '"') {
      ++at_;
      if (!stringBody_()) return false;
      ++at_;
    } else if (c == 't') {
      if (!literal_("true")) return false;
    } else if (c == 'f') {
      if (!literal_("false")) return false;
    } else if (c == 'n') {
      if (!literal_("null")) return false;
    } else if (!number_()) {
      return false;
    }
    if (!closed) continue;
    // After a value: the next member or element, or the end of its container.
    for (;;) {
      if (open == 0) return true;
      const bool object = isObject(open - 1);
      if (take(',')) {
        if (object ? !key() : !space_()) return false;
        break;
      }
      if (!take(object ? '}' : ']')) return false;
      --open;
    }
  }
}

bool JsonSpanReader::array_(int depth) {
  if (depth > maxDepth_) return false;
  ++at_;
  ++nesting_;
  const bool read = elements_(depth);
  --nesting_;
  return read;
}

bool JsonSpanReader::elements_(int depth) {
  if (take(']')) return true;
  do {
    if (!space_() || !value_(depth)) return false;
  } while (take(','));
  return take(']');
}

bool JsonSpanReader::literal_(std::string_view word) {
  if (text_.substr(at_, word.size()) != word) return false;
  at_ += word.size();
  return true;
}

bool JsonSpanReader::number_() {
  const std::size_t begin = at_;
  const auto digits = [&]() {
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ - from;
  };
  if (at_ < text_.size() && text_[at_] == '-') ++at_;
  if (at_ >= text_.size()) return false;
  if (text_[at_] == '0') {
    ++at_;
  } else if (digits() == 0) {
    return false;
  }
  bool integer = true;
  if (at_ < text_.size() && text_[at_] == '.') {
    ++at_;
    if (digits() == 0) return false;
    integer = false;
  }
  if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
    ++at_;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
    if (digits() == 0) return false;
    integer = false;
  }
  // Integers that any 64-bit integer holds are written back as they are; "-0", fractions and
  // exponents are not.
  const std::string_view number = text_.substr(begin, at_ - begin);
  if (!integer || number == "-0" || number.size() > 18) {
    compact_ = false;
    // The parser refuses a number too large for a double; one too small is read as zero.
    if (overflowsDouble(number)) return false;
  }
  return true;
}

std::string JsonSpanReader::decode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t from = 0;
  for (;;) {
    const void* slash = std::memchr(raw.data() + from, '\\', raw.size() - from);
    if (slash == nullptr) {
      out.append(raw.substr(from));
      return out;
    }
    const auto i = static_cast<std::size_t>(static_cast<const char*>(slash) - raw.data());
    out.append(raw.substr(from, i - from));
    from = i + 2;
    switch (raw[i + 1]) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        std::uint32_t code = static_cast<std::uint32_t>(hexUnit(raw, i + 2));
        from = i + 6;
        if (code >= 0xD800 && code <= 0xDBFF) {
          const auto low = static_cast<std::uint32_t>(hexUnit(raw, i + 8));
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          from = i + 12;
        }
        appendUtf8(out, code);
        break;
      }
      default: out += raw[i + 1]; break;  // the quote, the backslash and the slash
    }
  }
}

bool isValidJsonUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // ASCII four words at a time, then a word at a time: the replies and requests of the core
    // library checked here are megabytes, nearly all of them ASCII.
    std::uint64_t words[4];
    if (at + sizeof(words) <= text.size() &&
        (std::memcpy(words, text.data() + at, sizeof(words)),
         ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) == 0)) {
      at += sizeof(words);
      continue;
    }
    std::uint64_t word;
    if (at + 8 <= text.size() && (std::memcpy(&word, text.data() + at, 8), (word & 0x8080808080808080ull) == 0)) {
      at += 8;
      continue;
    }
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = utf8Sequence(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void appendCompactJsonString(std::string& out, std::string_view value) {
  std::size_t from = 0;
  while (from < value.size()) {
    std::size_t plain = from;
    for (;;) {
      plain = plainRun(value, plain);
      if (plain < value.size() && static_cast<unsigned char>(value[plain]) >= 0x80) {
        ++plain;
        continue;
      }
      break;
    }
    out.append(value.substr(from, plain - from));
    if (plain >= value.size()) return;
    const auto c = static_cast<unsigned char>(value[plain]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
      }
    }
    from = plain + 1;
  }
}

}  // namespace tovik
