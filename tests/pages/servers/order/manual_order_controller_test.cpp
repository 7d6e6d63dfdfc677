// The manual order page's holder with the recording window port: reordering, saving against the
// order first shown, reloading, the notice after a failure, and leaving while busy. The save
// and load here stand in for any opener; the servers holder's own save and load run against the
// real group service in tests/pages/servers.

#include <gtest/gtest.h>

#include "core/async/completion.h"
#include "core/async/launch.h"
#include "core/errors/errors.h"
#include "pages/servers/order/manual_order_controller.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/settle.h"

namespace tovik::test {
namespace {

// Reduces items to their ids, so a whole arrangement can be compared with a plain list.
std::vector<std::int64_t> ids(const std::vector<ManualOrderItem>& items) {
  std::vector<std::int64_t> out;
  for (const ManualOrderItem& item : items) out.push_back(item.id);
  return out;
}

// Builds items from ids alone, with titles derived from them, such as "Item 2" for 2.
std::vector<ManualOrderItem> items(std::initializer_list<std::int64_t> ids) {
  std::vector<ManualOrderItem> out;
  for (const std::int64_t id : ids) out.push_back({id, QStringLiteral("Item %1").arg(id)});
  return out;
}

// An opener's store: what save received, what load answers, and failures to raise.
struct Store {
  // One entry for each save that got past the gate: the baseline ids first, the new order second.
  std::vector<std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>> saves;
  std::vector<ManualOrderItem> loaded;
  std::exception_ptr saveFailure;
  std::exception_ptr loadFailure;
  // When set, save and load wait here until the test opens it, which holds the controller in its
  // busy state. When null, they run straight through.
  std::shared_ptr<Completion> gate;

  ManualOrderParams params(std::vector<ManualOrderItem> initial) {
    ManualOrderParams p;
    p.title = QStringLiteral("Arrange");
    p.items = std::move(initial);
    p.save = [this](std::vector<std::int64_t> baseline, std::vector<std::int64_t> order) -> QCoro::Task<void> {
      // The local copy keeps the completion alive during the wait, whatever happens to the member
      // meanwhile.
      if (auto held = gate) co_await held->wait();
      // Recorded before the failure is raised, so a failing save still leaves its entry.
      saves.emplace_back(baseline, order);
      if (saveFailure) std::rethrow_exception(saveFailure);
    };
    p.load = [this]() -> QCoro::Task<std::vector<ManualOrderItem>> {
      if (auto held = gate) co_await held->wait();
      if (loadFailure) std::rethrow_exception(loadFailure);
      co_return loaded;
    };
    return p;
  }
};

// The target is the index the item has afterwards. From 0 to 2, item 1 is taken out, leaving 2, 3,
// and goes in at index 2, giving 2, 3, 1. Indexes outside the list, here -1 and 3, change nothing.
TEST(ManualOrderController, ReorderMovesAnItemToTheIndexItTakes) {
  struct Case {
    int from;
    int to;
    std::vector<std::int64_t> after;
  };
  const std::vector<Case> cases{
      {0, 2, {2, 3, 1}}, {2, 0, {3, 1, 2}}, {1, 2, {1, 3, 2}}, {1, 1, {1, 2, 3}}, {-1, 0, {1, 2, 3}}, {0, 3, {1, 2, 3}},
  };
  for (const Case& k : cases) {
    Store store;
    RecordingPageUi ui;
    ManualOrderController c(store.params(items({1, 2, 3})), ui);
    c.reorder(k.from, k.to);
    EXPECT_EQ(ids(c.state().items), k.after) << k.from << "->" << k.to;
    // Reordering never touches the baseline, because save has to send the order the user started
    // from.
    EXPECT_EQ(c.baselineIds(), (std::vector<std::int64_t>{1, 2, 3}));
  }
}

TEST(ManualOrderController, SaveSendsTheBaselineAndTheNewOrderThenClosesWithTrue) {
  Store store;
  RecordingPageUi ui;
  ManualOrderController c(store.params(items({1, 2, 3})), ui);
  // Moves the last item to the front, so that the baseline and the new order differ in every
  // position.
  c.reorder(2, 0);
  runTask(c.saveAndClose());
  ASSERT_EQ(store.saves.size(), 1u);
  EXPECT_EQ(store.saves[0].first, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(store.saves[0].second, (std::vector<std::int64_t>{3, 1, 2}));
  // The toast comes before the pop, and the order of the two is part of the check.
  EXPECT_EQ(ui.kinds(), (QStringList{"toast", "pop"}));
  EXPECT_EQ(ui.toasts(), QStringList{"Settings saved"});
  EXPECT_EQ(ui.pops[0], QVariant(true));
  EXPECT_FALSE(c.state().busy);
  // A successful save leaves the baseline alone.
  EXPECT_EQ(c.baselineIds(), (std::vector<std::int64_t>{1, 2, 3}));
}

// A FormatError is shown as a fixed text asking for a reload, whereas a StateError is shown with
// its own message. In both cases save() answers false and the user's arrangement stays.
TEST(ManualOrderController, AFailedSaveKeepsTheArrangementAndShowsTheNotice) {
  struct Case {
    std::exception_ptr failure;
    QString notice;
  };
  const std::vector<Case> cases{
      {std::make_exception_ptr(FormatError("Group members changed; reload the order")),
       QStringLiteral("The list changed. Reload it before arranging again.")},
      {std::make_exception_ptr(StateError("Manual group no longer exists")),
       QStringLiteral("Manual group no longer exists")},
  };
  for (const Case& k : cases) {
    Store store;
    store.saveFailure = k.failure;
    RecordingPageUi ui;
    ManualOrderController c(store.params(items({1, 2})), ui);
    c.reorder(0, 1);
    EXPECT_FALSE(runTask(c.save()));
    EXPECT_EQ(ids(c.state().items), (std::vector<std::int64_t>{2, 1}));
    EXPECT_TRUE(manualOrderNotice(ui.texts(), c.state().error).contains(k.notice))
        << manualOrderNotice(ui.texts(), c.state().error).toStdString();
    EXPECT_TRUE(ui.calls.empty()) << "no toast, the page stays";

    // Dropping an item on its own place keeps the notice; a real move clears it.
    c.reorder(1, 1);
    EXPECT_TRUE(c.state().error);
    c.reorder(1, 0);
    EXPECT_FALSE(c.state().error);
  }
}

// After a reload the loaded list is both what is shown and what the next save is measured against;
// the unsaved move made before it is dropped.
TEST(ManualOrderController, ReloadReplacesTheArrangementAndTheBaseline) {
  Store store;
  store.loaded = items({3, 1});
  RecordingPageUi ui;
  ManualOrderController c(store.params(items({1, 2, 3})), ui);
  c.reorder(0, 2);
  runTask(c.reload());
  EXPECT_EQ(ids(c.state().items), (std::vector<std::int64_t>{3, 1}));
  EXPECT_EQ(c.baselineIds(), (std::vector<std::int64_t>{3, 1}));
  runTask(c.save());
  EXPECT_EQ(store.saves.back().first, (std::vector<std::int64_t>{3, 1}));

  // A failed reload keeps what is shown and says why.
  store.loadFailure = std::make_exception_ptr(StateError("Database is closed"));
  // Turns the shown 3, 1 into 1, 3, so the failed reload has an unsaved arrangement that it must
  // not lose.
  c.reorder(0, 1);
  runTask(c.reload());
  EXPECT_EQ(ids(c.state().items), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(c.baselineIds(), (std::vector<std::int64_t>{3, 1}));
  EXPECT_TRUE(c.state().error);
}

TEST(ManualOrderController, NothingElseRunsAndNobodyLeavesWhileASaveRuns) {
  Store store;
  store.gate = Completion::create();
  RecordingPageUi ui;
  ManualOrderController c(store.params(items({1, 2})), ui);
  // Launched instead of run to its end, because with the gate shut the save cannot finish.
  launch(&c, QStringLiteral("Save"), c.saveAndClose());
  settle();
  ASSERT_TRUE(c.state().busy);
  // A second save is refused with false at once. It does not wait for the first, which could not
  // end before the gate is opened.
  EXPECT_FALSE(runTask(c.save()));
  c.reorder(0, 1);
  EXPECT_EQ(ids(c.state().items), (std::vector<std::int64_t>{1, 2}));
  EXPECT_FALSE(c.canLeave());
  c.cancel();
  EXPECT_TRUE(ui.pops.empty());

  store.gate->set();
  // Stops as soon as the page is popped, after at most five turns of the event loop.
  for (int i = 0; i < 5 && ui.pops.empty(); ++i) settle();
  EXPECT_EQ(store.saves.size(), 1u);
  ASSERT_EQ(ui.pops.size(), 1u);
  EXPECT_EQ(ui.pops[0], QVariant(true));
}

TEST(ManualOrderController, CancelLeavesWithoutAResult) {
  Store store;
  RecordingPageUi ui;
  ManualOrderController c(store.params(items({1, 2})), ui);
  c.reorder(0, 1);
  c.cancel();
  ASSERT_EQ(ui.pops.size(), 1u);
  // The pop carries no value, which lets the opener tell leaving from a save, where it carries
  // true.
  EXPECT_FALSE(ui.pops[0].has_value());
  EXPECT_TRUE(store.saves.empty());
}

// close() has to complete while the save is still held. The save resumes only afterwards, on a
// closed controller, and must then neither show a toast nor pop the page.
TEST(ManualOrderController, ClosingWhileASaveRunsShowsAndLeavesNothing) {
  Store store;
  store.gate = Completion::create();
  RecordingPageUi ui;
  auto c = std::make_unique<ManualOrderController>(store.params(items({1, 2})), ui);
  launch(c.get(), QStringLiteral("Save"), c->saveAndClose());
  settle();
  runTask(c->close());
  store.gate->set();
  // The controller is kept until these turns have passed, so the resumed save still finds it; only
  // then is it destroyed.
  for (int i = 0; i < 5; ++i) settle();
  c.reset();
  EXPECT_TRUE(ui.calls.empty());
}

}  // namespace
}  // namespace tovik::test
