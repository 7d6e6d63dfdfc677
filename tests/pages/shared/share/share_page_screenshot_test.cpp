// The share dialog of a stored server drawn in every look, with its QR image open.

#include <gtest/gtest.h>

#include <QTest>

#include "core/db/app_database.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/share/share_page.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

// Stores one server in a new database, opens its share page inside a dialog route on the window
// shootScreen hands over, and expects no picture to be reported blank. The page is asked for id 1,
// so this insert has to be the table's first. Loading must end before the QR image is toggled on,
// and the callback then waits until the state holds that image.
TEST(SharePageScreenshots, TheDialogWithItsQrImageDrawsInEveryVariant) {
  test::TempDir dir;
  auto db = AppDatabase::createForFile(dir.file(QStringLiteral("db.sqlite")));
  const QString json = QStringLiteral(R"({"name":"Office","outbounds":[{"protocol":"freedom"}]})");
  // The data column takes the JSON as Base64 of its UTF-8 bytes.
  test::runTask(db->customStatement(
      QStringLiteral("INSERT INTO core_config (name, type, tags, data, delay, sub_id) VALUES (?, 'raw', '', ?, 0, 0)"),
      {QStringLiteral("Office"), QString::fromLatin1(json.toUtf8().toBase64())}));

  const QStringList blank = test::shootScreen(QStringLiteral("share"), [&](QWidget& window) {
    auto* page = new SharePage(*db, {ShareType::config, 1});
    DialogRoute* route = DialogRoute::push(&window, {});
    route->setBody(page, [](QWidget& body, const QSize& size) {
      // A size of 800 x 600 gives the body QRect(100, 40, 600, 520).
      body.setGeometry(QRect(QPoint(size.width() / 8, 40), QSize(size.width() * 3 / 4, size.height() - 80)));
    });
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return !page->controller().state().loading; }));
    page->controller().toggleQr();
    ASSERT_TRUE(test::waitUntil([&] { return page->controller().state().qrCode.has_value(); }));
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
  test::runTask(db->close());
}

}  // namespace
}  // namespace tovik
