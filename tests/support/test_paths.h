#pragma once

// Folders and built files that tests read, given at run time rather than compiled in, so that
// an object file does not depend on where the checkout lives and a fresh clone's build is served
// from the compiler cache. CTest passes them in the environment; a test program started by hand
// reads the same names from the "<program>.paths" file the build writes beside it.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace tovik::test {

// The value of `name` ("TOVIK_SOURCE_DIR", "TOVIK_TEST_DATA_DIR", ...), empty when neither the
// environment nor the paths file gives it.
inline QString testPath(const char* name) {
  const QByteArray fromEnvironment = qgetenv(name);
  if (!fromEnvironment.isEmpty()) return QString::fromLocal8Bit(fromEnvironment);
  QFile file(QCoreApplication::applicationFilePath() + QStringLiteral(".paths"));
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray prefix = QByteArray(name) + '=';
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.startsWith(prefix)) return QString::fromLocal8Bit(line.mid(prefix.size()));
    }
  }
  return {};
}

// The same, failing the running test when it is not given.
inline QString requiredTestPath(const char* name) {
  QString value = testPath(name);
  if (value.isEmpty()) ADD_FAILURE() << name << " is not set: run the test through ctest or rebuild it";
  return value;
}

inline QString sourceDir() { return requiredTestPath("TOVIK_SOURCE_DIR"); }
inline QString testDataDir() { return requiredTestPath("TOVIK_TEST_DATA_DIR"); }
inline QString testDataFile(const QString& name) { return testDataDir() + QLatin1Char('/') + name; }

}  // namespace tovik::test
