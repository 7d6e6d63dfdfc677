#pragma once

// A scrolling list of server rows that stays fast with any number of servers: only the rows
// in view exist as widgets, and they are handed on to other servers as the list scrolls. Every
// row has the same height, except a row whose last latency test failed, which is as tall as
// its failure panel needs. An optional header widget scrolls above the rows.

#include <QAbstractScrollArea>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "pages/servers/rows/server_node_row.h"

namespace tovik {

class LazyServerList : public QAbstractScrollArea {
  Q_OBJECT

 public:
  LazyServerList(ServersController& controller, ServerRowOptions options, ServerNodeRow::Connect onConnect = {},
                 ServerNodeRow::Clock clock = {}, QWidget* parent = nullptr);

  // Shown above the rows, as wide as the list (owned from now on).
  void setHeader(QWidget* header);
  // The rows in list order (kept alive by `owner`, which holds them unchanged), with the failed
  // latency tests by server id. The same rows again only redraw the rows in view.
  void setRows(std::shared_ptr<const void> owner, const std::vector<CoreConfigData>* rows,
               const std::map<std::int64_t, PingBatchResult>& failures);
  // Called with the owner the list lets go of (default: dropped here).
  std::function<void(std::shared_ptr<const void>)> releaseOwner;
  // Redraws the rows in view from the holder's current state.
  void refreshRows();

  std::size_t rowCount() const { return rows_->size(); }
  // The row widgets in view, top to bottom.
  std::vector<ServerNodeRow*> visibleRows() const;
  // How many row widgets exist (in view or kept for reuse).
  std::size_t rowWidgetCount() const { return pool_.size(); }
  // The top of the row at index i, from the top of the content.
  int rowTop(std::size_t index) const;
  int contentHeight() const;
  int rowHeight() const { return rowHeight_; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();
  std::size_t indexAt(int y) const;
  std::optional<PingBatchResult> failureOf(const CoreConfigData& row) const;
  void rebuildExtras();

  ServersController& controller_;
  ServerRowOptions options_;
  ServerNodeRow::Connect onConnect_;
  ServerNodeRow::Clock clock_;
  QPointer<QWidget> header_;
  std::shared_ptr<const void> owner_;
  const std::vector<CoreConfigData>* rows_ = &noRows_;
  std::vector<CoreConfigData> noRows_;
  std::map<std::int64_t, PingBatchResult> failures_;
  // Indexes of the rows with a failure panel, ascending, their heights and the running sum of
  // their extra heights (extra_[k]: the extra of failed_[0..k]).
  std::vector<std::size_t> failed_;
  std::map<std::size_t, int> failedHeights_;
  std::vector<int> extraSums_;
  int rowHeight_ = 0;
  int failedRowHeight_ = 0;
  int headerHeight_ = 0;
  std::vector<ServerNodeRow*> pool_;
  // Pool slot k shows the row at index shown_[k] (none: hidden, free).
  std::vector<std::optional<std::size_t>> shown_;
  bool relayingOut_ = false;
  bool relayoutQueued_ = false;
};

}  // namespace tovik
