// The backup page's state holder over the real backup service, data clearing and routing-data
// store on a temporary profile: binding, backing up, restoring every row, a damaged file, the
// existing-file choice and a close while the confirmation is open.

#include "pages/settings/backup/backup_controller.h"

#include <QFile>

#include "pages/settings/settings_services_fixture.h"
#include "support/recording_page_ui.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

// Drives BackupController through select, backup, restore, settings changes, unbind and close,
// with the fixture's services doing the work on temporary files. Answers are prepared before a
// call: picker->folder for the folder, existingAnswer for a backup already there, and
// ui.confirmAnswers for confirmations. The results are then read from the holder's state, the
// recorded toasts and dialogs, and the file on disk. Snapshots from userData() show whether the
// stored rows changed.
class BackupControllerTest : public test::SettingsServicesTest {
 protected:
  std::unique_ptr<BackupController> makeHolder() {
    // Takes the place of the existing-file dialog: it notes the target's label, so tests can tell
    // whether the question came up, and replies with existingAnswer.
    auto ask = [this](BackupTarget target) -> QCoro::Task<std::optional<BackupExistingAction>> {
      asked << target.label;
      std::optional<BackupExistingAction> answer = existingAnswer;
      co_return answer;
    };
    auto holder = std::make_unique<BackupController>(*backup, ask, ui);
    // The holder starts out loading, and the tests read its binding state right away, so it is
    // handed out once loading has ended.
    EXPECT_TRUE(test::waitUntil([&] { return !holder->state().loading; }));
    return holder;
  }

  test::RecordingPageUi ui;
  QStringList asked;
  // Empty stands for a cancelled question.
  std::optional<BackupExistingAction> existingAnswer;
};

TEST_F(BackupControllerTest, BackUpNowWritesTheBoundFileAndRestoreBringsEveryRowBack) {
  storeUserData();
  // Taken before anything is removed; the restored data is compared with this at the end.
  const Json before = userData();
  auto holder = makeHolder();
  EXPECT_FALSE(holder->state().bound());

  // A folder without a backup file is bound and written at once, without a question.
  picker->folder = backupFolder;
  run(holder->select());
  EXPECT_TRUE(asked.isEmpty());
  ASSERT_TRUE(holder->state().bound());
  EXPECT_EQ(holder->state().backup.settings.target->label, backupFile());
  ASSERT_TRUE(QFile::exists(backupFile()));

  // select() has already written the file. Removing it makes the check below prove that backup()
  // writes it again.
  QFile::remove(backupFile());
  run(holder->backup());
  EXPECT_TRUE(QFile::exists(backupFile()));
  // The list holds one toast although two writes took place, so the write made by select() was
  // silent.
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Backup file written.")});
  EXPECT_TRUE(holder->state().backup.settings.lastSuccess.has_value());
  EXPECT_FALSE(holder->state().action.has_value());

  // Every server gone, then restored from the file.
  ASSERT_TRUE(run(cleanup->clearConnectionResources()));
  // Makes sure the clearing really changed the data; otherwise the final comparison would pass
  // without any restore.
  EXPECT_NE(userData(), before);
  ui.confirmAnswers = {true};
  run(holder->restore());
  ASSERT_EQ(ui.confirmations.size(), 1u);
  const AppConfirmationDialog& dialog = ui.confirmations[0];
  EXPECT_EQ(dialog.title, QStringLiteral("Replace connection configurations?"));
  EXPECT_EQ(dialog.confirmLabel, QStringLiteral("Restore"));
  EXPECT_TRUE(dialog.destructive);
  const QStringList paragraphs = dialog.message.split(QStringLiteral("\n\n"));
  // The paragraphs are indexed below, so a different number has to end the test here.
  ASSERT_EQ(paragraphs.size(), 4) << dialog.message.toStdString();
  EXPECT_TRUE(paragraphs[0].startsWith(QStringLiteral("Backup created: ")));
  EXPECT_EQ(paragraphs[1], QStringLiteral("Local servers: 2 · Raw JSON: 1 · Subscriptions: 1 · Custom routes: 1"));
  EXPECT_TRUE(paragraphs[2].contains(QStringLiteral("1"))) << paragraphs[2].toStdString();
  EXPECT_TRUE(paragraphs[3].startsWith(QStringLiteral("This stops the VPN, replaces all connection configurations")));
  EXPECT_EQ(ui.toasts().last(), QStringLiteral("Configurations restored. Geodata sources pending download: 0."));
  EXPECT_EQ(userData(), before);
  EXPECT_FALSE(holder->state().busy());
}

TEST_F(BackupControllerTest, ADamagedFileGivesTheFailureAndChangesNothing) {
  storeUserData();
  auto holder = makeHolder();
  picker->folder = backupFolder;
  run(holder->select());
  ASSERT_TRUE(QFile::exists(backupFile()));
  // The JSON lacks its closing brace, so it cannot be parsed, whatever its format field says.
  test::writeFile(backupFile(), "{\"format\": \"not a backup\"");
  const Json before = userData();

  ui.confirmAnswers = {true};
  run(holder->restore());
  // A yes was ready, yet no confirmation appeared: the file is read and rejected before the user
  // is asked to replace anything.
  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Backup or restore failed\nInvalid or unsupported Tovik backup")});
  EXPECT_EQ(userData(), before);
  EXPECT_TRUE(holder->state().backup.error);
  EXPECT_FALSE(holder->state().busy());

  // The next write works and clears the failure.
  run(holder->backup());
  EXPECT_FALSE(holder->state().backup.error);
}

TEST_F(BackupControllerTest, AFolderHoldingABackupAsksWhatToDoAndKeepsThePreviousChoiceOnCancel) {
  storeUserData();
  auto holder = makeHolder();
  // The first folder is bound; a second folder already holds another installation's backup.
  picker->folder = backupFolder;
  run(holder->select());
  const QString other = dir_.file(QStringLiteral("other"));
  QDir().mkpath(other);
  // The copy needs the backup's own file name, since a folder is recognised as holding a backup by
  // that file.
  ASSERT_TRUE(QFile::copy(backupFile(), QDir(other).filePath(QStringLiteral("Tovik-backup.json"))));
  const std::optional<BackupTarget> first = holder->state().backup.settings.target;

  picker->folder = other;
  existingAnswer = std::nullopt;  // Cancel
  run(holder->select());
  // One question in all: the first select() found an empty folder and did not ask.
  EXPECT_EQ(asked.size(), 1);
  EXPECT_EQ(holder->state().backup.settings.target, first);

  // Restore chosen, then the confirmation declined: everything as before.
  existingAnswer = BackupExistingAction::restore;
  // Choosing restore leads to a second question, the confirmation, and declining that must also
  // leave the first binding in place.
  ui.confirmAnswers = {false};
  run(holder->select());
  EXPECT_EQ(ui.confirmations.size(), 1u);
  EXPECT_EQ(holder->state().backup.settings.target, first);

  // Overwrite binds the new folder and writes it.
  existingAnswer = BackupExistingAction::overwrite;
  run(holder->select());
  ASSERT_TRUE(holder->state().backup.settings.target.has_value());
  // The identifier is the chosen folder, whereas the label compared in the first test is the path
  // of the file.
  EXPECT_EQ(holder->state().backup.settings.target->identifier, other);
  EXPECT_TRUE(ui.toasts().isEmpty());
}

TEST_F(BackupControllerTest, IntervalAutomaticSwitchAndUnbind) {
  auto holder = makeHolder();
  // Without a location the switch and the interval still work.
  run(holder->setInterval(BackupInterval::threeDays));  // already in force
  EXPECT_TRUE(ui.toasts().isEmpty());
  run(holder->setInterval(BackupInterval::oneWeek));
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Settings saved")});
  EXPECT_EQ(holder->state().backup.interval, BackupInterval::oneWeek);
  run(holder->setAutomatic(false));
  EXPECT_FALSE(holder->state().backup.automatic);

  picker->folder = backupFolder;
  run(holder->select());
  // The answers are used in order: the first unbind() is declined and leaves the location bound,
  // the second goes through.
  ui.confirmAnswers = {false, true};
  run(holder->unbind());
  EXPECT_TRUE(holder->state().bound());
  run(holder->unbind());
  ASSERT_EQ(ui.confirmations.size(), 2u);
  EXPECT_EQ(ui.confirmations[0].title, QStringLiteral("Unbind location"));
  EXPECT_FALSE(ui.confirmations[0].destructive);
  EXPECT_FALSE(holder->state().bound());
  EXPECT_TRUE(QFile::exists(backupFile())) << "the file stays";
}

TEST_F(BackupControllerTest, ClosingThePageWhileTheRestoreConfirmationIsOpenRestoresNothing) {
  storeUserData();
  auto holder = makeHolder();
  picker->folder = backupFolder;
  run(holder->select());
  ASSERT_TRUE(run(cleanup->clearConnectionResources()));
  // The backup file still holds the removed rows, so a restore that slipped through would make the
  // data differ from this snapshot.
  const Json cleared = userData();

  // Keeps the confirmation open until releaseAsks(). The prepared answer is yes, so a no cannot be
  // the reason that nothing is restored.
  ui.holdAsks();
  ui.confirmAnswers = {true};
  // The task starts running when it is called and stops at the held confirmation; run() is left
  // for later because it would wait for the end.
  QCoro::Task<void> restoring = holder->restore();
  ASSERT_TRUE(test::waitUntil([&] { return !ui.confirmations.empty(); }));
  // Closing has to come before the release, so that the yes reaches a page that is already closed.
  run(holder->close());
  ui.releaseAsks();
  // The waiting restore ends with CancelledError instead of returning normally, so a caller can
  // tell it from a finished one.
  EXPECT_THROW(run(std::move(restoring)), CancelledError);
  EXPECT_EQ(userData(), cleared);
  // The service outlives the page, and an operation left in its state would still look like work
  // in progress.
  EXPECT_FALSE(backup->state().operation.has_value());
}

}  // namespace
}  // namespace tovik
