#pragma once

// The settings page's state holder: the versions, connect after launch, the theme and the two
// ways of clearing data, and opening the pages below the settings page. The appearance values
// themselves are not kept here: the page draws them from the event bus.

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>

#include "pages/routes/app_page_destination.h"
#include "pages/shared/page_cubit.h"
#include "service/shared/event_bus/theme_code.h"

namespace tovik {

class AppDataCleanupService;
class AppEventBus;
class AppStartupService;
class PreferencesKey;

// The version text shown while a version is unknown.
inline const QString kUnknownVersion = QStringLiteral("—");

struct SettingsPageState {
  QString appVersion = kUnknownVersion;
  QString xrayVersion = kUnknownVersion;
  bool connectOnLaunch = false;
  bool allowLinkControl = false;  // read and kept; no control of this page shows it
  bool loading = true;
  bool saving = false;
  bool clearingData = false;
  QString cleanupScope;  // "resources" or "all" while clearing, else empty
  std::exception_ptr failure;

  bool operator==(const SettingsPageState&) const = default;
};

class SettingsController : public PageCubit<SettingsPageState> {
  Q_OBJECT

 public:
  struct Services {
    PreferencesKey& preferences;
    AppEventBus& bus;
    AppDataCleanupService& cleanup;
    AppStartupService& startup;
    // The application's version; none or a failure gives the unknown version.
    std::function<QString()> appVersion;
    // The core library's version ("" when unavailable).
    std::function<QCoro::Task<QString>()> xrayVersion;
  };

  // Starts reading the versions and the preferences without waiting.
  SettingsController(Services services, PageUi& ui);

  QCoro::Task<void> setConnectOnLaunch(bool value);
  QCoro::Task<void> setTheme(ThemeCode code);
  // Opens the page of the destination and waits until it is closed; after the start-up page the
  // preferences are read again.
  QCoro::Task<void> openSetting(AppPageDestination destination);
  QCoro::Task<void> clearData(bool resourcesOnly);

  // Reads connect after launch and link control again.
  QCoro::Task<void> readPreferences();

 private:
  QCoro::Task<void> readVersions();
  void showUnavailable(std::exception_ptr error);

  Services services_;
};

}  // namespace tovik
