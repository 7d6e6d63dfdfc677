// The Linux desktop entry registers the application as the handler of "tovik:" links.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "support/test_paths.h"

namespace tovik {
namespace {

// Checks the Linux desktop entry in two ways: the system's desktop-file-validate tool judges the
// whole file, then a small line reader fetches single keys that decide whether links open the
// program. The reader yields an empty string when the file or the key is missing, so the MimeType
// and Exec checks then fail instead of crashing. The path starts at TOVIK_SOURCE_DIR.
QString entryPath() { return QDir(test::requiredTestPath("TOVIK_SOURCE_DIR")).filePath("assets/linux/tovik.desktop"); }

// The value of `key` in the [Desktop Entry] group.
QString valueOf(const QString& key) {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  bool inMain = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    // Every group header resets the flag, so a key of the same name in another group, such as an
    // action's own Exec, is not taken.
    if (line.startsWith(QLatin1Char('['))) inMain = line == QStringLiteral("[Desktop Entry]");
    // The "=" is part of the match, so a longer key that merely begins with `key` does not count.
    if (inMain && line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
  }
  return {};
}

TEST(DesktopEntry, PassesTheValidatorAndHandlesTheLinkScheme) {
  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  ASSERT_FALSE(validator.isEmpty())
      << "desktop-file-validate is missing (scripts/setup.sh installs desktop-file-utils)";
  QProcess process;
  process.start(validator, {entryPath()});
  ASSERT_TRUE(process.waitForFinished(30000));
  const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
  // The validator can print warnings and still exit with 0, so silence is required as well.
  EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();

  EXPECT_TRUE(
      valueOf(QStringLiteral("MimeType")).split(QLatin1Char(';')).contains(QStringLiteral("x-scheme-handler/tovik")));
  // The link reaches the program as one argument.
  const QStringList exec = valueOf(QStringLiteral("Exec")).split(QLatin1Char(' '));
  EXPECT_EQ(exec.value(0), QStringLiteral("Tovik"));
  EXPECT_TRUE(exec.contains(QStringLiteral("%u")));
}

}  // namespace
}  // namespace tovik
