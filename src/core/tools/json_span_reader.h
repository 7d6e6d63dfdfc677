#pragma once

// A strict reader of JSON text as bytes that builds no document: it checks the text as parseJson
// would (syntax, UTF-8, escapes, nesting depth) and hands out where each value lies. A reply of
// tens of thousands of outbounds is read this way in a fraction of the time a tree takes.
//
// It also tells whether a value is written exactly as writeJsonCompact would write it again (no
// white space, only the escapes that writer uses, integers only, no repeated key): such a text
// can be copied into a compact document as it is, byte for byte.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/tools/json.h"

namespace tovik {

class JsonSpanReader {
 public:
  explicit JsonSpanReader(std::string_view text, int maxDepth = kMaxJsonDepth) : text_(text), maxDepth_(maxDepth) {}

  std::string_view text() const { return text_; }
  std::size_t at() const { return at_; }

  // Skips white space; true when the next byte is c, which is then taken.
  bool take(char c) {
    if (!space_() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // True when only white space is left.
  bool atEnd() { return !space_(); }
  // The next byte after white space, or 0 at the end.
  char peek() { return space_() ? text_[at_] : '\0'; }

  // Reads one value after white space; its bytes in span. False on any fault (the reader is
  // then spent). `depth` is how many containers around the value the caller has opened itself:
  // the depth limit counts them too.
  bool value(std::string_view& span, int depth = 0);
  // Reads one string after white space; raw is its content between the quotes, still escaped.
  bool string(std::string_view& raw);

  // False once a value read since the last reset was not in the compact writer's form.
  bool compact() const { return compact_; }
  void resetCompact() { compact_ = true; }
  // Stops telling the compact form until the next reset: a reader that never asks is spared the
  // keys of every object it reads.
  void ignoreCompact() { compact_ = false; }

  // The content of a string read by string(), unescaped (the reader has checked it).
  static std::string decode(std::string_view raw);

 private:
  bool value_(int depth);
  bool object_(int depth);
  bool members_(int depth);
  bool array_(int depth);
  bool elements_(int depth);
  bool number_();
  bool literal_(std::string_view word);
  // Skips white space; false at the end of the text. Compact text has none: that case is
  // told at once, without a call.
  bool space_() {
    if (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return true;
    }
    return spaceRun_();
  }
  bool spaceRun_();
  bool stringBody_();
  [[gnu::noinline]] bool stringRest_();
  bool skip_(int depth);

  std::string_view text_;
  std::size_t at_ = 0;
  int maxDepth_;
  bool compact_ = true;
  int nesting_ = 0;  // containers open around the reader
};

// True when the bytes are UTF-8 as parseJson accepts it.
bool isValidJsonUtf8(std::string_view text);

// Appends value as writeJsonCompact writes a string's content (without the quotes). The text must
// be valid UTF-8.
void appendCompactJsonString(std::string& out, std::string_view value);

}  // namespace tovik
