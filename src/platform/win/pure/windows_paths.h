#pragma once

// Windows path text: comparison as the file system sees it (case and slash direction do not
// matter, "." and ".." resolved), folders and joins. Pure text; nothing touches the disk.

#include <string>
#include <string_view>
#include <vector>

namespace tovik::win {

// Backslashes only, repeated separators folded, "." and ".." resolved (never above the root).
std::u16string normalizeWindowsPath(std::u16string_view path);
bool windowsPathsEqual(std::u16string_view a, std::u16string_view b);
// True when `path` lies strictly inside `folder` after normalisation.
bool windowsPathInside(std::u16string_view path, std::u16string_view folder);
// Everything before the last separator ("" when there is none).
std::u16string windowsParentOf(std::u16string_view path);
// The folder and every folder above it, nearest first, down to but without a drive ("C:");
// for a UNC path, down to the server name.
std::vector<std::u16string> windowsFolderChain(std::u16string_view folder);
// The part after the last separator.
std::u16string windowsFileNameOf(std::u16string_view path);
std::u16string windowsJoin(std::u16string_view folder, std::u16string_view name);

}  // namespace tovik::win
