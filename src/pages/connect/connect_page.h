#pragma once

// The home screen, the root of the "/connect" branch: an app bar with the provider's title and
// "Add server" and "Settings"; under it the connect button with its status (and the failure
// note while the connection has failed) over the home server list. The page owns the connect
// holder and its own servers holder; F5 refreshes every subscription.

#include <QByteArray>
#include <QWidget>
#include <optional>
#include <utility>

#include "core/db/app_database.h"
#include "core/preferences/preferences_key.h"
#include "pages/connect/connect_button.h"
#include "pages/connect/connect_controller.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/page_host.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace tovik {

class AppEventBus;
class HomeServerList;
class PageAppBar;

struct ZoroColors;
struct AppPalette;

// The colour of an app-bar action's icon: the provider's top-bar colour, else `fallback`, made
// readable at 3 on the actions' muted circles.
QColor toolbarInk(const ZoroColors& brand, const AppPalette& palette, const QColor& fallback);

struct ConnectPageServices {
  AppDatabase* database = nullptr;
  ConnectionCoordinator* coordinator = nullptr;
  PreferencesKey* preferences = nullptr;
  AppEventBus* bus = nullptr;  // the size setting, compact layout, sort order (none: defaults)
  SubscriptionService* subscriptions = nullptr;
  PingService* ping = nullptr;
  ConnectButton::Clock now;  // the clock of the elapsed time and of the rows' double click
  // Replaces the page's own dialogs (tests answer from a script).
  std::optional<ServerDialogPort> dialogs;
};

class ConnectPage : public PageHost<ConnectController, QWidget> {
  Q_OBJECT

 public:
  explicit ConnectPage(ConnectPageServices services, QWidget* parent = nullptr);

  ConnectController& controller() { return holder(); }
  ServersController& servers() { return *servers_; }
  ConnectButton& button() { return *button_; }
  HomeServerList& homeList() { return *homeList_; }
  QLabel* titleLabel() const { return title_; }
  QToolButton* addServerAction() const { return addServer_; }
  QToolButton* settingsAction() const { return settings_; }

 protected:
  void render() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void press();
  void renderTitle();
  void renderBarActions();

  AppEventBus* bus_;
  ServersController* servers_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* failedView_ = nullptr;
  QScrollArea* content_ = nullptr;
  PageAppBar* appBar_ = nullptr;
  QLabel* mark_ = nullptr;
  // What the shown mark was made from: a provider's logo (empty for the program's own) and the
  // screen's pixel ratio.
  std::optional<std::pair<QByteArray, qreal>> markMadeFrom_;
  QLabel* title_ = nullptr;
  QToolButton* addServer_ = nullptr;
  QToolButton* settings_ = nullptr;
  ConnectButton* button_ = nullptr;
  QWidget* failureNote_ = nullptr;
  QLabel* failureTitle_ = nullptr;
  QLabel* failureText_ = nullptr;
  QLabel* failureReset_ = nullptr;
  HomeServerList* homeList_ = nullptr;
};

}  // namespace tovik
