#pragma once

// The part of the look a style sheet cannot reach: check box and radio indicators drawn in the
// palette's colours over the Fusion style, the tooltip's shadow, and wrapped right-to-left text.

#include <QProxyStyle>

#include "pages/theme/app_theme.h"

namespace tovik {

// The tooltip's one shadow: black at 12 %, 4 px downward, blurred over 12 px. The tooltip window
// keeps a transparent margin around its box for the shadow to fall into.
struct TooltipShadow {
  static constexpr double alpha = 0.12;
  static constexpr int offsetY = 4;
  static constexpr int blur = 12;
  static constexpr int marginTop = blur - offsetY;
  static constexpr int marginSide = blur;
  static constexpr int marginBottom = blur + offsetY;
};

class AppStyle : public QProxyStyle {
  Q_OBJECT

 public:
  AppStyle();

  void setTheme(const AppThemeData& theme) { theme_ = theme; }
  const AppThemeData& theme() const { return theme_; }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  // Wrapped right-to-left text lines up with its edge (wrapped_text.h); the rest as Fusion.
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

 private:
  AppThemeData theme_;
};

}  // namespace tovik
