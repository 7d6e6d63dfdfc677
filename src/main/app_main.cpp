#include "main/app_main.h"

#include <QApplication>
#include <QDebug>

namespace tovik {

int runApplication(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tovik"));
  QApplication::setOrganizationName(QStringLiteral("Tovik"));
  // The main window is not part of the application yet: start-up ends after the
  // services that exist have been prepared.
  qInfo().noquote() << "Tovik started; the main window is not available in this build yet.";
  return 0;
}

}  // namespace tovik
