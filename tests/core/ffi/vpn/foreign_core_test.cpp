// Processes of the core's name that are not the core this installation started for this profile:
// another installation's program, this installation's core of another profile, and a process with
// every other mark run by another user. None of them may show as a running core (a false
// "Connected" tells the user their traffic is tunnelled when it is not), and a stop ends none of
// them. Real processes: a copy of the shell under the core's name stands in for each.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "platform/posix/process/linux_core_process.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::run;
using S = VpnStatus;

constexpr uid_t kOtherUser = 65534;

// Alive and not a zombie waiting to be reaped.
bool alive(CorePid pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

class ForeignCores : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = installCopy(install_, QStringLiteral("/bin/sh"));
    otherCore_ = installCopy(otherInstall_, QStringLiteral("/bin/sh"));
    LinuxCoreProcessOptions options;
    options.marks = {core_, CoreRunFiles(data_.path()).inputDir(), ::getuid()};
    options.stopBudget = std::chrono::milliseconds(3000);
    DesktopCoreVpnSettings settings{data_.path(), core_, std::chrono::milliseconds(0)};
    api_ = std::make_unique<DesktopCoreVpnApi>(std::make_shared<LinuxCoreProcess>(options), settings, &listener_);
    QObject::connect(&listener_, &AppBridgeListener::vpnStatus, [this](VpnStatus s) { statuses_.push_back(s); });
  }

  void TearDown() override {
    api_.reset();
    // Each process runs in a session of its own (a detached start): ending its group ends the
    // shell's child too.
    for (pid_t group : groups_) ::kill(-group, SIGKILL);
  }

  // The program under the core's name, in a folder every user may enter.
  static QString installCopy(const test::TempDir& folder, const QString& program) {
    const QString path = folder.file(QStringLiteral("TovikCore"));
    EXPECT_TRUE(QFile::copy(program, path));
    ::chmod(QFile::encodeName(path).constData(), 0755);
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    return path;
  }

  // Starts `exe` as a core would be started: "-config" naming a file in `inputFolder`. With
  // `asUser`, it runs as that user.
  CorePid spawn(const QString& exe, const QString& inputFolder, std::optional<uid_t> asUser = std::nullopt) {
    QStringList arguments{QStringLiteral("-c"), QStringLiteral("sleep 60; :"), QStringLiteral("TovikCore"),
                          QStringLiteral("-config"), inputFolder + QStringLiteral("/input-1/xray.json")};
    QString program = exe;
    if (asUser) {
      const QString id = QString::number(*asUser);
      arguments.prepend(exe);
      arguments = QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups"} + arguments;
      program = QStringLiteral("setpriv");
    }
    qint64 pid = 0;
    EXPECT_TRUE(QProcess::startDetached(program, arguments, QString(), &pid));
    const pid_t group = ::getpgid(static_cast<pid_t>(pid));
    if (group > 1 && group != ::getpgrp()) groups_.push_back(group);
    // The shell has replaced the launcher once its own file is what the process runs.
    for (int i = 0; i < 200 && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != exe; ++i) {
      ::usleep(10'000);
    }
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)), exe);
    return pid;
  }

  QString ourInputs() const { return CoreRunFiles(data_.path()).inputDir(); }

  std::vector<VpnStatus> takeStatuses() {
    QCoreApplication::processEvents();
    return std::exchange(statuses_, {});
  }

  test::TempDir install_;
  test::TempDir otherInstall_;
  test::TempDir data_;
  test::TempDir otherProfile_;
  QString core_;
  QString otherCore_;
  AppBridgeListener listener_;
  std::unique_ptr<DesktopCoreVpnApi> api_;
  std::vector<VpnStatus> statuses_;
  std::vector<pid_t> groups_;
};

TEST_F(ForeignCores, AreNeitherCountedNorStopped) {
  struct Case {
    const char* name;
    std::function<CorePid()> start;
  };
  const std::vector<Case> cases = {
      {"another installation's program of the core's name, as this user",
       [&] { return spawn(otherCore_, ourInputs()); }},
      {"this installation's core of another profile", [&] { return spawn(core_, otherProfile_.path()); }},
  };
  std::vector<CorePid> foreign;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    foreign.push_back(c.start());
    EXPECT_EQ(run(api_->readVpnStatus()), DesktopCoreVpnApi::commandSuccess(S::disconnected));
  }
  run(api_->observeVpnStatus());
  EXPECT_EQ(run(api_->stopVpn()), DesktopCoreVpnApi::commandSuccess(S::disconnected));
  for (CorePid pid : foreign) EXPECT_TRUE(alive(pid)) << pid;

  // Our own core beside them is counted, and the stop ends it alone.
  const CorePid ours = spawn(core_, ourInputs());
  EXPECT_EQ(run(api_->readVpnStatus()), DesktopCoreVpnApi::commandSuccess(S::connected));
  takeStatuses();
  EXPECT_EQ(run(api_->stopVpn()), DesktopCoreVpnApi::commandSuccess(S::disconnected));
  EXPECT_FALSE(alive(ours));
  for (CorePid pid : foreign) EXPECT_TRUE(alive(pid)) << pid;
  EXPECT_EQ(takeStatuses(), (std::vector<S>{S::disconnecting, S::disconnected}));
}

TEST_F(ForeignCores, AnotherUsersProcessWithEveryOtherMarkIsNotOurs) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a process as another user needs root, and this test runs as a user";
  if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
    GTEST_SKIP() << "setpriv (util-linux) is not installed, so no process can be run as another user";
  }
  const CorePid theirs = spawn(core_, ourInputs(), kOtherUser);
  EXPECT_EQ(run(api_->readVpnStatus()), DesktopCoreVpnApi::commandSuccess(S::disconnected));
  EXPECT_EQ(run(api_->stopVpn()), DesktopCoreVpnApi::commandSuccess(S::disconnected));
  EXPECT_TRUE(alive(theirs));
}

}  // namespace
}  // namespace tovik
