#pragma once

// What makes a running process of the core's name the core this installation started for this
// profile: it runs this installation's core file and reads its configuration from this profile's
// input folder (and, where its user can be read, it runs as this user). Other users, profiles
// and installations run processes of that name too; counting them would show a tunnel as up
// that is not ours, and stopping them would end theirs. Pure text work.

#include <string>
#include <string_view>
#include <vector>

namespace tovik::win {

struct CoreMarks {
  std::u16string executable;   // full path of this installation's core file
  std::u16string inputFolder;  // this profile's "run\core-inputs" folder
};

// True when the image path is the marked core file and the argument vector has "-config"
// followed by a path inside the marked input folder (letter case and slash direction aside).
bool carriesCoreMarks(const CoreMarks& marks, std::u16string_view imagePath, const std::vector<std::u16string>& argv);

}  // namespace tovik::win
