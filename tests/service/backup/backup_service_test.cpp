// The backup service over a real database, routing-data store and preference file, with the
// folder picker and the clock standing in.

#include "service/settings/backup/backup_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QThread>
#include <sys/stat.h>

#include "core/db/core_config_dao.h"
#include "core/db/db_test_support.h"
#include "core/db/geo_data_dao.h"
#include "core/db/routing_profile_dao.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "core/tools/atomic_file.h"
#include "service/geodata/geodata_fixture.h"
#include "core/errors/failure_details.h"
#include "support/full_disk.h"
#include "support/log_capture.h"
#include "support/message_of.h"

namespace tovik {
namespace {

using test::messageOf;
using test::run;

// No folder stands for a picker closed without a choice. whileOpen runs before the choice is
// returned, which lets a test change the service's state in the middle of a selection.
struct FakePicker : BackupFolderPicker {
  std::optional<QString> folder;
  std::function<void()> whileOpen;
  QCoro::Task<std::optional<QString>> pickFolder() override {
    if (whileOpen) whileOpen();
    std::optional<QString> chosen = folder;  // QCoro moves out of what it returns
    co_return chosen;
  }
};

// The service under test gets plain pointers to the preferences, the database and the geodata
// service, all held by the fixture. SetUp therefore builds it after them and TearDown drops it
// first.
class BackupServiceTest : public test::GeoDataFixture {
 protected:
  void SetUp() override {
    setSecretProtector(std::make_shared<test::FakeSecretProtector>());
    GeoDataFixture::SetUp();
    writeSmallAssets();
    ensure();
    store_ = std::make_shared<PreferenceStore>(temp_->file(QStringLiteral("preferences.json")));
    preferences_ = std::make_unique<PreferencesKey>(store_);
    BackupService::Dependencies d;
    d.storage = std::make_shared<PlatformBackupStorage>(picker_);
    d.preferences = preferences_.get();
    d.database = database_.get();
    d.geoData = service_.get();
    d.platform = ConnectionPlatform::linux;
    // Read anew through the fixture on each call, so a test may move now_ after the service is
    // built.
    d.now = [this] { return now_; };
    // The data-clearing frame is the application's; here a restore step runs as it is.
    d.runForRestore = [](BackupService::RestoreStep step) -> QCoro::Task<void> {
      const FilesTurn none;
      co_await step(none);
    };
    backup_ = std::make_unique<BackupService>(d);
    folder_ = temp_->file(QStringLiteral("backups"));
    QDir().mkpath(folder_);
  }
  void TearDown() override {
    backup_.reset();
    GeoDataFixture::TearDown();
  }

  QString file() const { return QDir(folder_).filePath(QString::fromLatin1(kBackupFileName)); }
  std::int64_t addServer(const QString& name) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(name, QStringLiteral("outbound"), QString(), 9000, 0);
    row.data = std::optional<QString>(QString::fromLatin1(QByteArray(R"({"protocol":"freedom"})").toBase64()));
    return run(CoreConfigDao(*database_).insertRow(row));
  }
  std::size_t servers() { return run(CoreConfigDao(*database_).allRowsBySubId(0)).size(); }
  // Stores the binding directly, with neither picker nor first backup. The service takes the
  // stored settings when it next works, so nothing needs to be passed to it.
  void bind(const BackupSettings& settings) { run(BackupPreferences(*preferences_).save(settings)); }
  // Builds the reply to the question about an existing backup: no value means that the question
  // was dismissed. asked counts how often it was put, so a test can show that it was not put at
  // all.
  BackupService::OnExisting answer(std::optional<BackupExistingAction> action, int* asked = nullptr) {
    return [action, asked](BackupTarget,
                           BackupService::PrepareRestore) -> QCoro::Task<std::optional<BackupExistingAction>> {
      if (asked) ++*asked;
      co_return action;
    };
  }

  QDateTime now_ = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
  QString folder_;
  std::shared_ptr<FakePicker> picker_ = std::make_shared<FakePicker>();
  std::shared_ptr<PreferenceStore> store_;
  std::unique_ptr<PreferencesKey> preferences_;
  std::unique_ptr<BackupService> backup_;
};

TEST_F(BackupServiceTest, AutomaticBackupsFollowTheIntervalAndRetryHourly) {
  const BackupTarget target = PlatformBackupStorage::targetFor(folder_);
  const auto ago = [this](std::int64_t minutes) { return std::optional<QDateTime>(now_.addSecs(-minutes * 60)); };
  struct Case {
    const char* what;
    BackupSettings settings;
    bool writes;
  };
  // The values after the target are boundAt, last success and last attempt. Seventy-two hours are
  // enough and 71 are not, so the limit itself is due. With no success the last attempt sets the
  // pace, 60 minutes being enough and 30 not. After a restore boundAt starts the interval, so a
  // folder just restored from is not overwritten at once.
  const std::vector<Case> cases = {
      {"success 71 hours ago", {target, {}, ago(71 * 60), ago(71 * 60)}, false},
      {"success 72 hours ago", {target, {}, ago(72 * 60), ago(72 * 60)}, true},
      {"never succeeded, tried 30 minutes ago", {target, {}, {}, ago(30)}, false},
      {"never succeeded, tried an hour ago", {target, {}, {}, ago(60)}, true},
      {"bound by restoring an hour ago", {target, ago(60), {}, {}}, false},
      {"bound by restoring 72 hours ago", {target, ago(72 * 60), {}, {}}, true},
      {"no location", {{}, {}, {}, {}}, false},
  };
  for (const Case& c : cases) {
    // An earlier case may have written the file, which would pass for a backup made by this one.
    QFile::remove(file());
    bind(c.settings);
    run(backup_->checkAutomatic());
    EXPECT_EQ(QFile::exists(file()), c.writes) << c.what;
    if (c.writes) EXPECT_EQ(backup_->state().settings.lastSuccess, std::optional<QDateTime>(now_)) << c.what;
    EXPECT_FALSE(backup_->state().operation.has_value()) << c.what;
  }
}

// A stored routing profile the reader refuses stops every automatic backup, hourly; the log
// line must name the fault and where it is, not only the failure's type.
TEST_F(BackupServiceTest, AFailedAutomaticBackupLogsItsMessageAndPath) {
  // The name inside the document is what the reader refuses. The row goes in through the DAO, and
  // the fault comes to light only when the backup reads it.
  const QByteArray profile = QByteArray(R"({"name":"home","outbounds":[{}]})").toBase64();
  run(RoutingProfileDao(*database_)
          .insertRow(RoutingProfileCompanion::insert(QStringLiteral("home"), QString::fromLatin1(profile))));
  bind({PlatformBackupStorage::targetFor(folder_), {}, {}, {}});
  test::LogCapture log;
  // Returns normally: an automatic check keeps its failure in state().error and the log, whereas
  // backupNow also throws it.
  run(backup_->checkAutomatic());
  ASSERT_TRUE(backup_->state().error);
  EXPECT_FALSE(QFile::exists(file()));
  const std::optional<JsonDiagnostic> fault = JsonDiagnostic::fromError(backup_->state().error);
  ASSERT_TRUE(fault && fault->path());
  const QStringList lines = log.linesWith(QStringLiteral("Automatic backup failed"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(
      lines[0].startsWith(QStringLiteral("Automatic backup failed: ") + QString::fromStdString(fault->message())))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("(path: name)"))) << lines[0].toStdString();
}

// A backup folder on a full disk: the failure says that the disk is full, without the path of
// the temporary file the write went through, and leaves nothing behind.
TEST_F(BackupServiceTest, ABackupOnAFullDiskSaysSoWithoutAPath) {
  test::FullDisk disk(256 * 1024);
  if (disk.unavailable()) GTEST_SKIP() << disk.unavailable()->toStdString();
  for (int i = 0; i < 50; ++i) addServer(QStringLiteral("server %1").arg(i));
  bind({PlatformBackupStorage::targetFor(disk.path()), {}, {}, {}});
  disk.fill();
  EXPECT_THROW(run(backup_->backupNow()), FileSystemError);
  const std::exception_ptr error = backup_->state().error;
  ASSERT_TRUE(error);
  EXPECT_TRUE(isDiskFull(error));
  EXPECT_EQ(failureDetails(error), "The disk is full");
  // Only the file that fills the disk remains: neither a backup nor the temporary file of the
  // failed write.
  EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral(".filler")});
}

TEST_F(BackupServiceTest, BackupNowNeedsALocationAndWritesOwnerOnly) {
  EXPECT_EQ(messageOf([&] { run(backup_->backupNow()); }), kChooseBackupLocation);
  ASSERT_TRUE(backup_->state().error);
  // The failure is kept in the state as well as thrown, and the successful selection below clears
  // it.
  EXPECT_EQ(messageOf([&] { std::rethrow_exception(backup_->state().error); }), kChooseBackupLocation);

  addServer(QStringLiteral("one"));
  picker_->folder = folder_;
  int asked = 0;
  // An empty file counts as no backup: the folder is bound and written without a question.
  QFile empty(file());
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  // Were the question put, restore would be the wrong answer here, as there is nothing in the file
  // to read. The count of 0 shows that the path through the question is not taken.
  EXPECT_TRUE(run(backup_->select(false, false, answer(BackupExistingAction::restore, &asked))));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(backup_->state().error);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(decodeBackup(test::readFile(file())).coreConfigs.size(), 1u);
  EXPECT_TRUE(run(backup_->backupNow()));
  EXPECT_EQ(run(BackupPreferences(*preferences_).read()).lastSuccess, std::optional<QDateTime>(now_));
}

TEST_F(BackupServiceTest, AnExistingBackupIsRestoredOrTheOldBindingKept) {
  const std::int64_t kept = addServer(QStringLiteral("kept"));
  picker_->folder = folder_;
  // The folder holds no file yet, so no question arises and the empty answer goes unused; the call
  // binds the folder and writes a backup with one server.
  ASSERT_TRUE(run(backup_->select(false, false, answer(std::nullopt))));
  const BackupSettings first = backup_->state().settings;
  // With the row gone from the database but still in the backup, the server count tells a restore
  // from a mere binding: 0 before, 1 after.
  run(database_->customStatement(QStringLiteral("DELETE FROM core_config WHERE id = ?"), sqlParams(kept)));

  const QString other = temp_->file(QStringLiteral("other"));
  QDir().mkpath(other);
  ASSERT_TRUE(QFile::copy(file(), QDir(other).filePath(QString::fromLatin1(kBackupFileName))));
  picker_->folder = other;
  int asked = 0;
  // Dismissing the question leaves the binding as it was, both in the state and in the
  // preferences, and restores nothing.
  EXPECT_FALSE(run(backup_->select(false, false, answer(std::nullopt, &asked))));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(backup_->state().settings, first);
  EXPECT_EQ(run(BackupPreferences(*preferences_).read()), first);
  EXPECT_EQ(servers(), 0u);

  EXPECT_TRUE(run(backup_->select(false, false, answer(BackupExistingAction::restore))));
  EXPECT_EQ(servers(), 1u);
  EXPECT_EQ(backup_->state().settings.boundAt, std::optional<QDateTime>(now_));
  EXPECT_EQ(backup_->state().settings.target->identifier, other);
  const BackupPreview preview = run(backup_->preview());
  EXPECT_EQ(preview.nodes(), 1);
  EXPECT_FALSE(preview.empty());
}

TEST_F(BackupServiceTest, DataClearingRefusesAndStopsOperations) {
  picker_->folder = folder_;
  // Clearing begins after the selection has started. The selection comes back false though a
  // folder was picked, and it may neither save the binding nor write the file, or it would leave
  // new data behind the clearing.
  picker_->whileOpen = [this] { backup_->pauseForDataClear(); };
  EXPECT_FALSE(run(backup_->select(false, false, answer(BackupExistingAction::overwrite))));
  EXPECT_FALSE(run(BackupPreferences(*preferences_).read()).target.has_value());
  EXPECT_FALSE(QFile::exists(file()));
  EXPECT_EQ(messageOf([&] { run(backup_->select(false, false, answer(std::nullopt))); }), kBackupBusy);
  EXPECT_EQ(messageOf([&] { run(backup_->setAutomatic(false)); }), kBackupSettingBusy);
  picker_->whileOpen = nullptr;
  backup_->resumeAfterDataClear();
  run(backup_->load());  // the reload that resuming starts
  EXPECT_TRUE(run(backup_->select(false, false, answer(std::nullopt))));
}

TEST_F(BackupServiceTest, TurningAutomaticOnChecksAtOnceButAnIntervalChangeDoesNot) {
  bind({PlatformBackupStorage::targetFor(folder_), {}, {}, {}});
  // Automatic backups are off before the interval changes, and a binding without dates is due at
  // once; the check that follows switching on thus has something to write.
  run(backup_->setAutomatic(false));
  run(backup_->setInterval(BackupInterval::oneDay));
  EXPECT_EQ(backup_->state().interval, BackupInterval::oneDay);
  EXPECT_FALSE(QFile::exists(file()));
  run(backup_->setAutomatic(true));
  const auto written = [this] { return backup_->state().settings.lastSuccess.has_value(); };
  // The check runs on its own; wait for it to finish before the service goes away.
  for (int i = 0; i < 4000 && (!written() || backup_->state().operation); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  EXPECT_TRUE(written());
  EXPECT_TRUE(QFile::exists(file()));
  EXPECT_TRUE(run(preferences_->readAutomaticBackup()));
}

TEST_F(BackupServiceTest, ARestoreCountsTheSourcesStillToDownload) {
  // Starts from the present data so that the document is complete, then adds two sources whose
  // files are not here. They count as pending but do not keep the preview from being empty, and
  // the restore gives back the same 2.
  BackupDocument document = run(BackupAssets(*database_, *service_, ConnectionPlatform::linux).capture());
  document.geoData = {{"one", "domain", "https://127.0.0.1/one.dat"}, {"two", "ip", "https://127.0.0.1/two.dat"}};
  run(writeOwnerOnlyBytesAtomically(file(), encodeBackup(document)));
  bind({PlatformBackupStorage::targetFor(folder_), {}, {}, {}});
  const BackupPreview preview = run(backup_->preview());
  EXPECT_EQ(preview.pending(), 2);
  EXPECT_TRUE(preview.empty());
  EXPECT_EQ(run(backup_->restore(preview)), 2);
  EXPECT_EQ(run(GeoDataDao(*database_).allRows()).size(), 2u);
}

// Replacing the data while the connection and the other producers of data run would leave them
// working on rows that are gone: without the clearing frame a restore is refused.
TEST_F(BackupServiceTest, ARestoreWithoutTheClearingFrameIsRefusedAndChangesNothing) {
  BackupDocument document = run(BackupAssets(*database_, *service_, ConnectionPlatform::linux).capture());
  document.geoData = {{"one", "domain", "https://127.0.0.1/one.dat"}};
  run(writeOwnerOnlyBytesAtomically(file(), encodeBackup(document)));
  bind({PlatformBackupStorage::targetFor(folder_), {}, {}, {}});
  // Added after the capture, so the backup does not hold it. A replacement of the data would
  // remove the row; finding the same id below shows that none took place.
  const std::int64_t server = addServer(QStringLiteral("mine"));

  // Set up like the fixture's service but without runForRestore. Previewing still works; only the
  // restore is refused.
  BackupService::Dependencies d;
  d.storage = std::make_shared<PlatformBackupStorage>(picker_);
  d.preferences = preferences_.get();
  d.database = database_.get();
  d.geoData = service_.get();
  d.platform = ConnectionPlatform::linux;
  int cleared = 0;
  d.afterRestore = [&cleared] { ++cleared; };
  BackupService unprotected(d);
  const BackupPreview preview = run(unprotected.preview());
  EXPECT_EQ(messageOf([&] { run(unprotected.restore(preview)); }), kRestoreUnprotected);
  EXPECT_EQ(servers(), 1u);
  EXPECT_TRUE(run(CoreConfigDao(*database_).searchRow(server)).has_value());
  EXPECT_TRUE(run(GeoDataDao(*database_).allRows()).empty()) << "no source of the backup was added";
  EXPECT_EQ(cleared, 0);
  EXPECT_FALSE(unprotected.state().operation.has_value());

  // Restoring an existing backup while binding its folder is refused the same way.
  picker_->folder = folder_;
  EXPECT_EQ(messageOf([&] { run(unprotected.select(false, false, answer(BackupExistingAction::restore))); }),
            kRestoreUnprotected);
  EXPECT_EQ(servers(), 1u);
}

}  // namespace
}  // namespace tovik
