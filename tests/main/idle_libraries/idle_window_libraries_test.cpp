// The real program, started as a user starts it, draws its window without loading the libraries
// that only a few actions need (the QR code reader and writer, the secret store and the cipher
// behind it, the JSON editor's code component, the image formats the window never shows): each
// comes with its plugin on first use.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "support/program_home.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

// Libraries an idle window must not hold: the plugins, what they link, and what probing every
// image format would load.
const char* const kDeferred[] = {"libtovik_qr_reader",   "libtovik_qr_writer", "libtovik_secret_store",
                                 "libtovik_code_editor", "libZXing",           "libqrencode",
                                 "libsecret-1",          "libqscintilla2",     "libgio-2.0",
                                 "imageformats/libqtiff"};

TEST(IdleWindowLibraries, TheDrawnWindowHoldsNoneOfThePluginLibraries) {
  const QString program = test::requiredTestPath("TOVIK_APP_PROGRAM");
  // The plugins are built beside the program; otherwise "not loaded" would prove nothing.
  for (const char* plugin :
       {"libtovik_qr_reader.so", "libtovik_qr_writer.so", "libtovik_secret_store.so", "libtovik_code_editor.so"})
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(program).dir().filePath(plugin))) << plugin;

  test::TempDir dir;
  ASSERT_TRUE(test::markUpdateCheckDone(dir));

  QProcess tovik;
  tovik.setProcessEnvironment(test::programEnvironment(dir));
  tovik.setProcessChannelMode(QProcess::MergedChannels);
  tovik.start(program, {});
  ASSERT_TRUE(tovik.waitForStarted(10000));
  QByteArray output;
  QElapsedTimer waited;
  waited.start();
  while (!output.contains("Tovik window drawn") && waited.elapsed() < 120000 && tovik.state() == QProcess::Running) {
    tovik.waitForReadyRead(100);
    output += tovik.readAll();
  }
  ASSERT_TRUE(output.contains("Tovik window drawn")) << output.toStdString();
  // The start goes on after the first frame (services, the first lists): let it settle.
  tovik.waitForFinished(3000);
  QFile maps(QStringLiteral("/proc/%1/maps").arg(tovik.processId()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray mapped = maps.readAll();
  tovik.terminate();
  if (!tovik.waitForFinished(10000)) tovik.kill();
  ASSERT_TRUE(mapped.contains("libapp.so"));
  for (const char* library : kDeferred) EXPECT_FALSE(mapped.contains(library)) << library << " is loaded";
}

}  // namespace
}  // namespace tovik
