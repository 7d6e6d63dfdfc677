#pragma once

// The lower half of the connect page: every server the user has, one card per group (the
// ungrouped manual servers, each manual group, each subscription that owns servers), drawn from
// the page's own servers holder and redrawn on each of its states. The cards' headers and rows
// are rows of a lazy list: only those in sight exist as widgets, so thousands of servers stay
// quick to open and to scroll. The groups are made off the UI thread when the catalogue, the
// search or a collapse changes them; any other state redraws only the rows in sight, and costs
// the same with a hundred servers as with a hundred thousand. A click on a row chooses it; a
// second click within 350 ms connects it.

#include <QCoroTask>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "pages/connect/home_rows.h"
#include "pages/servers/rows/server_node_row.h"
#include "pages/shared/latest_build.h"
#include "pages/servers/server_group.h"
#include "service/shared/event_bus/ping_failures.h"

namespace tovik {

class AppEventBus;
class HomeGroupHeader;
class LazyRowList;
class ServersController;
struct ServerDetailActions;

class HomeServerList : public QWidget {
  Q_OBJECT

 public:
  // connect: the page's connect action (the connect button's); bus: the compact layout, the
  // download flag and the failed probes (none: the defaults).
  // detailActions: what a subscription's details page runs.
  HomeServerList(ServersController& controller, std::function<QCoro::Task<void>()> connect, AppEventBus* bus,
                 std::shared_ptr<const ServerDetailActions> detailActions = {}, ServerNodeRow::Clock clock = {},
                 QWidget* parent = nullptr);

  ~HomeServerList() override;

  void render();

  // The list shows the holder's current catalogue, search and collapsed groups.
  bool current() const;
  // The groups drawn now, in order.
  const std::vector<ServerGroup>& groups() const;
  // Whether the group's card is outlined (it holds the choice or the running server).
  bool highlighted(const QString& groupId) const;
  // How many rows the group shows (none while it is collapsed), in sight or not.
  std::size_t rowsShown(const QString& groupId) const;
  // The header and the row widgets in sight, or none.
  HomeGroupHeader* header(const QString& groupId) const;
  ServerNodeRow* row(std::int64_t id) const;
  // Scrolls the server's row into sight; its widget, or none when no group shows the server.
  ServerNodeRow* showRow(std::int64_t id);
  LazyRowList& rowList() const { return *list_; }

 private:
  // offsets: the rows' heights laid out ahead, when made for the density shown now.
  void showRows(std::shared_ptr<const HomeRows> rows, std::optional<RowOffsets> offsets = std::nullopt);
  // Which cards hold the choice or a server of the running connection; true when that changed.
  bool markHighlights();
  QWidget* create(int index);
  ServerNodeRow* makeRow(const CoreConfigData& server);
  // One idle turn's share of the rows made ahead while the first groups are built.
  void warmRows();
  void bind(QWidget* widget, int index);
  std::optional<int> height(int index) const;
  void paintCards(class QPainter& painter, int first, int last) const;
  int cardPadding() const { return homeCardPadding(compact_); }

  ServersController& controller_;
  std::function<QCoro::Task<void>()> connect_;
  AppEventBus* bus_;
  std::shared_ptr<const ServerDetailActions> detailActions_;
  ServerNodeRow::Clock clock_;
  QWidget* loading_ = nullptr;
  QWidget* empty_ = nullptr;  // made the first time there is nothing to list
  LazyRowList* list_ = nullptr;

  std::shared_ptr<const HomeRows> rows_;
  // What the last requested build is made from (its groups and items left empty).
  std::optional<HomeRows> requested_;
  std::unique_ptr<LatestBuild<BuiltHomeRows>> build_;
  std::vector<bool> highlighted_;
  bool compact_ = false;
  // The compact flag the list's heights were given with.
  std::optional<bool> laidOutCompact_;
  bool downloading_ = false;
  PingFailures failures_;
  // The rows for the first screen, made and styled in idle turns while its groups are built off
  // the UI thread: made in the turn the groups arrive, a screenful of rows and their styling held
  // up the UI thread for longer than a frame. The list takes them before it makes any.
  std::vector<ServerNodeRow*> warm_;
  // And a group header, the largest of them.
  HomeGroupHeader* warmHeader_ = nullptr;
  bool warmDense_ = false;
  QTimer warmTimer_;
  // Rows are being made ahead in the next idle turns; groups that arrive meanwhile wait in
  // `arrived_` for them.
  bool warming_ = false;
  std::optional<BuiltHomeRows> arrived_;
};

}  // namespace tovik
