/*
 * Runs real child processes to check argument quoting, the search for processes by name or by
 * marks, their stop, and the wait for their end. Copies of an idle helper named TovikCore.exe play
 * the core, each in a temporary folder. Several tests count processes of that name across the
 * system, so each must end what it started and none may run beforehand. The waits run on a second
 * thread while the test thread cancels them or ends the process.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/errors/errors.h"
#include "platform/win/pure/core_task_definitions.h"
#include "platform/win/pure/windows_argument_quoting.h"
#include "platform/win/win_process.h"
#include "platform/win/windows_core_exit_waiter.h"
#include "win_test_support.h"

namespace tovik::win {
namespace {

TEST(WindowsProcess, QuotedArgumentsArriveUnchanged) {
  test::TempFolder temp;
  const auto output = temp.path() / L"argv.bin";
  // Each entry strains one quoting rule: an empty argument vanishes unless quoted, and a backslash
  // at the end, as in C:\dir\, would escape the closing quote unless doubled.
  const std::vector<std::u16string> arguments{u"",          u"plain",         u"with blank",   u"C:\\dir\\",
                                              u"quote\"in", u"\\\\server\\x", u"end\\\\",      u"\\\"",
                                              u"ünï 中文",  u"tab\there",     u"%PATH% & | <>"};
  // The helper takes its first argument as the output path and echoes only those after it, so
  // neither the program nor the path shows up in the result.
  std::vector<std::u16string> line{portable((test::testsFolder() / L"argv_echo.exe").wstring()),
                                   portable(output.wstring())};
  line.insert(line.end(), arguments.begin(), arguments.end());
  ASSERT_EQ(test::runAndWait(wide(joinWindowsArguments(line))), 0);

  const std::string bytes = test::readBytes(output);
  std::vector<std::u16string> received;
  std::u16string current;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Joins two bytes, low one first: 87 65 becomes 0x6587. The unsigned casts matter because a
    // signed 0x87 would be negative and set all the upper bits.
    const auto unit =
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    // The zero unit ends an argument, so the empty first argument arrives as a lone zero and is
    // still counted.
    if (unit == 0) {
      received.push_back(current);
      current.clear();
    } else {
      current.push_back(unit);
    }
  }
  EXPECT_EQ(received, arguments);
}

TEST(WindowsProcess, FoundByImageNameAndStopped) {
  test::TempFolder temp;
  const auto core = temp.path() / L"TovikCore.exe";
  std::filesystem::copy_file(test::testsFolder() / L"idle_process.exe", core);
  EXPECT_TRUE(namedPids(L"TovikCore.exe").empty());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it needs a mutable buffer. The quotes keep
  // a path with blanks in one piece.
  std::wstring line = L"\"" + core.wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  // The different spelling shows that the image name is matched without regard to case.
  const std::vector<Pid> found = namedPids(L"tovikcore.EXE");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], process.dwProcessId);
  EXPECT_TRUE(running(process.hProcess));

  int fallbackRuns = 0;
  // The test may end its own child, so the fallback for a refused stop must not run. The process
  // handle stays open, which lets the end be checked afterwards.
  stopNamed(L"TovikCore.exe", [&] { ++fallbackRuns; });
  EXPECT_EQ(fallbackRuns, 0);
  EXPECT_FALSE(running(process.hProcess));
  EXPECT_TRUE(namedPids(L"TovikCore.exe").empty());
  // Nothing running: returns at once without the fallback.
  stopNamed(L"TovikCore.exe", [&] { ++fallbackRuns; });
  EXPECT_EQ(fallbackRuns, 0);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Real processes of the core's name: only the one started from this installation's file with a
// configuration in this profile's input folder is ours; the stop of ours leaves the others.
TEST(WindowsProcess, OnlyTheCoreWithOurMarksIsFoundAndStopped) {
  test::TempFolder temp;
  const auto install = temp.path() / L"install";
  const auto other = temp.path() / L"other";
  std::filesystem::create_directories(install);
  std::filesystem::create_directories(other);
  std::filesystem::copy_file(test::testsFolder() / L"idle_process.exe", install / L"TovikCore.exe");
  std::filesystem::copy_file(test::testsFolder() / L"idle_process.exe", other / L"TovikCore.exe");
  const std::wstring inputs = (temp.path() / L"profile" / L"run" / L"core-inputs").wstring();
  // A core is ours only if both marks match: the full path of its executable and the input folder
  // that holds its configuration.
  const CoreMarks marks{portable((install / L"TovikCore.exe").wstring()), portable(inputs)};

  std::vector<PROCESS_INFORMATION> started;
  const auto spawn = [&](const std::filesystem::path& exe, const std::wstring& config) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + exe.wstring() + L"\" run -config \"" + config + L"\"";
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // Handles are kept in the order of the calls, so started[0] is ours, started[1] the other
    // installation and started[2] the other profile.
    started.push_back(process);
    return static_cast<Pid>(process.dwProcessId);
  };
  const Pid ours = spawn(install / L"TovikCore.exe", inputs + L"\\input-1\\xray.json");
  spawn(other / L"TovikCore.exe", inputs + L"\\input-1\\xray.json");  // another installation
  spawn(install / L"TovikCore.exe", (temp.path() / L"elsewhere\\input-1\\xray.json").wstring());  // another profile

  EXPECT_EQ(namedPids(L"TovikCore.exe").size(), 3u);
  EXPECT_EQ(ownCorePids(marks), std::vector<Pid>{ours});
  // The stop receives a function that looks the ids up, not a fixed list, and reaches only what
  // that function returns.
  stopProcesses([&] { return ownCorePids(marks); }, [] { ADD_FAILURE() << "no elevation is needed here"; });
  EXPECT_FALSE(running(started[0].hProcess));
  EXPECT_TRUE(running(started[1].hProcess));
  EXPECT_TRUE(running(started[2].hProcess));
  // The two foreign processes still run here. Ending them and waiting frees their executables and
  // keeps them out of the counts of later tests.
  for (PROCESS_INFORMATION& process : started) {
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

// The idle helper sleeps for a minute, far longer than the pauses here, so an exit seen by the
// wait comes from TerminateProcess.
TEST(WindowsProcess, ExitWatch) {
  test::TempFolder temp;
  const auto core = temp.path() / L"TovikCore.exe";
  std::filesystem::copy_file(test::testsFolder() / L"idle_process.exe", core);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring line = L"\"" + core.wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  const Pid pid = process.dwProcessId;

  // A signalled event ends the wait without an exit.
  HANDLE cancel = createExitWatchEvent();
  // The event is set before the wait while the process still runs, so only the event can end it.
  SetEvent(cancel);
  EXPECT_FALSE(waitForExit(pid, cancel, L"TovikCore.exe"));
  CloseHandle(cancel);

  // The end of the process ends the wait with an exit.
  HANDLE event = createExitWatchEvent();
  bool exited = false;
  std::thread waiter([&] { exited = waitForExit(pid, event, L"TovikCore.exe"); });
  // Gives the thread time to enter the wait. The event stays unsignalled from here on, so a true
  // result can come only from the process.
  Sleep(200);
  TerminateProcess(process.hProcess, 0);
  waiter.join();
  EXPECT_TRUE(exited);
  // A process that is already gone counts as ended.
  EXPECT_TRUE(waitForExit(pid, event, L"TovikCore.exe"));
  // Process id 0 is refused with an exception instead of being reported as ended.
  EXPECT_THROW(waitForExit(0, event, L"TovikCore.exe"), StateError);
  CloseHandle(event);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

TEST(WindowsProcess, ExitWaiterOfOneCore) {
  test::TempFolder temp;
  const auto core = temp.path() / L"TovikCore.exe";
  std::filesystem::copy_file(test::testsFolder() / L"idle_process.exe", core);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring line = L"\"" + core.wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  const Pid pid = process.dwProcessId;

  // Cancelled: the wait answers false and closes its event; a later cancel does nothing.
  WindowsCoreExitWaiter cancelled(pid, L"TovikCore.exe");
  // Starts as true so that the false expected below must come from wait().
  bool cancelledExited = true;
  std::thread first([&] { cancelledExited = cancelled.wait(); });
  Sleep(100);
  // Cancelling ends only the wait; the process runs on and serves the next waiter.
  cancelled.cancel();
  first.join();
  EXPECT_FALSE(cancelledExited);
  EXPECT_TRUE(cancelled.closed());
  cancelled.cancel();
  EXPECT_FALSE(cancelled.wait());  // answered once already

  // The process ends: true, and the event is closed.
  WindowsCoreExitWaiter ending(pid, L"TovikCore.exe");
  bool exited = false;
  std::thread second([&] { exited = ending.wait(); });
  Sleep(100);
  // While the wait is pending the event must stay open, since cancel() still needs it.
  EXPECT_FALSE(ending.closed());
  TerminateProcess(process.hProcess, 0);
  // The join comes before the result is read, so the two threads never touch it at the same time.
  second.join();
  EXPECT_TRUE(exited);
  EXPECT_TRUE(ending.closed());
  ending.cancel();  // after the end: harmless

  // Already gone, and an invalid id: answered at once; the failure closes the event too.
  WindowsCoreExitWaiter gone(pid, L"TovikCore.exe");
  EXPECT_TRUE(gone.wait());
  WindowsCoreExitWaiter invalid(0, L"TovikCore.exe");
  EXPECT_THROW(invalid.wait(), StateError);
  EXPECT_TRUE(invalid.closed());
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

TEST(WindowsProcess, SystemDirectoryAndFailureText) {
  EXPECT_FALSE(systemDirectory().empty());
  try {
    failed("OpenProcess", 5);
    // Reached only if failed() returns, which it must not do: it reports by throwing, with the
    // call's name and the decimal code in the text.
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "OpenProcess failed: 5");
  }
}

}  // namespace
}  // namespace tovik::win
