/*
 * Builds the fixed paths as plain text, without touching the disk.
 */
#include "core/ffi/vpn_constants.h"

#include "core/ffi/app_host_api.h"

namespace tovik {

namespace {

// Adds a slash only where one is needed: "/data" and "/data/" both give "/data/run" for "run", and
// an empty directory gives the relative "run".
QString join(const QString& directory, const QString& name) {
  if (directory.isEmpty()) return name;
  if (directory.endsWith(QLatin1Char('/'))) return directory + name;
  return directory + QLatin1Char('/') + name;
}

}  // namespace

VpnConstants::VpnConstants(QString tunFilesDir) : tunFilesDir_(std::move(tunFilesDir)) {}

VpnConstants VpnConstants::current() { return VpnConstants(AppHostApi::instance().tunFilesDir()); }

QString VpnConstants::runDir() const { return join(tunFilesDir_, QStringLiteral("run")); }

QString VpnConstants::startPath() const { return join(runDir(), QStringLiteral("start.json")); }

QString VpnConstants::datDir() const { return join(tunFilesDir_, QStringLiteral("dat")); }

}  // namespace tovik
