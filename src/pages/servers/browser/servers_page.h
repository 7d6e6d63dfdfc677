#pragma once

// The root of the "/servers" branch: an app bar whose actions follow the window's width, and
// under it the loading frame around the server browser. The page owns its servers holder
// (loaded after the first frame, closed with the page); the group and manual-group pages it
// opens borrow it.

#include <QWidget>
#include <optional>

#include "core/db/app_database.h"
#include "core/preferences/preferences_key.h"
#include "pages/servers/browser/browser_layout.h"
#include "pages/servers/server_dialog_port.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/page_host.h"

class QPushButton;
class QToolButton;

namespace tovik {

class ButtonProgressIndicator;
class IconProgressButton;

class AppEventBus;
class BrowserGroups;
class PageAppBar;
class ServerBrowser;
class ServerLoadState;

struct ServersPageServices {
  AppDatabase* database = nullptr;
  ConnectionCoordinator* coordinator = nullptr;
  PreferencesKey* preferences = nullptr;
  AppEventBus* bus = nullptr;  // the sort order and the activity flags (none: defaults)
  SubscriptionService* subscriptions = nullptr;
  PingService* ping = nullptr;
  // Replaces the page's own dialogs (tests answer from a script).
  std::optional<ServerDialogPort> dialogs;
};

class ServersPage : public PageHost<ServersController, QWidget> {
  Q_OBJECT

 public:
  explicit ServersPage(ServersPageServices services, QWidget* parent = nullptr);
  ~ServersPage() override;

  ServersController& controller() const { return holder(); }
  BrowserGroups& groups() const { return *groups_; }
  // Made in the turn after the page's first frame, or when first asked for.
  ServerBrowser& browser();
  ServerLoadState& loadState() const { return *load_; }
  PageAppBar* appBar() const { return appBar_; }
  ServersBarActions barActions() const { return shownActions_; }

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void renderBar();

  AppEventBus* bus_;
  BrowserGroups* groups_ = nullptr;
  PageAppBar* appBar_ = nullptr;
  QToolButton* sourcesIcon_ = nullptr;
  QToolButton* newGroup_ = nullptr;
  IconProgressButton* sourcesButton_ = nullptr;
  ButtonProgressIndicator* sourcesActivity_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QToolButton* addIcon_ = nullptr;
  ServerLoadState* load_ = nullptr;
  ServerBrowser* browser_ = nullptr;
  ServersBarActions shownActions_;
};

}  // namespace tovik
