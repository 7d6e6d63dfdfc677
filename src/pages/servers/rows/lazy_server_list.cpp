#include "pages/servers/rows/lazy_server_list.h"

#include <QElapsedTimer>
#include <QLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <utility>

#include "pages/servers/servers_controller.h"
#include "pages/shared/rows/lazy_row_list.h"

namespace tovik {

LazyServerList::LazyServerList(ServersController& controller, ServerRowOptions options,
                               ServerNodeRow::Connect onConnect, ServerNodeRow::Clock clock, QWidget* parent)
    : QScrollArea(parent),
      controller_(controller),
      options_(options),
      onConnect_(std::move(onConnect)),
      clock_(std::move(clock)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  // As wide as the view, never wider: a header or a row with a long text is squeezed rather than
  // pushed past the list's edge (which, right to left, would shift everything sideways).
  content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  column_->setSizeConstraint(QLayout::SetNoConstraint);
  rowList_ = new LazyRowList;
  rowList_->setObjectName(QStringLiteral("server-rows"));
  // Only the rows in view: with every row measured, fewer widgets to bind on each scroll step.
  rowList_->setOverscan(0);
  column_->addWidget(rowList_);
  // Room the rows leave free stays under them (the header keeps its own height).
  column_->addStretch(1);
  setWidget(content);
  aheadTimer_.setSingleShot(true);
  connect(&aheadTimer_, &QTimer::timeout, this, [this] { makeAheadTurn(); });
}

void LazyServerList::makeRowsAhead(std::function<bool()> first) {
  if (rowList_->widgetCount() == 0 && !aheadTimer_.isActive()) {
    beforeAhead_ = std::move(first);
    aheadTimer_.start(0);
  }
}

void LazyServerList::makeAheadTurn() {
  // Once the list has made rows itself, it keeps and reuses them.
  if (rowList_->widgetCount() > 0) {
    beforeAhead_ = nullptr;
    emit rowsMadeAhead();
    return;
  }
  if (beforeAhead_) {
    if (beforeAhead_()) {
      aheadTimer_.start(0);
      return;
    }
    beforeAhead_ = nullptr;
  }
  // The rows in view (the list makes none for its margins): of the least height, in the view
  // once it is shown, in the window before.
  const int sight = isVisible() ? viewport()->height() : window()->height();
  const int least = serverRowMinimumHeight(options_.compact, options_.dense);
  std::size_t wanted = static_cast<std::size_t>((sight + least - 1) / least + 1);
  // Any server stands in: the list binds each row to its own server when it takes it. Once the
  // servers are known, no more rows than there are servers.
  const ServerCatalog& catalog = controller_.state().catalog;
  if (controller_.state().ready) wanted = std::min(wanted, catalog.servers().size());
  const CoreConfigData stand = catalog.servers().empty() ? CoreConfigData() : catalog.servers()[0];
  const auto makeOne = [&] {
    ServerNodeRow* row = newRow(stand);
    // Styled now, not in the turn the rows arrive. A new child is hidden already.
    row->ensurePolished();
    ahead_.push_back(row);
  };
  // One row a turn: a server row made and styled costs about a frame already, and the styling its
  // parts ask for as they are made runs after the turn's own work, where a time budget does not
  // see it (two rows in a turn held the window up for two frames or more).
  if (makeRowsAheadInTurn([&] { return ahead_.size() < wanted; }, makeOne, 0)) {
    // The rest in the next turn: what the user does in between is not held up.
    aheadTimer_.start(0);
    return;
  }
  emit rowsMadeAhead();
}

void LazyServerList::setHeader(QWidget* header) {
  if (header_) header_->deleteLater();
  header_ = header;
  if (header) column_->insertWidget(0, header);
}

void LazyServerList::setRows(std::shared_ptr<const void> owner, ServerList rows, const PingFailures& failures) {
  if (owner == owner_ && rows.sameView(rows_) && failures == failures_) {
    refreshRows();
    return;
  }
  std::shared_ptr<const void> previous = std::exchange(owner_, std::move(owner));
  if (releaseOwner) releaseOwner(std::move(previous));
  const bool otherRows = !rows.sameView(rows_);
  rows_ = std::move(rows);
  failures_ = failures;
  LazyRows lazy;
  lazy.count = static_cast<int>(rows_.size());
  lazy.create = [this](int index) { return makeRow(index); };
  lazy.bind = [this](QWidget* widget, int index) {
    const CoreConfigData row = rows_[static_cast<std::size_t>(index)];
    static_cast<ServerNodeRow*>(widget)->refresh(row, failureOf(row));
  };
  lazy.estimatedHeight = serverRowMinimumHeight(options_.compact, options_.dense);
  // Other servers may need other heights (a failure panel): measure them as they come in view.
  if (otherRows) rowList_->forgetHeights();
  rowList_->setRows(std::move(lazy));
}

ServerNodeRow* LazyServerList::makeRow(int index) {
  // A row made ahead, if one is left (the list binds it to its row).
  if (!ahead_.empty()) {
    ServerNodeRow* row = ahead_.back();
    ahead_.pop_back();
    return row;
  }
  return newRow(rows_[static_cast<std::size_t>(index)]);
}

ServerNodeRow* LazyServerList::newRow(const CoreConfigData& server) {
  // Made in the row list: a row moved there after it was made would be styled again.
  auto* row = new ServerNodeRow(controller_, server, options_, onConnect_, clock_, rowList_);
  // Hidden until the list binds it and shows it in its place: a row made ahead while the list
  // was not shown yet would otherwise be shown with the list, unbound, at its top (seen, and
  // reached by a click, the keyboard and the accessibility tree) when the list takes fewer rows.
  row->hide();
  // The list gives every row its width; a long name is squeezed rather than pushing the row
  // past the list's edge.
  row->layout()->setSizeConstraint(QLayout::SetNoConstraint);
  row->setMinimumWidth(0);
  return row;
}

void LazyServerList::refreshRows() { rowList_->rebindVisible(); }

std::vector<ServerNodeRow*> LazyServerList::visibleRows() const {
  std::vector<ServerNodeRow*> out;
  for (const int index : rowList_->boundRows()) out.push_back(static_cast<ServerNodeRow*>(rowList_->widgetAt(index)));
  return out;
}

std::size_t LazyServerList::rowWidgetCount() const { return static_cast<std::size_t>(rowList_->widgetCount()); }

std::optional<PingBatchResult> LazyServerList::failureOf(const CoreConfigData& row) const {
  if (failures_.empty() || row.type != QLatin1String("outbound")) return std::nullopt;
  const auto it = failures_.find(row.id);
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

QSize LazyServerList::sizeHint() const {
  const int header = header_ ? header_->sizeHint().height() : 0;
  return {360, std::min(header + rowList_->height(), 640)};
}

}  // namespace tovik
