// A custom route through the application's real window over a temporary profile: create it from
// the routing page with a domain rule and a region rule (each on the rule page), move the region
// rule to the top, save, choose it on the routing page, then delete it, which leaves smart
// routing selected.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "core/db/connection_config_dao.h"
#include "core/db/routing_profile_dao.h"
#include "pages/connect/routing/custom/custom_routing_editor_page.h"
#include "pages/connect/routing/custom/custom_rule_row.h"
#include "pages/connect/routing/custom/rule/custom_rule_entries.h"
#include "pages/connect/routing/custom/rule/custom_rule_form.h"
#include "pages/connect/routing/custom/rule/custom_rule_page.h"
#include "pages/connect/routing/custom/rule/custom_rule_parts.h"
#include "pages/connect/routing/page/routing_page.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;
using C = RoutingRuleCondition;

class CustomRoutingJourney : public test::AppWindowFixture {
 protected:
  ConnectionConfiguration stored() {
    const QString text = runTask(ConnectionConfigDao(services().database()).read()).configurationJson;
    return ConnectionConfiguration::fromJson(parseJson(text.toStdString()));
  }
  std::vector<RoutingProfileData> routes() { return runTask(RoutingProfileDao(services().database()).allRows()); }

  template <typename Page>
  Page* waitForPage() {
    Page* page = nullptr;
    EXPECT_TRUE(test::waitUntil([&] { return (page = qobject_cast<Page*>(router().currentPage())) != nullptr; }))
        << "at " << router().location().toStdString();
    test::settle();
    return page;
  }

  // Adds a rule on the rule page: its name, one value of a condition, and its action.
  void addRule(const QString& name, C condition, const QString& value, RoutingRuleAction action) {
    click(waitForNamed<QPushButton>(QStringLiteral("Add rule")));
    auto* page = waitForPage<CustomRoutingRulePage>();
    ASSERT_TRUE(page);
    CustomRoutingRuleForm& form = *page->form();
    form.nameField()->selectAll();
    type(form.nameField(), name);
    click(form.condition(condition)->header());
    type(form.entryList(condition)->field(0), value);
    click(form.actions()->segment(action));
    click(page->saveButton());
    ASSERT_TRUE(waitForPage<CustomRoutingEditorPage>());
  }
};

TEST_F(CustomRoutingJourney, CreateReorderChooseAndDeleteACustomRoute) {
  // No control of the shell opens the routing page yet: go to its route.
  go(QStringLiteral("/connect/routing"));
  RoutingPage* routing = waitForPage<RoutingPage>();
  ASSERT_TRUE(routing);
  click(waitForNamed<QToolButton>(QStringLiteral("New custom route")));
  click(waitForNamed<QPushButton>(QStringLiteral("Normal configuration")));

  auto* editor = waitForPage<CustomRoutingEditorPage>();
  ASSERT_TRUE(editor);
  auto* name = waitForNamed<QLineEdit>(QStringLiteral("Name"));
  ASSERT_TRUE(test::waitUntil([name] { return name->text() == QStringLiteral("Custom Routing 1"); }));
  name->selectAll();
  type(name, QStringLiteral("Office"));

  addRule(QStringLiteral("Example sites"), C::domains, QStringLiteral("example.com"), RoutingRuleAction::direct);
  addRule(QStringLiteral("China"), C::ips, QStringLiteral("geoip:cn"), RoutingRuleAction::block);
  editor = waitForPage<CustomRoutingEditorPage>();
  ASSERT_EQ(editor->controller().state().rules.size(), 2u);

  // The region rule moves to the top through its position menu.
  click(waitForNamed<QToolButton>(QStringLiteral("Change position of China")));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Position 1"));
  menu->actions().at(0)->trigger();
  menu->close();
  test::settle();
  EXPECT_TRUE(waitForNamed<QToolButton>(QStringLiteral("Change position of China")));
  EXPECT_EQ(editor->controller().ruleName(0), QStringLiteral("China"));
  EXPECT_TRUE(routes().empty());  // nothing stored before Save

  click(named<QPushButton>(QStringLiteral("Save")));
  routing = waitForPage<RoutingPage>();
  ASSERT_TRUE(routing);
  ASSERT_EQ(routes().size(), 1u);
  const RoutingProfileData row = routes()[0];
  EXPECT_EQ(row.name, QStringLiteral("Office"));
  const RoutingProfileState saved = RoutingProfileStateDb::read(row);
  ASSERT_EQ(saved.rules().size(), 2u);
  EXPECT_EQ(saved.rules()[0].ip, std::vector<std::string>{"geoip:cn"});
  EXPECT_EQ(saved.rules()[0].action, RoutingRuleAction::block);
  EXPECT_EQ(saved.rules()[1].domain, std::vector<std::string>{"example.com"});
  EXPECT_EQ(saved.rules()[1].action, RoutingRuleAction::direct);

  // Choose it on the routing page: its card now carries the "Current selection" badge.
  click(waitForNamed<QPushButton>(QStringLiteral("Use Office")));
  ASSERT_TRUE(test::waitUntil([this] { return stored().connection.trafficMode == TrafficMode::custom; }));
  EXPECT_EQ(stored().connection.customId, row.id);
  EXPECT_TRUE(waitForNamed<QLabel>(QStringLiteral("Current selection")));
  ASSERT_TRUE(test::waitUntil([this] { return !named<QPushButton>(QStringLiteral("Use Office")); }));

  // Delete it: the question says smart routing takes over, and it does.
  click(waitForNamed<QPushButton>(QStringLiteral("Delete Office")));
  click(waitForNamed<QPushButton>(QStringLiteral("Delete and use Smart Routing")));
  ASSERT_TRUE(test::waitUntil([this] { return routes().empty(); }));
  EXPECT_EQ(stored().connection.trafficMode, TrafficMode::smart);
  EXPECT_FALSE(stored().connection.customId);
  ASSERT_TRUE(test::waitUntil([routing] { return routing->controller().state().profiles.empty(); }));
  EXPECT_FALSE(named<QPushButton>(QStringLiteral("Delete Office")));
}

}  // namespace
}  // namespace tovik
