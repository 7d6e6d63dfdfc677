// The custom routing editor drawn in every look over a stored route with three rules (a website
// set sent direct, an address block list, a port rule through the VPN), plus the whole page at its
// widest and narrowest, and the page's name error on a cleared name.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>

#include "custom_routing_fixture.h"
#include "pages/connect/routing/custom/custom_routing_editor_page.h"
#include "support/screenshots.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

class CustomRoutingEditorScreenshots : public test::CustomRoutingTest {
 protected:
  void SetUp() override {
    CustomRoutingTest::SetUp();
    RoutingRuleState ads;
    ads.ruleTag = "Block ads";
    ads.ip = {"geoip:ads", "10.1.0.0/16"};
    ads.action = RoutingRuleAction::block;
    RoutingRuleState ports;
    ports.port = Json("80, 443, 1000-2000");
    ports.network = Json("tcp,udp");
    routeId = addRoute("Office", {domainRule("Local sites", "geosite:cn"), ads, ports});
  }

  CustomRoutingEditorPage* build(QWidget& window, std::optional<std::int64_t> id) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    CustomRoutingEditorController::Dependencies d;
    d.service = serviceDependencies();
    auto* page = new CustomRoutingEditorPage(db(), *coordinator, transfer, id, std::move(d));
    layout->addWidget(page);
    EXPECT_TRUE(test::waitUntil([page] { return page->controller().state().original.has_value(); }));
    return page;
  }

  std::int64_t routeId = 0;
};

TEST_F(CustomRoutingEditorScreenshots, DrawsInEveryVariantAndWholeAtBothEnds) {
  const QStringList blank =
      test::shootScreen(QStringLiteral("custom_routing_editor"), [&](QWidget& window) { build(window, routeId); });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();

  for (const QSize size : {QSize(1700, 2600), QSize(480, 3800)}) {
    QWidget window;
    window.resize(size);
    build(window, routeId);
    window.show();
    const QString variant =
        size.width() > 1000 ? QStringLiteral("light_en_max_whole") : QStringLiteral("light_en_narrow_whole");
    EXPECT_TRUE(test::showsSomething(test::saveScreenshot(window, QStringLiteral("custom_routing_editor"), variant)));
  }
}

TEST_F(CustomRoutingEditorScreenshots, ANewRouteWithAClearedNameShowsTheErrorAndCannotBeSaved) {
  QWidget window;
  window.resize(900, 1400);
  CustomRoutingEditorPage* page = build(window, std::nullopt);
  window.show();
  auto* name = page->findChild<QLineEdit*>(QStringLiteral("custom-routing-name"));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->text(), QStringLiteral("Custom Routing 1"));
  auto* save = page->findChild<QPushButton*>(QStringLiteral("custom-routing-save"));
  ASSERT_TRUE(save);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("custom-routing-delete")));
  name->clear();
  QMetaObject::invokeMethod(name, "textEdited", Q_ARG(QString, QString()));
  auto* error = page->findChild<QLabel*>(QStringLiteral("custom-routing-name-error"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), QStringLiteral("Route name is required"));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(test::showsSomething(
      test::saveScreenshot(window, QStringLiteral("custom_routing_editor"), QStringLiteral("light_en_name_error"))));
}

}  // namespace
}  // namespace tovik
