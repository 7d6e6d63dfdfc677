// A page that hosts a holder: draws each state, closes the holder when it goes and keeps it
// until that close has finished, and runs its slots' tasks bound to itself.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <memory>

#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "pages/shared/page_host.h"
#include "support/log_capture.h"
#include "support/settle.h"

namespace tovik {
namespace {

using test::settle;

struct CountState {
  int count = 0;
  bool operator==(const CountState&) const = default;
};

class CountCubit : public PageCubit<CountState> {
 public:
  CountCubit(PageUi& ui, std::shared_ptr<Completion> release)
      : PageCubit(CountState{}, ui), release_(std::move(release)) {}
  void increment() {
    update([](CountState& s) { ++s.count; });
  }
  bool released = false;

 protected:
  QCoro::Task<void> disposePageResources() override {
    auto release = release_;
    co_await release->wait();
    released = true;
  }

 private:
  std::shared_ptr<Completion> release_;
};

class CountPage : public PageHost<CountCubit> {
 public:
  explicit CountPage(std::shared_ptr<Completion> release) {
    label_ = new QLabel(this);
    host(std::make_unique<CountCubit>(ui(), std::move(release)));
  }
  using PageHost::launch;
  QString shown() const { return label_->text(); }

 protected:
  void render() override { label_->setText(QString::number(holder().state().count)); }

 private:
  QLabel* label_ = nullptr;
};

TEST(PageHostTest, DrawsEachStateAndKeepsTheHolderUntilItsCloseHasFinished) {
  auto release = Completion::create();
  auto* page = new CountPage(release);
  EXPECT_EQ(page->shown(), "0");  // drawn once when hosted
  page->holder().increment();
  EXPECT_EQ(page->shown(), "1");

  QPointer<CountCubit> holder(&page->holder());
  delete page;
  ASSERT_TRUE(holder);  // still closing
  EXPECT_FALSE(holder->isPageActive());
  EXPECT_FALSE(holder->released);
  release->set();
  settle();
  EXPECT_FALSE(holder) << "freed once its close finished";
}

TEST(PageHostTest, ASlotTaskIsBoundToThePageAndItsFailureIsLogged) {
  test::LogCapture log;
  auto release = Completion::create();
  release->set();
  auto gate = Completion::create();
  auto page = std::make_unique<CountPage>(release);
  page->launch(QStringLiteral("Refresh"), [gate]() -> QCoro::Task<void> {
    co_await gate->wait();
    throw StateError("refresh failed badly");
  });
  gate->set();
  settle();
  ASSERT_EQ(log.linesWith(QStringLiteral("Refresh failed:")).size(), 1);

  // A task still waiting when its page goes ends with it; its late failure is dropped.
  auto late = Completion::create();
  page->launch(QStringLiteral("Late"), [late]() -> QCoro::Task<void> {
    co_await late->wait();
    throw StateError("too late");
  });
  page.reset();
  late->set();
  settle();
  EXPECT_TRUE(log.linesWith(QStringLiteral("Late failed")).isEmpty());
}

}  // namespace
}  // namespace tovik
