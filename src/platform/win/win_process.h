#pragma once

// Windows process primitives for the core process, which runs elevated and is never the
// application's own child: found by image name in the system's process snapshot, probed and
// waited on by handle, terminated, and, without the rights for that, ended through an elevated
// helper. Every call blocks its thread; callers run them on background workers.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/pure/own_core_marks.h"

namespace tovik::win {

using Pid = std::uint64_t;

// Raises the state error "<step> failed: <code>".
[[noreturn]] void failed(const std::string& step, unsigned long code);

// The ids of the running processes with that image name, in snapshot order.
std::vector<Pid> namedPids(const std::wstring& exeName);

// Whether the process is the core this installation started for this profile: its image path and
// command line carry the marks, and it runs as this user where its user can be read (an elevated
// core's token may be closed to us; then the other marks decide). A process that cannot even be
// queried is none of ours.
bool isOwnCore(Pid pid, const CoreMarks& marks);

// This profile's running cores, in snapshot order.
std::vector<Pid> ownCorePids(const CoreMarks& marks);

// True while the process runs; probes without waiting.
bool running(HANDLE process);

std::wstring systemDirectory();

// Starts a program through the elevation prompt; the caller owns the returned handle.
HANDLE launchElevated(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Starts a program elevated and waits for its exit code (it is not killed on a time-out).
std::uint32_t runElevatedAndWait(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                 std::uint32_t timeoutMs = 120000);

// Ends every process that `find` lists; runs the elevated fallback once when access is denied,
// then waits up to 3 seconds until `find` lists none.
void stopProcesses(const std::function<std::vector<Pid>()>& find, const std::function<void()>& elevatedFallback);

// The same for every process with the image name.
void stopNamed(const std::wstring& exeName, const std::function<void()>& elevatedFallback);

// The process with that id, opened for waiting, when it still runs under the image name;
// nullptr when it is gone. Fails for an id below 1 and when a running core cannot be opened.
HANDLE openNamed(Pid pid, const std::wstring& exeName);

// A manual-reset event that cancels an exit wait when signalled.
HANDLE createExitWatchEvent();

// Blocks until the process ends (true) or the event is signalled (false); a process that is
// already gone counts as ended.
bool waitForExit(Pid pid, HANDLE cancelEvent, const std::wstring& exeName);

// Conversions between the portable UTF-16 text and the Windows wide text.
inline std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string portable(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace tovik::win
