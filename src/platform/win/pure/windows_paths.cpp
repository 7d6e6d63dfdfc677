/*
 * Normalises Windows path text and compares, cuts and joins paths. windowsPathsEqual and
 * windowsPathInside bring both sides to one form through normalizeWindowsPath and asciiLower, so
 * callers may pass raw paths. The parent, file name, chain and join functions work on the text as
 * given and leave "." and ".." in place.
 */
#include "platform/win/pure/windows_paths.h"

#include <vector>

#include "platform/win/pure/core_task_definitions.h"

namespace tovik::win {

namespace {
bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
}  // namespace

std::u16string normalizeWindowsPath(std::u16string_view path) {
  std::u16string prefix;
  std::size_t i = 0;
  // Two leading separators must be tested before the single one below, or a UNC path would become
  // a path on the current drive.
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    prefix = u"\\\\";
    i = 2;
  } else if (path.size() >= 2 && path[1] == u':') {
    prefix = std::u16string(path.substr(0, 2));
    i = 2;
    // C:\a and C:a stay different, since the second is relative to the drive's current folder.
    if (i < path.size() && isSeparator(path[i])) {
      prefix += u'\\';
      ++i;
    }
  } else if (!path.empty() && isSeparator(path[0])) {
    prefix = u"\\";
    i = 1;
  }
  std::vector<std::u16string> parts;
  while (i < path.size()) {
    std::size_t j = i;
    while (j < path.size() && !isSeparator(path[j])) ++j;
    const std::u16string part(path.substr(i, j - i));
    if (part == u"..") {
      // Without a prefix a surplus ".." is kept, so a\..\..\b gives ..\b; under a root it is
      // dropped, so C:\..\a gives C:\a.
      if (!parts.empty() && parts.back() != u"..") {
        parts.pop_back();
      } else if (prefix.empty()) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::u16string result = prefix;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) result += u'\\';
    result += parts[k];
  }
  return result;
}

bool windowsPathsEqual(std::u16string_view a, std::u16string_view b) {
  return asciiLower(normalizeWindowsPath(a)) == asciiLower(normalizeWindowsPath(b));
}

bool windowsPathInside(std::u16string_view path, std::u16string_view folder) {
  std::u16string p = asciiLower(normalizeWindowsPath(path));
  std::u16string f = asciiLower(normalizeWindowsPath(folder));
  if (f.empty()) return false;
  if (f.back() != u'\\') f += u'\\';
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

std::u16string windowsParentOf(std::u16string_view path) {
  const std::size_t at = path.find_last_of(u"\\/");
  return at == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, at));
}

std::vector<std::u16string> windowsFolderChain(std::u16string_view folder) {
  std::vector<std::u16string> chain;
  std::u16string current(folder);
  while (!current.empty() && isSeparator(current.back())) current.pop_back();
  // A drive alone names the drive's current folder, not its root, and the root is no link.
  while (!current.empty() && !(current.size() == 2 && current[1] == u':')) {
    // C:\a\b gives C:\a\b and C:\a, then stops at C:.
    chain.push_back(current);
    current = windowsParentOf(current);
    while (!current.empty() && isSeparator(current.back())) current.pop_back();
  }
  return chain;
}

std::u16string windowsFileNameOf(std::u16string_view path) {
  const std::size_t at = path.find_last_of(u"\\/");
  return std::u16string(at == std::u16string_view::npos ? path : path.substr(at + 1));
}

std::u16string windowsJoin(std::u16string_view folder, std::u16string_view name) {
  std::u16string result(folder);
  // An empty folder gives the bare name, not a path from the root.
  if (!result.empty() && !isSeparator(result.back())) result += u'\\';
  return result + std::u16string(name);
}

}  // namespace tovik::win
