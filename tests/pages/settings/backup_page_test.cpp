// The backup page drawn over the real backup service: without a location only the switch and the
// interval work, and a chosen folder that holds a backup asks through the existing-file dialog.

#include "pages/settings/backup/backup_page.h"

#include <QAbstractButton>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>

#include "pages/settings/settings_services_fixture.h"
#include "pages/shared/rows/settings_rows.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

// Each test brings the page up through open(), finds its controls by object name and presses them
// with simulated mouse clicks. The page answers asynchronously, so a test polls the service's
// state or the page holder's state until the change has settled and only then checks what was
// stored or bound.
class BackupPageTest : public test::SettingsServicesTest {
 protected:
  void open() {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new BackupPage(*backup);
    layout->addWidget(page_);
    window_->resize(800, 700);
    window_->show();
    ASSERT_TRUE(test::waitUntil([&] { return !page_->holder().state().loading; }));
    test::settle();
  }
  // Polls until a visible widget of type W has this name, and returns null if none appears in
  // time. The search covers every descendant of the window; if several match, the last one found
  // wins.
  template <typename W = QAbstractButton>
  W* named(const QString& name) {
    W* found = nullptr;
    test::waitUntil([&] {
      for (W* w : window_->findChildren<W*>()) {
        if (w->objectName() == name && w->isVisible()) found = w;
      }
      return found != nullptr;
    });
    return found;
  }

  std::unique_ptr<QWidget> window_;
  BackupPage* page_ = nullptr;
};

TEST_F(BackupPageTest, WithoutALocationOnlyTheSwitchAndTheIntervalWork) {
  open();
  EXPECT_FALSE(named(QStringLiteral("backup-restore"))->isEnabled());
  EXPECT_FALSE(named(QStringLiteral("backup-now"))->isEnabled());
  EXPECT_TRUE(named(QStringLiteral("backup-choose-folder"))->isEnabled());
  EXPECT_TRUE(named(QStringLiteral("backup-automatic"))->isEnabled());
  EXPECT_TRUE(named<SettingSelect>(QStringLiteral("backup-interval"))->isEnabled());
  QTest::mouseClick(named(QStringLiteral("backup-automatic")), Qt::LeftButton);
  // Waiting for changingAutomatic to clear as well means the change has finished before the stored
  // preference is read below.
  ASSERT_TRUE(test::waitUntil([&] { return !backup->state().automatic && !backup->state().changingAutomatic; }));
  EXPECT_FALSE(run(BackupPreferences(*preferences).automatic()));
}

TEST_F(BackupPageTest, AFolderHoldingABackupAsksAndOverwriteBindsIt) {
  storeUserData();
  open();
  picker->folder = backupFolder;
  QTest::mouseClick(named(QStringLiteral("backup-choose-folder")), Qt::LeftButton);
  // The first folder has to be bound and the page idle, because the backup file written there is
  // copied next.
  ASSERT_TRUE(test::waitUntil([&] { return page_->holder().state().bound() && !page_->holder().state().busy(); }));
  const QString other = dir_.file(QStringLiteral("other"));
  QDir().mkpath(other);
  // The copy keeps the backup's file name, which makes the second folder one that already holds a
  // backup.
  ASSERT_TRUE(QFile::copy(backupFile(), QDir(other).filePath(QStringLiteral("Tovik-backup.json"))));

  picker->folder = other;
  QTest::mouseClick(named(QStringLiteral("backup-change-location")), Qt::LeftButton);
  QAbstractButton* overwrite = named(QStringLiteral("backup-existing-overwrite"));
  ASSERT_NE(overwrite, nullptr);
  EXPECT_NE(named(QStringLiteral("backup-existing-restore")), nullptr);
  EXPECT_NE(named(QStringLiteral("backup-existing-cancel")), nullptr);
  QTest::mouseClick(overwrite, Qt::LeftButton);
  // bound() would already be true from the first folder, so the wait compares the target's
  // identifier with the new one.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto& target = page_->holder().state().backup.settings.target;
    return target && target->identifier == other && !page_->holder().state().busy();
  }));
}

}  // namespace
}  // namespace tovik
