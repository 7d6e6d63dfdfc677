#include "pages/connect/connect_button_inks.h"

#include "pages/theme/color_contrast.h"

#include <vector>

namespace tovik {

namespace {

QColor towardsBlack(const QColor& color, double t) { return lerpColor(color, Qt::black, t); }

}  // namespace

QList<QColor> connectPageBackgrounds(const ZoroColors& brand, const AppPalette& p) {
  if (!brand.backgrounds.isEmpty()) return brand.backgrounds;
  return {p.canvas, towardsBlack(p.canvas, 0.07)};
}

ConnectButtonInks connectButtonInks(const ZoroColors& brand, const AppPalette& p, bool dark, bool connected,
                                    const QList<QColor>& pageBackgrounds) {
  ConnectButtonInks inks;
  if (const auto face = brand[ZoroColorRole::buttonColor]) {
    inks.top = *face;
    inks.bottom = towardsBlack(*face, connected ? 0.18 : 0.08);
  } else if (connected) {
    inks.top = p.primary;
    inks.bottom = towardsBlack(p.primary, 0.18);
  } else if (dark) {
    inks.top = QColor(0xFF242D3F);
    inks.bottom = QColor(0xFF141A27);
  } else {
    inks.top = QColor(0xFFFFFFFF);
    inks.bottom = QColor(0xFFE8EEF9);
  }
  inks.border = connected ? towardsBlack(p.primary, 0.25) : p.borderStrong;
  // Both ends of the face, as they are seen over each of the page's colours (a translucent face
  // shows the page through it).
  QList<QColor> faces;
  for (const QColor& page : pageBackgrounds) faces << composeOver(inks.top, page) << composeOver(inks.bottom, page);
  if (faces.isEmpty()) faces << inks.top << inks.bottom;
  // On a branded button or page the theme's own colours are checked too.
  const bool themed = brand.active();
  QColor textFallback = connected ? p.primaryForeground : p.accentForeground;
  // The theme's own words must read on its own face as well: white on the dark theme's light
  // blue does not, and the dark canvas, the dark theme's ink on its primary colour, takes over.
  const std::vector<QColor> seen(faces.begin(), faces.end());
  if (!themed && contrastScore(textFallback, seen) < 4.5) {
    textFallback = contrastScore(p.canvas, seen) >= 4.5 ? p.canvas : readableBrandInk(textFallback, seen, 4.5);
  }
  inks.text = brand.ink(ZoroColorRole::buttonTextColor, textFallback, faces, 4.5, themed);
  inks.power = brand.ink(ZoroColorRole::powerIconColor, inks.text, faces, 3.0, themed);
  inks.timer = brand.ink(ZoroColorRole::buttonTimerColor, inks.text, faces, 4.5, themed);
  return inks;
}

}  // namespace tovik
