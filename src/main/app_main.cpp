#include "main/app_main.h"

#include <QApplication>
#include <QCoroTask>
#include <QDebug>
#include <QTimer>
#include <memory>

#include "core/constants/app_identity.h"
#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"
#include "main/composition_root.h"
#include "main/running_platform_parts.h"
#include "service/advanced/xray/geodata/geo_data_service.h"

namespace tovik {

namespace {

// The start-up steps that exist so far: the composition root's services, then the routing data
// (files of an earlier database are orphans when the database is new).
QCoro::Task<int> startServices(CompositionRoot& root) {
  try {
    const bool created = co_await root.start();
    co_await GeoDataService::instance().ensureInstalled(created);
    qInfo().noquote() << "Tovik data directory:" << AppHostApi::instance().tunFilesDir()
                      << (created ? "(database created)" : "(database opened)");
    co_return 0;
  } catch (...) {
    qWarning().noquote() << "start-up failed:" << QString::fromStdString(failureDetails(std::current_exception()));
    co_return 1;
  }
}

}  // namespace

int runApplication(int argc, char** argv) {
  QApplication application(argc, argv);
  applyAppIdentity();
  int result = 0;
  {
    // Destroyed before the application object: the services go down while Qt is still up.
    CompositionRoot root(runningPlatformParts(), AppBridgeListener::instance(), BinaryMessenger::defaultMessenger());
    QTimer::singleShot(0, [&] {
      QCoro::connect(startServices(root), &application, [&](int code) {
        result = code;
        // The main window is not part of the application yet: start-up ends here.
        qInfo().noquote() << "Tovik prepared its services; the main window is not available in this build yet.";
        QApplication::exit(code);
      });
    });
    QApplication::exec();
  }
  return result;
}

}  // namespace tovik
