#pragma once

// The root of the "/connect" branch: the connect button with its status and, while the
// connection has failed, the failure note under it. The page owns the connect holder and the
// page's own servers holder (which tells whether there is anything to connect to).

#include <QWidget>

#include "core/db/app_database.h"
#include "core/preferences/preferences_key.h"
#include "pages/connect/connect_button.h"
#include "pages/connect/connect_controller.h"
#include "pages/shared/page_host.h"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace tovik {

class AppEventBus;
class ConnectButton;
class ServersController;

class ConnectPage : public PageHost<ConnectController, QWidget> {
  Q_OBJECT

 public:
  // bus: the size setting and the catalogue's sort order (none: the defaults).
  ConnectPage(AppDatabase& database, ConnectionCoordinator& coordinator, PreferencesKey& preferences, AppEventBus* bus,
              ConnectButton::Clock now = {});

  ConnectController& controller() { return holder(); }
  ServersController& servers() { return *servers_; }
  ConnectButton& button() { return *button_; }

 protected:
  void render() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void press();

  AppEventBus* bus_;
  ServersController* servers_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* failedView_ = nullptr;
  QWidget* content_ = nullptr;
  ConnectButton* button_ = nullptr;
  QWidget* failureNote_ = nullptr;
  QLabel* failureTitle_ = nullptr;
  QLabel* failureText_ = nullptr;
  QLabel* failureReset_ = nullptr;
  QLabel* title_ = nullptr;
};

}  // namespace tovik
