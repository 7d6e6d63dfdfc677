#pragma once

// The holder of the automatic updates page: whether subscriptions and routing data refresh on
// their own and how often; stored together by Save, which closes the page.

#include <exception>

#include "pages/shared/page_cubit.h"
#include "service/advanced/auto_update/auto_update_state.h"

namespace tovik {

class PreferencesKey;

struct AutoUpdatePageState {
  AutoUpdateState autoUpdateState;
  bool loading = true;
  bool loaded = false;
  bool saving = false;
  bool failed = false;
  std::exception_ptr failure;

  bool operator==(const AutoUpdatePageState&) const = default;
};

class AutoUpdateController : public PageCubit<AutoUpdatePageState> {
  Q_OBJECT

 public:
  AutoUpdateController(PreferencesKey& preferences, PageUi& ui);

  QCoro::Task<void> load();
  void updateSubscriptionEnabled(bool enabled);
  void updateSubscriptionInterval(std::optional<AutoUpdateInterval> interval);
  void updateGeoDataEnable(bool enabled);
  void updateGeoDataInterval(std::optional<AutoUpdateInterval> interval);
  QCoro::Task<void> save();

 private:
  PreferencesKey& preferences_;
};

}  // namespace tovik
