#pragma once

// A member of a JSON object's text, found where it lies: its key between the quotes (still
// escaped) and its value's text. The reader of a reply hands these on to the maker of rows, so an
// object read once is not read again.

#include <string_view>

namespace tovik {

struct JsonTextMember {
  std::string_view key;
  std::string_view value;
};

}  // namespace tovik
