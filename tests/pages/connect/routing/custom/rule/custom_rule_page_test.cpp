// The rule page as a user meets it: what a new rule shows, the rows of a condition and their
// remove buttons, the action and its hint, the network summary of a rule with two networks, the
// card header by window width, and a suggestion taken from the list under a field.

#include "pages/connect/routing/custom/rule/custom_rule_page.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/connect/routing/custom/rule/custom_rule_entries.h"
#include "pages/connect/routing/custom/rule/custom_rule_form.h"
#include "pages/connect/routing/custom/rule/custom_rule_parts.h"
#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_option_parts.h"
#include "support/settle.h"

namespace tovik {
namespace {

using C = RoutingRuleCondition;

// Each test builds the page in a real window with open(), works its widgets as a user would, then
// compares what the widgets show with the state the page's controller holds.
class CustomRulePageTest : public ::testing::Test {
 protected:
  // May be called again within one test: assigning the new window destroys the previous one and
  // the page inside it, so widget pointers taken before the call must not be used afterwards.
  void open(std::optional<RoutingRuleState> rule = std::nullopt, int width = 1000) {
    window = std::make_unique<QWidget>();
    window->resize(width, 900);
    auto* layout = new QVBoxLayout(window.get());
    // Without margins the page is exactly as wide as the window. The width test relies on this,
    // since default margins would leave the page narrower than 721 in a 721 wide window.
    layout->setContentsMargins(0, 0, 0, 0);
    // A fixed index: the holder's own tests read the store's.
    page = new CustomRoutingRulePage(std::move(rule), []() -> QCoro::Task<RoutingGeodataIndex> {
      // The exact code "cn" stands second on purpose of the ranking check: a suggestion list that
      // merely kept this order would begin with geolocation-cn.
      co_return RoutingGeodataIndex({{"geosite.dat", {"geolocation-cn", "cn", "tld-cn", "github"}}},
                                    {{"geoip.dat", {"cn", "private"}}});
    });
    // The layout makes the window the page's parent, so the window deletes it and the raw pointer
    // owns nothing.
    layout->addWidget(page);
    window->show();
    test::settle();
  }
  void TearDown() override {
    window.reset();
    test::settle();
  }

  CustomRoutingRuleForm& form() { return *page->form(); }
  QString summary(C condition) { return form().condition(condition)->header()->summary(); }
  // Asks whether the widget would show if the window did, so a hidden parent in between counts as
  // hidden, and a null widget counts as not shown.
  bool shown(QWidget* widget) { return widget && widget->isVisibleTo(window.get()); }
  // A null button fails the test, but the assertion leaves only this helper; the calling test runs
  // on.
  void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    button->click();
    test::settle();
  }

  std::unique_ptr<QWidget> window;
  CustomRoutingRulePage* page = nullptr;
};

TEST_F(CustomRulePageTest, NewRuleShowsItsDefaults) {
  open();
  EXPECT_EQ(form().nameField()->text(), "New rule");
  EXPECT_EQ(page->controller().state().name, "New rule");
  for (const C condition : {C::domains, C::ips, C::port}) {
    EXPECT_EQ(summary(condition), "Not set");
    EXPECT_FALSE(form().condition(condition)->header()->isExpanded());
    EXPECT_FALSE(shown(form().condition(condition)->editor()));
  }
  // A rule without a network matches both, so its summary reads "Any" where the conditions above
  // read "Not set".
  EXPECT_EQ(summary(C::network), "Any");
  EXPECT_EQ(form().moreConditions()->header()->summary(), "Not set");
  EXPECT_TRUE(form().actions()->segment(RoutingRuleAction::proxy)->isChecked());
  EXPECT_TRUE(shown(form().vpnHint()));
  EXPECT_EQ(page->saveButton()->text(), "Save");
  EXPECT_TRUE(page->saveButton()->isEnabled());
}

TEST_F(CustomRulePageTest, DomainRowsAndTheirRemoveButtons) {
  open();
  click(form().condition(C::domains)->header());
  ASSERT_TRUE(shown(form().condition(C::domains)->editor()));
  RuleEntryList* rows = form().entryList(C::domains);
  ASSERT_TRUE(rows->field(0));
  EXPECT_TRUE(rows->field(0)->text().isEmpty());
  EXPECT_EQ(rows->field(0)->placeholderText(), "Domain or geosite rule");
  // A single empty row has nothing to remove; text in it or a second row brings the button out.
  EXPECT_FALSE(shown(rows->removeButton(0)));

  QTest::keyClicks(rows->field(0), QStringLiteral("a"));
  test::settle();
  EXPECT_TRUE(shown(rows->removeButton(0)));
  EXPECT_EQ(summary(C::domains), "a");

  click(rows->addButton());
  ASSERT_TRUE(rows->field(1));
  EXPECT_TRUE(shown(rows->removeButton(0)));
  EXPECT_TRUE(shown(rows->removeButton(1)));
  EXPECT_EQ(rows->field(1)->accessibleName(), "Websites and domains 2");

  // Removing the first row moves the second up; it is then the only row and loses its button.
  QTest::keyClicks(rows->field(1), QStringLiteral("b.example"));
  click(rows->removeButton(0));
  ASSERT_FALSE(rows->field(1));
  // Rows are numbered by position, so the survivor's accessible name goes from "2" to "1".
  EXPECT_EQ(rows->field(0)->text(), "b.example");
  EXPECT_EQ(rows->field(0)->accessibleName(), "Websites and domains 1");
  EXPECT_EQ(page->controller().state().domains, QStringList{"b.example"});
  // Object names count from 1 as well, so no field named for the second place may remain anywhere
  // in the form.
  EXPECT_EQ(form().findChildren<QLineEdit*>(QStringLiteral("custom-rule-domains-2")).size(), 0);
}

TEST_F(CustomRulePageTest, TheActionDecidesTheVpnHint) {
  open();
  click(form().actions()->segment(RoutingRuleAction::direct));
  EXPECT_TRUE(form().actions()->segment(RoutingRuleAction::direct)->isChecked());
  EXPECT_FALSE(form().actions()->segment(RoutingRuleAction::proxy)->isChecked());
  EXPECT_FALSE(shown(form().vpnHint()));
  click(form().actions()->segment(RoutingRuleAction::block));
  EXPECT_FALSE(shown(form().vpnHint()));
  // Pressing the chosen segment again keeps it chosen.
  click(form().actions()->segment(RoutingRuleAction::block));
  EXPECT_TRUE(form().actions()->segment(RoutingRuleAction::block)->isChecked());
  click(form().actions()->segment(RoutingRuleAction::proxy));
  EXPECT_TRUE(shown(form().vpnHint()));
  EXPECT_EQ(page->controller().state().action, RoutingRuleAction::proxy);
}

TEST_F(CustomRulePageTest, AStoredRuleShowsItsConditions) {
  RoutingRuleState rule;
  rule.ruleTag = "Office";
  // The blanks around the second domain are left out of the summary.
  rule.domain = {"geosite:cn", " example.com "};
  rule.port = Json(443);
  // Both networks together restrict nothing, so this reads as "Any" in the summary and on the
  // picker.
  rule.network = Json("tcp,udp");
  // "ssh" is not one of the four offered protocols. It gets a chip of its own after them, labelled
  // with the stored text, so that the user can see it and switch it off.
  rule.protocol = {"tls", "ssh"};
  open(rule);
  EXPECT_EQ(form().nameField()->text(), "Office");
  EXPECT_EQ(summary(C::domains), "geosite:cn, example.com");
  EXPECT_EQ(summary(C::port), "443");
  EXPECT_EQ(summary(C::network), "Any");
  EXPECT_TRUE(form().networkPicker()->button()->text().startsWith("Any"));
  // The group's header names the conditions set inside it, here the protocols alone because no
  // operating system is chosen.
  EXPECT_EQ(form().moreConditions()->header()->summary(), "Application protocols");
  EXPECT_TRUE(shown(form().condition(C::protocol)));  // more conditions open
  EXPECT_EQ(summary(C::protocol), "tls, ssh");
  EXPECT_EQ(summary(C::localOS), "Any");

  click(form().condition(C::protocol)->header());
  RuleChipGroup* chips = form().chips(C::protocol);
  QStringList labels;
  QStringList chosen;
  for (QPushButton* chip : chips->chips()) {
    labels << chip->text();
    if (chip->isChecked()) chosen << chip->text();
  }
  EXPECT_EQ(labels, (QStringList{"HTTP", "TLS", "QUIC", "BitTorrent", "ssh"}));
  EXPECT_EQ(chosen, (QStringList{"TLS", "ssh"}));
  // A newly chosen value joins the end of the list, so the summary follows the order of choosing,
  // with http last although its chip is first.
  click(chips->chips()[0]);
  EXPECT_EQ(summary(C::protocol), "tls, ssh, http");

  // Choosing UDP from the menu.
  click(form().condition(C::network)->header());
  // Picked by position, so this depends on UDP being the third entry of the menu.
  QAction* udp = form().networkPicker()->menu()->actions().at(2);
  udp->trigger();
  test::settle();
  EXPECT_EQ(summary(C::network), "UDP");
  // The draft is read without saving; the choice has replaced the stored "tcp,udp".
  EXPECT_EQ(page->controller().draftRule().network, Json("udp"));
}

TEST_F(CustomRulePageTest, CardHeaderOnlyInAWideWindow) {
  for (const auto& [width, headerShown] : {std::pair{720, false}, std::pair{721, true}, std::pair{480, false}}) {
    open(std::nullopt, width);
    EXPECT_EQ(shown(form().cardHeader()), headerShown) << width;
  }
}

TEST_F(CustomRulePageTest, ASuggestionReplacesTheFieldText) {
  open();
  click(form().condition(C::domains)->header());
  QLineEdit* field = form().entryList(C::domains)->field(0);
  // A field gets keyboard focus only in the active window, and Qt connects a line edit to its
  // completer while it has focus.
  QApplication::setActiveWindow(window.get());
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("cn"));
  test::settle();
  QCompleter* completer = form().entryList(C::domains)->completer(0);
  // Stops here on an empty list, since the next check reads the first row. "cn" occurs in three of
  // the four website codes.
  ASSERT_GE(completer->model()->rowCount(), 1);
  EXPECT_EQ(completer->model()->index(0, 0).data().toString(), "geosite:cn");
  // Emits the signal that picking an entry would send, so the test needs no open popup.
  emit completer->activated(QStringLiteral("geosite:cn"));
  test::settle();
  EXPECT_EQ(field->text(), "geosite:cn");
  EXPECT_EQ(page->controller().state().domains, QStringList{"geosite:cn"});
}

}  // namespace
}  // namespace tovik
