#pragma once

// Finding this installation's cores for this profile through /proc. A process of the core's name
// is not enough: other users, other profiles and other installations run processes of that name
// too, and counting them would show a tunnel as up that is not ours (and stop theirs). A core is
// ours when it runs our core file, reads its configuration from our profile's input folder, and
// runs as our user (or as root, when it is ours by the other two marks).

#include <QString>
#include <sys/types.h>

#include "core/interfaces/core_process_backend.h"

namespace tovik {

struct CoreMarks {
  QString executable;   // the core file this installation starts (absolute)
  QString inputFolder;  // the profile's "core-inputs" folder, where a core of ours finds "-config"
  uid_t user = 0;       // whose cores these are
};

// Ids of the live processes that carry every mark. procRoot lets tests point the lookup at a
// prepared folder.
CorePids findOwnCores(const CoreMarks& marks, const QString& procRoot = QStringLiteral("/proc"));

// Whether one process is currently such a core (false when it is gone).
bool isOwnCore(CorePid pid, const CoreMarks& marks, const QString& procRoot = QStringLiteral("/proc"));

}  // namespace tovik
