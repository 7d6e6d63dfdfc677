// The rule page drawn in every look: a new rule with every condition closed, and a stored rule
// with its domains, port and more conditions open.

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "pages/connect/routing/custom/rule/custom_rule_page.h"
#include "support/screenshots.h"

namespace tovik {
namespace {

CustomRoutingRulePage* build(QWidget& window, std::optional<RoutingRuleState> rule) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new CustomRoutingRulePage(std::move(rule),
                                         []() -> QCoro::Task<RoutingGeodataIndex> { co_return RoutingGeodataIndex{}; });
  layout->addWidget(page);
  return page;
}

TEST(CustomRuleScreenshots, NewRule) {
  const QStringList blank =
      test::shootScreen(QStringLiteral("custom_rule"), [](QWidget& window) { build(window, std::nullopt); });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

TEST(CustomRuleScreenshots, StoredRuleWithOpenConditions) {
  RoutingRuleState rule;
  rule.ruleTag = "Office";
  rule.domain = {"geosite:cn", "example.com"};
  rule.port = Json("80, 443, 1000-2000");
  rule.protocol = {"tls"};
  rule.localOS = {"linux"};
  rule.action = RoutingRuleAction::direct;
  const auto open = [&](QWidget& window) {
    CustomRoutingRulePage* page = build(window, rule);
    for (const RoutingRuleCondition condition :
         {RoutingRuleCondition::domains, RoutingRuleCondition::port, RoutingRuleCondition::localOS}) {
      page->controller().toggleCondition(condition);
    }
  };
  const QStringList blank = test::shootScreen(QStringLiteral("custom_rule_open"), open);
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();

  // The whole form, down to the action, in a narrow and a wide window.
  for (const QSize size : {QSize(480, 1500), QSize(1300, 1300)}) {
    QWidget window;
    window.resize(size);
    open(window);
    window.show();
    const QString variant =
        size.width() > 720 ? QStringLiteral("light_en_wide_whole") : QStringLiteral("light_en_narrow_whole");
    EXPECT_TRUE(test::showsSomething(test::saveScreenshot(window, QStringLiteral("custom_rule_open"), variant)));
  }
}

}  // namespace
}  // namespace tovik
