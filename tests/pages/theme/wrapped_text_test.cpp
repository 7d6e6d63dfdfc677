// Word-wrapped right-to-left text drawn by the kit: each line's letters end at the right edge of
// its box, whatever the line starts with.

#include "pages/theme/wrapped_text.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <utility>

namespace tovik {
namespace {

// The first and last columns of the image that hold ink.
std::pair<int, int> inkColumns(const QImage& image) {
  int first = -1;
  int last = -1;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (qGray(image.pixel(x, y)) < 160) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  return {first, last};
}

QImage blank(int width) {
  QImage image(width, 24, QImage::Format_ARGB32);
  image.fill(Qt::white);
  return image;
}

TEST(WrappedRightToLeftText, EveryLineEndsAtTheRightEdgeWhateverItStartsWith) {
  // A count before its noun, a fraction and a latency, a plain Persian phrase, a Latin word.
  for (const QString& text : {QString::fromUtf8("1 سرور"), QString::fromUtf8("2/2 در دسترس · بهترین 80 میلی‌ثانیه"),
                              QString::fromUtf8("بدون گروه"), QStringLiteral("Work")}) {
    SCOPED_TRACE(text.toStdString());
    QFont font;
    font.setPixelSize(14);
    // The toolkit's own one-line drawing, far from any edge: how wide the text's ink is.
    QImage reference = blank(600);
    {
      QPainter painter(&reference);
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(QRect(100, 0, 400, 24), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceRightToLeft, text);
    }
    const auto [referenceLeft, referenceRight] = inkColumns(reference);
    QImage image = blank(344);
    {
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(Qt::black);
      const int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextForceRightToLeft;
      ASSERT_TRUE(drawsWrappedRightToLeft(flags));
      drawWrappedRightToLeft(painter, image.rect(), flags, text);
    }
    const auto [left, right] = inkColumns(image);
    // The line ends at the right edge and nothing of it is cut there.
    EXPECT_GE(right, image.width() - 4);
    EXPECT_NEAR(right - left, referenceRight - referenceLeft, 2);
  }
}

}  // namespace
}  // namespace tovik
