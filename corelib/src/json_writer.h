#pragma once

// Writes compact JSON text, in the exact form compactJson gives for the same values, without
// building a document first. Replies with thousands of outbounds are written this way: a
// document tree of them cost more to build, copy and free than the conversion itself.
//
// The text is written through a pointer straight into the target buffer's storage, and counts as
// written only on flush(): what was written after the last flush is dropped when the writer goes,
// so a value that fails half-way leaves the target as it was.

#include "plain_text.h"
#include "text_buffer.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace tovik::corelib {

class JsonWriter {
 public:
  // expectedBytes: how much text is likely, reserved at once so that the target rarely moves.
  explicit JsonWriter(TextBuffer& out, std::size_t expectedBytes = 0)
      : out_(out), committed_(out.size()), used_(out.size()) {
    if (expectedBytes > 0) out_.reserve(out_.size() + expectedBytes);
  }
  ~JsonWriter() { out_.resize(committed_); }
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // What was written so far counts: the target string ends with it.
  void flush() {
    out_.resize(used_);
    committed_ = used_;
  }

  // A point to come back to, dropping what was written after it (a value that failed half-way).
  struct Mark {
    std::size_t used;
    bool first;
    bool afterKey;
  };
  Mark mark() const { return {used_, first_, afterKey_}; }
  void rollback(const Mark& mark) {
    used_ = mark.used;
    first_ = mark.first;
    afterKey_ = mark.afterKey;
  }

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  // The member name, written as given: a name of printable ASCII without quotes or backslashes
  // (the names this library writes). Its value is written next.
  void key(std::string_view name) {
    assert(isPlain(name));
    char* to = separatedRoom(name.size() + 3);
    to[0] = '"';
    copy(to + 1, name);
    to[name.size() + 1] = '"';
    to[name.size() + 2] = ':';
    afterKey_ = true;
  }
  // The same for a name written in the code, whose length is known when compiling.
  template <std::size_t N>
  void key(const char (&name)[N]) {
    constexpr std::size_t n = N - 1;
    char* to = separatedRoom(n + 3);
    to[0] = '"';
    std::memcpy(to + 1, name, n);
    to[n + 1] = '"';
    to[n + 2] = ':';
    afterKey_ = true;
  }
  void string(std::string_view text) {
    if (!isPlain(text)) {
      separate();
      escaped(text, false);
      return;
    }
    // The common case: one copy, nothing to escape or check.
    char* to = separatedRoom(text.size() + 2);
    to[0] = '"';
    copy(to + 1, text);
    to[text.size() + 1] = '"';
  }
  // The same for text the caller has found to be UTF-8 already: megabytes need not be checked again.
  void utf8String(std::string_view text) {
    separate();
    escaped(text, true);
  }
  void number(long long value);
  void boolean(bool value) {
    separate();
    put(value ? std::string_view("true") : std::string_view("false"));
  }
  // A value already in compact JSON form.
  void raw(std::string_view json) {
    separate();
    put(json);
  }

  void member(std::string_view name, std::string_view text) {
    key(name);
    string(text);
  }
  void member(std::string_view name, const char* text) { member(name, std::string_view(text)); }
  void member(std::string_view name, const std::string& text) { member(name, std::string_view(text)); }
  void member(std::string_view name, int value) {
    key(name);
    number(value);
  }
  void member(std::string_view name, bool value) {
    key(name);
    boolean(value);
  }
  // A member whose name is written in the code: name, colon and value in one step, the way an
  // outbound's dozens of fields are written.
  template <std::size_t N>
  void member(const char (&name)[N], std::string_view text) {
    constexpr std::size_t n = N - 1;
    if (!isPlain(text)) {
      key(name);
      string(text);
      return;
    }
    char* to = separatedRoom(n + text.size() + 5);
    to[0] = '"';
    std::memcpy(to + 1, name, n);
    std::memcpy(to + n + 1, "\":\"", 3);
    copy(to + n + 4, text);
    to[n + 4 + text.size()] = '"';
  }
  template <std::size_t N>
  void member(const char (&name)[N], const char* text) {
    member(name, std::string_view(text));
  }
  template <std::size_t N>
  void member(const char (&name)[N], const std::string& text) {
    member(name, std::string_view(text));
  }
  template <std::size_t N>
  void member(const char (&name)[N], int value) {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    namedRaw(name, std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  template <std::size_t N>
  void member(const char (&name)[N], bool value) {
    namedRaw(name, value ? std::string_view("true") : std::string_view("false"));
  }

 private:
  // Printable ASCII but the quote and the backslash: bytes that stand for themselves in a string.
  static bool isPlain(std::string_view text) { return plainJsonPrefix(text) == text.size(); }
  // A name written in the code and a value already in compact form, in one step.
  template <std::size_t N>
  void namedRaw(const char (&name)[N], std::string_view json) {
    constexpr std::size_t n = N - 1;
    char* to = separatedRoom(n + json.size() + 3);
    to[0] = '"';
    std::memcpy(to + 1, name, n);
    to[n + 1] = '"';
    to[n + 2] = ':';
    std::memcpy(to + n + 3, json.data(), json.size());
  }
  // Space for n more bytes, counted as written. Inlined into every call: an outbound is dozens of
  // short writes, and a call each cost more than the copying.
  [[gnu::always_inline]] char* room(std::size_t n) {
    if (out_.capacity() - used_ < n) grow(n);
    char* to = out_.data() + used_;
    used_ += n;
    return to;
  }
  // Out of line, so that room() stays small enough to be inlined everywhere.
  void grow(std::size_t n);
  void put(char c) { *room(1) = c; }
  void put(std::string_view text) { copy(room(text.size()), text); }
  // An empty view may have no data at all, which memcpy must not be given.
  static void copy(char* to, std::string_view text) {
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
  }
  void separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (!first_) put(',');
    first_ = false;
  }
  // separate() and room(n) in one step: space for n more bytes (at least one) after the comma,
  // when one is due. After a name first_ is already false.
  [[gnu::always_inline]] char* separatedRoom(std::size_t n) {
    const bool comma = !afterKey_ && !first_;
    afterKey_ = false;
    first_ = false;
    char* to = room(n + (comma ? 1 : 0));
    if (comma) *to++ = ',';
    return to;
  }
  [[gnu::always_inline]] void open(char bracket) {
    *separatedRoom(1) = bracket;
    first_ = true;
  }
  [[gnu::always_inline]] void close(char bracket) {
    put(bracket);
    first_ = false;
  }
  // A string that needs escapes or holds non-ASCII text (or may, when knownUtf8).
  void escaped(std::string_view text, bool knownUtf8);

  TextBuffer& out_;
  std::size_t committed_;  // length of the target that counts
  std::size_t used_;       // length written, flushed or not
  bool first_ = true;
  bool afterKey_ = false;
};

}  // namespace tovik::corelib
