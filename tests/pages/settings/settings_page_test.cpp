// The settings page drawn over the real services: the size slider stores only quarter steps and
// moves the bus at once, the sections split into two columns only above 900 pixels, the backup
// row follows the backup service, and the approval rows never show on this platform. The
// start-up rows, here and on their own page, are parted by one line each, also where the hidden
// approval row stands between them.

#include "pages/settings/settings_page.h"
#include "pages/settings/startup/desktop_startup_page.h"

#include <QSlider>
#include <QVBoxLayout>

#include "pages/settings/settings_services_fixture.h"
#include "pages/shared/kit_text.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

// The visible lines of a section's card between the rows named `from` and `to` (the card's end
// when `to` is empty), in the order the card lays them out.
int visibleDividersBetween(QWidget* page, const QString& from, const QString& to) {
  QWidget* first = page->findChild<QWidget*>(from);
  if (!first) {
    ADD_FAILURE() << from.toStdString();
    return -1;
  }
  QLayout* rows = first->parentWidget()->layout();
  int count = 0;
  bool inside = false;
  for (int i = 0; i < rows->count(); ++i) {
    QWidget* item = rows->itemAt(i)->widget();
    if (!item) continue;
    if (item == first) {
      inside = true;
      continue;
    }
    if (!to.isEmpty() && item->objectName() == to) return count;
    if (inside && item->objectName() == QStringLiteral("settings-divider") && item->isVisible()) ++count;
  }
  return to.isEmpty() ? count : -1;
}

class SettingsPageTest : public test::SettingsServicesTest {
 protected:
  void open(int width) {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new SettingsPage(SettingsPageServices{*preferences, *bus, *cleanup, *startup, *backup, {}, {}});
    layout->addWidget(page_);
    window_->resize(width, 800);
    window_->show();
    ASSERT_TRUE(test::waitUntil([&] { return !page_->holder().state().loading && !page_->desktop().state().loading; }));
    test::settle();
  }
  // The horizontal position of a row's section on the page.
  int leftOf(const char* name) {
    auto* w = page_->findChild<QWidget*>(QString::fromLatin1(name));
    return w->mapTo(page_, QPoint(0, 0)).x();
  }

  std::unique_ptr<QWidget> window_;
  SettingsPage* page_ = nullptr;
};

TEST_F(SettingsPageTest, TheSizeSliderStoresOnlyQuarterStepsWhileItMoves) {
  open(1100);
  auto* slider = page_->findChild<QSlider*>(QStringLiteral("settings-connect-button-size"));
  auto* value = page_->findChild<QLabel*>(QStringLiteral("settings-connect-button-size-value"));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(value->text(), QStringLiteral("100%"));
  struct Case {
    int position;
    int stored;
  };
  for (const Case c : {Case{62, 50}, Case{63, 75}, Case{149, 150}, Case{26, 25}, Case{112, 100}}) {
    slider->setValue(c.position);
    ASSERT_TRUE(test::waitUntil([&] { return bus->state().connectButtonScale == c.stored; })) << c.position;
    // The page draws the stored size with its next render, which may come a pass of the event
    // loop after the bus has it (a render for the previous size can still be on its way).
    const QString shown = QString::number(c.stored) + QLatin1Char('%');
    test::waitUntil([&] { return value->text() == shown; });
    EXPECT_EQ(value->text(), shown) << c.position;
  }
  EXPECT_EQ(run(preferences->readConnectButtonScale()), 100);
}

TEST_F(SettingsPageTest, SectionsSplitIntoTwoColumnsOnlyAboveNineHundredPixels) {
  open(900);
  EXPECT_EQ(leftOf("settings-clear-all-data"), leftOf("settings-language"));
  window_->resize(901, 800);
  test::settle();
  EXPECT_GT(leftOf("settings-clear-all-data"), leftOf("settings-language") + 56);
}

TEST_F(SettingsPageTest, TheBackupRowFollowsTheServiceAndNoApprovalRowShows) {
  open(700);
  auto* row = page_->findChild<SettingsLinkRow*>(QStringLiteral("settings-backup"));
  EXPECT_EQ(row->subtitle(), QStringLiteral("No backup location selected"));
  picker->folder = backupFolder;
  run(backup->select(false, false, {}));
  // The file's path is the user's: one run in its own direction, also in a Persian window.
  ASSERT_TRUE(test::waitUntil([&] { return row->subtitle() == isolatedRun(backupFile()); }));
  EXPECT_FALSE(page_->findChild<QWidget*>(QStringLiteral("settings-cancel-request"))->isVisible());
  EXPECT_FALSE(page_->findChild<QWidget*>(QStringLiteral("settings-open-system-settings"))->isVisible());
  // Launch at login reads as off and can be switched.
  auto* launch = page_->findChild<QAbstractButton*>(QStringLiteral("settings-launch-at-login"));
  EXPECT_TRUE(launch->isEnabled());
  EXPECT_FALSE(launch->isChecked());
}

TEST_F(SettingsPageTest, StartHiddenFollowsOneLineAndNoLineClosesTheCard) {
  open(700);
  EXPECT_EQ(visibleDividersBetween(page_, QStringLiteral("settings-launch-at-login-row"),
                                   QStringLiteral("settings-start-hidden-row")),
            1);
  EXPECT_EQ(visibleDividersBetween(page_, QStringLiteral("settings-start-hidden-row"), QString()), 0);

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* startupPage =
      new DesktopStartupPage(SettingsController::Services{*preferences, *bus, *cleanup, *startup, {}, {}},
                             DesktopSettingsController::Services{*startup, *preferences});
  layout->addWidget(startupPage);
  window.resize(700, 800);
  window.show();
  ASSERT_TRUE(test::waitUntil([&] { return !startupPage->desktop().state().loading; }));
  test::settle();
  EXPECT_EQ(visibleDividersBetween(startupPage, QStringLiteral("startup-launch-at-login-row"),
                                   QStringLiteral("startup-start-hidden-row")),
            1);
  EXPECT_EQ(visibleDividersBetween(startupPage, QStringLiteral("startup-start-hidden-row"), QString()), 0);
}

}  // namespace
}  // namespace tovik
