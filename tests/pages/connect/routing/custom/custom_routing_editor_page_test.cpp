// The custom routing editor over a route of many rules, as a user works on it: only the rules in
// sight have rows, and an edit of the route's name shows itself without making the rows anew, so
// a keyboard user on a rule stays on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "custom_routing_fixture.h"
#include "pages/connect/routing/custom/custom_routing_editor_page.h"
#include "pages/connect/routing/custom/custom_rule_row.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

class CustomRoutingEditorPageTest : public test::CustomRoutingTest {};

TEST_F(CustomRoutingEditorPageTest, ManyRulesKeepOnlyTheRowsInSightAndAnEditKeepsThemAndTheFocus) {
  std::vector<RoutingRuleState> rules;
  for (int i = 0; i < 200; ++i) rules.push_back(domainRule("Rule " + std::to_string(i), "geosite:cn"));
  const std::int64_t routeId = addRoute("Many rules", rules);
  QWidget window;
  window.resize(900, 900);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  CustomRoutingEditorController::Dependencies d;
  d.service = serviceDependencies();
  auto* page = new CustomRoutingEditorPage(db(), *coordinator, transfer, routeId, std::move(d));
  layout->addWidget(page);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(
      test::waitUntil([&] { return page->controller().state().original.has_value() && window.isActiveWindow(); }));
  test::settle();
  const auto rowWidgets = [page] { return int(page->findChildren<CustomRuleRow*>().size()); };
  const int screenful = 900 / 68 + 10;
  EXPECT_GT(rowWidgets(), 0);
  EXPECT_LE(rowWidgets(), screenful);

  auto* name = page->findChild<QLineEdit*>(QStringLiteral("custom-routing-name"));
  auto* firstRule = page->findChild<QPushButton*>(QStringLiteral("custom-rule-open-0"));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(firstRule, nullptr);
  const int made = rowWidgets();
  firstRule->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), firstRule);
  name->setText(QStringLiteral("Many rules, renamed"));
  QMetaObject::invokeMethod(name, "textEdited", Q_ARG(QString, name->text()));
  test::settle();
  EXPECT_EQ(page->controller().state().name, QStringLiteral("Many rules, renamed"));
  EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("custom-rule-open-0")), firstRule);
  EXPECT_EQ(QApplication::focusWidget(), firstRule);
  EXPECT_EQ(rowWidgets(), made);
}

}  // namespace
}  // namespace tovik
