// The final-exit picker page over a thousand stored servers, as a user meets it: only the rows in
// sight exist as widgets when it opens, after a choice, a search and a latency result, and a
// changed row shows its change in the same widget (which keeps the keyboard focus).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <set>

#include "core/db/subscription_dao.h"
#include "pages/connect/routing/exit_picker/server_exit_picker_page.h"
#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_choice_row.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "support/coordinator/coordinator_host_fixture.h"
#include "pages/theme/app_theme.h"
#include "support/settle.h"
#include "support/style_change_count.h"

namespace tovik {
namespace {

class ServerExitPickerPageTest : public test::CoordinatorTest {
 protected:
  void TearDown() override {
    window.reset();
    settle();
    coordinator.reset();
    CoordinatorTest::TearDown();
  }

  // `shown`: the window is shown at once; otherwise the caller shows it.
  ServerExitPickerPage& open(ServerExitPickerParams params, bool shown = true) {
    coordinator = make();
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    page = new ServerExitPickerPage(db(), *coordinator, std::move(params), nullptr, std::chrono::milliseconds(0));
    layout->addWidget(page);
    if (shown) window->show();
    return *page;
  }

  // An app-managed subscription stored under `name`.
  SubscriptionData subscriptionNamed(const QString& name) {
    SubscriptionData named = *run(SubscriptionDao(db()).searchRow(addSubscription(QStringLiteral("appManaged"))));
    named.name = name;
    run(SubscriptionDao(db()).updateRow(named));
    return named;
  }

  // Row widgets shown that the list does not show a row in: one made ahead of the list and left
  // standing in the card, unbound.
  int unboundRowsShown() const {
    std::set<QWidget*> bound;
    for (const int index : page->rowList().boundRows()) bound.insert(page->rowList().widgetAt(index));
    int unbound = 0;
    for (QWidget* row : page->rowList().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (row->isVisibleTo(window.get()) && !bound.count(row)) ++unbound;
    }
    return unbound;
  }
  // Every row widget the list has made, in sight or kept for reuse.
  int rowWidgets() const { return static_cast<int>(page->rowList().findChildren<RoutingChoiceRow*>().size()); }
  // The rows a screenful of the list holds, and the few around it.
  int screenful() const { return page->rowList().window()->height() / 56 + 12; }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<QWidget> window;
  ServerExitPickerPage* page = nullptr;
};

TEST_F(ServerExitPickerPageTest, AThousandServersKeepOnlyTheRowsInSightAcrossEveryChange) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  const std::vector<std::int64_t> ids = addServers(1000, sub);
  ServerExitPickerPage& picker = open({std::nullopt, {serverId}});
  ASSERT_TRUE(test::waitUntil([&] { return picker.controller().servers().size() == 1001u && picker.listCurrent(); }));
  settle();
  // The rows around the sight are made in the idle turns after the first frame.
  ASSERT_TRUE(test::waitUntil([&] { return !picker.rowList().makingSpares(); }));
  EXPECT_GT(rowWidgets(), 0);
  EXPECT_LE(rowWidgets(), screenful());
  EXPECT_EQ(unboundRowsShown(), 0);

  // A click chooses the server: the row shows it in place, and keeps the keyboard focus.
  RoutingChoiceRow* first = picker.row(ids[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->isSelected());
  first->setFocus();
  QTest::mouseClick(first, Qt::LeftButton);
  ASSERT_EQ(picker.controller().state().selectedId, ids[0]);
  settle();
  EXPECT_EQ(picker.row(ids[0]), first);
  EXPECT_TRUE(first->isSelected());
  EXPECT_EQ(QApplication::focusWidget(), first);
  EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("final-exit-done"))->isEnabled());
  EXPECT_LE(rowWidgets(), screenful());

  // A latency result for a server in sight: its row shows the new latency, no row is made anew.
  const int made = rowWidgets();
  setDelay(ids[1], 321);
  ASSERT_TRUE(test::waitUntil([&] {
    return picker.listCurrent() && picker.row(ids[1]) && picker.row(ids[1])->detail().contains(QStringLiteral("321"));
  }));
  EXPECT_EQ(rowWidgets(), made);
  EXPECT_EQ(QApplication::focusWidget(), first);

  // A search: the matching rows only, still no more widgets than a screenful.
  auto* search = window->findChild<RoutingSearchField*>(QStringLiteral("final-exit-search"));
  ASSERT_NE(search, nullptr);
  QTest::keyClicks(search, QStringLiteral("server 99"));
  ASSERT_TRUE(test::waitUntil([&] { return picker.listCurrent(); }));
  settle();
  // "server 99" and "server 990" to "server 999", under the subscription's header.
  EXPECT_EQ(picker.rowList().count(), 12);
  EXPECT_NE(picker.row(ids[995]), nullptr);
  EXPECT_LE(rowWidgets(), screenful());

  // Back to every server, and down to the last one: a screenful still.
  search->clear();
  ASSERT_TRUE(test::waitUntil([&] { return picker.listCurrent(); }));
  RoutingChoiceRow* last = picker.showRow(ids.back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->title(), QStringLiteral("server 999"));
  EXPECT_LE(rowWidgets(), screenful());
}

// A group's heading in a narrow window: a long name wraps at the list's width, the heading is as
// tall as its wrapped name, and the group's first server stands under it.
TEST_F(ServerExitPickerPageTest, AGroupsLongNameWrapsInItsHeadingAboveItsServers) {
  const std::int64_t sub =
      subscriptionNamed(QStringLiteral("A provider whose name is long enough to take two lines in a narrow window")).id;
  const std::vector<std::int64_t> ids = addServers(3, sub);
  // The page makes rows ahead for its first screen before its window is shown.
  ServerExitPickerPage& picker = open({std::nullopt, {serverId}}, false);
  settle();
  window->resize(360, 700);
  window->show();
  ASSERT_TRUE(test::waitUntil([&] { return picker.controller().servers().size() == 4u && picker.listCurrent(); }));
  settle();
  QLabel* heading = nullptr;
  for (QLabel* label : picker.rowList().findChildren<QLabel*>()) {
    if (label->isVisible() && kitText(label).contains(QStringLiteral("A PROVIDER WHOSE NAME"))) heading = label;
  }
  ASSERT_NE(heading, nullptr);
  const QMargins insets = heading->contentsMargins();
  EXPECT_GT(heading->height(), heading->fontMetrics().height() + insets.top() + insets.bottom())
      << "the long name is not wrapped";
  EXPECT_EQ(heading->height(), heading->heightForWidth(heading->width()));
  RoutingChoiceRow* first = picker.row(ids[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->geometry().top(), heading->geometry().bottom() + 1);
  // The rows made ahead for a screenful that three servers do not fill stay out of sight.
  EXPECT_EQ(unboundRowsShown(), 0);
}

// A group renamed while the picker is open: its heading shows the new name in place, wrapped to
// its new length (the heading keeps its heights only for the name it measured).
TEST_F(ServerExitPickerPageTest, ARenamedGroupsHeadingTakesTheHeightOfItsNewName) {
  SubscriptionData named = subscriptionNamed(QStringLiteral("Short"));
  const std::vector<std::int64_t> ids = addServers(3, named.id);
  ServerExitPickerPage& picker = open({std::nullopt, {serverId}}, false);
  window->resize(360, 700);
  window->show();
  ASSERT_TRUE(test::waitUntil([&] { return picker.controller().servers().size() == 4u && picker.listCurrent(); }));
  settle();
  const auto heading = [&](const QString& name) -> QLabel* {
    for (QLabel* label : picker.rowList().findChildren<QLabel*>()) {
      if (label->isVisible() && kitText(label).contains(name)) return label;
    }
    return nullptr;
  };
  QLabel* before = heading(QStringLiteral("SHORT"));
  ASSERT_NE(before, nullptr);
  const int oneLine = before->height();

  named.name = QStringLiteral("A provider whose name is long enough to take two lines in a narrow window");
  run(SubscriptionDao(db()).updateRow(named));
  ASSERT_TRUE(test::waitUntil([&] { return picker.listCurrent() && heading(QStringLiteral("A PROVIDER WHOSE NAME")); }));
  settle();
  QLabel* after = heading(QStringLiteral("A PROVIDER WHOSE NAME"));
  ASSERT_NE(after, nullptr);
  EXPECT_GT(after->height(), oneLine) << "the long name is not wrapped";
  RoutingChoiceRow* first = picker.row(ids[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->geometry().top(), after->geometry().bottom() + 1);
}

TEST_F(ServerExitPickerPageTest, TheTabKeyGoesThroughTheChoicesBeforeTheActions) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  addServers(3, sub);
  ServerExitPickerPage& picker = open({std::nullopt, {serverId}});
  ASSERT_TRUE(test::waitUntil([&] { return picker.controller().servers().size() == 4u && picker.listCurrent(); }));
  settle();
  auto* none = window->findChild<RoutingChoiceRow*>(QStringLiteral("final-exit-none"));
  ASSERT_NE(none, nullptr);
  none->setFocus();
  QStringList order{none->objectName()};
  for (int step = 0; step < 3; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order, QStringList({QStringLiteral("final-exit-none"), QStringLiteral("final-exit-search"),
                                QStringLiteral("final-exit-cancel"), QStringLiteral("final-exit-done")}));
}

// Under the application's style sheet a widget moved under another parent is styled again with
// everything it holds, and one already polished is matched against the rules again. The picker is made inside its shown
// window, as the program makes it, and each of its widgets, the frame's and the list's rows among them, is polished
// once.
TEST_F(ServerExitPickerPageTest, EachWidgetIsPolishedOnceWhileThePageOpens) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  addServers(40, sub);
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  coordinator = make();
  window = std::make_unique<QWidget>();
  window->resize(900, 700);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  window->show();
  test::StyleChangeCount counts(test::StyleChangeCount::Counted::afterPolish);
  page = new ServerExitPickerPage(db(), *coordinator, {std::nullopt, {serverId}}, nullptr, std::chrono::milliseconds(0),
                                  window.get());
  layout->addWidget(page);
  ASSERT_TRUE(test::waitUntil([&] { return page->controller().servers().size() == 41u && page->listCurrent(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !page->rowList().makingSpares(); }));
  settle();
  const QStringList restyled = counts.styledAmong(page->findChildren<QWidget*>());
  EXPECT_TRUE(restyled.isEmpty()) << restyled.join(QStringLiteral(", ")).toStdString();
  EXPECT_GT(rowWidgets(), 0);
}

}  // namespace
}  // namespace tovik
