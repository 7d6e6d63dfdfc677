#pragma once

// Where the first window opens: its preferred size, shrunk to the screen's free area (a small
// screen, or a large scale factor that leaves few logical pixels), centred on that area.

#include <QRect>
#include <QSize>

namespace tovik {

struct FirstWindowGeometry {
  QRect frame;    // the window's client rectangle, in the screen's logical pixels
  QSize minimum;  // never larger than the window itself
  bool operator==(const FirstWindowGeometry&) const = default;
};

inline constexpr QSize kFirstWindowSize{580, 840};
inline constexpr QSize kFirstWindowMinimum{480, 600};

// `available`: the screen's available geometry; `decoration`: what the title bar and borders
// add around the client area (zero when the window draws its own caption).
FirstWindowGeometry firstWindowGeometry(const QRect& available, const QSize& decoration = QSize(0, 0));

}  // namespace tovik
