// Where the program's plugins are looked for: the program's own folder and the folders added to
// the loader, never Qt's library paths (its plugin folder or QT_PLUGIN_PATH).

#include "core/plugins/plugin_loader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "core/plugins/interfaces/qr_code_writer_plugin.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

TEST(PluginLoader, TakesAPluginFromAnAddedFolderButNotFromQtsLibraryPaths) {
  test::TempDir dir;
  const QString folder = dir.file(QStringLiteral("plugins"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // A copy of a built plugin under a name nothing else loads, in a folder of its own.
  const QString built = test::testPath("TOVIK_BINARY_DIR") + QStringLiteral("/runner/libtovik_qr_writer.so");
  ASSERT_TRUE(QFile::copy(built, folder + QStringLiteral("/libtovik_copied_writer.so"))) << built.toStdString();

  QCoreApplication::addLibraryPath(folder);
  try {
    loadPlugin(QStringLiteral("tovik_copied_writer"));
    ADD_FAILURE() << "loaded from one of Qt's library paths";
  } catch (const StateError& error) {
    EXPECT_NE(std::string(error.what()).find("tovik_copied_writer"), std::string::npos) << error.what();
  }
  QCoreApplication::removeLibraryPath(folder);

  addPluginFolder(folder);
  const std::optional<QrModules> code =
      loadPluginInterface<QrCodeWriterPlugin>(QStringLiteral("tovik_copied_writer")).encode("tovik");
  ASSERT_TRUE(code.has_value());
  EXPECT_GT(code->width, 0);
}

}  // namespace
}  // namespace tovik
