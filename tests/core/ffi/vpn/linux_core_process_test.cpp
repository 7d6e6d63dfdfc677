// Finding this profile's cores through /proc by their marks, and reading the core file's network
// capabilities.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/posix/process/core_rights.h"
#include "platform/posix/process/proc_lookup.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

// A /proc-like folder: each entry has an "exe" link to the given target (none: no link), the
// real user in "status" and the argument vector in "cmdline".
struct FakeProcess {
  QString pid;
  QString exe;
  uint user;
  QStringList argv;
};

void addProcess(const test::TempDir& proc, const FakeProcess& process) {
  ASSERT_TRUE(QDir(proc.path()).mkpath(process.pid));
  const QString dir = proc.file(process.pid);
  if (!process.exe.isEmpty()) ASSERT_TRUE(QFile::link(process.exe, dir + "/exe"));
  QFile status(dir + "/status");
  ASSERT_TRUE(status.open(QIODevice::WriteOnly));
  status.write(QStringLiteral("Name:\tTovikCore\nUid:\t%1\t%1\t%1\t%1\n").arg(process.user).toUtf8());
  QFile cmdline(dir + "/cmdline");
  ASSERT_TRUE(cmdline.open(QIODevice::WriteOnly));
  for (const QString& argument : process.argv) cmdline.write(argument.toUtf8() + '\0');
}

// Only the core this installation started for this profile, as this user (or as root with the
// other marks), counts: a process of the core's name is not enough.
TEST(ProcLookup, CountsOnlyTheCoresThatCarryEveryMark) {
  const QString core = "/opt/tovik/TovikCore";
  const QString inputs = "/home/ana/.local/share/Tovik/run/core-inputs";
  const CoreMarks marks{core, inputs, 1000};
  const auto argv = [](const QString& exe, const QString& config) {
    return QStringList{exe, "run", "-set-dns=false", "-config", config, "-error-file", config + ".error"};
  };
  const QString ours = inputs + "/input-1/xray.json";
  struct Case {
    const char* name;
    FakeProcess process;
    bool counted;
  };
  const Case cases[] = {
      {"our core", {"100", core, 1000, argv(core, ours)}, true},
      {"our core, its file replaced while it runs", {"101", core + " (deleted)", 1000, argv(core, ours)}, true},
      {"our core run by root", {"102", core, 0, argv(core, ours)}, true},
      {"another installation's core", {"103", "/usr/local/tovik/TovikCore", 1000, argv(core, ours)}, false},
      {"another profile's core",
       {"104", core, 1000, argv(core, "/home/ana/.config/Other/run/core-inputs/i/x.json")},
       false},
      {"a folder beside the input folder", {"105", core, 1000, argv(core, inputs + "-old/input-1/xray.json")}, false},
      {"a path that climbs out of the input folder", {"106", core, 1000, argv(core, inputs + "/../../x.json")}, false},
      {"another user's process with every other mark", {"107", core, 1001, argv(core, ours)}, false},
      {"root running something else of the name", {"108", "/tmp/TovikCore", 0, argv("/tmp/TovikCore", ours)}, false},
      {"no configuration argument", {"109", core, 1000, {core, "run"}}, false},
      {"a kernel thread or zombie", {"110", "", 1000, {}}, false},
      {"not a process id", {"self", core, 1000, argv(core, ours)}, false},
  };
  test::TempDir proc;
  CorePids expected;
  for (const Case& c : cases) {
    addProcess(proc, c.process);
    bool ok = false;
    const CorePid pid = c.process.pid.toLongLong(&ok);
    if (c.counted) expected.insert(pid);
    if (ok) EXPECT_EQ(isOwnCore(pid, marks, proc.path()), c.counted) << c.name;
  }
  EXPECT_EQ(findOwnCores(marks, proc.path()), expected);
  EXPECT_FALSE(isOwnCore(999, marks, proc.path()));
  EXPECT_FALSE(isOwnCore(0, marks, proc.path()));
}

TEST(CoreRights, PlainFileHasNoNetworkCapabilities) {
  test::TempDir dir;
  QFile file(dir.file("TovikCore"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_FALSE(fileHasNetworkCapabilities(dir.file("TovikCore")));
  EXPECT_FALSE(fileHasNetworkCapabilities(dir.file("missing")));
}

}  // namespace
}  // namespace tovik
