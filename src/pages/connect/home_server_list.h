#pragma once

// The lower half of the connect page: every server the user has, one card per group (the
// ungrouped manual servers, each manual group, each subscription that owns servers), drawn from
// the page's own servers holder and redrawn on each of its states. A click on a row chooses
// it; a second click within 350 ms connects it.

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "pages/servers/rows/server_node_row.h"

class QVBoxLayout;

namespace tovik {

class AppEventBus;
class HomeGroupCard;
class ServersController;

class HomeServerList : public QWidget {
  Q_OBJECT

 public:
  // connect: the page's connect action (the connect button's); bus: the compact layout, the
  // download flag and the failed probes (none: the defaults).
  HomeServerList(ServersController& controller, std::function<QCoro::Task<void>()> connect, AppEventBus* bus,
                 ServerNodeRow::Clock clock = {}, QWidget* parent = nullptr);

  void render();
  std::vector<HomeGroupCard*> cards() const;
  HomeGroupCard* card(const QString& groupId) const;
  ServerNodeRow* row(std::int64_t id) const;

 private:
  ServersController& controller_;
  std::function<QCoro::Task<void>()> connect_;
  AppEventBus* bus_;
  ServerNodeRow::Clock clock_;
  QWidget* loading_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  std::map<QString, HomeGroupCard*> cards_;
  std::vector<QString> order_;
};

}  // namespace tovik
