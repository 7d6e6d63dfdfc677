#pragma once

// Word-wrapped right-to-left text, drawn line by line with each line's start at the edge its
// alignment names. The toolkit's own drawing of a wrapped label counts the blank at a line's
// break on the wrong side in a right-to-left paragraph: every wrapped line then sits one blank
// short of the right edge and runs the same width past the left edge, where it is cut off.
// The lines break exactly where the toolkit breaks them, so a label's measured height still
// holds.

#include <QRect>
#include <QString>

class QPainter;

namespace tovik {

// Whether drawWrappedRightToLeft takes over text drawn with these QPainter::drawText flags.
bool drawsWrappedRightToLeft(int flags);

// Draws `text` into `box` with the painter's font and pen (`flags` as QPainter::drawText takes
// them, with Qt::TextWordWrap and Qt::TextForceRightToLeft).
void drawWrappedRightToLeft(QPainter& painter, const QRect& box, int flags, const QString& text);

}  // namespace tovik
