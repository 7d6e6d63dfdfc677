#pragma once

// The backup and restore page: the bound location, automatic backup and its interval, the last
// write, the last failure, and Restore and Back up now at the bottom.

#include <QLabel>

#include "pages/settings/backup/backup_controller.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/page_host.h"

class QScrollArea;

namespace tovik {

class FormSwitchRow;
class SettingRow;

class PageAppBar;
class SettingSelect;

class BackupPage : public PageHost<BackupController> {
  Q_OBJECT

 public:
  // askExisting: the existing-file question; default: the dialog over this page.
  explicit BackupPage(BackupService& backup, BackupController::AskExisting askExisting = {}, QWidget* parent = nullptr);

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();

  bool hosted_ = false;
  PageAppBar* appBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* body_ = nullptr;
  QLabel* location_ = nullptr;
  IconProgressButton* choose_ = nullptr;
  IconProgressButton* unbind_ = nullptr;
  IconProgressButton* change_ = nullptr;
  FormSwitchRow* automatic_ = nullptr;
  QWidget* automaticBusy_ = nullptr;
  QWidget* intervalHolder_ = nullptr;
  SettingSelect* interval_ = nullptr;
  std::optional<std::pair<BackupInterval, bool>> shownInterval_;
  QLabel* lastWrite_ = nullptr;
  QLabel* error_ = nullptr;
  IconProgressButton* restore_ = nullptr;
  IconProgressButton* backupNow_ = nullptr;
  QWidget* actions_ = nullptr;
};

}  // namespace tovik
