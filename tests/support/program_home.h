#pragma once

// A home of its own for a test that starts the real Tovik program: its folders, runtime folder
// and configuration under a temporary folder, no display and no session bus, and the automatic
// update check marked as done just now so that the program stays off the network.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include "support/temp_dir.h"

namespace tovik::test {

// The environment to start the program with, its runtime folder made and owner-only.
inline QProcessEnvironment programEnvironment(const TempDir& dir) {
  const QString runtime = dir.file("runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", dir.path());
  environment.insert("XDG_RUNTIME_DIR", runtime);
  environment.insert("XDG_DATA_HOME", dir.file("data"));
  environment.insert("XDG_CONFIG_HOME", dir.file("config"));
  environment.insert("XDG_CACHE_HOME", dir.file("cache"));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.file("no-bus"));
  environment.remove("DISPLAY");
  return environment;
}

// Writes preferences in which the automatic update check ran just now; false when it cannot.
inline bool markUpdateCheckDone(const TempDir& dir) {
  const QString config = dir.file("config/Tovik/Tovik");
  QDir().mkpath(config);
  QFile preferences(config + "/preferences.json");
  if (!preferences.open(QIODevice::WriteOnly)) return false;
  preferences.write(
      QStringLiteral("{\"app2.appUpdateLastCheckTimestamp\": %1}").arg(QDateTime::currentSecsSinceEpoch()).toUtf8());
  return true;
}

}  // namespace tovik::test
