#include "main/app_main.h"

#include <QApplication>
#include <QCoroTask>
#include <QDebug>
#include <QTimer>

#include "core/constants/app_identity.h"
#include "core/db/storage_preparation.h"
#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"
#include "platform/posix/secret/platform_secret_protector.h"
#include "platform/secret_protector.h"
#include "service/advanced/xray/geodata/geo_data_service.h"

namespace tovik {

namespace {

// The start-up steps that exist so far: secrets, the VPN data directory, the database and the
// routing data (files of an earlier database are orphans when the database is new).
QCoro::Task<int> startServices() {
  try {
    setSecretProtector(makePlatformSecretProtector());
    co_await AppHostApi::instance().initTunFilesDir();
    const bool created = co_await StoragePreparation::ensureReady();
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
  QTimer::singleShot(0, [&] {
    QCoro::connect(startServices(), &application, [&](int code) {
      result = code;
      // The main window is not part of the application yet: start-up ends here.
      qInfo().noquote() << "Tovik prepared its services; the main window is not available in this build yet.";
      QApplication::exit(code);
    });
  });
  QApplication::exec();
  return result;
}

}  // namespace tovik
