#pragma once

// How long the look's transitions take and how they ease, in one place so that every widget
// that animates reads the same numbers.

#include <QEasingCurve>

namespace tovik {

struct AppMotion {
  int durationMs;
  QEasingCurve::Type curve;

  // Light to dark, built-in to branded: every palette colour moves from old to new.
  static constexpr AppMotion themeChange() { return {200, QEasingCurve::Linear}; }
  // A confirmation dialog fading and growing into place when it opens.
  static constexpr AppMotion dialogOpen() { return {100, QEasingCurve::OutCubic}; }
  // The general dialog's corners when the window crosses the compact width.
  static constexpr AppMotion dialogShape() { return {200, QEasingCurve::Linear}; }
};

}  // namespace tovik
