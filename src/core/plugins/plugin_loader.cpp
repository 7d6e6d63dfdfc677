#include "core/plugins/plugin_loader.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QThread>
#include <map>
#include <mutex>

namespace tovik {

QObject& loadPlugin(const QString& name) {
  static std::mutex mutex;
  static std::map<QString, QObject*> loaded;
  std::lock_guard lock(mutex);
  if (const auto found = loaded.find(name); found != loaded.end()) return *found->second;
  // A bare name is looked up in QCoreApplication::libraryPaths(), which holds the program's folder.
  QPluginLoader loader(name);
  QObject* root = loader.instance();
  if (!root) {
    throw StateError("The program's component " + name.toStdString() +
                     " could not be loaded: " + loader.errorString().toStdString());
  }
  // The root object lives as long as the process; a pool thread that loaded it may end first.
  if (QCoreApplication* application = QCoreApplication::instance();
      application && root->thread() != application->thread())
    root->moveToThread(application->thread());
  loaded.emplace(name, root);
  return *root;
}

}  // namespace tovik
