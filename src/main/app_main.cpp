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
#include "main/service_start.h"
#include "pages/main/go_route_app.h"
#include "pages/main/shell_actions.h"
#include "pages/theme/app_fonts.h"
#include "platform/posix/app_links/app_link_channel.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/shared/notification/notification_service.h"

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

QCoro::Task<void> showMainWindow() { co_await WindowService::instance().showAndFocus(); }

// A later start handed its arguments over: the window comes forward. The links among them go
// to the link dispatcher.
void deliverLaunchArguments(const QStringList& arguments) {
  qInfo().noquote() << "A later start handed over" << arguments.size() << "argument(s)";
  WindowService::instance().showAndFocus();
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
    CompositionRoot root(runningPlatformParts(), AppBridgeListener::instance(), BinaryMessenger::defaultMessenger());
    ServiceStart services(
        {
            {"CompositionRoot",
             [&root]() -> QCoro::Task<void> {
               // The root opens the database and installs the routing data.
               const bool created = co_await root.start();
               qInfo().noquote() << "Tovik data directory:" << AppHostApi::instance().tunFilesDir()
                                 << (created ? "(database created)" : "(database opened)");
             },
             true},
            {"WindowService", []() { return WindowService::instance().asyncInit(PreferencesKey::instance()); }},
            {"NotificationService", []() { return NotificationService::instance().asyncInit(); }},
        },
        showMainWindow);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tovik"));
    WindowService& windowService = WindowService::instance();
    windowService.setWindow(&window);
    windowService.setOwnCaption(platformDrawsOwnCaption());
    windowService.prepare();

    NoBranding branding;
    GoRouteApp* app = nullptr;
    GoRouteApp::Options options;
    options.shell.serviceInit = [&services]() { return services.serviceInit(); };
    options.bootstrap = [&app, &branding]() { return launchBootstrap(app->bus(), branding); };
    options.showMainWindow = showMainWindow;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    app = new GoRouteApp(options);
    layout->addWidget(app);

    FirstDrawWatch firstDraw(*app, started);
    application.installEventFilter(&firstDraw);
    QObject::connect(&links, &AppLinkServer::argumentsReceived, &window, deliverLaunchArguments);
    QTimer::singleShot(0, &window, [] { WindowService::instance().showAndFocus(); });
    result = QApplication::exec();
    application.removeEventFilter(&firstDraw);
    // The root view goes first: closing its bus stops the services.
    layout->removeWidget(app);
    delete app;
    windowService.dispose();
    windowService.setWindow(nullptr);
  }
  return result;
}

}  // namespace tovik
