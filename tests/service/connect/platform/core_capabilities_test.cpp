// The one Linux start road: the run script grants the built core its network capabilities, the
// runtime check accepts root or those capabilities, and the core is then started directly.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include "core/errors/errors.h"
#include "platform/posix/process/core_rights.h"
#include "platform/posix/process/linux_core_process.h"
#include "platform/posix/process/proc_lookup.h"
#include "service/connect/platform/connection_platform_requirements.h"
#include "support/run_task.h"
#include "support/test_paths.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::run;

class CoreCapabilities : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy under a name of its own: the lookup and the stop see only this test's core.
    exeName_ = QStringLiteral("TovikCoreC%1").arg(QRandomGenerator::global()->bounded(10000, 99999));
    corePath_ = dir_.file(exeName_);
    ASSERT_TRUE(QFile::copy(test::requiredTestPath("TOVIK_CORE_EXECUTABLE"), corePath_));
    QFile(corePath_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeFile(dir_.file("tun"), "");
    options_.marks = {corePath_, dir_.path(), ::getuid()};
  }
  void TearDown() override { LinuxCoreProcess::stopAllBlocking(options_); }

  static void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

  // Runs the run script's grant step on the core; returns its exit code.
  int grant() {
    QProcess script;
    script.start(QStringLiteral("bash"),
                 {test::sourceDir() + QStringLiteral("/scripts/grant-core-capabilities.sh"), corePath_});
    if (!script.waitForFinished(30000)) return -1;
    output_ = script.readAllStandardError() + script.readAllStandardOutput();
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
  }

  // The runtime check with the real capability reader; `statusPath` stands for /proc/self/status.
  std::optional<std::string> runtimeFailure(const QString& statusPath) {
    ConnectionPlatformRequirements::Dependencies d;
    d.platform = ConnectionPlatform::linux;
    d.linuxProbe.corePath = corePath_;
    d.linuxProbe.tunDevicePath = dir_.file("tun");
    d.linuxProbe.processStatusPath = statusPath;
    d.linuxProbe.hasNetworkCapabilities = fileHasNetworkCapabilities;
    const ConnectionPlatformRequirements requirements(std::move(d));
    try {
      run(requirements.ensureRuntime());
      return std::nullopt;
    } catch (const StateError& e) {
      return e.message();
    }
  }

  test::TempDir dir_;
  QString exeName_;
  QString corePath_;
  QByteArray output_;
  LinuxCoreProcessOptions options_;
};

TEST_F(CoreCapabilities, RootBranchNeedsNoCapabilities) {
  if (!runningAsRoot()) GTEST_SKIP() << "this process is not root";
  EXPECT_FALSE(fileHasNetworkCapabilities(corePath_));
  EXPECT_EQ(runtimeFailure(QStringLiteral("/proc/self/status")), std::nullopt);
}

TEST_F(CoreCapabilities, GrantedOnceThenTheCoreStartsDirectly) {
  // Granting file capabilities needs root; as a user the script would ask sudo for a password.
  if (!runningAsRoot()) GTEST_SKIP() << "granting file capabilities needs root here";
  writeFile(dir_.file("status"), "Name:\ttovik\nUid:\t1000\t1000\t1000\t1000\n");
  EXPECT_EQ(runtimeFailure(dir_.file("status")), "cap_net_admin / cap_net_raw are unavailable");

  ASSERT_EQ(grant(), 0) << output_.toStdString();
  EXPECT_TRUE(fileHasNetworkCapabilities(corePath_));
  EXPECT_EQ(runtimeFailure(dir_.file("status")), std::nullopt);  // the capability branch
  ASSERT_EQ(grant(), 0) << output_.toStdString();                // already granted: nothing to do
  EXPECT_TRUE(output_.isEmpty()) << output_.toStdString();

  // A missing file is refused without touching anything.
  const QString core = corePath_;
  corePath_ = dir_.file("missing");
  EXPECT_NE(grant(), 0);
  corePath_ = core;

  writeFile(dir_.file("xray.json"), "{}");
  LinuxCoreProcess backend(options_);
  const QStringList arguments{"run", "-config", dir_.file("xray.json"), "-error-file", dir_.file("xray.json.error")};
  const CorePid pid = run(backend.start(corePath_, arguments));
  EXPECT_EQ(run(backend.findPids()), CorePids{pid});
  run(backend.stopAll());
  EXPECT_TRUE(findOwnCores(options_.marks).empty());
}

}  // namespace
}  // namespace tovik
