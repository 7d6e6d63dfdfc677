#include "pages/servers/rows/lazy_server_list.h"

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace tovik {

LazyServerList::LazyServerList(ServersController& controller, ServerRowOptions options,
                               ServerNodeRow::Connect onConnect, ServerNodeRow::Clock clock, QWidget* parent)
    : QAbstractScrollArea(parent),
      controller_(controller),
      options_(options),
      onConnect_(std::move(onConnect)),
      clock_(std::move(clock)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  rowHeight_ = serverRowMinimumHeight(options_.compact, options_.dense);
}

void LazyServerList::setHeader(QWidget* header) {
  if (header_) header_->deleteLater();
  header_ = header;
  if (header) {
    header->setParent(viewport());
    header->installEventFilter(this);
    header->show();
  }
  relayout();
}

void LazyServerList::setRows(std::shared_ptr<const void> owner, const std::vector<CoreConfigData>* rows,
                             const std::map<std::int64_t, PingBatchResult>& failures) {
  if (!rows) rows = &noRows_;
  if (owner == owner_ && rows == rows_ && failures == failures_) {
    refreshRows();
    return;
  }
  std::shared_ptr<const void> previous = std::exchange(owner_, std::move(owner));
  if (releaseOwner) releaseOwner(std::move(previous));
  rows_ = rows;
  failures_ = failures;
  failed_.clear();
  failedHeights_.clear();
  if (!failures_.empty()) {
    for (std::size_t i = 0; i < rows_->size(); ++i) {
      if (failureOf((*rows_)[i])) failed_.push_back(i);
    }
  }
  rebuildExtras();
  // Every widget shows a new server now.
  for (auto& shown : shown_) shown.reset();
  relayout();
}

void LazyServerList::refreshRows() {
  for (std::size_t k = 0; k < pool_.size(); ++k) {
    if (shown_[k] && *shown_[k] < rows_->size()) {
      const CoreConfigData& row = (*rows_)[*shown_[k]];
      pool_[k]->refresh(row, failureOf(row));
    }
  }
  relayout();
}

std::vector<ServerNodeRow*> LazyServerList::visibleRows() const {
  std::vector<std::pair<std::size_t, ServerNodeRow*>> shown;
  for (std::size_t k = 0; k < pool_.size(); ++k) {
    if (shown_[k]) shown.emplace_back(*shown_[k], pool_[k]);
  }
  std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ServerNodeRow*> out;
  for (const auto& [index, row] : shown) out.push_back(row);
  return out;
}

std::optional<PingBatchResult> LazyServerList::failureOf(const CoreConfigData& row) const {
  if (failures_.empty() || row.type != QLatin1String("outbound")) return std::nullopt;
  const auto it = failures_.find(row.id);
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

void LazyServerList::rebuildExtras() {
  extraSums_.assign(failed_.size(), 0);
  int sum = 0;
  for (std::size_t k = 0; k < failed_.size(); ++k) {
    const auto it = failedHeights_.find(failed_[k]);
    // Until a failed row has been shown, its panel is taken to add one line.
    const int height = it != failedHeights_.end() ? it->second : rowHeight_ + 28;
    sum += std::max(0, height - rowHeight_);
    extraSums_[k] = sum;
  }
}

int LazyServerList::rowTop(std::size_t index) const {
  const auto before = std::lower_bound(failed_.begin(), failed_.end(), index) - failed_.begin();
  const int extra = before > 0 ? extraSums_[static_cast<std::size_t>(before) - 1] : 0;
  return headerHeight_ + static_cast<int>(index) * rowHeight_ + extra;
}

int LazyServerList::contentHeight() const { return rowTop(rows_->size()); }

std::size_t LazyServerList::indexAt(int y) const {
  // The last row whose top is at or above y.
  std::size_t low = 0;
  std::size_t high = rows_->size();
  while (low + 1 < high) {
    const std::size_t mid = (low + high) / 2;
    if (rowTop(mid) <= y) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

void LazyServerList::relayout() {
  if (relayingOut_) return;
  relayingOut_ = true;
  const int width = viewport()->width();
  const int height = viewport()->height();
  // A row taller than thought (a longer description, an opened failure) corrects the heights
  // and lays out once more; the heights only grow, so this ends.
  for (int pass = 0; pass < 3; ++pass) {
    headerHeight_ = 0;
    if (header_)
      headerHeight_ = header_->hasHeightForWidth() ? header_->heightForWidth(width) : header_->sizeHint().height();
    const int total = contentHeight();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, total - height));
    bar->setPageStep(height);
    bar->setSingleStep(std::max(1, rowHeight_ / 2));
    const int offset = bar->value();
    if (header_) header_->setGeometry(0, -offset, width, headerHeight_);

    std::size_t first = 0;
    std::size_t last = 0;  // one past the last row in view
    if (!rows_->empty() && offset + height > headerHeight_) {
      first = indexAt(offset);
      last = first;
      while (last < rows_->size() && rowTop(last) < offset + height) ++last;
    }
    // Free the widgets whose rows left the view.
    for (auto& shown : shown_) {
      if (shown && (*shown < first || *shown >= last)) shown.reset();
    }
    bool corrected = false;
    for (std::size_t i = first; i < last; ++i) {
      std::size_t slot = pool_.size();
      for (std::size_t k = 0; k < pool_.size(); ++k) {
        if (shown_[k] == i) {
          slot = k;
          break;
        }
      }
      const CoreConfigData& row = (*rows_)[i];
      if (slot == pool_.size()) {
        for (std::size_t k = 0; k < pool_.size(); ++k) {
          if (!shown_[k]) {
            slot = k;
            break;
          }
        }
        if (slot == pool_.size()) {
          auto* made = new ServerNodeRow(controller_, row, options_, onConnect_, clock_, viewport());
          made->installEventFilter(this);
          // The list gives every row its width; a long name is squeezed rather than pushing
          // the row past the list's edge.
          made->layout()->setSizeConstraint(QLayout::SetNoConstraint);
          made->setMinimumWidth(0);
          pool_.push_back(made);
          shown_.emplace_back();
        }
        shown_[slot] = i;
        pool_[slot]->refresh(row, failureOf(row));
      }
      ServerNodeRow* widget = pool_[slot];
      const int hint = widget->sizeHint().height();
      const bool failed = std::binary_search(failed_.begin(), failed_.end(), i);
      if (failed) {
        auto [it, inserted] = failedHeights_.try_emplace(i, hint);
        if (inserted || it->second != hint) {
          it->second = hint;
          corrected = true;
        }
      } else if (hint > rowHeight_) {
        rowHeight_ = hint;
        corrected = true;
      }
      const int top = rowTop(i) - offset;
      const int rowHeight = rowTop(i + 1) - rowTop(i);
      widget->setGeometry(0, top, width, rowHeight);
      widget->show();
    }
    for (std::size_t k = 0; k < pool_.size(); ++k) {
      if (!shown_[k]) pool_[k]->hide();
    }
    if (!corrected) break;
    rebuildExtras();
  }
  relayingOut_ = false;
}

QSize LazyServerList::sizeHint() const { return {360, std::min(contentHeight(), 640)}; }

void LazyServerList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void LazyServerList::scrollContentsBy(int, int) { relayout(); }

bool LazyServerList::viewportEvent(QEvent* event) {
  const bool handled = QAbstractScrollArea::viewportEvent(event);
  // The viewport narrows when the scroll bar appears: the rows follow its width.
  if (event->type() == QEvent::Resize) relayout();
  return handled;
}

bool LazyServerList::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && !relayoutQueued_) {
    // A row opened its failure text, or the header changed its height: once, after the
    // layouts have settled.
    relayoutQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          relayoutQueued_ = false;
          relayout();
        },
        Qt::QueuedConnection);
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace tovik
