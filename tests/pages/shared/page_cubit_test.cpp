#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <QCoroTimer>
#include <stdexcept>

#include "pages/shared/page_cubit.h"
#include "support/run_task.h"

namespace tovik {
namespace {

struct CounterState {
  int count = 0;
  QString label;
  friend bool operator==(const CounterState&, const CounterState&) = default;
};

// A holder whose release waits for the test to let it finish, or throws.
class CounterCubit : public PageCubit<CounterState> {
 public:
  explicit CounterCubit(bool failRelease = false) : PageCubit(CounterState{0, "start"}), failRelease_(failRelease) {}

  int releases = 0;
  bool activeDuringRelease = true;
  QTimer gate;  // the release waits for this timer

 protected:
  QCoro::Task<void> disposePageResources() override {
    ++releases;
    activeDuringRelease = isPageActive();
    if (failRelease_) throw std::runtime_error("listener removal failed");
    if (gate.isActive()) {
      co_await qCoro(&gate).waitForTimeout();
    }
  }

 private:
  bool failRelease_;
};

class PlainCubit : public PageCubit<int> {
 public:
  PlainCubit() : PageCubit(0) {}
};

TEST(PageCubit, PublishesNewStatesAndSuppressesEqualOnes) {
  CounterCubit cubit;
  QSignalSpy changes(&cubit, &PageCubitBase::stateChanged);
  EXPECT_EQ(cubit.state().label, "start");
  EXPECT_EQ(changes.count(), 0);  // the initial state is not published

  cubit.emitState({0, "start"});  // the first emission is published even when equal
  EXPECT_EQ(changes.count(), 1);
  cubit.emitState({0, "start"});
  EXPECT_EQ(changes.count(), 1);
  cubit.emitState({1, "start"});
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(cubit.state().count, 1);
}

TEST(PageCubit, StatesAfterCloseStartedAreDropped) {
  CounterCubit cubit;
  cubit.gate.setSingleShot(true);
  cubit.gate.start(0);
  QSignalSpy changes(&cubit, &PageCubitBase::stateChanged);
  QSignalSpy closed(&cubit, &PageCubitBase::streamClosed);

  auto closing = cubit.close();  // suspended in the release
  EXPECT_FALSE(cubit.isPageActive());
  EXPECT_FALSE(cubit.activeDuringRelease);
  EXPECT_FALSE(cubit.isStreamClosed());
  cubit.emitState({5, "late read"});  // a database read that finished meanwhile
  EXPECT_EQ(cubit.state().count, 0);
  EXPECT_EQ(changes.count(), 0);

  // A second close while the first still releases completes at once and releases nothing.
  test::runTask(cubit.close());
  EXPECT_EQ(cubit.releases, 1);
  EXPECT_EQ(closed.count(), 0);

  test::runTask(std::move(closing));
  EXPECT_TRUE(cubit.isStreamClosed());
  EXPECT_EQ(closed.count(), 1);
  cubit.emitState({6, "after close"});
  EXPECT_EQ(cubit.state().count, 0);
  EXPECT_EQ(changes.count(), 0);

  test::runTask(cubit.close());
  EXPECT_EQ(cubit.releases, 1);
  EXPECT_EQ(closed.count(), 1);
}

TEST(PageCubit, FailingReleaseStillClosesAndReachesTheCaller) {
  CounterCubit cubit(true);
  QSignalSpy closed(&cubit, &PageCubitBase::streamClosed);
  try {
    test::runTask(cubit.close());
    FAIL() << "close should fail";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "listener removal failed");
  }
  EXPECT_FALSE(cubit.isPageActive());
  EXPECT_TRUE(cubit.isStreamClosed());
  EXPECT_EQ(closed.count(), 1);
  test::runTask(cubit.close());  // closed holders stay closed; nothing is released again
  EXPECT_EQ(cubit.releases, 1);
}

TEST(PageCubit, HolderWithoutResourcesClosesWithoutWaiting) {
  PlainCubit cubit;
  auto closing = cubit.close();
  EXPECT_TRUE(cubit.isStreamClosed());  // done before any event loop turn
  test::runTask(std::move(closing));
}

}  // namespace
}  // namespace tovik
