// The files of a core start: the fresh input folder, the core's argument vector, clearing the
// logs (checked before anything is deleted) and the core's start error.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/errors/errors.h"
#include "core/ffi/vpn/core_run_files.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::run;

// Creates the missing parent folders first, so a test can name a path deep inside a fresh folder.
// An existing file is truncated, and the bytes are on disk once the helper returns, because the
// QFile closes as it goes out of scope. A failed ASSERT ends only this helper, not the test that
// called it.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Takes an optional so that a test can tell a configuration that is absent (nullopt) from one that
// is present but empty ("").
LibXrayRunConfig configWith(std::optional<std::string> xrayJson) {
  LibXrayRunConfig config;
  config.request.xrayJson = std::move(xrayJson);
  return config;
}

TEST(CoreRunFiles, ArgumentVectorInTheCoresOrder) {
  EXPECT_EQ(CoreRunFiles::desktopCoreRunArguments("/d/xray.json", "172.19.0.2", "/d/xray.json.error", "eth0", false),
            (QStringList{"run", "-set-dns=false", "-dns", "172.19.0.2:53", "-interface", "eth0", "-config",
                         "/d/xray.json", "-error-file", "/d/xray.json.error"}));
  // Index 1 is the token right after "run". The empty error path passes here, while an empty DNS,
  // interface or configuration path is refused below.
  EXPECT_EQ(CoreRunFiles::desktopCoreRunArguments("c", "1.1.1.1", "", "i", true).at(1), "-set-dns=true");

  struct Case {
    const char *config, *dns, *interfaceName;
  };
  // Each case blanks exactly one of the three required values and keeps the other two valid, so a
  // refusal can only come from the blank one.
  for (const Case& c : {Case{"", "1.1.1.1", "eth0"}, Case{"c", "", "eth0"}, Case{"c", "1.1.1.1", ""}}) {
    try {
      CoreRunFiles::desktopCoreRunArguments(c.config, c.dns, "e", c.interfaceName, false);
      // Without this line a call that throws nothing would skip the catch block and the case would
      // pass unchecked.
      ADD_FAILURE() << "accepted a missing argument";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), "Desktop Core DNS, interface, or config path is missing");
    }
  }
}

TEST(CoreRunFiles, MaterializeRecreatesTheInputFolder) {
  test::TempDir dir;
  CoreRunFiles files(dir.path());
  // Stands for the leftover of an earlier run. The count of one entry further down holds only if
  // this folder is gone.
  writeFile(files.inputDir() + "/input-old/xray.json", "old");

  const auto path = run(files.materializeRunXrayConfig(configWith(R"({"log":{}})")));
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(QFileInfo(*path).fileName() == "xray.json");
  // Only the prefix of the subfolder's name is fixed, so callers have to use the returned path
  // instead of building it themselves.
  EXPECT_TRUE(QFileInfo(*path).dir().dirName().startsWith("input-"));
  QFile file(*path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), R"({"log":{}})");
  // One entry is the new subfolder; with "input-old" still there the count would be 2.
  EXPECT_EQ(QDir(files.inputDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
  EXPECT_EQ(CoreRunFiles::desktopCoreErrorFile(*path), *path + ".error");

  // No configuration: the folder is emptied and nothing is written.
  EXPECT_EQ(run(files.materializeRunXrayConfig(configWith(std::nullopt))), std::nullopt);
  // An empty text counts as no configuration, just like an absent one, and gives no path instead
  // of an error.
  EXPECT_EQ(run(files.materializeRunXrayConfig(configWith(""))), std::nullopt);
  EXPECT_TRUE(QDir(files.inputDir()).isEmpty());
}

TEST(CoreRunFiles, InputFolderThatIsNoFolderIsRefused) {
  test::TempDir dir;
  CoreRunFiles files(dir.path());
  // Puts a plain file at the very path where the input folder belongs.
  writeFile(files.inputDir(), "plain file");
  try {
    run(files.materializeRunXrayConfig(configWith("{}")));
    ADD_FAILURE() << "a plain file was accepted";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), "Invalid desktop Core input directory");
  }

  // A link to a folder elsewhere is refused too, and that folder keeps its contents.
  test::TempDir elsewhere;
  writeFile(elsewhere.file("keep.txt"), "keep");
  // The plain file has to go first, since QFile::link does not replace something that already has
  // the link's name.
  QFile::remove(files.inputDir());
  ASSERT_TRUE(QFile::link(elsewhere.path(), files.inputDir()));
  EXPECT_THROW(run(files.materializeRunXrayConfig(configWith("{}"))), FormatError);
  // Emptying the input folder through the link would have deleted this file, which is why a link
  // is refused before anything is removed.
  EXPECT_TRUE(QFile::exists(elsewhere.file("keep.txt")));
}

TEST(CoreRunFiles, ClearRuntimeLogsChecksBothBeforeDeletingAny) {
  test::TempDir dir;
  CoreRunFiles files(dir.path());
  run(files.clearRuntimeLogs());  // no run folder yet: nothing to do

  writeFile(files.runDir() + "/access.log", "a");
  writeFile(files.runDir() + "/error.log", "e");
  run(files.clearRuntimeLogs());
  EXPECT_FALSE(QFile::exists(files.runDir() + "/access.log"));
  EXPECT_FALSE(QFile::exists(files.runDir() + "/error.log"));

  QFile::remove(files.runDir() + "/access.log");
  // A folder now takes the place of the log file, which the first clear has already removed.
  QDir().mkpath(files.runDir() + "/access.log");
  writeFile(files.runDir() + "/error.log", "e");
  try {
    run(files.clearRuntimeLogs());
    ADD_FAILURE() << "a folder named access.log was accepted";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.message(), "Invalid runtime log file");
  }
  // The valid error.log survives because its neighbour was refused: a clear that fails the check
  // leaves it in place.
  EXPECT_TRUE(QFile::exists(files.runDir() + "/error.log"));

  test::TempDir other;
  CoreRunFiles plainRun(other.path());
  // A second data folder is used because the first one already has a real run folder at this path.
  writeFile(plainRun.runDir(), "not a folder");
  try {
    run(plainRun.clearRuntimeLogs());
    ADD_FAILURE() << "a plain file named run was accepted";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.message(), "Invalid runtime log directory");
  }
}

TEST(CoreRunFiles, StartErrorFallsBackWhenEmptyOrMissing) {
  test::TempDir dir;
  const QString config = dir.file("xray.json");
  // The caller passes the configuration path, and the error file is looked up beside it with
  // ".error" appended. Here that file does not exist.
  EXPECT_EQ(run(CoreRunFiles::readDesktopCoreStartError(config, "fallback")), "fallback");
  // Whitespace alone counts as empty, so the fallback is used although the file has three bytes.
  writeFile(config + ".error", " \n\t");
  EXPECT_EQ(run(CoreRunFiles::readDesktopCoreStartError(config, "fallback")), "fallback");
  // Only the outer whitespace is trimmed; the spaces between the words stay.
  writeFile(config + ".error", "\n failed to start: bad outbound \n");
  EXPECT_EQ(run(CoreRunFiles::readDesktopCoreStartError(config, "fallback")), "failed to start: bad outbound");
}

TEST(CoreRunFiles, RuntimeFileCheckNamesTheFirstMissingFile) {
  test::TempDir dir;
  writeFile(dir.file("libXray.so"), "x");
  try {
    // Both "TovikCore" and "other" are missing, and the message names the one that comes first in
    // the list.
    CoreRunFiles::checkRuntimeFiles(dir.path(), {"libXray.so", "TovikCore", "other"});
    ADD_FAILURE() << "missing files were accepted";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "Linux runtime file is unavailable: TovikCore");
  }
  EXPECT_NO_THROW(CoreRunFiles::checkRuntimeFiles(dir.path(), {"libXray.so"}));
}

TEST(CoreRunFiles, RunConfigurationComesFromTheInvokeText) {
  StartVpnRequest request;
  // A request without invoke text reads as a run without configuration, not as an error. The
  // refusal comes later, when a start finds no configuration to run.
  EXPECT_EQ(CoreRunFiles::readRunXrayRequest(request).request.xrayJson, std::nullopt);
  request.coreInvokeText = "";
  EXPECT_EQ(CoreRunFiles::readRunXrayRequest(request).request.xrayJson, std::nullopt);
  // The configuration is JSON held as a string inside JSON, so reading it removes one level of
  // escaping: {\"a\":1} in the text becomes {"a":1}.
  request.coreInvokeText = R"({"apiVersion":3,"method":"runXray","payload":{"xrayJson":"{\"a\":1}"}})";
  EXPECT_EQ(CoreRunFiles::readRunXrayRequest(request).request.xrayJson, R"({"a":1})");
  // Well-formed JSON, but an array where an object is needed. Unlike the empty text above, this
  // must throw.
  request.coreInvokeText = "[1]";
  EXPECT_ANY_THROW(CoreRunFiles::readRunXrayRequest(request));
}

}  // namespace
}  // namespace tovik
