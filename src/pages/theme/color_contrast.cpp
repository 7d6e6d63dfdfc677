/*
 * Scores colours by luminance contrast and picks legible ones. A candidate is first composed over
 * its background, because luminance ignores alpha, and its worst ratio over the backgrounds is its
 * score. The two functions that choose a colour compare this score with the caller's minimum and
 * have a fallback when it is missed.
 */
#include "pages/theme/color_contrast.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovik {

namespace {

double linearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

double relativeLuminance(const QColor& color) {
  const QColor c = color.toRgb();
  return 0.2126 * linearChannel(c.redF()) + 0.7152 * linearChannel(c.greenF()) + 0.0722 * linearChannel(c.blueF());
}

QColor composeOver(const QColor& top, const QColor& bottom) {
  const QColor t = top.toRgb();
  const QColor b = bottom.toRgb();
  const double ta = t.alphaF();
  if (ta >= 1.0) return t;
  if (ta <= 0.0) return b;
  const double ba = b.alphaF();
  const double outA = ta + ba * (1.0 - ta);
  if (outA <= 0.0) return QColor::fromRgbF(0, 0, 0, 0);
  // Channels are weighted by alpha, then divided by the resulting alpha: white at 0.5 over opaque
  // black gives outA 1 and channels of 0.5.
  const auto channel = [&](double tc, double bc) {
    return float(std::clamp((tc * ta + bc * ba * (1.0 - ta)) / outA, 0.0, 1.0));
  };
  return QColor::fromRgbF(channel(t.redF(), b.redF()), channel(t.greenF(), b.greenF()), channel(t.blueF(), b.blueF()),
                          float(outA));
}

double contrastRatio(double luminanceA, double luminanceB) {
  const double lighter = std::max(luminanceA, luminanceB) + 0.05;
  // The added 0.05 keeps the divisor above zero for black; white against black gives 1.05 / 0.05 =
  // 21.
  const double darker = std::min(luminanceA, luminanceB) + 0.05;
  return lighter / darker;
}

double contrastScore(const QColor& color, std::span<const QColor> backgrounds) {
  double score = std::numeric_limits<double>::infinity();
  for (const QColor& background : backgrounds) {
    const double seen = relativeLuminance(composeOver(color, background));
    score = std::min(score, contrastRatio(seen, relativeLuminance(background)));
  }
  return score;
}

QColor readableBrandInk(const QColor& color, std::span<const QColor> backgrounds, double minimum) {
  if (contrastScore(color, backgrounds) >= minimum) return color;
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  // The winner can still miss the minimum: with black and white both as backgrounds, each scores 1
  // and the tie gives white.
  return contrastScore(black, backgrounds) > contrastScore(white, backgrounds) ? black : white;
}

QColor readableMix(const QColor& from, const QColor& to, const QColor& background, double minimum) {
  const QColor backgrounds[] = {background};
  // Step 0 tries `from` itself and step 20 tries `to`; candidates are built without alpha, so they
  // are opaque.
  for (int step = 0; step <= 20; ++step) {
    const double t = step / 20.0;
    const auto mixed = [t](double a, double b) { return a + (b - a) * t; };
    const QColor candidate =
        QColor::fromRgbF(float(mixed(from.redF(), to.redF())), float(mixed(from.greenF(), to.greenF())),
                         float(mixed(from.blueF(), to.blueF())));
    if (contrastScore(candidate, backgrounds) >= minimum) return candidate;
  }
  return to;
}

}  // namespace tovik
