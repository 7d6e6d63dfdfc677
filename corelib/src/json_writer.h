#pragma once

// Writes compact JSON text straight into a string, in the exact form compactJson gives for the
// same values, without building a document first. Replies with thousands of outbounds are
// written this way: a document tree of them cost more to build, copy and free than the
// conversion itself.

#include <string>
#include <string_view>

namespace tovik::corelib {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  // The member name; its value is written next.
  void key(std::string_view name);
  void string(std::string_view text);
  void number(long long value);
  void boolean(bool value);
  // A value already in compact JSON form.
  void raw(std::string_view json);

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

 private:
  void separate();
  void open(char bracket) {
    separate();
    out_ += bracket;
    first_ = true;
  }
  void close(char bracket) {
    out_ += bracket;
    first_ = false;
  }
  void quoted(std::string_view text);

  std::string& out_;
  bool first_ = true;
  bool afterKey_ = false;
};

}  // namespace tovik::corelib
