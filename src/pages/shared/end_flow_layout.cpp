/*
 * Packs items into rows by their size hints and starts a new row when the next item no longer
 * fits. One routine, arrange, does the work for both heightForWidth, which only needs the total
 * height, and setGeometry, which also places the items, so the measured and the laid-out rows
 * follow the same rules. Hidden items are skipped in both cases.
 */
#include "pages/shared/end_flow_layout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace tovik {

EndFlowLayout::EndFlowLayout(int gap, QWidget* parent) : QLayout(parent), gap_(gap) { setContentsMargins(0, 0, 0, 0); }

EndFlowLayout::EndFlowLayout(int gap, bool packAtStart, QWidget* parent) : EndFlowLayout(gap, parent) {
  packAtStart_ = packAtStart;
}

// The layout owns its items, and takeAt hands that ownership to the caller, so each item taken
// here has to be deleted.
EndFlowLayout::~EndFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void EndFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* EndFlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

// The contents margins frame the rows like any layout's (a bar's padding keeps its buttons off
// the window's edges).
int EndFlowLayout::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

QSize EndFlowLayout::minimumSize() const {
  QSize size;
  // Rows can wrap down to one item each, so the narrowest useful width is that of the widest
  // single item, not the sum.
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// The preferred size is a single row: visible widths of 80, 70 and 60 with a gap of 10 ask for
// 230.
QSize EndFlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    width += item->sizeHint().width() + (width > 0 ? gap_ : 0);
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void EndFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect.marginsRemoved(contentsMargins()), true);
}

// With 200 available, a gap of 10 and widths of 80, 70 and 60, the first two use 160 and the third
// would need 230, so it starts a second row. Packed at the end, the first row begins 40 in from
// the left of the rectangle.
int EndFlowLayout::arrange(const QRect& rect, bool apply) const {
  const int available = std::max(0, rect.width());
  const QWidget* owner = parentWidget();
  const Qt::LayoutDirection direction = owner ? owner->layoutDirection() : Qt::LeftToRight;
  int y = rect.y();
  int index = 0;
  while (index < items_.size()) {
    // Take as many items as fit on this row (at least one).
    QList<std::pair<QLayoutItem*, int>> row;
    int used = 0;
    int rowHeight = 0;
    while (index < items_.size()) {
      QLayoutItem* item = items_[index];
      // A hidden widget takes no place and no gap.
      if (item->isEmpty()) {
        ++index;
        continue;
      }
      const int width = std::min(item->sizeHint().width(), available);
      const int needed = used + (row.isEmpty() ? 0 : gap_) + width;
      // The first item of a row is always accepted, so every pass with a visible item left makes
      // progress.
      if (!row.isEmpty() && needed > available) break;
      row.append({item, width});
      used = needed;
      rowHeight = std::max(rowHeight, item->sizeHint().height());
      ++index;
    }
    // Only hidden items were left, so there is no further row to count.
    if (row.isEmpty()) break;
    if (apply) {
      int x = packAtStart_ ? rect.x() : rect.x() + available - used;
      for (const auto& [item, width] : row) {
        const QRect place(x, y, width, rowHeight);
        // Positions are worked out left to right; visualRect mirrors them inside the rectangle for
        // right-to-left layouts.
        item->setGeometry(QStyle::visualRect(direction, rect, place));
        x += width + gap_;
      }
    }
    // The row gap is added only when a visible item is still to come, so trailing hidden items
    // leave no empty space at the bottom.
    const bool more = std::any_of(items_.begin() + index, items_.end(), [](QLayoutItem* i) { return !i->isEmpty(); });
    y += rowHeight + (more ? rowGap_.value_or(gap_) : 0);
  }
  return y - rect.y();
}

}  // namespace tovik
