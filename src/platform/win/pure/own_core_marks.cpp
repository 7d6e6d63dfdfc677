/*
 * Compares a process's image path and arguments with the given marks.
 */
#include "platform/win/pure/own_core_marks.h"

#include "platform/win/pure/windows_paths.h"

namespace tovik::win {

bool carriesCoreMarks(const CoreMarks& marks, std::u16string_view imagePath, const std::vector<std::u16string>& argv) {
  // An empty mark would equal an empty image path, so it is refused first.
  if (marks.executable.empty() || !windowsPathsEqual(imagePath, marks.executable)) return false;
  for (std::size_t i = 1; i + 1 < argv.size(); ++i) {
    if (argv[i] == u"-config" && windowsPathInside(argv[i + 1], marks.inputFolder)) return true;
  }
  return false;
}

}  // namespace tovik::win
