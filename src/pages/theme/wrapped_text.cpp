#include "pages/theme/wrapped_text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <limits>

namespace tovik {

bool drawsWrappedRightToLeft(int flags) {
  // Mnemonics and justified text stay with the toolkit's own drawing.
  constexpr int kNotHandled = Qt::TextShowMnemonic | Qt::TextHideMnemonic | Qt::TextJustificationForced;
  return (flags & Qt::TextWordWrap) && (flags & Qt::TextForceRightToLeft) && !(flags & kNotHandled);
}

void drawWrappedRightToLeft(QPainter& painter, const QRect& box, int flags, const QString& text) {
  QString shown = text;
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(shown, painter.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  option.setTextDirection(Qt::RightToLeft);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  layout.setTextOption(option);
  // The same lines and spacing as the toolkit's drawing (the leading above each line).
  const qreal leading = QFontMetricsF(painter.font()).leading();
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(box.width());
    height += leading;
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();

  qreal top = box.y();
  if (flags & Qt::AlignBottom) {
    top += box.height() - height;
  } else if (flags & Qt::AlignVCenter) {
    top += (box.height() - height) / 2;
  }
  const bool clip = !(flags & Qt::TextDontClip);
  if (clip) {
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
  }
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    // Where the line's letters stand, its blanks at the break left out: each character's span
    // between the cursor positions around it and between its own leading and trailing edges.
    // (Where the direction changes the cursor positions are not a character's edges: a number
    // opening a right-to-left line would be left out and pushed past the edge.)
    qreal left = std::numeric_limits<qreal>::max();
    qreal right = std::numeric_limits<qreal>::lowest();
    for (int at = line.textStart(); at < line.textStart() + line.textLength(); ++at) {
      if (shown.at(at).isSpace()) continue;
      for (const qreal x : {line.cursorToX(at), line.cursorToX(at + 1), line.cursorToX(at, QTextLine::Leading),
                            line.cursorToX(at, QTextLine::Trailing)}) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
      // The first letter of a left-to-right run after a right-to-left one (a mark, a Persian
      // word) has no cursor position at its left edge: its glyph stands where that edge is.
      // Looked up only where the direction may change, as a lookup costs more than the cursor's.
      const bool runStart = at == line.textStart() || shown.at(at - 1).direction() != shown.at(at).direction();
      if (runStart && shown.at(at).category() != QChar::Other_Format) {
        for (const QGlyphRun& glyphs : line.glyphRuns(at, 1)) {
          for (const QPointF& position : glyphs.positions()) left = std::min(left, position.x());
        }
      }
    }
    if (left > right) continue;
    qreal x = box.x() - left;
    if (flags & Qt::AlignRight) {
      x = box.x() + box.width() - right;
    } else if (flags & Qt::AlignHCenter) {
      x = box.x() + (box.width() - (right - left)) / 2 - left;
    }
    line.draw(&painter, QPointF(x, top));
  }
  if (clip) painter.restore();
}

}  // namespace tovik
