#include "main/app_main.h"

#include <QApplication>
#include <QCoroTask>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/constants/app_identity.h"
#include "core/desktop_window/window_service.h"
#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"
#include "core/preferences/preferences_key.h"
#include "main/app_services.h"
#include "main/composition_root.h"
#include "main/running_platform_parts.h"
#include "main/app_routes.h"
#include "main/application_services.h"
#include "main/shell_handlers.h"
#include "pages/main/go_route_app.h"
#include "pages/main/shell_actions.h"
#include "pages/theme/app_fonts.h"
#include "platform/posix/app_links/app_link_channel.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/launch/startup/app_startup_service.h"
#include "service/launch/startup/startup_window.h"
#include "service/manager/service_manager.h"
#include "service/servers/subscription/subscription_messages.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/settings/app_localizations_no_context.h"
#include "service/shared/notification/notification_service.h"
#include "service/shared/menu/tray/tray_service.h"
#include "service/shared/share/app_links/app_link_intake.h"
#include "service/shared/share/app_links/app_link_source.h"

namespace tovik {

namespace {

// No provider branding source runs in this build: the bus follows an empty one.
class NoBranding : public BrandStateSource {
 public:
  BrandState brandState() const override { return {}; }
};

// The launch bootstrap: the saved look into the bus, the first-run marks, the device id.
QCoro::Task<LaunchDestination> launchBootstrap(AppEventBus& bus, BrandStateSource& branding,
                                               PreferencesKey& preferences) {
  co_await bus.asyncInitTheme(branding);
  if (!co_await preferences.readPrivacyAccepted()) co_await preferences.savePrivacyAccepted();
  if (co_await preferences.readFirstRun()) co_await preferences.saveFirstRun();
  co_await preferences.readOrCreateHwid();
  co_return LaunchDestination::connect;
}


// Arguments are links only with the application's scheme; anything else is an option.
bool isAppLink(const QString& argument) { return argument.startsWith(QStringLiteral("tovik:"), Qt::CaseInsensitive); }

// A later start handed its arguments over: the links among them go to the link dispatcher
// (which brings the window forward); without one the window comes forward by itself.
void deliverLaunchArguments(AppServices& services, const QStringList& arguments) {
  qInfo().noquote() << "A later start handed over" << arguments.size() << "argument(s)";
  bool delivered = false;
  for (const QString& argument : arguments) {
    if (!isAppLink(argument)) continue;
    services.linkSource().deliver(argument);
    delivered = true;
  }
  if (!delivered) services.startup().showMainWindow();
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

// Before the first frame: the start-up flags, the launch link, then the window shown or kept
// hidden as the flags say.
QCoro::Task<void> openWindow(AppServices& services) {
  AppStartupService& startup = services.startup();
  co_await startup.prepare();
  co_await services.linkIntake().captureInitialLink();
  std::exception_ptr failure;
  try {
    co_await startup.onWindowReady();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qWarning().noquote() << "Window start error:" << QString::fromStdString(failureDetails(failure));
    co_await services.window().showAndFocus();
  }
}

// The shell's subscription refresh (a quick action) and its notifications.
void installShellServices(AppServices& app) {
  ShellActions::Services services;
  services.refreshSubscriptions = [&app]() -> QCoro::Task<QString> {
    const SubscriptionService::RefreshResults results = co_await app.subscriptions().refreshAll();
    const std::unique_ptr<AppLocalizations> l10n = appLocalizationsNoContext();
    QString message = subscriptionRefreshMessage(*l10n, results);
    co_return message;
  };
  services.notify = [&app](QString text) { return app.notifications().pushNotification(std::move(text)); };
  services.showMainWindow = [&app] { return app.startup().showMainWindow(); };
  services.coordinator = [&app]() -> ConnectionCoordinator& { return app.coordinator(); };
  ShellActions::setServices(std::move(services));
}

// Notes the first paint of the window that shows a branch page with the services up: the end
// of a cold start as the user sees it.
class FirstDrawWatch : public QObject {
 public:
  FirstDrawWatch(GoRouteApp& app, QElapsedTimer started) : app_(app), started_(started) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done_ && event->type() == QEvent::Paint) {
      auto* shell = qobject_cast<AdaptiveMainShell*>(app_.router().shell());
      if (shell && shell->phase() == AdaptiveMainShell::Phase::running && app_.router().currentPage()) {
        done_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        qInfo().noquote() << "Tovik window drawn after" << started_.elapsed() << "ms";
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  GoRouteApp& app_;
  QElapsedTimer started_;
  bool done_ = false;
};

}  // namespace

int runApplication(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  QApplication application(argc, argv);
  applyAppIdentity();

  // One instance per user: a later start hands its arguments to the first and ends.
  const QStringList arguments = QApplication::arguments().mid(1);
  const QString socketPath = AppLinkServer::defaultSocketPath();
  if (handOverToRunningInstance(socketPath, arguments)) return 0;
  AppLinkServer links(socketPath);
  if (!links.listen()) qWarning().noquote() << "Link socket failed: later starts open a window of their own";

  registerAppFonts();
  int result = 0;
  {
    // Destroyed before the application object: the services go down while Qt is still up.
    AppServicesOptions options;
    options.platform = runningPlatformParts();
    AppServices services(std::move(options));
    for (const QString& argument : arguments) {
      if (!isAppLink(argument)) continue;
      services.linkSource().setLaunchLink(argument);
      break;
    }
    services.linkIntake().startAppLinks();
    installShellServices(services);
    GoRouteApp* app = nullptr;
    registerAppRoutes(AppRouteList::instance(),
                      pageServicesOf(services, [&app]() -> AppEventBus& { return app->bus(); }));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tovik"));
    WindowService& windowService = services.window();
    windowService.setWindow(&window);
    windowService.setOwnCaption(platformDrawsOwnCaption());
    // Closing hides the window only while the tray can bring it back.
    windowService.setCanHideOnClose([&services] {
      const TrayService* tray = services.trayIfBuilt();
      return tray != nullptr && tray->initialised();
    });
    windowService.prepare();
    services.startup().setWindow(std::make_shared<WindowServiceStartupWindow>(windowService));

    NoBranding branding;
    ServiceManager& manager = services.manager();
    GoRouteApp::Options appOptions;
    appOptions.preferences = &services.preferences();
    appOptions.shell.serviceInit = [&manager]() { return manager.serviceInit(); };
    appOptions.shell.attach = [&services](QWidget* context) { attachShellHandlers(services, context); };
    appOptions.shell.detach = [&services] { detachShellHandlers(services); };
    appOptions.stopServices = [&manager] { manager.serviceDispose(); };
    appOptions.bootstrap = [&app, &branding, &services]() {
      return launchBootstrap(app->bus(), branding, services.preferences());
    };
    appOptions.showMainWindow = [&services] { return services.startup().showMainWindow(); };
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    app = new GoRouteApp(appOptions);
    layout->addWidget(app);

    FirstDrawWatch firstDraw(*app, started);
    application.installEventFilter(&firstDraw);
    QObject::connect(&links, &AppLinkServer::argumentsReceived, &window,
                     [&services](const QStringList& handed) { deliverLaunchArguments(services, handed); });
    QTimer::singleShot(0, &window, [&services] { openWindow(services); });
    result = QApplication::exec();
    application.removeEventFilter(&firstDraw);
    // The root view goes first: closing its bus stops the services.
    layout->removeWidget(app);
    delete app;
    windowService.dispose();
    services.startup().setWindow(nullptr);
    windowService.setWindow(nullptr);
  }
  return result;
}

}  // namespace tovik
