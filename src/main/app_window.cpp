/*
 * Builds the application's window over services that already exist and takes it apart again. The
 * constructor registers the shell actions and routes, ties the window and start-up services to the
 * widget, and makes the root view last, handing it the callbacks that start and stop the service
 * manager. Many callbacks are stored before the root view or the data services exist, so they look
 * those up when called. open() then runs the start-up, and the destructor undoes the ties, root
 * view first.
 */
#include "main/app_window.h"

#include <QDebug>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "core/desktop_window/window_service.h"
#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"
#include "core/preferences/preferences_key.h"
#include "main/app_routes.h"
#include "main/app_services.h"
#include "pages/launch/launch_routes.h"
#include "pages/servers/subscription/subscription_format_confirmation.h"
#include "pages/main/go_route_app.h"
#include "pages/shared/controls/accessible_control.h"
#include "pages/main/shell_actions.h"
#include "service/launch/startup/app_startup_service.h"
#include "service/launch/startup/startup_window.h"
#include "service/manager/service_manager.h"
#include "service/servers/subscription/subscription_messages.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/settings/app_localizations_no_context.h"
#include "service/shared/menu/tray/tray_service.h"
#include "service/shared/notification/notification_service.h"
#include "service/shared/share/app_links/app_link_intake.h"
#include "main/shell_handlers.h"

namespace tovik {

namespace {

// The launch bootstrap: the saved look into the bus, the first-run marks, the device id.
QCoro::Task<LaunchDestination> launchBootstrap(AppEventBus& bus, BrandStateSource& branding,
                                               PreferencesKey& preferences) {
  co_await bus.asyncInitTheme(branding);
  // Each mark is saved only when the read shows it is still needed, so a launch that finds both
  // settled writes neither.
  if (!co_await preferences.readPrivacyAccepted()) co_await preferences.savePrivacyAccepted();
  if (co_await preferences.readFirstRun()) co_await preferences.saveFirstRun();
  co_await preferences.readOrCreateHwid();
  co_return LaunchDestination::connect;
}

// The start-up service drives the main window through the window service.
class WindowServiceStartupWindow : public StartupWindow {
 public:
  explicit WindowServiceStartupWindow(WindowService& window) : window_(window) {}
  QCoro::Task<void> showAndFocus() override { return window_.showAndFocus(); }
  QCoro::Task<void> hide() override { return window_.hide(); }

 private:
  WindowService& window_;
};

// The shell's subscription refresh (a quick action) and its notifications.
void installShellServices(AppServices& app) {
  ShellActions::Services services;
  // The getter runs inside the callback: the data services are not built while the window is being
  // constructed, and subscriptions() would fail with a state error here.
  services.refreshSubscriptions = [&app]() -> QCoro::Task<QString> {
    const SubscriptionService::RefreshResults results = co_await app.subscriptions().refreshAll();
    const std::unique_ptr<AppLocalizations> l10n = appLocalizationsNoContext();
    QString message = subscriptionRefreshMessage(*l10n, results);
    co_return message;
  };
  services.notify = [&app](QString text) { return app.notifications().pushNotification(std::move(text)); };
  services.showMainWindow = [&app] { return app.startup().showMainWindow(); };
  services.coordinator = [&app]() -> ConnectionCoordinator& { return app.coordinator(); };
  services.confirmOrdinarySubscription = [](QWidget* context, QString name) {
    return confirmOrdinarySubscription(context, std::move(name));
  };
  ShellActions::setServices(std::move(services));
}

}  // namespace

AppWindow::AppWindow(AppServices& services, QWidget& window, BrandStateSource& branding)
    : services_(services), window_(window) {
  // Before any control of the window exists: a screen reader meets each as the kit's.
  installAccessibleControls();
  installShellServices(services);
  // root_ is still null at this point. The getter reads it through `this` on each call, so pages
  // may ask for the bus only once the constructor has made the root view.
  const PageServices pageServices = pageServicesOf(services, [this]() -> AppEventBus& { return root_->bus(); });
  registerAppRoutes(AppRouteList::instance(), pageServices);
  LaunchSteps launch;
  launch.bootstrap = [this, &branding, &services]() {
    return launchBootstrap(root_->bus(), branding, services.preferences());
  };
  launch.showMainWindow = [&services] { return services.startup().showMainWindow(); };
  registerLaunchRoutes(AppRouteList::instance(), pageServices, std::move(launch));

  WindowService& windowService = services.window();
  windowService.setWindow(&window);
  windowService.setOwnCaption(platformDrawsOwnCaption());
  // Closing hides the window only while the tray can bring it back.
  windowService.setCanHideOnClose([&services] {
    // The window can be closed before the data services are built, when tray() would throw. No
    // tray gives false, a tray not yet initialised gives false, and only an initialised one lets
    // the window hide.
    const TrayService* tray = services.trayIfBuilt();
    return tray != nullptr && tray->initialised();
  });
  windowService.prepare();
  services.startup().setWindow(std::make_shared<WindowServiceStartupWindow>(windowService));

  ServiceManager& manager = services.manager();
  GoRouteApp::Options options;
  options.preferences = &services.preferences();
  options.shell.serviceInit = [&manager]() { return manager.serviceInit(); };
  options.shell.attach = [&services](QWidget* context) { attachShellHandlers(services, context); };
  options.shell.detach = [&services] { detachShellHandlers(services); };
  options.stopServices = [&manager] { manager.serviceDispose(); };
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  // Made inside the window: a root view built apart and moved in would be styled a second time,
  // everything in it with it.
  root_ = new GoRouteApp(options, &window);
  // The host API is looked up when the router asks, since its instance is set by the storage step,
  // which may not have run yet.
  root_->router().setSystemExtensionQuery(
      []() -> QCoro::Task<bool> { co_return co_await AppHostApi::instance().usesSystemExtension(); });
  layout->addWidget(root_);
}

AppWindow::~AppWindow() {
  // The root view goes first: closing its bus stops the services.
  window_.layout()->removeWidget(root_);
  // Deleted here and not left to the parent widget, which outlives this object: the stop steps
  // this sets off still need the window service and its widget.
  delete root_;
  root_ = nullptr;
  WindowService& windowService = services_.window();
  windowService.dispose();
  services_.startup().setWindow(nullptr);
  windowService.setWindow(nullptr);
  // Qt refuses a second layout on a widget that has one, so the old one must go before another
  // AppWindow can be made over the same widget.
  delete window_.layout();
}

QCoro::Task<void> AppWindow::open() {
  AppStartupService& startup = services_.startup();
  co_await startup.prepare();
  co_await services_.linkIntake().captureInitialLink();
  // A catch block cannot contain co_await, so the exception is carried out of it and dealt with
  // below.
  std::exception_ptr failure;
  try {
    co_await startup.onWindowReady();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qWarning().noquote() << "Window start error:" << QString::fromStdString(failureDetails(failure));
    // A failed start still shows the window, so the program does not run on unseen. Errors from
    // prepare() or captureInitialLink() are outside the try and reach the caller.
    co_await services_.window().showAndFocus();
  }
}

}  // namespace tovik
