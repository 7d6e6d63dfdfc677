#pragma once

// The two small controls over the server lists: the sort menu (default order, name, latency;
// applied and stored at once) and the button that arranges the manual groups. Both draw from
// the screen's servers holder on every `render`.

#include <QToolButton>
#include <QPushButton>
#include <optional>

#include "service/shared/event_bus/server_sort_order.h"

class QMenu;
class QStackedLayout;

namespace tovik {

class ButtonProgressIndicator;
class ServersController;

class ServerSortButton : public QToolButton {
  Q_OBJECT

 public:
  explicit ServerSortButton(ServersController& controller, QWidget* parent = nullptr);
  void render();
  // The menu as it opens, with one action per order ("server-sort-default", "-name", "-delay").
  QMenu* sortMenu() const { return menu_; }
  bool saving() const;

 private:
  void open();

  ServersController& controller_;
  QMenu* menu_ = nullptr;
  ButtonProgressIndicator* progress_ = nullptr;
  std::optional<ServerSortOrder> builtFor_;
};

// Enabled with at least two manual groups and no search text.
bool manualGroupOrderEnabled(int manualGroups, const QString& query);

class ManualGroupOrderButton : public QPushButton {
  Q_OBJECT

 public:
  // labelled: an outlined button with its text; otherwise an icon only.
  ManualGroupOrderButton(ServersController& controller, bool labelled, QWidget* parent = nullptr);
  void render();

 private:
  ServersController& controller_;
  bool labelled_;
};

}  // namespace tovik
