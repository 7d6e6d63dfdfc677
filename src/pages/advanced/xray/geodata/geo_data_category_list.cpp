/*
 * Shows a list of any length with only enough row widgets to cover the viewport. The caller
 * supplies a count and a function that returns the entry at a position, and every scroll, resize
 * or new list runs layoutRows(), which moves the rows and fills them again. All rows have one
 * height, so positions follow from the scroll bar's value by division. A row does not know its
 * position; the list keeps that mapping for the copy button.
 */
#include "pages/advanced/xray/geodata/geo_data_category_list.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "pages/advanced/xray/geodata/geo_data_texts.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"

namespace tovik {

GeoDataCategoryRow::GeoDataCategoryRow(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(12);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  code_ = xrayText(QString(), TextToken::settingsRow, ColorRole::foreground);
  reference_ = xrayText(QString(), TextToken::supporting, ColorRole::mutedForeground, true);
  for (QLabel* label : {code_, reference_}) {
    label->setWordWrap(false);
    label->setTextFormat(Qt::PlainText);
    // An ignored width keeps a long code from widening the row; it gets the space the count and
    // the button leave.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  column->addWidget(code_);
  column->addWidget(reference_);
  layout->addLayout(column, 1);
  count_ = xrayText(QString(), TextToken::rowValue, ColorRole::mutedForeground);
  count_->setWordWrap(false);
  layout->addWidget(count_, 0, Qt::AlignVCenter);
  copy_ = new QToolButton;
  copy_->setObjectName(QStringLiteral("geodata-copy-reference"));
  copy_->setAutoRaise(true);
  copy_->setCursor(Qt::PointingHandCursor);
  copy_->setIcon(kitTextIcon(KitGlyph::copy));
  copy_->setFixedSize(32, 32);
  layout->addWidget(copy_, 0, Qt::AlignVCenter);
  connect(copy_, &QToolButton::clicked, this, &GeoDataCategoryRow::copyPressed);
}

// Called again whenever the row is reused for another entry, so it must set everything that
// depends on the entry. AlignAbsolute stops Qt from mirroring the chosen side a second time in
// right-to-left layouts.
void GeoDataCategoryRow::fill(const GeoDataCategoryEntry& entry) {
  // Codes read left to right; they still start on the page's start side.
  const Qt::Alignment start = (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
  code_->setAlignment(start);
  reference_->setAlignment(start);
  code_->setText(oneLineText(entry.code));
  reference_->setText(oneLineText(entry.reference));
  setKitText(count_, entry.ruleCount);
  const QString copyLabel = oneLineText(entry.copyLabel, 200);
  setKitToolTip(copy_, copyLabel);
  copy_->setAccessibleName(copyLabel);
}

GeoDataCategoryList::GeoDataCategoryList(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("geodata-categories"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setMinimumHeight(kMinCategoryRowHeight * 3);
}

// The new count and functions are stored first, because setValue(0) may call scrollContentsBy() at
// once, and that already lays out rows from them. The entry function is kept and called on every
// layout, so what it refers to must live as long as the list shows it.
void GeoDataCategoryList::setRows(int count, Entry entry, std::function<void(int position)> copy) {
  count_ = std::max(0, count);
  entry_ = std::move(entry);
  copy_ = std::move(copy);
  if (rowHeight_ == 0) measure();
  verticalScrollBar()->setValue(0);
  layoutRows();
}

// Gives -1 for a row that is hidden at the moment.
int GeoDataCategoryList::positionOf(const GeoDataCategoryRow* row) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i] == row) return positions_[i];
  }
  return -1;
}

void GeoDataCategoryList::measure() {
  // An empty list leaves the height at 0, so the next list with entries is measured instead.
  if (count_ == 0) return;
  // The first row decides every row's height; later rows never change it.
  GeoDataCategoryRow probe;
  probe.fill(entry_(0));
  rowHeight_ = categoryRowHeight(probe.sizeHint().height());
}

void GeoDataCategoryList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutRows();
}

// The distances are not needed, as the rows are placed from the scroll bar's value.
void GeoDataCategoryList::scrollContentsBy(int, int) { layoutRows(); }

void GeoDataCategoryList::layoutRows() {
  const int height = std::max(1, rowHeight_);
  const int viewportHeight = viewport()->height();
  // Computed in 64 bits, since many rows times their height can exceed an int; the range is then
  // cut to INT_MAX.
  const qint64 total = static_cast<qint64>(count_) * height;
  QScrollBar* bar = verticalScrollBar();
  // A smaller range can pull the value down, and the signal would call layoutRows() again from
  // inside itself. The value is therefore read after the range is set.
  bar->blockSignals(true);
  bar->setRange(0, static_cast<int>(std::clamp<qint64>(total - viewportHeight, 0, INT_MAX)));
  bar->setPageStep(viewportHeight);
  bar->setSingleStep(std::max(1, height / 3));
  bar->blockSignals(false);
  const int offset = bar->value();
  const int first = count_ == 0 ? 0 : offset / height;
  // Two extra rows cover the remainder of the division and a row cut off at the top. With a height
  // of 56, a viewport of 400 and an offset of 130, first is 2 and visible is 7 + 2 = 9; the first
  // row lies at 2 * 56 - 130 = -18 and the last ends at 486.
  const int visible = count_ == 0 ? 0 : std::min(count_ - first, viewportHeight / height + 2);
  // Rows are only added, never removed: a smaller viewport hides the surplus for later use, and
  // the viewport owns them all.
  while (static_cast<int>(rows_.size()) < visible) {
    auto* row = new GeoDataCategoryRow(viewport());
    connect(row, &GeoDataCategoryRow::copyPressed, this, [this, row] {
      // Looked up at the time of the click, as the same widget shows different entries while
      // scrolling.
      const int position = positionOf(row);
      if (position >= 0 && copy_) copy_(position);
    });
    rows_.push_back(row);
  }
  // Cleared first, so that rows hidden below cannot report an old position.
  positions_.assign(rows_.size(), -1);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    GeoDataCategoryRow* row = rows_[static_cast<std::size_t>(i)];
    if (i >= visible) {
      row->hide();
      continue;
    }
    const int position = first + i;
    positions_[static_cast<std::size_t>(i)] = position;
    row->setGeometry(0, position * height - offset, viewport()->width(), height);
    row->fill(entry_(position));
    row->show();
  }
}

}  // namespace tovik
