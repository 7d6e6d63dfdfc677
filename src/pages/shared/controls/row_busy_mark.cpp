/*
 * Switches between a progress indicator and a chevron laid out in one row, keeping the busy state
 * only in the indicator's own hidden flag.
 */
#include "pages/shared/controls/row_busy_mark.h"

#include <QEvent>
#include <QHBoxLayout>

#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_glyph_view.h"
#include "pages/theme/app_palette.h"

namespace tovik {

RowBusyMark::RowBusyMark(bool chevron, QWidget* parent)
    : QWidget(parent), progress_(new ButtonProgressIndicator(16)), hasChevron_(chevron) {
  // Drawn in the theme in force each time, pointing the way the row reads.
  auto* glyph = new KitGlyphView(KitGlyph::chevron, 18, &AppPalette::mutedForeground);
  glyph->setObjectName(QStringLiteral("row-chevron"));
  glyph->setMirrored(layoutDirection() == Qt::RightToLeft);
  chevron_ = glyph;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(progress_);
  row->addWidget(chevron_);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Comes after the layout has given both children this parent: showing the chevron while
  // parentless would open it as a window.
  setBusy(false);
}

void RowBusyMark::setBusy(bool busy) {
  progress_->setVisible(busy);
  chevron_->setVisible(!busy && hasChevron_);
  // With neither child to show, the mark hides itself and takes no room in a surrounding layout.
  setVisible(busy || hasChevron_);
}

// Unlike isVisible, this stays true while a busy mark's parent is hidden.
bool RowBusyMark::isBusy() const { return !progress_->isHidden(); }

void RowBusyMark::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) {
    static_cast<KitGlyphView*>(chevron_)->setMirrored(layoutDirection() == Qt::RightToLeft);
  }
}

}  // namespace tovik
