#pragma once

// The palette of the theme in force, for every screen. The style layer sets it whenever it
// applies a theme; screens read it here and redraw on `changed`.

#include <QColor>
#include <QObject>
#include <optional>

#include "pages/theme/app_palette.h"

namespace tovik {

enum class Brightness { light, dark };

class ColorManager : public QObject {
  Q_OBJECT

 public:
  static ColorManager& instance();

  // The theme in force: its brightness and the palette it carries (none: the built-in one of
  // that brightness).
  void setTheme(Brightness brightness, const std::optional<AppPalette>& palette);

  Brightness brightness() const { return brightness_; }
  const AppPalette& tokens() const;
  const AppPalette& palette() const { return tokens(); }
  QColor primaryText() const { return palette().foreground; }
  QColor secondaryText() const { return palette().mutedForeground; }
  QColor surface() const { return palette().card; }
  QColor border() const { return palette().border; }
  QColor nodeLatency(int delay) const { return nodeLatency(palette(), delay); }

  // The colour of a latency in milliseconds: muted when not tested or failed (negative, or
  // one of the tester's markers 9000, 10000, 11000), green up to 500, the hover blue above
  // 1000, the warning text in between.
  static QColor nodeLatency(const AppPalette& palette, int delay);

 signals:
  void changed();

 private:
  using QObject::QObject;

  Brightness brightness_ = Brightness::light;
  std::optional<AppPalette> palette_;
};

}  // namespace tovik
