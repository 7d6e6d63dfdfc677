/*
 * Keeps a label on the start side of its layout direction, set at construction and again on each
 * direction change. The vertical alignment is left alone.
 */
#include "pages/shared/start_aligned_label.h"

#include <QEvent>

namespace tovik {

namespace {

Qt::Alignment startOf(Qt::LayoutDirection direction) {
  // AlignAbsolute stops Qt from mirroring left and right itself, which would otherwise undo the
  // choice in a right-to-left window.
  return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

}  // namespace

StartAlignedLabel::StartAlignedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { alignToStart(); }

void StartAlignedLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) alignToStart();
  QLabel::changeEvent(event);
}

void StartAlignedLabel::alignToStart() {
  const Qt::Alignment horizontal = alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
  // Only the leading alignment (the default) or a start this label set itself follows the window.
  if (horizontal != Qt::AlignLeft && horizontal != startOf(Qt::LeftToRight) && horizontal != startOf(Qt::RightToLeft)) {
    return;
  }
  const Qt::Alignment wanted =
      (alignment() & ~(Qt::AlignHorizontal_Mask | Qt::AlignAbsolute)) | startOf(layoutDirection());
  // Skipping an unchanged value avoids a needless update of the label.
  if (wanted != alignment()) setAlignment(wanted);
}

}  // namespace tovik
