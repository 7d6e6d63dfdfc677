#pragma once

// The state holder of the setup page: runs one guarded operation at a time over the setup
// service, opens the interface list and the region picker and waits on them, and turns every
// error into a failure shown at its form element.

#include <QCoroTask>
#include <QVariant>
#include <functional>
#include <memory>

#include "l10n/app_localizations.h"
#include "pages/launch/setup/setup_page_state.h"
#include "pages/shared/page_cubit.h"
#include "pages/shared/route_extra.h"

namespace tovik {

class SetupController : public PageCubit<SetupPageState> {
  Q_OBJECT

 public:
  // Opens a page and answers the value it is closed with (none when closed without).
  using Push = std::function<QCoro::Task<std::optional<QVariant>>(QString path, RouteExtra extra)>;

  SetupController(std::shared_ptr<SetupService> service, Push push, QObject* parent = nullptr);

  void handleAction(SetupAction action);
  // The text shown for the state's failure.
  static QString failureText(const AppLocalizations& l10n, const SetupFailure& failure);
  bool requiresInterface() const;

 private:
  using Work = std::function<QCoro::Task<void>()>;

  QCoro::Task<void> perform(Work work, bool initial = false);
  QCoro::Task<void> load();
  QCoro::Task<void> acceptPrivacy();
  QCoro::Task<void> chooseInterface();
  QCoro::Task<void> chooseRegion();
  QCoro::Task<void> finish();
  void start(Work work);
  template <typename F>
  void update(F change) {
    SetupPageState next = state();
    change(next);
    emitState(std::move(next));
  }

  std::shared_ptr<SetupService> service_;
  Push push_;
};

}  // namespace tovik
