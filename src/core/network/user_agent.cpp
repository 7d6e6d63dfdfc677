/*
 * Splits the application's version into the parts of a PackageInfo and formats them into the
 * User-Agent text, turning a failure of the source into a log line and a shorter text.
 */
#include "core/network/user_agent.h"

#include <QCoreApplication>
#include <QDebug>

#include "core/errors/errors.h"
#include "core/errors/failure_details.h"

namespace tovik {

PackageInfo readPackageInfo() {
  const QString full = QCoreApplication::applicationVersion();
  if (full.isEmpty()) throw StateError("The application version is not set");
  // Only the first plus splits: "2.1.0+45" gives version "2.1.0" and build "45", while "2.1.0"
  // leaves the build empty.
  const qsizetype plus = full.indexOf(QLatin1Char('+'));
  return PackageInfo{plus < 0 ? full : full.left(plus), QCoreApplication::applicationName(),
                     plus < 0 ? QString() : full.mid(plus + 1)};
}

QString buildUserAgent(const std::function<PackageInfo()>& packageInfo, const QString& platformWord) {
  const QString prefix = QStringLiteral("Zoro/4.0 ");
  try {
    const PackageInfo info = packageInfo();
    // One arg call with all four values replaces in a single pass, so a "%2" inside a value stays
    // as it is.
    return prefix + QStringLiteral("Tovik/%1 (%2; build:%3; %4)")
                        .arg(info.version, info.packageName, info.buildNumber, platformWord);
  } catch (...) {
    qDebug().noquote() << "Unable to build the Tovik User-Agent: " + QString::fromStdString(currentFailureDetails());
    return prefix + QStringLiteral("Tovik (%1)").arg(platformWord);
  }
}

}  // namespace tovik
