#pragma once

// Keeps the window's look in step with its inputs: the theme mode's brightness, the window's
// width (compact at 720 and below) and the provider branding in force. Whenever an input changes
// what the look depends on, the theme is built again and applied, and the provider colours are
// handed to ZoroAppearance. A change of palette is not applied in one step: the shown palette
// moves from the old one to the new one over the theme-change motion.

#include <QObject>
#include <QString>
#include <QVariantAnimation>
#include <cstdint>
#include <optional>

#include "pages/theme/app_theme.h"
#include "service/servers/branding/zoro_color_profile.h"

namespace tovik {

class AppThemeController : public QObject {
  Q_OBJECT

 public:
  // Everything the look is built from, for setting at once.
  struct Inputs {
    Brightness brightness = Brightness::light;
    std::optional<double> windowWidth;
    std::optional<QString> colorProfile;
    std::optional<std::int64_t> sourceId;
  };
  // `deferred` applies nothing until the first setInputs: a window that learns its inputs only
  // after making its controller then builds and applies its look once, before its first widget,
  // instead of once at construction and again for each input that differs from the defaults
  // (each application parses the whole style sheet and restyles every widget).
  enum class Start { applied, deferred };

  explicit AppThemeController(QObject* parent = nullptr) : AppThemeController(Start::applied, parent) {}
  explicit AppThemeController(Start start, QObject* parent = nullptr);

  // All inputs at once: one rebuild when any of them changes the look, or when nothing was
  // applied yet.
  void setInputs(const Inputs& inputs);

  void setBrightness(Brightness brightness);
  void setWindowWidth(std::optional<double> width);
  // The branding state's colour-profile text and subscription id; a text that is not a valid
  // profile gives the built-in look.
  void setBrand(const std::optional<QString>& colorProfile, std::optional<std::int64_t> sourceId);

  // The theme the look is heading for (already in force once the transition ends).
  const AppThemeData& theme() const { return theme_; }
  // The palette transition; idle when the shown palette is the theme's.
  QVariantAnimation& transition() { return transition_; }

 signals:
  void themeChanged();

 private:
  void rebuild();
  void showFrame(double t);

  Brightness brightness_ = Brightness::light;
  bool compact_ = false;
  std::optional<ZoroColorProfile> profile_;
  std::optional<std::int64_t> sourceId_;
  AppThemeData theme_;
  AppPalette from_;   // the palette shown when the running transition started
  AppPalette shown_;  // the palette on screen now
  bool applied_ = false;
  QVariantAnimation transition_;
};

}  // namespace tovik
