// The custom routing editor drawn in every look over a stored route with three rules (a website
// set sent direct, an address block list, a port rule through the VPN), plus the whole page at its
// widest and narrowest, and the page's name error on a cleared name.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "custom_routing_fixture.h"
#include "pages/connect/routing/custom/custom_routing_editor_page.h"
#include "pages/connect/routing/custom/custom_rule_row.h"
#include "pages/shared/kit_text.h"
#include "support/settle.h"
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
  EXPECT_EQ(kitText(error), QStringLiteral("Route name is required"));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(test::showsSomething(
      test::saveScreenshot(window, QStringLiteral("custom_routing_editor"), QStringLiteral("light_en_name_error"))));
}

// Whether the widget is drawn whole inside the window: nothing of it beyond the window's edges
// or cut off by the widgets it lies in.
bool wholeIn(QWidget& window, QWidget* widget) {
  if (!widget || !widget->isVisible()) return false;
  const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
  return window.rect().contains(inWindow) && widget->visibleRegion().boundingRect() == widget->rect();
}

TEST_F(CustomRoutingEditorScreenshots, ANarrowWindowFromTheStartShowsEveryRuleWhole) {
  // Names long enough to wrap in a narrow row.
  addRoute("Long names", {domainRule("Sites of the office that go out directly without the tunnel", "geosite:cn"),
                          domainRule("Blocked trackers of every advertising network we know", "geosite:ads",
                                     RoutingRuleAction::block)});
  const std::int64_t longNames = routes().back().id;
  for (const int width : {580, 480}) {
    SCOPED_TRACE(width);
    QWidget window;
    window.resize(width, 1600);  // narrow from the very first layout
    CustomRoutingEditorPage* page = build(window, longNames);
    window.show();
    test::settle();
    const QList<CustomRuleRow*> rows = page->findChildren<CustomRuleRow*>();
    ASSERT_EQ(rows.size(), 2);
    for (CustomRuleRow* row : rows) {
      // The name, summary and action stand one under the other inside the row, none on another.
      QList<QRect> lines;
      for (QLabel* label : row->body()->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QRect at(label->mapTo(row->body(), QPoint(0, 0)), label->size());
        EXPECT_TRUE(row->body()->rect().contains(at)) << label->text().toStdString();
        for (const QRect& other : lines) EXPECT_FALSE(at.intersects(other)) << label->text().toStdString();
        lines << at;
      }
      EXPECT_GE(lines.size(), 3);
    }
    EXPECT_TRUE(test::showsSomething(test::saveScreenshot(window, QStringLiteral("custom_routing_editor"),
                                                          QStringLiteral("light_en_narrow_start_%1").arg(width))));
  }
}

TEST_F(CustomRoutingEditorScreenshots, TheActionsAreWholeAtEveryWidth) {
  for (const int width : {580, 721, 900, 1200}) {
    SCOPED_TRACE(width);
    QWidget window;
    window.resize(width, 800);
    CustomRoutingEditorPage* page = build(window, routeId);
    window.show();
    test::settle();
    auto* save = page->findChild<QPushButton*>(QStringLiteral("custom-routing-save"));
    EXPECT_TRUE(wholeIn(window, save));
    EXPECT_TRUE(wholeIn(window, page->findChild<QPushButton*>(QStringLiteral("custom-routing-cancel"))));
    // The bar's padding keeps Save off the window's edges.
    const QRect saveAt(save->mapTo(&window, QPoint(0, 0)), save->size());
    EXPECT_GE(window.width() - saveAt.right(), 8);
    EXPECT_GE(window.height() - saveAt.bottom(), 8);
    if (width == 900) {
      EXPECT_TRUE(test::showsSomething(
          test::saveScreenshot(window, QStringLiteral("custom_routing_editor"), QStringLiteral("light_en_900"))));
    }
  }
}

TEST_F(CustomRoutingEditorScreenshots, ALongErrorScrollsInItsBoxAndIsNeverCut) {
  // The core refuses the route with a long explanation.
  QString refusal;
  for (int i = 1; i <= 40; ++i) refusal += QStringLiteral("Line %1 of the core's refusal of this route.\n").arg(i);
  QWidget window;
  window.resize(900, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  CustomRoutingEditorController::Dependencies d;
  d.service = serviceDependencies();
  d.service.testXray = [refusal](std::string) -> QCoro::Task<std::string> { co_return refusal.toStdString(); };
  auto* page = new CustomRoutingEditorPage(db(), *coordinator, transfer, routeId, std::move(d));
  layout->addWidget(page);
  window.show();
  ASSERT_TRUE(test::waitUntil([page] { return page->controller().state().original.has_value(); }));
  page->findChild<QPushButton*>(QStringLiteral("custom-routing-save"))->click();
  ASSERT_TRUE(test::waitUntil([page] { return page->controller().state().error.has_value(); }));
  test::settle();

  auto* text = page->findChild<QLabel*>(QStringLiteral("routing-page-error"));
  auto* box = page->findChild<QScrollArea*>(QStringLiteral("routing-page-error-box"));
  ASSERT_TRUE(text && box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(text->text().contains(QStringLiteral("Line 40 of the core's refusal")));
  EXPECT_LE(box->height(), window.height() / 4);
  // The rest of the message is a scroll away, not cut off.
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));
  EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
  // Between the body and the action bar, on screen and in the order Tab goes; its text selectable.
  auto* cancel = page->findChild<QPushButton*>(QStringLiteral("custom-routing-cancel"));
  auto* rules = page->findChild<QWidget*>(QStringLiteral("custom-rules"));
  ASSERT_TRUE(cancel && rules);
  QWidget* body = rules;
  while (body && !qobject_cast<QScrollArea*>(body)) body = body->parentWidget();
  ASSERT_TRUE(body);
  EXPECT_GE(box->mapTo(page, QPoint(0, 0)).y(), body->mapTo(page, QPoint(0, body->height())).y());
  EXPECT_LE(box->mapTo(page, QPoint(0, box->height())).y(), cancel->mapTo(page, QPoint(0, 0)).y());
  // Tab goes from the box to the actions, not back to the page's top.
  ASSERT_TRUE(box->focusPolicy() & Qt::TabFocus);
  QWidget* next = box->nextInFocusChain();
  while (next != box && (box->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus))) {
    next = next->nextInFocusChain();
  }
  EXPECT_EQ(next, cancel);
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(test::showsSomething(
      test::saveScreenshot(window, QStringLiteral("custom_routing_editor"), QStringLiteral("light_en_long_error"))));
}

// Holding a rule's handle and moving the pointer drags the row with the pointer while the rows it
// passes make room; letting go lands it there.
TEST_F(CustomRoutingEditorScreenshots, ADraggedRuleFollowsThePointerAndTheOthersMakeRoom) {
  QWidget window;
  window.resize(900, 1400);
  CustomRoutingEditorPage* page = build(window, routeId);
  window.show();
  test::settle();
  const std::vector<CustomRuleRow*> rows = {page->ruleRow(0), page->ruleRow(1), page->ruleRow(2)};
  for (CustomRuleRow* row : rows) ASSERT_NE(row, nullptr);
  const std::vector<int> tops = {rows[0]->y(), rows[1]->y(), rows[2]->y()};
  QToolButton* handle = rows[0]->handle();
  const QPointF inside(handle->width() / 2.0, handle->height() / 2.0);
  const QPointF start = handle->mapToGlobal(inside);
  const auto send = [&](QEvent::Type type, int dy) {
    const QPointF global = start + QPointF(0, dy);
    QMouseEvent event(type, inside + QPointF(0, dy), global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &event);
  };
  send(QEvent::MouseButtonPress, 0);
  QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
  ASSERT_TRUE(rows[0]->dragging());
  // Past the second row's middle: the first row follows, the second moves up into its place.
  const int delta = rows[1]->y() + rows[1]->height() / 2 - (tops[0] + rows[0]->height() / 2) + 5;
  send(QEvent::MouseMove, delta);
  EXPECT_EQ(rows[0]->y(), tops[0] + delta);
  EXPECT_EQ(rows[1]->y(), tops[0]);
  EXPECT_EQ(rows[2]->y(), tops[2]) << "a row not passed stays";
  EXPECT_TRUE(test::showsSomething(
      test::saveScreenshot(window, QStringLiteral("custom_routing_editor"), QStringLiteral("light_en_dragging"))));
  send(QEvent::MouseButtonRelease, delta);
  ASSERT_TRUE(test::waitUntil([&] { return page->controller().state().rules.at(1).ruleTag == "Local sites"; }));
  EXPECT_EQ(page->controller().state().rules.at(0).ruleTag, "Block ads");
}

}  // namespace
}  // namespace tovik
