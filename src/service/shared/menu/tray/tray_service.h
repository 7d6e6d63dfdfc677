#pragma once

// The tray icon and its menu: the icon shows whether a connection is active, the menu is
// rebuilt when the connection, the stored data or the interface language changes, and a chosen
// item is carried out (start, stop, reconnect, a new selection, subscription and routing-data
// updates, the window, quit). Publications never overlap: any number of requests during one
// costs one more, and requests while the menu is open wait until it closes.

#include <QObject>
#include <QCoroTask>
#include <QSet>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/db/geo_data_row.h"
#include "core/db/subscription_row.h"
#include "core/tools/json.h"
#include "service/connect/view/connection_view.h"
#include "service/shared/event_bus/language_code.h"
#include "service/shared/menu/tray/native_tray_platform.h"
#include "service/shared/menu/tray/tray_menu_data.h"

namespace tovik {

class AppDatabase;
class AppEventBus;
class AppLocalizations;
class TrayMenuDataWatch;

class TrayService : public QObject {
  Q_OBJECT

 public:
  // Asks the user, given a text, whether a subscription may be converted to the ordinary format.
  using Confirm = std::function<QCoro::Task<bool>(QString)>;
  // Applies a change of connection settings; the display name names the choice in the
  // reconnect question; validation checks the choice again before it is applied.
  using Apply =
      std::function<QCoro::Task<void>(Json change, QString displayName, std::function<QCoro::Task<void>()> validation)>;

  struct Dependencies {
    std::function<std::unique_ptr<NativeTrayPlatform>()> makePlatform;
    AppDatabase* database = nullptr;  // the process-wide one when null
    std::function<AppEventBus*()> eventBus;
    // The menu data feed; none: the watch over the database.
    std::function<std::unique_ptr<TrayMenuDataWatch>()> watchMenuData;
    std::function<std::unique_ptr<AppLocalizations>()> localizations;

    // The connection.
    std::function<ConnectionView()> view;
    std::function<QCoro::Task<void>()> connect;
    std::function<QCoro::Task<void>()> disconnect;
    std::function<QCoro::Task<void>()> reconnect;  // the stored configuration, applied with connect
    // A traffic mode can be chosen: not raw mode, and no provider configuration in use.
    std::function<QCoro::Task<bool>()> canChooseTrafficMode;

    // Updates; each answers the notice to show.
    std::function<QCoro::Task<QString>(Confirm)> refreshAllSubscriptions;
    std::function<QCoro::Task<QString>(SubscriptionData, Confirm)> refreshSubscription;
    std::function<QCoro::Task<std::map<std::int64_t, std::exception_ptr>>()> updateAllGeoData;
    std::function<QCoro::Task<void>()> updateDefaultGeoData;
    std::function<QCoro::Task<void>(GeoDataData)> updateCustomGeoData;

    // The user.
    std::function<QCoro::Task<void>(QString)> notify;
    std::function<QCoro::Task<void>()> showWindow;    // after a failure
    std::function<QCoro::Task<void>()> showAndFocus;  // "Show Tovik"
    std::function<void()> requestExit;
  };

  static constexpr const char* kRunningIcon = "assets/icon/tray_running.ico";
  static constexpr const char* kNotRunningIcon = "assets/icon/tray_not_running.ico";

  static TrayService& instance();
  static void setInstance(std::shared_ptr<TrayService> service);

  explicit TrayService(Dependencies dependencies, QObject* parent = nullptr);
  ~TrayService() override;

  // Creates the icon and starts listening, once. Throws when the icon cannot be created; the
  // service then stays uninitialised and every later request does nothing.
  void init();
  void dispose();
  bool initialised() const { return initialised_; }

  // Requests a publication; completes when the refresh loop ends, at once while the menu is open.
  QCoro::Task<void> refreshTrayManager();
  QCoro::Task<void> onMenuAction(TrayMenuEntry entry);
  // The connection view changed: a new menu only when its phase, can-disconnect or runtime did.
  void connectionChanged();
  // The menu data feed delivered a snapshot.
  void setMenuData(const TrayMenuData& data);

  // Set by the branch shell once it is built; cleared by dispose.
  Apply apply;
  Confirm confirm;

  bool menuOpen() const { return menuOpen_; }
  bool selecting() const { return selecting_; }
  const QSet<QString>& runningUpdates() const { return runningUpdates_; }

 private:
  struct Refresh;

  void requestRefresh();
  QCoro::Task<void> refreshLoop(std::shared_ptr<Refresh> refresh);
  void publish();
  QCoro::Task<void> openMenu();
  void setMenuOpen(bool open);
  QCoro::Task<void> select(QString key);
  QCoro::Task<void> update(QString key);
  QCoro::Task<void> runKey(QString key);
  QCoro::Task<void> notice(QString text);
  QCoro::Task<void> handleError(QString key, std::exception_ptr error);
  AppDatabase& db();

  Dependencies deps_;
  std::unique_ptr<NativeTrayPlatform> platform_;
  std::unique_ptr<TrayMenuDataWatch> watch_;
  QMetaObject::Connection languageConnection_;
  std::optional<LanguageCode> language_;
  TrayMenuData menuData_;
  QSet<QString> runningUpdates_;
  bool selecting_ = false;
  bool refreshRequested_ = false;
  bool menuOpen_ = false;
  std::shared_ptr<Refresh> refresh_;
  bool initialised_ = false;
  std::optional<ConnectionPhase> lastPhase_;
  std::optional<bool> lastCanDisconnect_;
  std::optional<std::string> lastRuntime_;  // the runtime's identity
  std::optional<QString> currentIcon_;
};

}  // namespace tovik
