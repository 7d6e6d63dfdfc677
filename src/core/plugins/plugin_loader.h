#pragma once

// The program's own plugins: small libraries beside the program, each implementing one of our
// interfaces over a library that most sessions never need (the QR code reader and writer, the
// secret store). Each is loaded the first time it is asked for and then kept for the process, so
// those libraries cost nothing at start and nothing in an idle window. The build still names
// every library: each plugin links its own.

#include <QObject>
#include <QString>

#include "core/errors/errors.h"

namespace tovik {

// The root object of the plugin `name` ("tovik_qr_reader" is the file libtovik_qr_reader.so),
// searched in the program's own folder, then in the folders given to addPluginFolder, in that
// order; loaded once and kept. Safe from any thread. Fails with a StateError that names the
// plugin and the reason when it is missing or cannot be loaded.
QObject& loadPlugin(const QString& name);

// One more folder to search after the program's own (a build whose programs do not sit beside
// the plugins, such as the tests'). Safe from any thread.
void addPluginFolder(const QString& folder);

// The plugin's implementation of `Interface` (declared with Q_DECLARE_INTERFACE).
template <typename Interface>
Interface& loadPluginInterface(const QString& name) {
  auto* found = qobject_cast<Interface*>(&loadPlugin(name));
  if (!found) throw StateError("The program's component " + name.toStdString() + " is of another version");
  return *found;
}

}  // namespace tovik
