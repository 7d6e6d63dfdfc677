#include "core/plugins/plugin_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QStringList>
#include <QThread>
#include <map>
#include <mutex>

namespace tovik {

namespace {

std::mutex& loaderMutex() {
  static std::mutex mutex;
  return mutex;
}

// Folders added by the process itself, searched after the program's own folder.
QStringList& addedFolders() {
  static QStringList folders;
  return folders;
}

// Where a plugin may come from: the program's folder, then the added folders. Qt's own library
// paths (its plugin folder, QT_PLUGIN_PATH) are never searched, so a file of the same name
// elsewhere on the machine is never taken for ours.
QStringList searchedFolders() {
  QStringList folders;
  if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath();
  folders << addedFolders();
  folders.removeDuplicates();
  return folders;
}

QObject* loadFromFolders(const QString& name) {
  const QStringList folders = searchedFolders();
  for (const QString& folder : folders) {
    // An absolute path without prefix or suffix is looked up in that folder alone, with the
    // platform's library prefix and suffix ("libNAME.so", "NAME.dll").
    QPluginLoader loader(QDir(folder).absoluteFilePath(name));
    if (loader.fileName().isEmpty()) continue;
    if (QObject* root = loader.instance()) return root;
    throw StateError("The program's component " + name.toStdString() +
                     " could not be loaded: " + loader.errorString().toStdString());
  }
  throw StateError("The program's component " + name.toStdString() + " was not found in " +
                   folders.join(QStringLiteral(", ")).toStdString());
}

}  // namespace

void addPluginFolder(const QString& folder) {
  std::lock_guard lock(loaderMutex());
  addedFolders().append(QDir(folder).absolutePath());
}

QObject& loadPlugin(const QString& name) {
  static std::map<QString, QObject*> loaded;
  std::lock_guard lock(loaderMutex());
  if (const auto found = loaded.find(name); found != loaded.end()) return *found->second;
  QObject* root = loadFromFolders(name);
  // The root object lives as long as the process; a pool thread that loaded it may end first.
  if (QCoreApplication* application = QCoreApplication::instance();
      application && root->thread() != application->thread())
    root->moveToThread(application->thread());
  loaded.emplace(name, root);
  return *root;
}

}  // namespace tovik
