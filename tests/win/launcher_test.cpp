#include <gtest/gtest.h>

#include <objbase.h>
#include <taskschd.h>

#include "platform/win/pure/core_task_definitions.h"
#include "platform/win/pure/windows_argument_quoting.h"
#include "platform/win/win_process.h"
#include "platform/win/windows_task_core_process.h"
#include "win_test_support.h"

namespace tovik::win {
namespace {

// A copy of the launcher with an idle "TovikCore.exe" beside it, and the application-support
// layout the launcher expects: core-task for its inputs and run/core-inputs for the core.
class LauncherFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher_ = temp_.path() / L"bin" / L"TovikCoreLauncher.exe";
    std::filesystem::create_directories(launcher_.parent_path());
    std::filesystem::copy_file(test::launcherPath(), launcher_);
    std::filesystem::copy_file(test::testsFolder() / L"idle_process.exe", launcher_.parent_path() / L"TovikCore.exe");
    taskFolder_ = temp_.path() / L"support" / L"core-task";
    input_ = temp_.path() / L"support" / L"run" / L"core-inputs" / L"input-1" / L"xray.json";
    std::filesystem::create_directories(taskFolder_);
    std::filesystem::create_directories(input_.parent_path());
  }
  void TearDown() override {
    stopNamed(L"TovikCore.exe", [] {});
  }

  long launch(const std::vector<std::u16string>& arguments) {
    std::vector<std::u16string> line{portable(launcher_.wstring())};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return test::runAndWait(wide(joinWindowsArguments(line)), taskFolder_.wstring());
  }
  std::string errorLine() { return test::readBytes(taskFolder_ / L"core-launch.error.txt"); }
  std::filesystem::path argsFile() { return taskFolder_ / L"core.args.txt"; }
  std::vector<std::u16string> coreArguments() {
    return {u"run",         u"-set-dns=false",
            u"-dns",        u"172.19.0.2:53",
            u"-interface",  u"Ethernet",
            u"-config",     portable(input_.wstring()),
            u"-error-file", portable(input_.wstring()) + u".error"};
  }

  test::TempFolder temp_;
  std::filesystem::path launcher_;
  std::filesystem::path taskFolder_;
  std::filesystem::path input_;
};

TEST_F(LauncherFixture, MalformedCommandLines) {
  EXPECT_EQ(launch({}), 160);
  EXPECT_EQ(launch({u"--register"}), 160);
  EXPECT_EQ(launch({u"--register", u"a"}), 160);
  EXPECT_EQ(launch({u"--register", u"a", u"b", u"c"}), 160);
  EXPECT_FALSE(std::filesystem::exists(taskFolder_ / L"core-launch.error.txt"));
  // Not the switch: an arguments file that cannot be opened, reported in the current folder.
  EXPECT_EQ(launch({u"--Register"}), 2);
  EXPECT_EQ(errorLine(), "open 2");
}

TEST_F(LauncherFixture, ArgumentsFileChecks) {
  test::writeBytes(argsFile(), "");
  EXPECT_EQ(launch({portable(argsFile().wstring())}), 1392);
  EXPECT_EQ(errorLine().rfind("size ", 0), 0u);
  test::writeBytes(argsFile(), std::string(1048577, 'a'));
  EXPECT_EQ(launch({portable(argsFile().wstring())}), 1392);
  test::writeBytes(argsFile(), utf16LeWithBom(u"\r\n"));
  EXPECT_EQ(launch({portable(argsFile().wstring())}), 160);
  EXPECT_EQ(errorLine(), "empty 0");
  // Anything but the core beside the launcher with its fixed flags is refused.
  test::writeBytes(argsFile(), utf16LeWithBom(coreArgumentsLine(u"C:\\windows\\system32\\cmd.exe", {u"/c", u"echo"})));
  EXPECT_EQ(launch({portable(argsFile().wstring())}), 5);
  EXPECT_EQ(errorLine(), "refused 5");
  auto other = coreArguments();
  other[7] = u"C:\\windows\\xray.json";
  test::writeBytes(argsFile(), utf16LeWithBom(coreArgumentsLine(
                                   portable((launcher_.parent_path() / L"TovikCore.exe").wstring()), other)));
  EXPECT_EQ(launch({portable(argsFile().wstring())}), 5);
}

TEST_F(LauncherFixture, SpawnsTheCore) {
  std::filesystem::remove(taskFolder_ / L"core-launch.error.txt");
  test::writeBytes(argsFile(), utf16LeWithBom(coreArgumentsLine(
                                   portable((launcher_.parent_path() / L"TovikCore.exe").wstring()), coreArguments())));
  EXPECT_EQ(launch({portable(argsFile().wstring())}), 0);
  EXPECT_EQ(namedPids(L"TovikCore.exe").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(taskFolder_ / L"core-launch.error.txt"));
}

TEST_F(LauncherFixture, TheErrorFileIsNeverWrittenThroughASecondName) {
  // An error file that is another name of some other file (a hard link the user placed there)
  // would let an elevated launcher overwrite that file.
  const auto victim = temp_.path() / L"victim.txt";
  test::writeBytes(victim, "precious");
  const auto errorFile = taskFolder_ / L"core-launch.error.txt";
  std::filesystem::remove(errorFile);
  ASSERT_TRUE(CreateHardLinkW(errorFile.c_str(), victim.c_str(), nullptr));
  test::writeBytes(argsFile(), "");
  EXPECT_EQ(launch({portable(argsFile().wstring())}), 1392);
  EXPECT_EQ(test::readBytes(victim), "precious");

  // A plain error file is still replaced as before.
  std::filesystem::remove(errorFile);
  test::writeBytes(errorFile, "an older, longer error line");
  EXPECT_EQ(launch({portable(argsFile().wstring())}), 1392);
  EXPECT_EQ(errorLine().rfind("size ", 0), 0u);
}

TEST_F(LauncherFixture, NoErrorFileBelowALinkedFolder) {
  // The link sits above the error file's own folder: every folder on the path counts.
  const auto real = temp_.path() / L"real";
  std::filesystem::create_directories(real / L"core-task");
  const auto linked = temp_.path() / L"linked";
  if (!CreateSymbolicLinkW(linked.c_str(), real.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      !(GetFileAttributesW(linked.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "folder links are not available here";
  }
  const auto args = linked / L"core-task" / L"core.args.txt";
  test::writeBytes(real / L"core-task" / L"core.args.txt", "");
  EXPECT_NE(launch({portable(args.wstring())}), 0);
  EXPECT_FALSE(std::filesystem::exists(real / L"core-task" / L"core-launch.error.txt"));
}

// The task's registered definition, read back from the Task Scheduler.
std::wstring registeredXml(const wchar_t* name) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ITaskService* service = nullptr;
  ITaskFolder* root = nullptr;
  IRegisteredTask* task = nullptr;
  std::wstring xml;
  VARIANT empty;
  VariantInit(&empty);
  if (SUCCEEDED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                 reinterpret_cast<void**>(&service))) &&
      SUCCEEDED(service->Connect(empty, empty, empty, empty))) {
    BSTR rootPath = SysAllocString(L"\\");
    BSTR taskName = SysAllocString(name);
    if (SUCCEEDED(service->GetFolder(rootPath, &root)) && SUCCEEDED(root->GetTask(taskName, &task))) {
      BSTR text = nullptr;
      if (SUCCEEDED(task->get_Xml(&text)) && text) {
        xml = text;
        SysFreeString(text);
      }
    }
    SysFreeString(rootPath);
    SysFreeString(taskName);
  }
  if (task) task->Release();
  if (root) root->Release();
  if (service) service->Release();
  CoUninitialize();
  return xml;
}

TEST_F(LauncherFixture, RegistersTheCoreTasks) {
  const auto startDefinition = taskFolder_ / L"task-core.xml";
  const auto stopDefinition = taskFolder_ / L"task-stop.xml";
  const std::u16string launcher = portable(launcher_.wstring());
  writeUtf16File(startDefinition.wstring(), taskXml(launcher, quoteWindowsArgument(portable(argsFile().wstring()))));
  writeUtf16File(stopDefinition.wstring(),
                 taskXml(portable(systemDirectory()) + u"\\taskkill.exe", stopTaskArguments(kCoreExeName)));
  EXPECT_EQ(launch({u"--register", kStartTaskName, portable(startDefinition.wstring()), kStopTaskName,
                    portable(stopDefinition.wstring())}),
            0);
  // Both tasks are now known to the Task Scheduler (its stored form here keeps no command to
  // compare, so presence is what can be checked).
  EXPECT_FALSE(registeredXml(L"Tovik VPN Core").empty());
  EXPECT_FALSE(registeredXml(L"Tovik VPN Core Stop").empty());
  EXPECT_TRUE(registeredXml(L"Tovik VPN Nothing").empty());

  // A definition that runs anything else is not registered with the highest rights.
  writeUtf16File(startDefinition.wstring(), taskXml(u"C:\\windows\\system32\\cmd.exe", u"/c echo"));
  EXPECT_EQ(launch({u"--register", kStartTaskName, portable(startDefinition.wstring())}), 5);
  EXPECT_EQ(errorLine(), "refused 5");

  // The second definition missing: the first is registered, the error names the second.
  writeUtf16File(startDefinition.wstring(), taskXml(launcher, quoteWindowsArgument(portable(argsFile().wstring()))));
  EXPECT_EQ(launch({u"--register", kStartTaskName, portable(startDefinition.wstring()), kStopTaskName,
                    portable((taskFolder_ / L"missing.xml").wstring())}),
            2);
  EXPECT_EQ(errorLine(), "read 2");
}

}  // namespace
}  // namespace tovik::win
