// Quick actions: held until a handler attaches, one run per kind at a time.
#include "service/launch/quick_actions/short_cut_service.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/async/completion.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;

struct Recorder {
  std::vector<QString> ran;
  std::map<ShortCutAction, std::shared_ptr<Completion>> gates;

  ShortCutService::Handler handler() {
    return [this](ShortCutAction action) -> QCoro::Task<void> {
      ran.push_back(shortCutActionName(action));
      if (auto gate = gates[action]) co_await gate->wait();
      if (action == ShortCutAction::stopVpn) throw std::runtime_error("not connected");
    };
  }
};

TEST(ShortCutService, ActionsBeforeAttachAreHeldAndOnlyTheLatestRuns) {
  int suppressed = 0;
  ShortCutService service([&] { ++suppressed; });
  Recorder recorder;
  runTask(service.receive(QStringLiteral("unknownAction")));
  EXPECT_EQ(suppressed, 0);  // an unknown name is no action at all
  EXPECT_FALSE(service.pendingAction());
  runTask(service.receive(QStringLiteral("startVpn")));
  runTask(service.receive(QStringLiteral("openConnect")));
  EXPECT_EQ(suppressed, 2);
  EXPECT_EQ(service.pendingAction(), ShortCutAction::openConnect);
  service.attach(recorder.handler());
  runTask(service.refresh());
  EXPECT_EQ(recorder.ran, std::vector<QString>{QStringLiteral("openConnect")});
  EXPECT_FALSE(service.pendingAction());
  // Attached: an action runs at once and suppresses nothing.
  runTask(service.receive(QStringLiteral("chooseConfiguration")));
  EXPECT_EQ(recorder.ran.back(), QStringLiteral("chooseConfiguration"));
  EXPECT_EQ(suppressed, 2);
}

TEST(ShortCutService, TheSameActionRunsOnceAtATimeAndAFailureLetsItRunAgain) {
  ShortCutService service([] {});
  Recorder recorder;
  recorder.gates[ShortCutAction::updateSubscriptions] = Completion::create();
  service.attach(recorder.handler());
  auto first = service.receive(QStringLiteral("updateSubscriptions"));
  runTask(service.receive(QStringLiteral("updateSubscriptions")));  // ignored while the first runs
  runTask(service.receive(QStringLiteral("startVpn")));             // another kind runs at once
  EXPECT_EQ(recorder.ran, (std::vector<QString>{QStringLiteral("updateSubscriptions"), QStringLiteral("startVpn")}));
  recorder.gates[ShortCutAction::updateSubscriptions]->set();
  runTask(std::move(first));
  // A failing handler is logged, and its action can run again.
  runTask(service.receive(QStringLiteral("stopVpn")));
  runTask(service.receive(QStringLiteral("stopVpn")));
  EXPECT_EQ(recorder.ran.size(), 4u);
  // After dispose, actions are held again.
  service.dispose();
  runTask(service.receive(QStringLiteral("startVpn")));
  EXPECT_EQ(recorder.ran.size(), 4u);
  EXPECT_EQ(service.pendingAction(), ShortCutAction::startVpn);
}

}  // namespace
}  // namespace tovik
