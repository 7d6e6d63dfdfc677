#pragma once

// The root of the window. It owns the application-wide event bus, turns the bus's theme,
// language and provider branding into the window's look, texts and direction, holds the router
// (created once; locations survive every rebuild) and wraps every page in the same layers: the
// kit's theme and the provider colours (applied window-wide), the toast host (the window's
// toaster) and the window frame.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "pages/main/adaptive_main_shell.h"
#include "pages/main/app_router.h"
#include "pages/main/desktop_window_frame.h"
#include "pages/theme/app_theme_controller.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

class PreferencesKey;

class GoRouteApp : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    PreferencesKey* preferences = nullptr;  // required: the application's preferences
    std::function<void()> stopServices;     // run once when the bus closes
    ShellHooks shell;
    bool drawCaption = platformDrawsOwnCaption();
    // The desktop's light or dark preference, for the theme "system".
    std::function<Brightness()> systemBrightness;
    // The first location ("/splash" unless the platform names another); the screens registered
    // the pages of the top locations in the route list.
    QString initialLocation = QStringLiteral("/splash");
  };

  explicit GoRouteApp(Options options, QWidget* parent = nullptr);
  // Closes the bus, which stops the application's services.
  ~GoRouteApp() override;

  AppEventBus& bus() { return *bus_; }
  AppRouter& router() { return *router_; }
  AppThemeController& themeController() { return theme_; }
  DesktopWindowFrame* frame() const { return frame_; }
  // The layer whose direction the pages follow.
  QWidget* directionLayer() const { return direction_; }
  // How many times the look was rebuilt from the bus.
  int rebuilds() const { return rebuilds_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onBusState(const AppEventBusState& state);
  void rebuild(const AppEventBusState& state);
  AppThemeController::Inputs lookInputs(const AppEventBusState& state);

  Options options_;
  std::unique_ptr<AppEventBus> bus_;
  AppThemeController theme_{AppThemeController::Start::deferred};
  std::unique_ptr<AppRouter> router_;
  QWidget* direction_ = nullptr;
  DesktopWindowFrame* frame_ = nullptr;
  std::optional<AppEventBusState> last_;
  int rebuilds_ = 0;
};

// The desktop's colour preference as the platform palette shows it before the window's own
// palette is applied.
Brightness desktopBrightness();

}  // namespace tovik
