#pragma once

// A scrolling list of server rows that stays fast with any number of servers: the shared lazy
// row list makes widgets only for the rows in view and hands them on to other servers as the
// list scrolls. Rows are measured as they come into view (a row whose last latency test failed
// is as tall as its failure panel needs). An optional header widget scrolls above the rows.

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "pages/servers/rows/server_node_row.h"
#include "service/servers/catalog/server_list.h"
#include "service/shared/event_bus/ping_failures.h"

class QVBoxLayout;

namespace tovik {

class LazyRowList;

class LazyServerList : public QScrollArea {
  Q_OBJECT

 public:
  LazyServerList(ServersController& controller, ServerRowOptions options, ServerNodeRow::Connect onConnect = {},
                 ServerNodeRow::Clock clock = {}, QWidget* parent = nullptr);

  // Shown above the rows, as wide as the list (owned from now on).
  void setHeader(QWidget* header);
  // The rows in list order (with `owner`, what the caller shows them from, kept while they are
  // shown), with the failed latency tests by server id. The same view again only redraws the
  // rows in view.
  void setRows(std::shared_ptr<const void> owner, ServerList rows, const PingFailures& failures);
  // Called with the owner the list lets go of (default: dropped here).
  std::function<void(std::shared_ptr<const void>)> releaseOwner;
  // Redraws the rows in view from the holder's current state.
  void refreshRows();

  std::size_t rowCount() const { return rows_.size(); }
  // The row widgets in view, top to bottom.
  std::vector<ServerNodeRow*> visibleRows() const;
  // How many row widgets exist (in view or kept for reuse).
  std::size_t rowWidgetCount() const;
  LazyRowList& rowList() const { return *rowList_; }

  // Makes the row widgets of one screen ahead, a few in each idle turn, before the rows are
  // given: made in the turn the rows arrive, a screenful of rows and their styling held up the
  // window for longer than a frame. The list takes them before it makes any. `first`: the
  // owner's work that comes before the rows (widgets that precede them in the keyboard's order),
  // a step in each idle turn while it answers true.
  void makeRowsAhead(std::function<bool()> first = {});
  // Row widgets are still being made ahead in the next idle turns.
  bool makingRowsAhead() const { return aheadTimer_.isActive(); }

  QSize sizeHint() const override;

 signals:
  // The rows made ahead are all made.
  void rowsMadeAhead();

 private:
  std::optional<PingBatchResult> failureOf(const CoreConfigData& row) const;
  ServerNodeRow* makeRow(int index);
  ServerNodeRow* newRow(const CoreConfigData& server);
  // One idle turn's share of the rows made ahead.
  void makeAheadTurn();

  ServersController& controller_;
  ServerRowOptions options_;
  ServerNodeRow::Connect onConnect_;
  ServerNodeRow::Clock clock_;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> header_;
  LazyRowList* rowList_ = nullptr;
  std::shared_ptr<const void> owner_;
  ServerList rows_;
  PingFailures failures_;
  std::vector<ServerNodeRow*> ahead_;
  std::function<bool()> beforeAhead_;
  QTimer aheadTimer_;
};

}  // namespace tovik
