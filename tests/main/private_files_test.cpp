// Every file and folder the program writes is its user's alone, however open the user's umask:
// the database and its journal, the preferences, the routing data, the start file and the core's
// input, the core's logs, and a backup. Another local account reading them would find
// subscription addresses with their tokens and server credentials.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <sys/stat.h>

#include "core/db/connection_config_dao.h"
#include "core/errors/failure_details.h"
#include "core/preferences/preferences_key.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/settings/backup/backup_service.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"
#include "support/stored_servers.h"

namespace tovik {
namespace {

class PrivateFilesJourney : public test::AppWindowFixture {
 protected:
  void SetUp() override {
    // The umask most desktops start programs with: new files 0644, new folders 0755.
    previousMask_ = ::umask(022);
    AppWindowFixture::SetUp();
  }
  void TearDown() override {
    AppWindowFixture::TearDown();
    ::umask(previousMask_);
  }

  // "path: mode" for every entry below `root` (the root included) whose mode is not the private one.
  static QStringList openEntries(const QString& root) {
    QStringList open;
    const auto check = [&open](const QString& path) {
      struct stat info {};
      if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return;
      const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
      if ((info.st_mode & 0777) != wanted) open << QStringLiteral("%1: %2").arg(path).arg(info.st_mode & 0777, 0, 8);
    };
    check(root);
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) check(entries.next());
    return open;
  }

  mode_t previousMask_ = 0;
};

TEST_F(PrivateFilesJourney, EveryFileAndFolderTheProgramWritesIsItsUsersAlone) {
  // A server connected and disconnected: the start file, the core's input and its logs.
  const std::int64_t server = test::storeVlessServer(services().database(), QStringLiteral("Frankfurt"));
  ConnectionConfiguration configuration;
  configuration.connection.trafficMode = TrafficMode::allVpn;
  configuration.connection.selection = ServerSelection::server(server);
  Json policy = configuration.policy.toJson();
  policy["log"]["enabled"] = true;
  configuration.policy = PlatformPolicy::fromJson(policy);
  test::runTask(ConnectionConfigDao(services().database()).commit(QString::fromStdString(configuration.encode())));
  test::runTask(services().coordinator().connect());
  ASSERT_EQ(services().coordinator().view().phase, ConnectionPhase::connected)
      << failureDetails(services().coordinator().view().error);
  test::runTask(services().coordinator().disconnect());

  // A preference, and a backup into a folder of the user's choosing.
  test::runTask(services().preferences().saveConnectOnAppLaunch(true));
  const QString backups = dir_.file(QStringLiteral("backups"));
  ASSERT_TRUE(QDir().mkpath(backups));
  test::runTask(
      BackupPreferences(services().preferences()).save({PlatformBackupStorage::targetFor(backups), {}, {}, {}}));
  ASSERT_TRUE(test::runTask(services().backup().backupNow()));

  const QString data = vpnFolder();
  ASSERT_TRUE(QFileInfo::exists(data + QStringLiteral("/run/start.json")));
  ASSERT_TRUE(QFileInfo::exists(dir_.file(QStringLiteral("support/db.sqlite"))));
  QStringList open = openEntries(data) + openEntries(dir_.file(QStringLiteral("support")));
  open += openEntries(dir_.file(QStringLiteral("preferences.json")));
  open += openEntries(QDir(backups).filePath(QString::fromLatin1(kBackupFileName)));
  EXPECT_EQ(open, QStringList());
}

}  // namespace
}  // namespace tovik
