// Finding cores through /proc by the real executable's base name, and reading the core file's
// network capabilities.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/posix/process/core_rights.h"
#include "platform/posix/process/proc_lookup.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

// A /proc-like folder: each entry has an "exe" link to the given target (none: no link).
void addProcess(const test::TempDir& proc, const QString& name, const QString& exeTarget) {
  ASSERT_TRUE(QDir(proc.path()).mkpath(name));
  if (!exeTarget.isEmpty()) {
    ASSERT_TRUE(QFile::link(exeTarget, proc.file(name + "/exe")));
  }
}

TEST(ProcLookup, MatchesTheExecutablesBaseNameExactly) {
  test::TempDir proc;
  addProcess(proc, "100", "/opt/tovik/TovikCore");
  addProcess(proc, "101", "/opt/tovik/TovikCore (deleted)");  // replaced while running
  addProcess(proc, "102", "/opt/tovik/TovikCoreLauncher");    // longer name with the same start
  addProcess(proc, "103", "/opt/tovik/tovikcore");            // names are case-sensitive here
  addProcess(proc, "104", "/usr/bin/bash");
  addProcess(proc, "105", "");                       // kernel thread or zombie: no executable
  addProcess(proc, "self", "/opt/tovik/TovikCore");  // not a process id
  addProcess(proc, "12a", "/opt/tovik/TovikCore");

  EXPECT_EQ(findProcessesByExecutable("TovikCore", proc.path()), (CorePids{100, 101}));
  EXPECT_TRUE(processRunsExecutable(100, "TovikCore", proc.path()));
  EXPECT_FALSE(processRunsExecutable(102, "TovikCore", proc.path()));
  EXPECT_FALSE(processRunsExecutable(999, "TovikCore", proc.path()));
  EXPECT_FALSE(processRunsExecutable(0, "TovikCore", proc.path()));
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
