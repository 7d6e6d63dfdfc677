#include "main/app_main.h"

#include <QApplication>
#include <QCoroTask>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "core/async/heap_arenas.h"
#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/constants/app_identity.h"
#include "core/desktop_window/window_service.h"
#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"
#include "core/preferences/preferences_key.h"
#include "core/tools/private_files.h"
#include "main/app_services.h"
#include "main/composition_root.h"
#include "main/font_config_warm_up.h"
#include "main/running_platform_parts.h"
#include "main/app_window.h"
#include "main/heap_release.h"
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

// Notes the window's first paint (the splash) and the first paint that shows a branch page with
// the services up: the end of a cold start as the user sees it.
class FirstDrawWatch : public QObject {
 public:
  FirstDrawWatch(GoRouteApp& app, QElapsedTimer started) : app_(app), started_(started) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!firstFrame_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
      firstFrame_ = true;
      qInfo().noquote() << "Tovik window first painted after" << started_.elapsed() << "ms";
    }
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
  bool firstFrame_ = false;
  bool done_ = false;
};

}  // namespace

int runApplication(int argc, char** argv) {
  keepNewFilesPrivate();
  limitHeapArenas();  // before Qt starts its first thread
  QElapsedTimer started;
  started.start();
  FontConfigWarmUp fontConfig;
  QApplication application(argc, argv);
  applyAppIdentity();

  // One instance per user: a later start hands its arguments to the first and ends.
  const QStringList arguments = QApplication::arguments().mid(1);
  const QString socketPath = AppLinkServer::defaultSocketPath();
  if (handOverToRunningInstance(socketPath, arguments)) return 0;
  // The first frame's fonts are registered beside the link socket and the services, and are
  // ready before the window's first widget. The monospace family is registered by the first
  // text that asks for it.
  fontConfig.thenRegister([] { registerFirstFrameFonts(); });
  // Whatever ends this function, the registration is over before the application object goes.
  const std::unique_ptr<FontConfigWarmUp, void (*)(FontConfigWarmUp*)> fontsDone(
      &fontConfig, [](FontConfigWarmUp* fonts) { fonts->wait(); });
  AppLinkServer links(socketPath);
  if (!links.listen()) qWarning().noquote() << "Link socket failed: later starts open a window of their own";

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
    // The database opens on its worker while the window is built and first drawn; the start's
    // storage step, when the shell asks for it, takes this run over.
    services.root().beginPrepareStorage();

    fontConfig.wait();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tovik"));
    NoBranding branding;
    AppWindow appWindow(services, window, branding);
    GoRouteApp* app = &appWindow.root();

    FirstDrawWatch firstDraw(*app, started);
    application.installEventFilter(&firstDraw);
    QObject::connect(&links, &AppLinkServer::argumentsReceived, &window,
                     [&services](const QStringList& handed) { deliverLaunchArguments(services, handed); });
    QTimer::singleShot(0, &window, [&appWindow] { appWindow.open(); });
    result = QApplication::exec();
    application.removeEventFilter(&firstDraw);
  }
  return result;
}

}  // namespace tovik
