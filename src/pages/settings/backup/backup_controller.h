#pragma once

// The backup page's state holder over the backup service: every action is one call of the
// service, and only one runs at a time (the page's own action, a service operation started in
// the background, or the first load each hold the others back).

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "pages/shared/page_cubit.h"
#include "service/settings/backup/backup_service.h"

namespace tovik {

enum class BackupPageAction { creating, selecting, unbinding, writing, restoring, savingInterval };

struct BackupPageState {
  BackupState backup;
  bool loading = true;
  std::optional<BackupPageAction> action;

  // The first load, a page action or a service operation is running.
  bool busy() const { return loading || action.has_value() || backup.operation.has_value(); }
  bool bound() const { return backup.settings.target.has_value(); }

  bool operator==(const BackupPageState& other) const;
};

class BackupController : public PageCubit<BackupPageState> {
  Q_OBJECT

 public:
  // The existing-file dialog for a chosen folder whose backup file holds data: restore,
  // overwrite, or none when cancelled.
  using AskExisting = std::function<QCoro::Task<std::optional<BackupExistingAction>>(BackupTarget target)>;

  // Follows the service's state and starts the first load.
  BackupController(BackupService& backup, AskExisting askExisting, PageUi& ui);

  QCoro::Task<void> load();
  QCoro::Task<void> select(bool create = false, bool local = false);
  QCoro::Task<void> setAutomatic(bool value);
  QCoro::Task<void> setInterval(std::optional<BackupInterval> interval);
  QCoro::Task<void> unbind();
  QCoro::Task<void> backup();
  QCoro::Task<void> restore();

  // The restore confirmation's paragraphs, in order.
  static QStringList restoreParagraphs(const AppLocalizations& texts, const BackupPreview& preview);

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  QCoro::Task<void> runAction(BackupPageAction action, std::function<QCoro::Task<void>()> work);
  QCoro::Task<bool> confirmRestore(const BackupPreview& preview);
  QCoro::Task<std::optional<BackupExistingAction>> onExisting(BackupTarget target,
                                                              BackupService::PrepareRestore prepare);
  void toastFailure(const std::exception_ptr& error);

  BackupService& service_;
  AskExisting askExisting_;
  QMetaObject::Connection following_;
};

}  // namespace tovik
