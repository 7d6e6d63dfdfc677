#pragma once

// Whether this process may run the core directly, and the command that starts it otherwise.
// The core needs to create a TUN device and set routes: it runs directly when this process is
// root or when the core binary carries the network capabilities as effective file
// capabilities; otherwise it is started through the system's authorisation prompt (pkexec).

#include <QString>
#include <QStringList>

namespace tovik {

// True when the real, effective and saved user ids are all 0.
bool runningAsRoot();

// True when the file carries cap_net_admin and cap_net_raw in its permitted set with the
// effective flag (read from its security.capability attribute, no external tool).
bool fileHasNetworkCapabilities(const QString& path);

// Root, or a core binary with the network capabilities.
bool mayRunCoreDirectly(const QString& corePath);

// A program and its argument vector; never interpreted by a shell.
struct LaunchCommand {
  QString program;
  QStringList arguments;
  bool operator==(const LaunchCommand&) const = default;
};

// The core itself when direct, else pkexecPath with the core's path and its arguments.
LaunchCommand coreLaunchCommand(const QString& corePath, const QStringList& arguments, bool direct,
                                const QString& pkexecPath);

}  // namespace tovik
