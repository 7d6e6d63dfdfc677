/*
 * Turns the build's macros into strings and registers them with QCoreApplication, so version 1.2.3
 * and build 45 become "1.2.3+45".
 */
#include "core/constants/app_identity.h"

#include <QCoreApplication>

#ifndef TOVIK_APP_VERSION
#error "TOVIK_APP_VERSION must come from the build"
#endif
#ifndef TOVIK_BUILD_NUMBER
#error "TOVIK_BUILD_NUMBER must come from the build"
#endif

namespace tovik {

// QStringLiteral needs a literal, so the macro must expand to quoted text.
QString appVersion() { return QStringLiteral(TOVIK_APP_VERSION); }

QString appBuildNumber() { return QStringLiteral(TOVIK_BUILD_NUMBER); }

void applyAppIdentity() {
  QCoreApplication::setApplicationName(QLatin1String(kAppName));
  QCoreApplication::setOrganizationName(QLatin1String(kAppName));
  QCoreApplication::setApplicationVersion(appVersion() + QLatin1Char('+') + appBuildNumber());
}

}  // namespace tovik
