// Kit labels sit on their window's start side whatever their text: a Latin name in a
// right-to-left window on the right, a Persian one in a left-to-right window on the left.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include "pages/shared/dialog_surface.h"
#include "support/settle.h"

namespace tovik {
namespace {

// The horizontal middle of what the label draws (its ink), -1 for nothing.
int inkMiddle(QLabel& label) {
  QImage image = label.grab().toImage();
  // The top-left pixel stands for the background, so no ink may reach that corner. Whatever
  // differs from it counts as ink, antialiased edges included.
  const QRgb background = image.pixel(0, 0);
  // The ends start inverted, so the first ink pixel sets both, and right stays -1 when nothing is
  // drawn.
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == background) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  return right < 0 ? -1 : (left + right) / 2;
}

TEST(StartAlignedLabel, KitLabelsSitOnTheWindowsStartSideWhateverTheirText) {
  struct Case {
    Qt::LayoutDirection window;
    QString text;
    bool onTheRight;
  };
  const Case cases[] = {
      {Qt::LeftToRight, QStringLiteral("Frankfurt 1"), false},
      {Qt::RightToLeft, QStringLiteral("Frankfurt 1"), true},
      {Qt::RightToLeft, QStringLiteral("JSON \u062e\u0631\u0648\u062c\u06cc Xray"), true},
      {Qt::LeftToRight, QStringLiteral("\u0648\u06cc\u0631\u0627\u06cc\u0634"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    QWidget window;
    window.setLayoutDirection(c.window);
    auto* layout = new QVBoxLayout(&window);
    QLabel* label = kitLabel(c.text, TextToken::rowTitle, ColorRole::foreground);
    layout->addWidget(label);
    window.resize(400, 80);
    window.show();
    test::settle();
    const int middle = inkMiddle(*label);
    // Without this check an empty picture's -1 would pass as "on the left" in the left-to-right
    // cases.
    ASSERT_GE(middle, 0);
    // This tells the sides apart only while the label is wider than its text: ink that fills the
    // label has its middle near the label's own.
    EXPECT_EQ(middle > label->width() / 2, c.onTheRight) << middle << " of " << label->width();
  }
}

TEST(StartAlignedLabel, FollowsAChangeOfDirectionButKeepsACallersOwnAlignment) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  QLabel* start = kitLabel(QStringLiteral("Frankfurt 1"), TextToken::rowTitle, ColorRole::foreground);
  QLabel* centred = kitLabel(QStringLiteral("Frankfurt 1"), TextToken::rowTitle, ColorRole::foreground);
  // An alignment set by the caller, which both changes of direction below must leave as it is.
  centred->setAlignment(Qt::AlignCenter);
  layout->addWidget(start);
  layout->addWidget(centred);
  // AlignAbsolute stops Qt from mirroring AlignLeft in a right-to-left widget, so the flag names
  // the physical side and has to be swapped when the direction changes.
  const Qt::Alignment left = Qt::AlignAbsolute | Qt::AlignLeft;
  EXPECT_EQ(start->alignment() & Qt::AlignHorizontal_Mask, left);

  window.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(start->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignAbsolute | Qt::AlignRight);
  // The swap may touch only the horizontal flags.
  EXPECT_TRUE(start->alignment().testFlag(Qt::AlignVCenter));
  EXPECT_EQ(centred->alignment(), Qt::AlignCenter);

  window.setLayoutDirection(Qt::LeftToRight);
  EXPECT_EQ(start->alignment() & Qt::AlignHorizontal_Mask, left);
  EXPECT_EQ(centred->alignment(), Qt::AlignCenter);
}

}  // namespace
}  // namespace tovik
