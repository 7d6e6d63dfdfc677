// Test entry point: a Qt application (offscreen) so that coroutines, timers and widgets
// have an event loop, and standard paths in test mode so no test touches the user's folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "core/plugins/plugin_loader.h"
#include "support/test_paths.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QStandardPaths::setTestModeEnabled(true);
  // A lock wait that never ends fails, naming both tasks, instead of hanging the test program.
  // The limit leaves room for a commit on a busy disk (its flush alone can take seconds) and
  // stays under the tests' own 20-second waits, so that a deadlock still shows as this error.
  if (qEnvironmentVariableIsEmpty("TOVIK_ASYNC_WAIT_LIMIT_MS")) qputenv("TOVIK_ASYNC_WAIT_LIMIT_MS", "15000");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TovikTests"));
  QApplication::setOrganizationName(QStringLiteral("TovikTests"));
  // The program's plugins are built beside the program, not beside the test programs.
  if (const QString build = tovik::test::testPath("TOVIK_BINARY_DIR"); !build.isEmpty())
    tovik::addPluginFolder(build + QStringLiteral("/runner"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
