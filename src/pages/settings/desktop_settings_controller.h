#pragma once

// The state holder of the desktop start-up choices: launch at login and start hidden. It reads
// them again whenever the application becomes active, so that a change made elsewhere (in the
// desktop's own autostart settings) shows when the user comes back.

#include <QCoroTask>
#include <QString>

#include "core/desktop_startup/launch_at_login.h"
#include "pages/shared/page_cubit.h"

namespace tovik {

class AppStartupService;
class PreferencesKey;

struct DesktopSettingsPageState {
  LaunchAtLoginStatus launchAtLogin;  // unavailable until the first read
  bool startHidden = false;
  bool hideDockIcon = false;  // always false on this platform
  bool loading = true;
  bool changingLaunchAtLogin = false;
  bool changingBehavior = false;
  bool openingSystemSettings = false;

  bool operator==(const DesktopSettingsPageState&) const = default;
};

// Whether the launch-at-login switch can be used in this state.
bool launchAtLoginSwitchEnabled(const DesktopSettingsPageState& state);

class DesktopSettingsController : public PageCubit<DesktopSettingsPageState> {
  Q_OBJECT

 public:
  struct Services {
    AppStartupService& startup;
    PreferencesKey& preferences;
  };

  // Starts the first read, and follows the application becoming active.
  DesktopSettingsController(Services services, PageUi& ui);

  QCoro::Task<void> readSettings();
  QCoro::Task<void> updateLaunchAtLogin(bool enabled);
  QCoro::Task<void> updateStartHidden(bool value);
  QCoro::Task<void> openSystemSettings();

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  Services services_;
  QMetaObject::Connection resumed_;
};

}  // namespace tovik
