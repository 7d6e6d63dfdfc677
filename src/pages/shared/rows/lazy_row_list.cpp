#include "pages/shared/rows/lazy_row_list.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <utility>

namespace tovik {

namespace {

// Spare widgets wait this long after the layout that found them missing (the first frame and what
// follows it come first).
constexpr int kSpareDelayMs = 50;

}  // namespace

bool makeRowsAheadInTurn(const std::function<bool()>& wanted, const std::function<void()>& makeOne, qint64 budgetNs) {
  QElapsedTimer turn;
  turn.start();
  if (!wanted()) return false;
  for (;;) {
    makeOne();
    if (!wanted()) return false;
    if (turn.nsecsElapsed() >= budgetNs) return true;
  }
}

LazyRowList::LazyRowList(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(0);
  spareTimer_.setSingleShot(true);
  connect(&spareTimer_, &QTimer::timeout, this, [this] { makeSpares(); });
  marginTimer_.setSingleShot(true);
  connect(&marginTimer_, &QTimer::timeout, this, [this] {
    bindMarginsNow_ = true;
    layoutRows();
    bindMarginsNow_ = false;
  });
}

void LazyRowList::setRows(LazyRows rows) {
  rows_ = std::move(rows);
  std::optional<RowOffsets> ahead = std::exchange(rows_.offsets, std::nullopt);
  // Widgets of rows that are gone or changed kind go back to their pools (hidden at the end of
  // the layout pass); the others stay. Nothing is hidden while the map is walked: hiding a
  // widget can lay the list out again from inside the walk.
  std::vector<int> gone;
  for (const auto& [index, widget] : bound_) {
    if (index >= rows_.count || widgetKind(widget) != kindOf(index)) gone.push_back(index);
  }
  for (const int index : gone) release(index);
  if (rows_.count == offsets_.count() && width() == measuredWidth_) {
    // The same rows with new facts, as most changes are: the measured heights still hold.
    for (int index = 0; index < rows_.count; ++index) {
      if (const std::optional<int> fixed = fixedHeight(index)) {
        offsets_.setHeight(index, *fixed);
        measured_[static_cast<std::size_t>(index)] = false;
      } else if (!measured_[static_cast<std::size_t>(index)]) {
        offsets_.setHeight(index, rows_.estimatedHeight);
      }
    }
  } else {
    resetOffsets(std::move(ahead));
  }
  rebindVisible();
  // What is painted under the rows may have changed with them.
  update();
}

void LazyRowList::rebindVisible() {
  if (isVisible()) {
    for (const auto& [index, widget] : bound_) rows_.bind(widget, index);
  } else {
    // Nobody sees the rows: they are bound again when the list is shown.
    stale_ = true;
  }
  layoutRows();
}

void LazyRowList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (std::exchange(stale_, false) && rows_.bind) {
    for (const auto& [index, widget] : bound_) rows_.bind(widget, index);
  }
  layoutRows();
}

void LazyRowList::setRowInsets(int left, int right) {
  insets_ = QMargins(left, 0, right, 0);
  layoutRows();
}

void LazyRowList::resetOffsets(std::optional<RowOffsets> ahead) {
  measured_.assign(static_cast<std::size_t>(rows_.count), false);
  if (ahead && ahead->count() == rows_.count) {
    offsets_ = std::move(*ahead);
  } else {
    offsets_.reset(rows_.count, [this](int index) { return fixedHeight(index).value_or(rows_.estimatedHeight); });
  }
  measuredWidth_ = width();
  applyHeight();
}

void LazyRowList::forgetMeasured() {
  // Every row not measured already has its fixed height or the estimate: only the measured ones
  // change, so a new width costs the rows seen so far, not the whole list.
  for (std::size_t index = 0; index < measured_.size(); ++index) {
    if (!measured_[index]) continue;
    measured_[index] = false;
    offsets_.setHeight(static_cast<int>(index), fixedHeight(static_cast<int>(index)).value_or(rows_.estimatedHeight));
  }
  measuredWidth_ = width();
  applyHeight();
}

void LazyRowList::applyHeight() {
  const int total = static_cast<int>(std::min<std::int64_t>(offsets_.total(), QWIDGETSIZE_MAX));
  if (height() != total || minimumHeight() != total) setFixedHeight(total);
}

QWidget* LazyRowList::widgetAt(int index) const {
  const auto it = bound_.find(index);
  return it == bound_.end() ? nullptr : it->second;
}

std::vector<int> LazyRowList::boundRows() const {
  std::vector<int> out;
  for (const auto& [index, widget] : bound_) out.push_back(index);
  return out;
}

void LazyRowList::release(int index) {
  const auto it = bound_.find(index);
  if (it == bound_.end()) return;
  QWidget* widget = it->second;
  // A widget that keeps the keyboard focus would lose it to nothing: hand it to the list. (Asked
  // of the focus widget once: a list gives back a screenful of rows at each scroll step.)
  const QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == widget || widget->isAncestorOf(focus))) setFocus();
  // Hidden at the end of the layout pass if no row in sight took it again: hiding and showing
  // a row on every scroll step costs more than binding it.
  pool_[widgetKind(widget)].push_back(widget);
  bound_.erase(it);
}

QWidget* LazyRowList::take(int index) {
  const int kind = kindOf(index);
  std::vector<QWidget*>& pool = pool_[kind];
  if (!pool.empty()) {
    QWidget* widget = pool.back();
    pool.pop_back();
    return widget;
  }
  QWidget* widget = rows_.create(index);
  // A widget made here already (as the caller can) is not moved again: moving a styled widget
  // to another parent styles it and all of its children once more.
  if (widget->parentWidget() != this) widget->setParent(this);
  kinds_[widget] = kind;
  ++made_;
  ++madeOfKind_[kind];
  return widget;
}

int LazyRowList::sparesWanted(const LazyRows::Spare& spare) const {
  // Without a scroll area every row is in sight and has its widget already.
  if (!viewport_ || spare.index < 0 || spare.index >= rows_.count || spare.height <= 0) return 0;
  // Rows cut by either edge of the sight and overscan count too.
  const int fill = (viewport_->height() + 2 * overscan_ + spare.height - 1) / spare.height + 1;
  const auto made = madeOfKind_.find(kindOf(spare.index));
  return std::max(0, std::min(spare.limit, fill) - (made == madeOfKind_.end() ? 0 : made->second));
}

void LazyRowList::makeSpares() {
  // A list nobody sees makes nothing; it asks again when it is laid out in sight.
  if (!isVisible() || !rows_.create) return;
  const std::vector<LazyRows::Spare> spares = rows_.spares;
  // The entries in order, each until it has all the widgets it wants.
  std::size_t next = 0;
  const auto wanted = [&] {
    while (next < spares.size() && sparesWanted(spares[next]) <= 0) ++next;
    return next < spares.size();
  };
  const auto makeOne = [&] {
    const LazyRows::Spare& spare = spares[next];
    const int kind = kindOf(spare.index);
    QWidget* widget = rows_.create(spare.index);
    if (widget->parentWidget() != this) widget->setParent(this);
    kinds_[widget] = kind;
    // Styled now, in an idle turn, not in the scroll step that first shows it. A new child is
    // hidden already (hiding it again would make the list measure all its rows once more).
    widget->ensurePolished();
    pool_[kind].push_back(widget);
    ++made_;
    ++madeOfKind_[kind];
  };
  if (makeRowsAheadInTurn(wanted, makeOne)) {
    // The rest in the next turn: what the user does in between is not held up.
    spareTimer_.start(0);
    return;
  }
  // Rows of the margins around the sight that waited for these widgets take them now.
  if (waiting_) layoutRows();
}

bool LazyRowList::sparesComing(int kind) const {
  for (const LazyRows::Spare& spare : rows_.spares) {
    if (sparesWanted(spare) > 0 && kindOf(spare.index) == kind) return true;
  }
  return false;
}

int LazyRowList::measure(QWidget* widget) const {
  const int width = std::max(0, this->width() - insets_.left() - insets_.right());
  const int wanted = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
  return std::max({wanted, widget->minimumSizeHint().height(), widget->minimumHeight()});
}

std::pair<int, int> LazyRowList::sight() const {
  if (viewport_) {
    const QPoint origin = mapFrom(viewport_.data(), QPoint(0, 0));
    return {origin.y(), origin.y() + viewport_->height()};
  }
  return {0, height()};
}

void LazyRowList::layoutRows() {
  if (laying_ || !rows_.create || !rows_.bind) return;
  laying_ = true;
  watchScrollArea();
  if (width() != measuredWidth_) {
    // Measured heights were for another width: measure again as the rows come into sight.
    if (offsets_.count() == rows_.count) {
      forgetMeasured();
    } else {
      resetOffsets();
    }
  }
  if (!isVisible()) {
    // A list nobody sees (its page under another, its window not shown yet) makes its rows when
    // it is shown: its sight is not known before, and making them would be work for nothing.
    laying_ = false;
    return;
  }
  const auto [sightTop, sightBottom] = sight();
  const std::int64_t from = std::max<std::int64_t>(0, sightTop - overscan_);
  const std::int64_t to = std::min<std::int64_t>(offsets_.total(), static_cast<std::int64_t>(sightBottom) + overscan_);
  int first = rows_.count == 0 || to <= from ? 0 : offsets_.indexAt(from);
  int last = -1;
  bool waiting = false;
  // Whether a row came, went, moved or changed its height in sight: only then is the list painted
  // again; rows bound again with new facts repaint themselves (a latency batch among them), and
  // rows of the margins are not seen.
  bool moved = false;
  const auto seen = [top = sightTop, bottom = sightBottom](const QRect& place) {
    return place.bottom() >= top && place.top() < bottom;
  };
  const auto placeOf = [this](int index) { return QRect(0, rowTop(index), width(), rowHeight(index)); };
  // A jump (a long scroll step, a search result, the first layout): no row bound now stays in
  // sight. Its rows in sight are bound first and most of its margins in the next turn, so that
  // the new screen is drawn without waiting for rows nobody sees yet.
  // The layouts before that turn (a scroll step lays the list out twice) leave them for it too.
  bool jump = !bindMarginsNow_;
  if (jump && !marginTimer_.isActive()) {
    for (const auto& [index, widget] : bound_) {
      if (seen(placeOf(index))) {
        jump = false;
        break;
      }
    }
  }
  bool marginsLater = false;
  // Rows already out of sight give their widgets back first, so that a jump (to the end, to a
  // search result) reuses them rather than making a second set.
  for (const int index : boundRows()) {
    if (index < first || offsets_.top(index) >= to || to <= from) {
      if (seen(widgetAt(index)->geometry())) moved = true;
      release(index);
    }
  }
  if (rows_.count > 0 && to > from) {
    // Place rows from the first in sight, measuring the new ones, until the sight is full.
    for (int index = first; index < rows_.count && offsets_.top(index) < to; ++index) {
      QWidget* widget = widgetAt(index);
      if (!widget) {
        // A row of the margins around the sight takes a made widget; where none is free and the
        // next idle turns make some, it waits for them rather than make one now: opening and
        // scrolling make widgets only for the rows in sight.
        const bool margin =
            offsets_.top(index) + offsets_.height(index) <= sightTop || offsets_.top(index) >= sightBottom;
        // (A row above the sight whose height is still to be measured is bound now: measured in
        // the next turn, it would move the rows in sight after they were drawn.)
        if (margin && jump && (offsets_.top(index) >= sightBottom || fixedHeight(index))) {
          marginsLater = true;
          continue;
        }
        if (margin && !hasPooled(kindOf(index)) && sparesComing(kindOf(index))) {
          waiting = true;
          continue;
        }
        widget = take(index);
        rows_.bind(widget, index);
        bound_[index] = widget;
        if (seen(placeOf(index))) moved = true;
      }
      if (!fixedHeight(index)) {
        // A new height moves the rows after it: where that shows (this row or the ones after it
        // in sight), their places below say so. A row of the margins measured as it is bound
        // changes nothing in sight, and must not draw the sight again.
        const int measuredHeight = measure(widget);
        if (!measured_[static_cast<std::size_t>(index)] || offsets_.height(index) != measuredHeight) {
          offsets_.setHeight(index, measuredHeight);
          measured_[static_cast<std::size_t>(index)] = true;
        }
      }
      last = index;
    }
  }
  for (const int index : boundRows()) {
    if (index < first || index > last) {
      if (seen(widgetAt(index)->geometry())) moved = true;
      release(index);
    }
  }
  for (const auto& [index, widget] : bound_) {
    const QRect place(insets_.left(), rowTop(index), std::max(0, width() - insets_.left() - insets_.right()),
                      rowHeight(index));
    if (widget->geometry() != place) {
      if (seen(widget->geometry()) || seen(place)) moved = true;
      widget->setGeometry(place);
    }
    if (widget->isHidden()) {
      widget->show();
      if (seen(place)) moved = true;
    }
  }
  for (const auto& [kind, pooled] : pool_) {
    for (QWidget* widget : pooled) {
      if (widget->isHidden()) continue;
      if (seen(widget->geometry())) {
        moved = true;
      } else if (jump) {
        // Out of sight, it waits for the margins' rows of the next turn, which take most of
        // these again: hiding a row and showing it again costs more than binding it.
        marginsLater = true;
        continue;
      }
      widget->hide();
    }
  }
  const int before = height();
  applyHeight();
  waiting_ = waiting;
  laying_ = false;
  if (marginsLater) marginTimer_.start();
  orderFocusChain();
  if (moved || height() != before) update();
  // Widgets for the next screens are made a moment after the rows in sight (a list that is laid
  // out again and again while it opens must not put them off for ever).
  if (!spareTimer_.isActive()) {
    for (const LazyRows::Spare& spare : rows_.spares) {
      if (sparesWanted(spare) > 0) {
        spareTimer_.start(kSpareDelayMs);
        break;
      }
    }
  }
}

namespace {

// A widget the keyboard's focus chain can stop at (setTabOrder moves no other).
bool focusStop(const QWidget* widget) { return widget->focusPolicy() != Qt::NoFocus; }

// The row, if it takes the focus, then its focusable parts in their own order in the chain.
void appendFocusStops(QWidget* row, std::vector<QWidget*>& stops) {
  if (focusStop(row)) stops.push_back(row);
  qsizetype parts = 0;
  for (const QWidget* part : row->findChildren<QWidget*>()) {
    if (focusStop(part)) ++parts;
  }
  // The parts follow the row in the chain once it was ordered, and a new row's parts were made
  // after it: the walk ends soon after the row.
  for (QWidget* next = row->nextInFocusChain(); parts > 0 && next != row; next = next->nextInFocusChain()) {
    if (focusStop(next) && row->isAncestorOf(next)) {
      stops.push_back(next);
      --parts;
    }
  }
}

// Where the widget stands in the layout and its nested layouts, depth first (-1: not in it).
int layoutPlace(const QLayout* layout, const QWidget* widget, int& counted) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == widget) return counted;
    ++counted;
    if (const QLayout* inner = item->layout()) {
      const int place = layoutPlace(inner, widget, counted);
      if (place >= 0) return place;
    }
  }
  return -1;
}

}  // namespace

bool LazyRowList::precedesOnPage(const QWidget* widget) const {
  // A widget that holds the list (its scroll area) comes before it.
  if (widget->isAncestorOf(this)) return true;
  // Otherwise the two parts of their nearest common parent that hold each: the one its layout
  // puts first comes first. Nothing tells for widgets outside a layout: they follow the list.
  const QWidget* ours = this;
  for (const QWidget* up = parentWidget(); up; ours = up, up = up->parentWidget()) {
    if (!up->isAncestorOf(widget)) continue;
    const QWidget* theirs = widget;
    while (theirs->parentWidget() != up) theirs = theirs->parentWidget();
    const QLayout* layout = up->layout();
    if (!layout) return false;
    int counted = 0;
    const int ourPlace = layoutPlace(layout, ours, counted);
    counted = 0;
    const int theirPlace = layoutPlace(layout, theirs, counted);
    return ourPlace >= 0 && theirPlace >= 0 && theirPlace < ourPlace;
  }
  return false;
}

QWidget* LazyRowList::focusBeforeRows() const {
  // The rows follow the last widget that precedes the list on the page: the one before the list
  // in the chain, or one made after the list but placed above it (a header made later). One
  // made after the list but placed below it (a footer) follows the rows.
  QWidget* top = window();
  QWidget* before = nullptr;
  for (QWidget* w = previousInFocusChain(); w != top && w != this; w = w->previousInFocusChain()) {
    // (Rows chained before already sit there: they do not count.)
    if (focusStop(w) && !isAncestorOf(w)) {
      before = w;
      break;
    }
  }
  // The run of such widgets right after the list, up to its rows or the first that follows it.
  for (QWidget* w = nextInFocusChain(); w != top && w != this; w = w->nextInFocusChain()) {
    // (A widget counts as its own ancestor.)
    if (isAncestorOf(w)) break;
    if (!focusStop(w)) continue;
    if (!precedesOnPage(w)) break;
    before = w;
  }
  return before;
}

void LazyRowList::orderFocusChain() {
  std::vector<QWidget*> rows;
  rows.reserve(bound_.size());
  for (const auto& [index, widget] : bound_) rows.push_back(widget);
  // A scroll step or a latency result that binds the same widgets again changes nothing here.
  if (rows == chained_) return;
  chained_ = std::move(rows);
  std::vector<QWidget*> stops;
  for (QWidget* row : chained_) appendFocusStops(row, stops);
  if (stops.empty()) return;
  // What precedes the rows stays the same while the page keeps it (a header rebuilt is another
  // widget, found again).
  if (!focusBefore_ || focusBefore_->window() != window() || isAncestorOf(focusBefore_)) focusBefore_ = focusBeforeRows();
  // Each stop goes right after the one before it: the chain stays one ring, with the rows in
  // their screen order after what precedes them. (With nothing before them, the first row
  // keeps its place and the others follow it.)
  QWidget* previous = focusBefore_.data();
  for (QWidget* stop : stops) {
    if (previous) QWidget::setTabOrder(previous, stop);
    previous = stop;
  }
}

void LazyRowList::ensureVisible(int index) {
  if (index < 0 || index >= rows_.count) return;
  // Rows measured on the way in may move the row, and the scroll range follows the list's new
  // height only once the enclosing layouts took it: a few passes until the row is in sight.
  for (int pass = 0; pass < 4; ++pass) {
    layoutRows();
    if (!viewport_ || !bar_) return;
    for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int top = mapTo(viewport_.data(), QPoint(0, rowTop(index))).y();
    const int bottom = top + rowHeight(index);
    if (top >= 0 && bottom <= viewport_->height()) break;
    bar_->setValue(bar_->value() + (top < 0 ? top : bottom - viewport_->height()));
  }
  layoutRows();
}

void LazyRowList::watchScrollArea() {
  QAbstractScrollArea* area = nullptr;
  for (QWidget* up = parentWidget(); up && !area; up = up->parentWidget())
    area = qobject_cast<QAbstractScrollArea*>(up);
  if (area == area_) return;
  if (viewport_) viewport_->removeEventFilter(this);
  if (bar_) disconnect(bar_.data(), nullptr, this, nullptr);
  area_ = area;
  viewport_ = area ? area->viewport() : nullptr;
  bar_ = area ? area->verticalScrollBar() : nullptr;
  if (!area_) return;
  viewport_->installEventFilter(this);
  connect(bar_.data(), &QScrollBar::valueChanged, this, [this] { layoutRows(); });
}

bool LazyRowList::event(QEvent* event) {
  // A bound widget asks for another size (a panel opened in it): measure again.
  if (event->type() == QEvent::LayoutRequest) {
    for (const auto& [index, widget] : bound_) {
      if (fixedHeight(index)) continue;
      offsets_.setHeight(index, measure(widget));
      measured_[static_cast<std::size_t>(index)] = true;
    }
    layoutRows();
  } else if (event->type() == QEvent::ParentChange) {
    watchScrollArea();
  }
  return QWidget::event(event);
}

bool LazyRowList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_.data() && event->type() == QEvent::Resize) layoutRows();
  return QWidget::eventFilter(watched, event);
}

void LazyRowList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutRows();
}

void LazyRowList::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  layoutRows();
}

void LazyRowList::paintEvent(QPaintEvent* event) {
  if (!rows_.paintUnder || rows_.count == 0) return;
  const int first = offsets_.indexAt(event->rect().top());
  const int last = offsets_.indexAt(event->rect().bottom());
  QPainter painter(this);
  rows_.paintUnder(painter, first, last);
}

}  // namespace tovik
