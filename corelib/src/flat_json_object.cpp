#include "flat_json_object.h"

#include <algorithm>

#include "plain_text.h"

namespace tovik::corelib {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class FlatCursor {
 public:
  FlatCursor(std::string_view text, std::string& unescaped) : text_(text), unescaped_(unescaped) {}

  // The next byte after white space, not taken; '\0' at the end (a NUL byte in the text is never
  // taken as JSON either).
  char peek() {
    while (at_ < text_.size() && isJsonSpace(text_[at_])) ++at_;
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  bool take(char c) {
    if (peek() != c || at_ >= text_.size()) return false;
    ++at_;
    return true;
  }
  bool atEnd() {
    peek();
    return at_ == text_.size();
  }

  // A string with at most the short escapes.
  bool string(std::string_view& out) {
    if (!take('"')) return false;
    const std::size_t begin = at_;
    bool escaped = false;
    bool nonAscii = false;
    for (;; ++at_) {
      at_ = jsonStringStop(text_, at_, nonAscii);
      if (at_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') break;
      if (c < 0x20) return false;
      // A backslash: the byte after it is the escape's, whatever it is.
      escaped = true;
      ++at_;
    }
    const std::string_view raw = text_.substr(begin, at_ - begin);
    ++at_;
    if (!escaped) {
      out = raw;
      return true;
    }
    // Never more than the text's own length in all: the views already handed out stay valid.
    const std::size_t start = unescaped_.size();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') {
        unescaped_ += raw[i];
        continue;
      }
      const char character = simpleJsonEscape(raw[++i]);
      if (character == 0) return false;  // \u escapes and malformed ones
      unescaped_ += character;
    }
    out = std::string_view(unescaped_).substr(start);
    return true;
  }

  // An integer of at most 18 digits, written as std::to_string writes it (no "-0").
  bool integer(std::string_view& out) {
    const std::size_t begin = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::size_t count = at_ - digits;
    if (count == 0 || count > 18 || (text_[digits] == '0' && (count > 1 || digits > begin))) return false;
    if (at_ < text_.size()) {
      const char next = text_[at_];
      if (next == '.' || next == 'e' || next == 'E') return false;
    }
    out = text_.substr(begin, at_ - begin);
    return true;
  }

  bool null() {
    if (text_.substr(at_, 4) != "null") return false;
    at_ += 4;
    return true;
  }

 private:
  std::string_view text_;
  std::string& unescaped_;
  std::size_t at_ = 0;
};

}  // namespace

bool FlatJsonObject::read(std::string_view text, std::string& unescaped) {
  count_ = 0;
  unescaped.clear();
  unescaped.reserve(text.size());
  FlatCursor in(text, unescaped);
  if (!in.take('{')) return false;
  if (in.take('}')) return in.atEnd();
  do {
    if (count_ == kMaxMembers) return false;
    Member& member = members_[count_];
    if (!in.string(member.name) || !in.take(':')) return false;
    const char next = in.peek();
    if (next == '"') {
      member.value.kind = Kind::text;
      if (!in.string(member.value.text)) return false;
    } else if (next == 'n') {
      member.value = {Kind::null, {}};
      if (!in.null()) return false;
    } else {
      member.value.kind = Kind::integer;
      if (!in.integer(member.value.text)) return false;
    }
    ++count_;
  } while (in.take(','));
  return in.take('}') && in.atEnd();
}

std::optional<FlatJsonObject::Value> FlatJsonObject::find(std::string_view name) const {
  for (std::size_t i = count_; i > 0; --i) {
    // Names are a few bytes long: compared here rather than through a call to memcmp.
    const std::string_view member = members_[i - 1].name;
    if (member.size() == name.size() &&
        std::equal(member.begin(), member.end(), name.begin(), [](char a, char b) { return a == b; })) {
      return members_[i - 1].value;
    }
  }
  return std::nullopt;
}

}  // namespace tovik::corelib
