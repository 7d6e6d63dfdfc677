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
#include "main/composition_root.h"
#include "main/running_platform_parts.h"
#include "main/app_routes.h"
#include "main/application_services.h"
#include "main/shell_handlers.h"
#include "pages/main/go_route_app.h"
#include "pages/main/shell_actions.h"
#include "pages/theme/app_fonts.h"
#include "platform/posix/app_links/app_link_channel.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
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
QCoro::Task<LaunchDestination> launchBootstrap(AppEventBus& bus, BrandStateSource& branding) {
  co_await bus.asyncInitTheme(branding);
  PreferencesKey& preferences = PreferencesKey::instance();
  if (!co_await preferences.readPrivacyAccepted()) co_await preferences.savePrivacyAccepted();
  if (co_await preferences.readFirstRun()) co_await preferences.saveFirstRun();
  co_await preferences.readOrCreateHwid();
  co_return LaunchDestination::connect;
}

QCoro::Task<void> showMainWindow() { co_await AppStartupService::instance().showMainWindow(); }

// Arguments are links only with the application's scheme; anything else is an option.
bool isAppLink(const QString& argument) { return argument.startsWith(QStringLiteral("tovik:"), Qt::CaseInsensitive); }

// A later start handed its arguments over: the links among them go to the link dispatcher
// (which brings the window forward); without one the window comes forward by itself.
void deliverLaunchArguments(const QStringList& arguments) {
  qInfo().noquote() << "A later start handed over" << arguments.size() << "argument(s)";
  bool delivered = false;
  for (const QString& argument : arguments) {
    if (!isAppLink(argument)) continue;
    AppLinkSource::instance().deliver(argument);
    delivered = true;
  }
  if (!delivered) showMainWindow();
}

// The start-up service drives the main window through the window service.
class WindowServiceStartupWindow : public StartupWindow {
 public:
  QCoro::Task<void> showAndFocus() override { return WindowService::instance().showAndFocus(); }
  QCoro::Task<void> hide() override { return WindowService::instance().hide(); }
};

// Before the first frame: the start-up flags, the launch link, then the window shown or kept
// hidden as the flags say.
QCoro::Task<void> openWindow() {
  AppStartupService& startup = AppStartupService::instance();
  co_await startup.prepare();
  co_await AppLinkIntake::instance().captureInitialLink();
  std::exception_ptr failure;
  try {
    co_await startup.onWindowReady();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qWarning().noquote() << "Window start error:" << QString::fromStdString(failureDetails(failure));
    co_await WindowService::instance().showAndFocus();
  }
}

// The shell's subscription refresh (a quick action) and its notifications.
void installShellServices() {
  ShellActions::Services services;
  services.refreshSubscriptions = []() -> QCoro::Task<QString> {
    const SubscriptionService::RefreshResults results = co_await SubscriptionService::instance().refreshAll();
    const std::unique_ptr<AppLocalizations> l10n = appLocalizationsNoContext();
    QString message = subscriptionRefreshMessage(*l10n, results);
    co_return message;
  };
  services.notify = [](QString text) { return NotificationService::instance().pushNotification(std::move(text)); };
  services.showMainWindow = showMainWindow;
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
  for (const QString& argument : arguments) {
    if (!isAppLink(argument)) continue;
    AppLinkSource::instance().setLaunchLink(argument);
    break;
  }
  AppLinkIntake::instance().startAppLinks();

  registerAppFonts();
  int result = 0;
  {
    // Destroyed before the application object: the services go down while Qt is still up.
    CompositionRoot root(runningPlatformParts(), AppBridgeListener::instance(), BinaryMessenger::defaultMessenger());
    ServiceManager& services = ServiceManager::instance();
    services.setServices(applicationServices(root));
    installShellServices();
    registerAppRoutes(AppRouteList::instance());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tovik"));
    WindowService& windowService = WindowService::instance();
    windowService.setWindow(&window);
    windowService.setOwnCaption(platformDrawsOwnCaption());
    // Closing hides the window only while the tray can bring it back.
    windowService.setCanHideOnClose([] { return applicationTray().initialised(); });
    windowService.prepare();
    AppStartupService::instance().setWindow(std::make_shared<WindowServiceStartupWindow>());

    NoBranding branding;
    GoRouteApp* app = nullptr;
    GoRouteApp::Options options;
    options.shell.serviceInit = [&services]() { return services.serviceInit(); };
    options.shell.attach = attachShellHandlers;
    options.shell.detach = detachShellHandlers;
    options.stopServices = [&services] { services.serviceDispose(); };
    options.bootstrap = [&app, &branding]() { return launchBootstrap(app->bus(), branding); };
    options.showMainWindow = showMainWindow;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    app = new GoRouteApp(options);
    layout->addWidget(app);

    FirstDrawWatch firstDraw(*app, started);
    application.installEventFilter(&firstDraw);
    QObject::connect(&links, &AppLinkServer::argumentsReceived, &window, deliverLaunchArguments);
    QTimer::singleShot(0, &window, [] { openWindow(); });
    result = QApplication::exec();
    application.removeEventFilter(&firstDraw);
    // The root view goes first: closing its bus stops the services.
    layout->removeWidget(app);
    delete app;
    windowService.dispose();
    AppStartupService::instance().setWindow(nullptr);
    windowService.setWindow(nullptr);
    services.setServices({});
  }
  return result;
}

}  // namespace tovik
