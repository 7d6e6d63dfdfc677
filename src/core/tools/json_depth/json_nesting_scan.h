#pragma once

// How deep a JSON text nests, found in one pass over its bytes before any parser builds a tree.
// Standard library only: the stand-in core library includes this folder as well.
//
// A parser that checks depth while it builds (through a callback per event) pays for it at every
// closing bracket, and the cost grows with the size of the enclosing list; this pass costs one
// read of the text, and a text it refuses is never parsed at all.

#include <cstddef>
#include <string_view>

namespace tovik {

// The byte offset of the first bracket that opens a container deeper than maxDepth, or npos.
// Brackets inside strings do not count. The text is not otherwise checked: the parser that reads
// it afterwards reports syntax errors, and for every text a parser accepts the count is exact.
inline std::size_t findJsonNestingBeyond(std::string_view text, int maxDepth) noexcept {
  const std::size_t size = text.size();
  int depth = 0;
  for (std::size_t i = 0; i < size; ++i) {
    switch (text[i]) {
      case '"':
        // Skip the string: an escape hides the character after it, so an escaped quote does not end it.
        for (++i; i < size && text[i] != '"'; ++i) {
          if (text[i] == '\\') ++i;
        }
        break;
      case '{':
      case '[':
        if (++depth > maxDepth) return i;
        break;
      case '}':
      case ']': --depth; break;
      default: break;
    }
  }
  return std::string_view::npos;
}

}  // namespace tovik
