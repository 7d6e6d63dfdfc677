// The router's leave guards: a go asks the pages it would leave, stays when one says stay, and
// drops a guarded page that agreed to go.

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <memory>

#include "pages/main/app_router.h"
#include "pages/main/placeholder_page.h"
#include "pages/shared/dialog_result.h"
#include "pages/shared/page_leave_guard.h"
#include "support/settle.h"

namespace tovik {
namespace {

enum class Guard { none, stay, leave };

class RouterLeave : public ::testing::Test {
 protected:
  void SetUp() override {
    router = std::make_unique<AppRouter>();
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router->view());
    window.resize(600, 800);
    window.show();
  }

  // Answers at once, counting the questions.
  void install(QWidget& page, Guard guard) {
    if (guard == Guard::none) return;
    const bool leave = guard == Guard::leave;
    setPageLeaveGuard(page, [this, leave]() -> QCoro::Task<bool> {
      ++asked;
      co_return leave;
    });
  }

  // Answers when the test completes `answer`.
  void installWaiting(QWidget& page) {
    setPageLeaveGuard(page, [this]() -> QCoro::Task<bool> {
      ++asked;
      answer = std::make_shared<DialogResult>();
      const std::optional<QVariant> given = co_await answer->wait();
      co_return given && given->toBool();
    });
  }

  QWidget window;
  std::unique_ptr<AppRouter> router;
  std::shared_ptr<DialogResult> answer;
  int asked = 0;
};

TEST_F(RouterLeave, AGoAsksThePagesItLeaves) {
  struct Case {
    const char* name;
    Guard guard;
    QString target;
    QString location;  // after the go
    int connectPages;  // in the connect branch's stack after the go
    int asked;
  };
  const Case cases[] = {
      {"no guard: another branch keeps the page", Guard::none, "/servers", "/servers", 2, 0},
      {"no guard: the branch's root drops it", Guard::none, "/connect", "/connect", 1, 0},
      {"stay: another branch", Guard::stay, "/servers", "/connect/settings", 2, 1},
      {"stay: the branch's root", Guard::stay, "/connect", "/connect/settings", 2, 1},
      {"stay: a top route", Guard::stay, "/splash", "/connect/settings", 2, 1},
      {"stay: a page over it in its branch", Guard::stay, "/connect/language", "/connect/settings", 2, 1},
      {"leave: another branch drops the left page", Guard::leave, "/servers", "/servers", 1, 1},
      {"leave: the branch's root", Guard::leave, "/connect", "/connect", 1, 1},
      {"leave: a page in its branch", Guard::leave, "/connect/language", "/connect/language", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked = 0;
    router->go("/connect");
    router->go("/connect/settings");
    QWidget* page = router->currentPage();
    ASSERT_NE(page, nullptr);
    install(*page, c.guard);
    router->go(c.target);
    EXPECT_EQ(router->location(), c.location);
    EXPECT_EQ(router->stack(AppPrimaryDestination::connect).size(), c.connectPages);
    EXPECT_EQ(asked, c.asked);
    if (c.guard == Guard::stay) {
      EXPECT_EQ(router->currentPage(), page);
      setPageLeaveGuard(*page, {});
    }
    test::settle();
  }
}

TEST_F(RouterLeave, APageHiddenInTheTargetBranchIsAskedBeforeItIsDropped) {
  router->go("/connect/settings");
  QWidget* settings = router->currentPage();
  router->go("/servers");  // the settings page stays in the connect stack
  install(*settings, Guard::stay);
  router->go("/connect");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(router->location(), "/servers");
  EXPECT_EQ(router->stack(AppPrimaryDestination::connect).size(), 2);
}

TEST_F(RouterLeave, AnOpenQuestionHoldsTheGoAndTheLatestGoWins) {
  router->go("/connect/settings");
  QWidget* page = router->currentPage();
  installWaiting(*page);

  router->go("/servers");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(router->location(), "/connect/settings");
  // Another go while the question is open replaces the waiting one and asks nothing more.
  router->go("/advanced");
  EXPECT_EQ(asked, 1);
  answer->complete(QVariant(false));
  test::settle();
  EXPECT_EQ(router->location(), "/connect/settings");
  EXPECT_EQ(router->currentPage(), page);

  // Asked again; this time it leaves for the latest location asked for.
  router->go("/servers");
  router->go("/advanced");
  EXPECT_EQ(asked, 2);
  answer->complete(QVariant(true));
  test::settle();
  EXPECT_EQ(router->location(), "/advanced");
  EXPECT_EQ(router->stack(AppPrimaryDestination::connect).size(), 1);
}

TEST_F(RouterLeave, ARouterDestroyedWhileAskingLeavesNothingBehind) {
  router->go("/connect/settings");
  installWaiting(*router->currentPage());
  router->go("/servers");
  ASSERT_EQ(asked, 1);
  router.reset();
  answer->complete(QVariant(true));
  test::settle();
}

}  // namespace
}  // namespace tovik
