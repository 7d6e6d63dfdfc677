// The smart routing editor drawn in every look over a loaded configuration (a region, the lowest
// latency over two entries, a final exit), plus whole-page pictures at its widest and narrowest.

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "pages/connect/routing/smart/smart_routing_editor_page.h"
#include "smart_routing_fixture.h"
#include "support/screenshots.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

class SmartRoutingEditorScreenshots : public test::SmartRoutingPageTest {
 protected:
  void SetUp() override {
    SmartRoutingPageTest::SetUp();
    const std::int64_t exit = addServer("Frankfurt exit");
    ConnectionConfiguration config = stored();
    SmartRoutingSettings::Fields fields = config.connection.smart.fields();
    fields.directRegions = {"DE", "CN", "RU"};
    fields.entryCount = 2;
    fields.finalExitId = exit;
    fields.blockAds = true;
    fields.selection.type = "leastPing";
    config.connection.smart = SmartRoutingSettings(fields);
    store(config);
  }

  SmartRoutingEditorPage* build(QWidget& window) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new SmartRoutingEditorPage(db(), *coordinator, dependencies());
    layout->addWidget(page);
    EXPECT_TRUE(test::waitUntil([page] { return page->controller().state().original.has_value(); }));
    return page;
  }
};

TEST_F(SmartRoutingEditorScreenshots, DrawsInEveryVariantAndWholeAtBothEnds) {
  const QStringList blank =
      test::shootScreen(QStringLiteral("smart_routing_editor"), [&](QWidget& window) { build(window); });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();

  // The whole page: at its widest (the body stops at 1220) and in a narrow window.
  for (const QSize size : {QSize(1700, 2300), QSize(480, 3600)}) {
    QWidget window;
    window.resize(size);
    build(window);
    window.show();
    const QString variant =
        size.width() > 1000 ? QStringLiteral("light_en_max_whole") : QStringLiteral("light_en_narrow_whole");
    EXPECT_TRUE(test::showsSomething(test::saveScreenshot(window, QStringLiteral("smart_routing_editor"), variant)));
  }
}

}  // namespace
}  // namespace tovik
