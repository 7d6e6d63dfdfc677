#pragma once

// Finding processes through /proc by the base name of the real executable path. The kernel's
// short command name is truncated to 15 bytes and can be changed by the process, so it is only
// a cross-check for processes whose executable link this user may not read.

#include <QString>

#include "core/interfaces/core_process_backend.h"

namespace tovik {

// Ids of the live processes whose executable's base name equals exeName. procRoot lets tests
// point the lookup at a prepared folder.
CorePids findProcessesByExecutable(const QString& exeName, const QString& procRoot = QStringLiteral("/proc"));

// Whether one process currently runs the named executable (false when it is gone).
bool processRunsExecutable(CorePid pid, const QString& exeName, const QString& procRoot = QStringLiteral("/proc"));

}  // namespace tovik
