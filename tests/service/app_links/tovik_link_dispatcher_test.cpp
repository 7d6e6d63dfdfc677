// The link dispatcher and the intake of incoming links: the queue of eight, delivery after
// attach, the link-control preference, start-up suppression, failures and the launch link.
#include "service/shared/share/app_links/tovik_link_dispatcher.h"

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/completion.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "service/shared/share/app_links/app_link_intake.h"
#include "service/shared/share/app_links/app_link_source.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;
using Log = std::vector<std::string>;

// The preference file with "app2.allowLinkControl", the window and the suppression, recorded.
class LinkFixture : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration: dir_ must stay above store_, and
  // store_ above preferences_, because each is built from the one before.
  LinkFixture()
      : store_(std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))),
        preferences_(store_) {}

  // Waits until the write is done, so a link received afterwards meets the new value.
  void allowControl(bool allowed) { runTask(store_->writeBool("app2.allowLinkControl", allowed)); }

  // Window and handlers write to the same log_, which is what lets the tests check their order
  // relative to each other. The lambdas hold `this`, so a dispatcher must not outlive the fixture.
  TovikLinkDispatcher::Dependencies dependencies() {
    TovikLinkDispatcher::Dependencies d;
    d.readAllowLinkControl = [this] { return preferences_.readAllowLinkControl(); };
    d.showMainWindow = [this]() -> QCoro::Task<void> {
      log_.push_back("window");
      // Without a gate the window is up at once. With one, the dispatcher is held after "window"
      // is logged and before any handler runs.
      if (windowGate_) co_await windowGate_->wait();
    };
    d.suppressConnectOnAppLaunch = [this] { ++suppressed_; };
    return d;
  }

  TovikLinkHandlers handlers() {
    TovikLinkHandlers h;
    h.onPayload = [this](QString payload) -> QCoro::Task<void> {
      log_.push_back("payload " + payload.toStdString());
      // The payload is logged before the throw, so the log proves that the handler was reached and
      // failed, not that it was skipped.
      if (payload.contains(QStringLiteral("fail"))) throw std::runtime_error("import failed");
      co_return;
    };
    h.onControl = [this](TovikLinkKind kind) -> QCoro::Task<void> {
      log_.push_back(kind == TovikLinkKind::connect  ? "connect"
                     : kind == TovikLinkKind::toggle ? "toggle"
                                                     : "disconnect");
      co_return;
    };
    h.onNotice = [this](TovikLinkNotice notice) {
      log_.push_back(notice == TovikLinkNotice::invalid ? "notice invalid" : "notice controlDisabled");
    };
    return h;
  }

  // The number is appended rather than filled in with arg(), which would take the "%3" of "%3A"
  // for a place marker. The link for 1 carries the payload "item:1".
  static QString importLink(int n) { return QStringLiteral("tovik://import?data=item%3A") + QString::number(n); }

  test::TempDir dir_;
  std::shared_ptr<PreferenceStore> store_;
  PreferencesKey preferences_;
  Log log_;
  int suppressed_ = 0;
  std::shared_ptr<Completion> windowGate_;
};

TEST_F(LinkFixture, NineLinksBeforeAttachGiveEightHandledInArrivalOrder) {
  TovikLinkDispatcher dispatcher(dependencies());
  std::vector<QCoro::Task<void>> receiving;
  for (int n = 1; n <= 9; ++n) receiving.push_back(dispatcher.receive(importLink(n)));
  EXPECT_EQ(dispatcher.waiting(), 8u);
  // Lets the intake of all links finish. The log has to stay empty after it, so queuing alone
  // neither opens the window nor calls a handler.
  runTask(dispatcher.received());
  EXPECT_TRUE(log_.empty());  // nothing is dispatched before the shell attaches
  runTask(dispatcher.attach(handlers()));
  Log expected;
  // The ninth link found the queue full and is the one dropped; the eight older ones keep their
  // places. Each link brings up the window for itself, hence the pairs.
  for (int n = 1; n <= 8; ++n) {
    expected.push_back("window");
    expected.push_back("payload item:" + std::to_string(n));
  }
  EXPECT_EQ(log_, expected);
  EXPECT_EQ(dispatcher.waiting(), 0u);
  // The task of the dropped ninth link has to finish too, without an error reaching its caller.
  for (auto& task : receiving) runTask(std::move(task));
  // Later links go straight through while the handlers are attached.
  log_.clear();
  // A status link only opens the application: the window is logged and no handler follows.
  runTask(dispatcher.receive(QStringLiteral("tovik://status")));
  EXPECT_EQ(log_, Log{"window"});
}

TEST_F(LinkFixture, ControlLinksFollowThePreferenceWhenReceivedAndWhenDispatched) {
  struct Case {
    const char* name;
    bool atReceive;
    bool atDispatch;
    Log handled;
    int suppressed;
  };
  // A control link needs permission at both moments. In "turned off before dispatch" the receipt
  // reads true and suppresses the start-up connect once, then the dispatch reads false and gives
  // the notice. In "turned on only after arrival" the refusal at receipt stands, although the
  // later value is true.
  const Case cases[] = {
      {"allowed throughout", true, true, {"window", "connect"}, 1},
      {"off", false, false, {"window", "notice controlDisabled"}, 0},
      {"turned off before dispatch", true, false, {"window", "notice controlDisabled"}, 1},
      {"turned on only after arrival", false, true, {"window", "notice controlDisabled"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    suppressed_ = 0;
    // Each case needs a dispatcher that has never been attached, since the suppression is expected
    // only for links that arrive before the shell.
    TovikLinkDispatcher dispatcher(dependencies());
    allowControl(c.atReceive);
    auto receiving = dispatcher.receive(QStringLiteral("tovik://connect"));
    // The intake must be over before the preference changes, or the link could be judged at
    // receipt by the value meant for dispatch.
    runTask(dispatcher.received());
    allowControl(c.atDispatch);
    runTask(dispatcher.attach(handlers()));
    runTask(std::move(receiving));
    EXPECT_EQ(log_, c.handled);
    EXPECT_EQ(suppressed_, c.suppressed);
  }
  // Once the shell is attached, an allowed control link does not touch the start-up.
  allowControl(true);
  suppressed_ = 0;
  log_.clear();
  TovikLinkDispatcher dispatcher(dependencies());
  runTask(dispatcher.attach(handlers()));
  runTask(dispatcher.receive(QStringLiteral("tovik://toggle")));
  EXPECT_EQ(log_, (Log{"window", "toggle"}));
  EXPECT_EQ(suppressed_, 0);
}

TEST_F(LinkFixture, InvalidLinksAndFailingHandlersGiveANoticeAndTheQueueGoesOn) {
  // An unreadable preference file counts as "not allowed".
  QFile broken(dir_.file(QStringLiteral("preferences.json")));
  // The file is broken before any link arrives, because the preference is read on receipt.
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("{broken");
  broken.close();
  TovikLinkDispatcher dispatcher(dependencies());
  // Four of these seven take a place: both imports, the http address, which is invalid but still
  // owed a notice, and the plain connect. The connect with a path, the widget link and the mail
  // address are passed over. The widget link is a form the parser accepts, so it is the dispatcher
  // that leaves it out.
  const QString links[] = {
      QStringLiteral("tovik://import?data=fail%3A1"),
      QStringLiteral("tovik://add?url=http%3A%2F%2Fa.example"),
      QStringLiteral("tovik://connect"),
      QStringLiteral("tovik://connect/"),
      QStringLiteral("tovik://widget/connect"),
      QStringLiteral("mailto:someone@example.com"),
      QStringLiteral("tovik://import?data=ok%3A2"),
  };
  std::vector<QCoro::Task<void>> receiving;
  for (const QString& link : links) receiving.push_back(dispatcher.receive(link));
  runTask(dispatcher.received());
  // Only links that are application links wait: the ignored ones took no place.
  EXPECT_EQ(dispatcher.waiting(), 4u);
  runTask(dispatcher.attach(handlers()));
  // A handler that throws gives the same "invalid" notice as a link that cannot be parsed, and the
  // last import shows that neither stops the run.
  EXPECT_EQ(log_, (Log{"window", "payload fail:1", "notice invalid", "window", "notice invalid", "window",
                       "notice controlDisabled", "window", "payload ok:2"}));
  EXPECT_EQ(suppressed_, 0);
}

TEST_F(LinkFixture, DetachingWhileTheWindowComesUpKeepsTheLinkForTheNextAttach) {
  TovikLinkDispatcher dispatcher(dependencies());
  // Before the attach, receive() finishes once the link is queued; it does not wait for the
  // dispatch.
  runTask(dispatcher.receive(importLink(1)));
  runTask(dispatcher.receive(importLink(2)));
  // The gate stops the run between the window and the first payload, so the detach falls exactly
  // into that gap.
  windowGate_ = Completion::create();
  auto run = dispatcher.attach(handlers());
  dispatcher.detach();
  windowGate_->set();
  runTask(std::move(run));
  EXPECT_EQ(log_, Log{"window"});
  // The first link still counts as waiting: it leaves the queue only when it can be handed to a
  // handler.
  EXPECT_EQ(dispatcher.waiting(), 2u);
  log_.clear();
  // The gate is already set, so this second run is not held up. The window is shown again for the
  // first link.
  runTask(dispatcher.attach(handlers()));
  EXPECT_EQ(log_, (Log{"window", "payload item:1", "window", "payload item:2"}));
}

TEST_F(LinkFixture, AHandlerWaitingOnItsOwnDispatchFailsAtOnceAndGivesANotice) {
  TovikLinkDispatcher dispatcher(dependencies());
  TovikLinkHandlers h = handlers();
  h.onPayload = [&](QString payload) -> QCoro::Task<void> {
    log_.push_back("payload " + payload.toStdString());
    // Handing a link back to the dispatcher and waiting for it would wait for this very run.
    if (payload == QStringLiteral("item:1")) co_await dispatcher.receive(importLink(2));
  };
  runTask(dispatcher.attach(std::move(h)));
  runTask(dispatcher.receive(importLink(1)));
  // The nested link was queued, the wait for its dispatch refused; it is handled after the first.
  EXPECT_EQ(log_, (Log{"window", "payload item:1", "notice invalid", "window", "payload item:2"}));
}

TEST_F(LinkFixture, TheLaunchLinkDeliveredOnBothPathsIsHandledOnce) {
  AppLinkSource source;
  AppLinkIntake intake(source, dependencies());
  const QString launch = importLink(1);
  source.setLaunchLink(launch);
  // Delivered before anyone listens: kept for the intake.
  source.deliver(launch);
  intake.startAppLinks();
  runTask(intake.captureInitialLink());
  source.deliver(launch);  // a later delivery of the same text is a new link
  source.deliver(importLink(2));
  runTask(intake.init());
  runTask(intake.dispatcher().attach(handlers()));
  // Four arrivals give three entries: the launch link and the delivery made before the start are
  // one link, while the two later deliveries count separately.
  EXPECT_EQ(log_, (Log{"window", "payload item:1", "window", "payload item:1", "window", "payload item:2"}));

  // After dispose, links wait in the source until the intake listens again.
  intake.dispose();
  log_.clear();
  source.deliver(QStringLiteral("tovik://status"));
  runTask(intake.init());
  // The status link waits instead of being dispatched, so dispose() has also let go of the
  // handlers attached earlier.
  EXPECT_EQ(intake.dispatcher().waiting(), 1u);
  runTask(intake.dispatcher().attach(handlers()));
  EXPECT_EQ(log_, Log{"window"});
}

// The reverse order of the test above: the launch link is captured while no delivery has been
// made, and the first delivery of the same text is then taken for its duplicate. One entry
// remains.
TEST_F(LinkFixture, TheLaunchLinkCapturedFirstSkipsTheSameFirstDelivery) {
  AppLinkSource source;
  AppLinkIntake intake(source, dependencies());
  const QString launch = importLink(7);
  source.setLaunchLink(launch);
  intake.startAppLinks();
  runTask(intake.captureInitialLink());
  source.deliver(launch);
  runTask(intake.init());
  runTask(intake.dispatcher().attach(handlers()));
  EXPECT_EQ(log_, (Log{"window", "payload item:7"}));
}

}  // namespace
}  // namespace tovik
