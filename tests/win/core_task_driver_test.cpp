// The core start, retry and stop through the scheduled tasks, over stand-ins for schtasks, the
// elevation prompt, the process snapshot and the stop of named processes: every call the
// driver makes is recorded, and the tasks "registered" are the definitions it wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "core/errors/errors.h"
#include "platform/win/pure/core_task_definitions.h"
#include "platform/win/pure/windows_argument_quoting.h"
#include "platform/win/windows_task_core_process.h"
#include "win_test_support.h"

namespace tovik::win {
namespace {

using Call = std::vector<std::wstring>;

const std::wstring kSystem = L"C:\\Windows\\system32";

class CoreTaskDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    support_ = temp_.path() / L"support";
    folder_ = support_ / L"core-task";
    core_ = L"C:\\Program Files\\Tovik\\TovikCore.exe";
    launcher_ = L"C:\\Program Files\\Tovik\\TovikCoreLauncher.exe";
  }

  WindowsTaskCoreProcess& driver() {
    if (!driver_) {
      CoreTaskSystem system;
      system.schtasks = [this](const Call& arguments) { return schtasks(arguments); };
      system.runElevatedAndWait = [this](const std::wstring& program, const Call& arguments, std::uint32_t timeout) {
        elevated_.push_back({program, arguments, timeout});
        if (program == launcher_) return registerTasks(arguments);
        if (taskkillEndsCores_) running_.clear();
        return taskkillCode_;
      };
      system.namedPids = [this](const std::wstring& name) {
        EXPECT_EQ(name, L"TovikCore.exe");
        std::vector<Pid> all = running_;
        all.insert(all.end(), foreign_.begin(), foreign_.end());
        return all;
      };
      system.corePids = [this] {
        ++snapshots_;
        if (onSnapshot_) onSnapshot_();
        return running_;
      };
      system.stopCores = [this](const std::function<void()>& fallback) {
        ++stops_;
        if (stopNeedsFallback_) fallback();
        running_.clear();
      };
      system.systemDirectory = [] { return kSystem; };
      system.startBudget = std::chrono::milliseconds(300);
      system.startPoll = std::chrono::milliseconds(10);
      driver_.emplace(support_.wstring(), system);
    }
    return *driver_;
  }

  SchtasksResult schtasks(const Call& arguments) {
    calls_.push_back(arguments);
    if (arguments.size() >= 3 && arguments[0] == L"/query") {
      const auto task = tasks_.find(arguments[2]);
      if (task == tasks_.end()) return {1, "", "ERROR: The system cannot find the file specified.\r\n"};
      return {0, arguments.size() == 4 ? utf16LeWithBom(task->second) : std::string("listed"), ""};
    }
    if (arguments.size() == 3 && arguments[0] == L"/run") {
      if (!tasks_.count(arguments[2]) || failRuns_ > 0) {
        if (failRuns_ > 0) --failRuns_;
        return {1, "", "ERROR: The system cannot find the file specified.\r\n"};
      }
      if (arguments[2] == L"Tovik VPN Core" && startsCore_) running_.push_back(nextPid_++);
      if (arguments[2] == L"Tovik VPN Core Stop") {
        running_.clear();
        foreign_.clear();  // the stop task ends every process of the core's name
      }
      return {0, "SUCCESS", ""};
    }
    return {1, "", "unexpected"};
  }

  // What the launcher's "--register" does: registers the definitions it was given.
  std::uint32_t registerTasks(const Call& arguments) {
    EXPECT_EQ(arguments.size(), 5u);
    if (registerCode_ != 0) {
      if (!registerError_.empty()) test::writeBytes(folder_ / L"core-launch.error.txt", registerError_);
      return registerCode_;
    }
    for (std::size_t i = 1; i + 1 < arguments.size(); i += 2) {
      if (arguments[i] == skipRegistering_) continue;
      tasks_[arguments[i]] = decodeTaskXml(test::readBytes(arguments[i + 1]));
    }
    return 0;
  }

  // The two tasks exactly as the driver registers them.
  void registerCorrectTasks() {
    tasks_[L"Tovik VPN Core"] = taskXml(portable(launcher_), quoteWindowsArgument(portable(argumentsFile())));
    tasks_[L"Tovik VPN Core Stop"] = taskXml(portable(kSystem + L"\\taskkill.exe"), u"/IM \"TovikCore.exe\" /F");
  }

  std::wstring argumentsFile() const { return (folder_ / L"core.args.txt").wstring(); }

  std::uint64_t start() { return driver().start(portable(core_), {u"run", u"-config", u"C:\\d\\x y.json"}); }

  std::string startFailure() {
    try {
      start();
      return "";
    } catch (const StateError& e) {
      return e.what();
    }
  }

  static Call query(const std::wstring& name) { return {L"/query", L"/tn", name}; }
  static Call queryXml(const std::wstring& name) { return {L"/query", L"/tn", name, L"/xml"}; }
  static Call run(const std::wstring& name) { return {L"/run", L"/tn", name}; }

  struct Elevated {
    std::wstring program;
    Call arguments;
    std::uint32_t timeout;
  };

  test::TempFolder temp_;
  std::filesystem::path support_;
  std::filesystem::path folder_;
  std::wstring core_;
  std::wstring launcher_;
  std::optional<WindowsTaskCoreProcess> driver_;
  std::map<std::wstring, std::u16string> tasks_;
  std::vector<Call> calls_;
  std::vector<Elevated> elevated_;
  std::vector<Pid> running_;
  // Processes of the core's name of another user, profile or installation.
  std::vector<Pid> foreign_;
  Pid nextPid_ = 4100;
  bool startsCore_ = true;
  int failRuns_ = 0;
  std::uint32_t registerCode_ = 0;
  std::string registerError_;
  std::wstring skipRegistering_;
  std::uint32_t taskkillCode_ = 0;
  bool taskkillEndsCores_ = true;
  bool stopNeedsFallback_ = false;
  int snapshots_ = 0;
  std::function<void()> onSnapshot_;
  int stops_ = 0;
};

TEST_F(CoreTaskDriver, FirstStartRegistersAndASecondStartRunsNoQuery) {
  running_ = {777};  // a core that ran before the start is not the new one
  EXPECT_EQ(start(), 4100u);
  EXPECT_TRUE(driver().tasksVerified());

  ASSERT_EQ(elevated_.size(), 1u);
  EXPECT_EQ(elevated_[0].program, launcher_);
  EXPECT_EQ(elevated_[0].timeout, 120000u);
  EXPECT_EQ(elevated_[0].arguments, (Call{L"--register", L"Tovik VPN Core", (folder_ / L"task-core.xml").wstring(),
                                          L"Tovik VPN Core Stop", (folder_ / L"task-stop.xml").wstring()}));
  // The arguments file: the core and its arguments, each quoted, as UTF-16LE with a mark.
  EXPECT_EQ(test::readBytes(argumentsFile()),
            utf16LeWithBom(u"\"C:\\Program Files\\Tovik\\TovikCore.exe\" \"run\" \"-config\" \"C:\\d\\x y.json\"\r\n"));
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_.back(), run(L"Tovik VPN Core"));

  calls_.clear();
  elevated_.clear();
  EXPECT_EQ(start(), 4101u);
  EXPECT_EQ(calls_, std::vector<Call>{run(L"Tovik VPN Core")});
  EXPECT_TRUE(elevated_.empty());
  EXPECT_EQ(stops_, 0);
}

TEST_F(CoreTaskDriver, RegisteredTasksAreVerifiedWithFourQueries) {
  const std::u16string launcher = portable(launcher_);
  const std::u16string quotedArgs = quoteWindowsArgument(portable(argumentsFile()));
  struct Case {
    const char* name;
    std::u16string startCommand, startArguments, stopCommand;
    bool registers;
  };
  std::u16string lowerDrive = launcher;
  lowerDrive[0] = u'c';
  const Case cases[] = {
      {"as registered", launcher, quotedArgs, u"C:\\Windows\\system32\\taskkill.exe", false},
      {"drive letter in another case", lowerDrive, quotedArgs, u"c:\\WINDOWS\\System32\\TASKKILL.EXE", false},
      {"stop task runs another taskkill", launcher, quotedArgs, u"C:\\Tools\\taskkill.exe", true},
      {"start task names another arguments file", launcher, u"\"C:\\Other\\core.args.txt\"",
       u"C:\\Windows\\system32\\taskkill.exe", true},
      {"start task runs another program", u"C:\\evil.exe", quotedArgs, u"C:\\Windows\\system32\\taskkill.exe", true},
  };
  for (const Case& c : cases) {
    driver_.reset();
    calls_.clear();
    elevated_.clear();
    tasks_[L"Tovik VPN Core"] = taskXml(c.startCommand, c.startArguments);
    tasks_[L"Tovik VPN Core Stop"] = taskXml(c.stopCommand, u"/IM \"TovikCore.exe\" /F");
    EXPECT_NO_THROW(start()) << c.name;
    EXPECT_EQ(elevated_.size(), c.registers ? 1u : 0u) << c.name;
    if (!c.registers) {
      EXPECT_EQ(calls_,
                (std::vector<Call>{query(L"Tovik VPN Core"), query(L"Tovik VPN Core Stop"), queryXml(L"Tovik VPN Core"),
                                   queryXml(L"Tovik VPN Core Stop"), run(L"Tovik VPN Core")}))
          << c.name;
    }
  }
}

TEST_F(CoreTaskDriver, RegistrationFailures) {
  struct Case {
    const char* name;
    std::uint32_t code;
    std::string errorLine;
    std::wstring missingAfterwards;
    std::string failure;
  };
  const Case cases[] = {
      {"launcher exits 0 but a task is missing", 0, "", L"Tovik VPN Core Stop",
       "Windows Core task registration failed"},
      {"launcher refuses", 5, "refused 5", L"", "Windows Core task registration failed: 5: refused 5"},
      {"launcher fails without a line", 1, "", L"", "Windows Core task registration failed: 1"},
  };
  for (const Case& c : cases) {
    driver_.reset();
    tasks_.clear();
    stops_ = 0;
    std::filesystem::remove(folder_ / L"core-launch.error.txt");
    registerCode_ = c.code;
    registerError_ = c.errorLine;
    skipRegistering_ = c.missingAfterwards;
    EXPECT_EQ(startFailure(), c.failure) << c.name;
    EXPECT_EQ(stops_, 1) << c.name;  // a failed start first ends every core
    EXPECT_FALSE(driver().tasksVerified()) << c.name;
  }
}

TEST_F(CoreTaskDriver, StartThatShowsNoNewCore) {
  registerCorrectTasks();
  startsCore_ = false;
  running_ = {777};
  // The launcher's line from an earlier attempt is deleted before the start.
  std::filesystem::create_directories(folder_);
  test::writeBytes(folder_ / L"core-launch.error.txt", "stale 1");
  EXPECT_EQ(startFailure(), "Windows Core did not start");
  EXPECT_GT(snapshots_, 2);  // it polled
  EXPECT_EQ(stops_, 1);
  EXPECT_TRUE(running_.empty());

  // The launcher wrote its line after the start task ran: it ends the failure text.
  onSnapshot_ = [this] {
    if (!calls_.empty() && calls_.back() == run(L"Tovik VPN Core")) {
      test::writeBytes(folder_ / L"core-launch.error.txt", "spawn 2");
    }
  };
  EXPECT_EQ(startFailure(), "Windows Core did not start: spawn 2");
}

TEST_F(CoreTaskDriver, AFailedVerifiedStartIsRepeatedOnceWithFullVerification) {
  EXPECT_EQ(start(), 4100u);  // registers and verifies
  // The tasks were deleted behind the application's back: "/run" fails, the start verifies
  // again, registers them anew and succeeds.
  tasks_.clear();
  calls_.clear();
  elevated_.clear();
  EXPECT_EQ(start(), 4101u);
  EXPECT_EQ(elevated_.size(), 1u);
  EXPECT_EQ(calls_.front(), run(L"Tovik VPN Core"));
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), run(L"Tovik VPN Core")), 2);
  EXPECT_TRUE(driver().tasksVerified());

  // Both attempts fail: the second failure is the result and the flag stays cleared.
  failRuns_ = 2;
  elevated_.clear();
  EXPECT_EQ(startFailure(),
            "schtasks /run /tn Tovik VPN Core failed: ERROR: The system cannot find the file specified.\r\n");
  EXPECT_FALSE(driver().tasksVerified());
  EXPECT_EQ(failRuns_, 0);
  EXPECT_TRUE(elevated_.empty());  // the tasks were still correct: the retry only verified them

  // Without the flag a failure is not repeated.
  failRuns_ = 2;
  EXPECT_FALSE(startFailure().empty());
  EXPECT_EQ(failRuns_, 1);
}

TEST_F(CoreTaskDriver, StopWithTheElevatedFallback) {
  running_ = {10, 11};
  driver().stopAll();
  EXPECT_EQ(stops_, 1);
  EXPECT_TRUE(calls_.empty());

  // Access denied and the stop task registered: the stop task runs, no prompt.
  registerCorrectTasks();
  stopNeedsFallback_ = true;
  running_ = {10};
  driver().stopAll();
  EXPECT_EQ(calls_, (std::vector<Call>{query(L"Tovik VPN Core Stop"), run(L"Tovik VPN Core Stop")}));
  EXPECT_TRUE(elevated_.empty());

  // Without the stop task: an elevated taskkill of our cores by process id.
  tasks_.clear();
  struct Case {
    const char* name;
    std::uint32_t code;
    bool coreGone;
    std::string failure;
  };
  const Case cases[] = {
      {"taskkill succeeds", 0, true, ""},
      {"taskkill fails but the core is gone", 128, true, ""},
      {"taskkill fails and the core still runs", 1, false, "Elevated Core termination failed: 1"},
  };
  for (const Case& c : cases) {
    elevated_.clear();
    taskkillCode_ = c.code;
    taskkillEndsCores_ = c.coreGone;
    running_ = {10, 12};
    std::string failure;
    try {
      driver().elevatedStop();
    } catch (const StateError& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, c.failure) << c.name;
    ASSERT_EQ(elevated_.size(), 1u) << c.name;
    EXPECT_EQ(elevated_[0].program, kSystem + L"\\taskkill.exe") << c.name;
    EXPECT_EQ(elevated_[0].arguments, (Call{L"/PID", L"10", L"/PID", L"12", L"/F"})) << c.name;
    EXPECT_EQ(elevated_[0].timeout, 5000u) << c.name;
  }
}

// Cores of another user, profile or installation run beside ours: they are not counted, a start
// does not take one for the new core, and a stop leaves them running. The stop task would end
// every process of the core's name, so the stop asks for an elevated taskkill of ours instead.
TEST_F(CoreTaskDriver, ForeignCoresAreNeitherCountedNorStopped) {
  registerCorrectTasks();
  foreign_ = {20, 21};
  EXPECT_TRUE(driver().findPids().empty());
  EXPECT_EQ(start(), 4100u);
  EXPECT_EQ(driver().findPids(), std::vector<std::uint64_t>{4100});

  stopNeedsFallback_ = true;
  calls_.clear();
  driver().stopAll();
  EXPECT_EQ(calls_, std::vector<Call>{});
  ASSERT_EQ(elevated_.size(), 1u);
  EXPECT_EQ(elevated_[0].arguments, (Call{L"/PID", L"4100", L"/F"}));
  EXPECT_EQ(foreign_, (std::vector<Pid>{20, 21}));

  // Nothing of ours runs: nothing is ended, nobody is asked.
  elevated_.clear();
  driver().elevatedStop();
  EXPECT_TRUE(elevated_.empty());
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace tovik::win
