#pragma once

// A small reader for a flat JSON object whose members are text, integers or null, such as the
// fields of an older-form VMess link. Thousands of such objects arrive in one subscription, and
// the general parser's document costs more than the rest of the link's conversion. Anything this
// reader does not take plainly (nesting, true or false, fractions and exponents, \u escapes, long
// numbers, malformed text) makes it give up, so that the general parser reads the text and every
// error stays as it was.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::corelib {

class FlatJsonObject {
 public:
  enum class Kind { text, integer, null };
  struct Value {
    Kind kind;
    // The unescaped text, or the integer as written (in the form std::to_string gives it).
    std::string_view text;
  };

  // Reads text, which must be valid UTF-8; false when the general parser must read it instead.
  // Views into text and into unescaped (escaped strings) are kept: both must outlive this object,
  // and unescaped must not be touched in between.
  bool read(std::string_view text, std::string& unescaped);

  // The member's value; the last one when the name repeats, as the general parser keeps it.
  std::optional<Value> find(std::string_view name) const;

 private:
  static constexpr std::size_t kMaxMembers = 32;
  struct Member {
    std::string_view name;
    Value value;
  };
  Member members_[kMaxMembers];
  std::size_t count_ = 0;
};

}  // namespace tovik::corelib
