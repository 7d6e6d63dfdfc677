#pragma once

// One change of an edited text as the editor made it: `removed` code units at `at` gave way to
// `inserted`. `before` and `after` name the text's states around the change (an editor's
// revisions), so that whoever kept what it made of the text at `before` can bring it forward by
// the edit instead of comparing the whole text again.

#include <QString>
#include <cstdint>

namespace tovik {

struct JsonTextEdit {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  qsizetype at = 0;
  qsizetype removed = 0;
  QString inserted;
};

}  // namespace tovik
