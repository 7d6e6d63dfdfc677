#pragma once

// The part of the look a style sheet cannot reach: check box and radio indicators drawn in the
// palette's colours over the Fusion style.

#include <QProxyStyle>

#include "pages/theme/app_theme.h"

namespace tovik {

class AppStyle : public QProxyStyle {
  Q_OBJECT

 public:
  AppStyle();

  void setTheme(const AppThemeData& theme) { theme_ = theme; }
  const AppThemeData& theme() const { return theme_; }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;

 private:
  AppThemeData theme_;
};

}  // namespace tovik
