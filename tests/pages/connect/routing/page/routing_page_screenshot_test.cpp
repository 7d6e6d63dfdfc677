// The routing page drawn in every look with the three kinds of choice: smart routing, all via VPN
// (the current one), a standard route, an advanced template and a route that cannot be read; and
// with no routes at all, where the empty section offers the first route itself.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "../custom/custom_routing_fixture.h"
#include "pages/connect/routing/page/routing_page.h"
#include "pages/shared/kit_text.h"
#include "support/screenshots.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

class RoutingPageScreenshots : public test::CustomRoutingTest {
 protected:
  RoutingPage* build(QWidget& window, std::function<QCoro::Task<std::optional<bool>>()> chooseRouteKind = nullptr) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    RoutingPageController::Dependencies d;
    d.service = serviceDependencies();
    d.chooseRouteKind = std::move(chooseRouteKind);
    auto* page = new RoutingPage(db(), *coordinator, std::move(d));
    layout->addWidget(page);
    RoutingPageController* c = &page->controller();
    EXPECT_TRUE(test::waitUntil([c] { return c->state().configuration.has_value(); }));
    test::settle();
    return page;
  }
};

TEST_F(RoutingPageScreenshots, DrawsEveryKindOfChoiceInEveryVariant) {
  addRoute("Office", {domainRule("a", "a.com"), domainRule("b", "b.com")});
  test::run(RoutingProfileDao(db()).insertRow(
      RoutingProfileCompanion::insert(QStringLiteral("Broken"), QStringLiteral("!!"))));
  const QStringList blank = test::shootScreen(QStringLiteral("routing_page"), [&](QWidget& window) { build(window); });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

TEST_F(RoutingPageScreenshots, WithoutRoutesTheEmptySectionShowsAndNewRouteIsOffered) {
  QWidget window;
  window.resize(900, 1200);
  int asked = 0;
  RoutingPage* page = build(window, [&asked]() -> QCoro::Task<std::optional<bool>> {
    ++asked;
    co_return std::nullopt;
  });
  window.show();
  auto* empty = page->findChild<QWidget*>(QStringLiteral("routing-no-custom-routes"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isVisible());
  auto* add = page->findChild<QToolButton*>(QStringLiteral("routing-new-custom-route"));
  ASSERT_TRUE(add);
  EXPECT_TRUE(add->isEnabled());
  // The empty section's own "New custom route" starts the same new route as the app bar's plus.
  auto* first = empty->findChild<QPushButton*>(QStringLiteral("routing-empty-new-custom-route"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->isEnabled());
  EXPECT_EQ(kitText(first), QStringLiteral("New custom route"));
  first->click();
  EXPECT_TRUE(test::waitUntil([&] { return asked == 1; }));
  // The current mode's card carries its key on the badge; the others on Use.
  EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("routing-use-all")));
  EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("routing-use-smart")));
  EXPECT_TRUE(test::showsSomething(
      test::saveScreenshot(window, QStringLiteral("routing_page"), QStringLiteral("light_en_empty"))));
}

// A choice redraws the cards in place: the same cards, the badge and "Use" swapped over.
TEST_F(RoutingPageScreenshots, AChoiceShowsItselfInTheSameCards) {
  const std::int64_t office = addRoute("Office", {domainRule("a", "a.com")});
  QWidget window;
  window.resize(900, 1200);
  RoutingPage* page = build(window);
  window.show();
  QWidget* smart = page->findChild<QWidget*>(QStringLiteral("routing-smart"));
  QWidget* all = page->findChild<QWidget*>(QStringLiteral("routing-all"));
  QWidget* route = page->findChild<QWidget*>(QStringLiteral("routing-profile-%1").arg(office));
  ASSERT_TRUE(smart && all && route);
  auto* use = page->findChild<QPushButton*>(QStringLiteral("routing-use-smart"));
  ASSERT_TRUE(use);
  use->click();
  ASSERT_TRUE(test::waitUntil([&] {
    auto* badge = page->findChild<QLabel*>(QStringLiteral("routing-use-smart"));
    return badge && badge->isVisible() && !page->controller().state().busy;
  }));
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("routing-smart")), smart);
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("routing-all")), all);
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("routing-profile-%1").arg(office)), route);
  auto* useAll = page->findChild<QPushButton*>(QStringLiteral("routing-use-all"));
  ASSERT_TRUE(useAll);
  EXPECT_TRUE(useAll->isVisible());
}

}  // namespace
}  // namespace tovik
