// The menu data followed from a real database: the configuration's settings and the raw rows
// arrive, and a configuration that cannot be read keeps the previous settings.
#include "service/shared/menu/tray/tray_menu_data_watch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "core/db/app_database.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/interfaces/secret_protector.h"
#include "support/clear_secret_protector.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

// Delivers events until the condition holds. The bound only keeps a broken feed from hanging
// the test program; it is far beyond what any delivery takes.
template <typename Condition>
bool waitFor(Condition condition) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!condition() && elapsed.elapsed() < 30000) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return condition();
}

TEST(TrayMenuDataWatchTest, FollowsTheStoreAndKeepsSettingsWhenAConfigurationCannotBeRead) {
  setSecretProtector(std::make_shared<test::ClearSecretProtector>());
  test::TempDir dir;
  std::unique_ptr<AppDatabase> db = AppDatabase::createForFile(dir.file("db.sqlite"));
  {
    TrayMenuDataWatch watch(*db, nullptr);
    int failures = 0;
    QObject::connect(&watch, &TrayMenuDataWatch::failed, &watch, [&](std::exception_ptr) { ++failures; });

    runTask(ConnectionConfigDao(*db).commit(QStringLiteral(R"({"connection":{"expert":true,"rawId":4}})")));
    ASSERT_TRUE(waitFor([&] { return watch.data().settings.expert; }));
    EXPECT_EQ(watch.data().settings.rawId, 4);

    CoreConfigCompanion raw;
    raw.name = QStringLiteral("My raw");
    raw.type = QStringLiteral("raw");
    raw.data = std::optional<QString>(QStringLiteral("{}"));
    raw.tags = QString();
    raw.delay = std::int64_t(9000);
    raw.subId = std::int64_t(0);
    runTask(CoreConfigDao(*db).insertAssetRow(raw));
    ASSERT_TRUE(waitFor([&] { return watch.data().rawRows.size() == 1; }));
    EXPECT_EQ(watch.data().rawRows[0].name, QStringLiteral("My raw"));

    runTask(ConnectionConfigDao(*db).commit(QStringLiteral("{broken")));
    ASSERT_TRUE(waitFor([&] { return failures > 0; }));
    EXPECT_TRUE(watch.data().settings.expert);
  }
  db.reset();
  setSecretProtector(nullptr);
}

}  // namespace
}  // namespace tovik
