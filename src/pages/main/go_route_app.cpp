/*
 * Assembles the window's root and keeps its look in step with the event bus. The constructor
 * creates the bus, feeds the theme, installs the chrome hooks, creates the router and nests its
 * view in the direction layer and the window frame. After that a bus state passes through
 * onBusState, which filters it, to rebuild, which sets theme, direction and texts; width changes
 * skip that path and go straight to the theme. The first rebuild has to come before the first
 * navigation, and the router has to go before the bus.
 */
#include "pages/main/go_route_app.h"

#include <stdexcept>

#include <QApplication>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/preferences/preferences_key.h"
#include "l10n/lookup_app_localizations.h"
#include "pages/main/app_language.h"
#include "pages/main/page_chrome_hooks.h"
#include "service/servers/branding/subscription_brand.h"
#include "service/settings/app_localizations_for_locale.h"

namespace tovik {

namespace {

// The static local keeps the first reading, so later calls return the same value even when the
// application's palette has changed since. A window colour of lightness 0.2 gives dark; exactly
// 0.5 already gives light.
Brightness platformBrightnessAtStart() {
  static const Brightness brightness = [] {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
  }();
  return brightness;
}

}  // namespace

Brightness desktopBrightness() { return platformBrightnessAtStart(); }

GoRouteApp::GoRouteApp(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("go-route-app"));
  if (!options_.systemBrightness) {
    platformBrightnessAtStart();  // read before the window's palette replaces the platform's
    options_.systemBrightness = desktopBrightness;
  }
  // Thrown before the bus exists; since the constructor does not finish, the destructor with its
  // call on the bus does not run.
  if (!options_.preferences) throw std::invalid_argument("GoRouteApp needs the application's preferences");
  PreferencesKey& preferences = *options_.preferences;
  bus_ = std::make_unique<AppEventBus>(preferences, options_.stopServices);
  connect(bus_.get(), &AppEventBus::stateChanged, this, &GoRouteApp::onBusState);
  // The look first, so that the widgets below are styled once, by the look they keep.
  theme_.setInputs(lookInputs(bus_->state()));

  installPageChromeHooks();
  router_ = std::make_unique<AppRouter>();
  // The lambda keeps `this` and reads the stored options when the router asks for a shell; the
  // router is owned here and reset first in the destructor.
  router_->setShellBuilder([this](QWidget* parent) -> AppRouter::ShellParts {
    auto* shell = new AdaptiveMainShell(options_.shell, parent);
    return {shell, shell->branches()};
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  direction_ = new QWidget;
  direction_->setObjectName(QStringLiteral("page-direction"));
  auto* directionLayout = new QVBoxLayout(direction_);
  directionLayout->setContentsMargins(0, 0, 0, 0);
  directionLayout->addWidget(router_->view());
  // The frame wraps the direction layer, so the direction set on that layer reaches the pages but
  // not the caption.
  frame_ = new DesktopWindowFrame(direction_, options_.drawCaption);
  layout->addWidget(frame_);

  // Called directly because no state change has been signalled yet; it also fills last_, against
  // which later states are compared. The first page then opens with language and direction already
  // set.
  rebuild(bus_->state());
  router_->go(options_.initialLocation);
}

GoRouteApp::~GoRouteApp() {
  // The router's pages go before the bus they may listen to.
  router_.reset();
  bus_->close();
}

void GoRouteApp::onBusState(const AppEventBusState& state) {
  // Only the look's own inputs rebuild the root; screens follow the other fields themselves.
  if (last_ && last_->themeCode == state.themeCode && last_->languageCode == state.languageCode &&
      last_->brand == state.brand) {
    return;
  }
  rebuild(state);
}

void GoRouteApp::rebuild(const AppEventBusState& state) {
  last_ = state;
  ++rebuilds_;

  theme_.setInputs(lookInputs(state));

  // The code is resolved to a locale first and the direction follows from its language: "fa" gives
  // right to left, any other language left to right.
  const AppLocale locale = languageCodeResolvedLocale(state.languageCode);
  const Qt::LayoutDirection direction =
      locale.canonicalLanguage() == QLatin1String("fa") ? Qt::RightToLeft : Qt::LeftToRight;
  // Dialogs and toasts lie beside the pages, so the direction is the application's.
  QApplication::setLayoutDirection(direction);
  direction_->setLayoutDirection(direction);
  // Comes last, so that pages which relabel on the language change find the new direction in
  // place.
  AppLanguage::instance().set(appLocalizationsForLocale(locale), direction);
}

AppThemeController::Inputs GoRouteApp::lookInputs(const AppEventBusState& state) {
  AppThemeController::Inputs inputs;
  switch (state.themeCode) {
    case ThemeCode::light: inputs.brightness = Brightness::light; break;
    case ThemeCode::dark: inputs.brightness = Brightness::dark; break;
    // Asked at every rebuild, so a hook given in the options may change its answer; the default
    // one always returns the value read at the start.
    case ThemeCode::system: inputs.brightness = options_.systemBrightness(); break;
  }
  // A width of 0 is passed as unknown rather than as a very narrow window.
  inputs.windowWidth = width() > 0 ? std::optional<double>(width()) : std::nullopt;
  inputs.colorProfile = state.brand.colorProfile;
  inputs.sourceId = state.brand.subscriptionId;
  return inputs;
}

void GoRouteApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  theme_.setWindowWidth(event->size().width());
}

}  // namespace tovik
