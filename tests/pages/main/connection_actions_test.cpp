// Connection actions, link and quick actions over a real coordinator and database, with the
// native side standing in (a core that starts and stops at once).

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "core/db/connection_config_dao.h"
#include "core/errors/errors.h"
#include "pages/main/app_router.h"
#include "pages/main/connection_actions.h"
#include "pages/main/shell_actions.h"
#include "pages/main/app_language.h"
#include "pages/shared/toaster.h"
#include "support/coordinator/fake_native_coordinator.h"

namespace tovik {
namespace {

using test::run;
using P = ConnectionPhase;

// Runs changes, links, quick actions and tray choices against a coordinator and a router in a real
// window, and watches what the user would notice. SetUp() replaces the reconnect question and the
// shell services with stubs that write to asked, notified and events, while counters from the base
// fixture tell how often the core was prepared, started or stopped. The tests pass the current
// page as context and read the outcome from the coordinator, the stored configuration and the
// toast. The stubs capture the fixture, so TearDown() removes them before it frees anything.
class ActionsTest : public test::FakeNativeCoordinatorTest {
 protected:
  // The base fixture comes first because the server is stored in its database. The server is
  // stored before the coordinator is made.
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    serverId = storeServerForAllTraffic();
    coordinator = make();

    router = std::make_unique<AppRouter>();
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(router->view());
    window.resize(600, 800);
    window.show();
    router->go("/connect");
    // Taken after go(), so that it is the connect page, which the tests then hand to the actions
    // as their context.
    page = router->currentPage();

    // The order matters: the name is noted, then the hook runs as if something happened while the
    // question was open, and only then is the answer read.
    ConnectionActions::setReconnectQuestion([this](QWidget*, QString name) -> QCoro::Task<bool> {
      asked << name;
      if (duringQuestion) duringQuestion();
      co_return answer;
    });
    ShellActions::Services services;
    services.coordinator = [this]() -> ConnectionCoordinator& { return *coordinator; };
    services.notify = [this](QString text) -> QCoro::Task<void> {
      notified << text;
      co_return;
    };
    services.showMainWindow = [this]() -> QCoro::Task<void> {
      events << "show";
      co_return;
    };
    ShellActions::setServices(services);
  }

  // The hooks go first because they hold this fixture. The router and coordinator follow, and the
  // base fixture is taken down last, after the coordinator that works on its database.
  void TearDown() override {
    ConnectionActions::setReconnectQuestion({});
    ShellActions::setServices({});
    router.reset();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  // Runs one change to its end and gives an empty result when it was not applied. The naming
  // always returns "Server a", so that is the name in asked even for the automatic selection.
  std::optional<ConnectionConfiguration> change(Json changes, ConnectionChangeOptions options = {}) {
    ConnectionActions::Naming naming = [](const ConnectionSettings&) { return QStringLiteral("Server a"); };
    return run(ConnectionActions::applyConnectionChange(page, *coordinator, std::move(changes), naming, {}, options));
  }

  // An empty text means that no toast is showing, which lets the tests check for silence with
  // isEmpty().
  QString toast() {
    Toaster* toaster = Toaster::of(&window);
    return toaster->isShowing() ? toaster->message() : QString();
  }

  std::int64_t serverId = 0;
  std::unique_ptr<ConnectionCoordinator> coordinator;

  QWidget window;
  std::unique_ptr<AppRouter> router;
  // Turns null by itself when the page is deleted, which one test does in the middle of a
  // question.
  QPointer<QWidget> page;
  QStringList asked, notified, events;
  bool answer = true;
  std::function<void()> duringQuestion;
};

TEST_F(ActionsTest, ApplyConnectionChange) {
  // Partial changes that name one key each; the rest of the configuration is expected to stay as
  // it is.
  const Json selectServer = {{"selection", ServerSelection::server(serverId).toJson()}};
  const Json selectAutomatic = {{"selection", ServerSelection::automatic().toJson()}};
  const ConnectionConfiguration before = run(coordinator->configuration());

  // Equal text: the current configuration, no question, nothing stored or started.
  const auto same = change({{"trafficMode", "allVpn"}});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->encode(), before.encode());
  // The counters only count calls, so the sum is zero just when none of the three happened.
  EXPECT_EQ(prepares + starts + stops, 0);

  // Disconnected: stored without a question.
  auto stored = change(selectServer);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->connection.selection, ServerSelection::server(serverId));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(starts, 0);

  // Connected: asked first; no keeps everything as it was.
  run(coordinator->connect());
  ASSERT_EQ(coordinator->view().phase, P::connected);
  answer = false;
  EXPECT_FALSE(change(selectAutomatic));
  EXPECT_EQ(asked, QStringList{"Server a"});
  EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::server(serverId));
  // The one start is from connect() above. From here each reconnect adds one: the accepted change
  // makes it 2 and the quiet one 3, and the store-only change leaves it there.
  EXPECT_EQ(starts, 1);

  // Yes applies and reconnects.
  answer = true;
  stored = change(selectAutomatic);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->connection.selection, ServerSelection::automatic());
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(coordinator->view().phase, P::connected);

  // Without confirmation: no question, still reconnects.
  ConnectionChangeOptions quiet;
  quiet.confirmReconnect = false;
  ASSERT_TRUE(change(selectServer, quiet));
  // Two questions so far: the one answered no and the one answered yes. The number must not grow
  // in the rest of the test.
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(starts, 3);

  // Not affecting the runtime: no question and no reconnect.
  ConnectionChangeOptions storeOnly;
  // confirmReconnect keeps its default here, so it is this flag alone that does away with the
  // question.
  storeOnly.affectsRuntime = false;
  ASSERT_TRUE(change(selectAutomatic, storeOnly));
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(starts, 3);
}

TEST_F(ActionsTest, AConfigurationChangedMeanwhileIsRefusedWithAToast) {
  run(coordinator->connect());
  // Stores another configuration while the question is open, through the DAO and not the
  // coordinator. The answer is still yes, so a refusal can only come from the stored text having
  // changed.
  duringQuestion = [this] {
    ConnectionConfiguration other = run(coordinator->configuration());
    other.connection.trafficMode = TrafficMode::smart;
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(other.encode())));
  };
  EXPECT_FALSE(change({{"selection", ServerSelection::server(serverId).toJson()}}));
  EXPECT_FALSE(toast().isEmpty());
  // The other writer's traffic mode survives, so the refused change did not overwrite it.
  EXPECT_EQ(run(coordinator->configuration()).connection.trafficMode, TrafficMode::smart);
}

TEST_F(ActionsTest, APageClosedDuringTheQuestionAppliesNothing) {
  run(coordinator->connect());
  // Deletes the page that the running action was given as its context; the action must notice this
  // after the answer, although that answer is yes.
  duringQuestion = [this] { delete page.data(); };
  EXPECT_FALSE(change({{"selection", ServerSelection::server(serverId).toJson()}}));
  EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::automatic());
  // Still the one start from connect(), so there was no reconnect either.
  EXPECT_EQ(starts, 1);
}

// The unreachable co_return makes this a coroutine. The exception is then kept in the task and
// thrown when it is awaited, as with a real action, and not at the call.
QCoro::Task<void> failWith(std::exception_ptr error) {
  std::rethrow_exception(error);
  co_return;
}

// Each failing action gives false; what differs is the toast. The three forms of cancelling stay
// silent, and the other two errors are shown.
TEST_F(ActionsTest, RunConnectionActionReportsOnlyRealFailures) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    bool toast;
  };
  const Case cases[] = {
      {"app failure cancelled", std::make_exception_ptr(AppFailure(FailureCategory::runtime, "cancelled")), false},
      {"http cancel", std::make_exception_ptr(HttpClientError(HttpClientErrorKind::cancel)), false},
      {"host cancelled", std::make_exception_ptr(ConnectionHostException("cancelled")), false},
      {"start failed", std::make_exception_ptr(ConnectionHostException("startFailed")), true},
      {"state error", std::make_exception_ptr(StateError("broken")), true},
  };
  for (const auto& c : cases) {
    // Clears the toast of the row before, which would otherwise be taken for this row's.
    Toaster::of(&window)->dismiss();
    ConnectionActions::Action action = [&c]() { return failWith(c.error); };
    EXPECT_FALSE(run(ConnectionActions::runConnectionAction(page, *coordinator, action))) << c.name;
    EXPECT_EQ(!toast().isEmpty(), c.toast) << c.name;
  }
  Toaster::of(&window)->dismiss();
  ConnectionActions::Action failing = []() { return failWith(std::make_exception_ptr(StateError("broken"))); };
  // With true as the last argument the error goes to the caller instead, and no toast appears.
  EXPECT_THROW(run(ConnectionActions::runConnectionAction(page, *coordinator, failing, true)), StateError);
  EXPECT_TRUE(toast().isEmpty());
  ConnectionActions::Action fine = []() -> QCoro::Task<void> { co_return; };
  EXPECT_TRUE(run(ConnectionActions::runConnectionAction(page, *coordinator, fine)));
}

// Connect starts whether idle or not, disconnect never does, and toggle starts only from idle.
TEST(LinkControl, ToggleTruthTable) {
  struct Case {
    LinkControlKind kind;
    bool idle;
    bool starts;
  };
  const Case cases[] = {
      {LinkControlKind::connect, true, true},     {LinkControlKind::connect, false, true},
      {LinkControlKind::disconnect, true, false}, {LinkControlKind::disconnect, false, false},
      {LinkControlKind::toggle, true, true},      {LinkControlKind::toggle, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellActions::linkControlStarts(c.kind, c.idle), c.starts);
}

TEST_F(ActionsTest, ControlLinksDriveTheCoordinator) {
  router->go("/servers");
  // The page is asked for again at each call, because handling a link can move the router to
  // another page.
  run(ShellActions::handleLinkControl(router->currentPage(), LinkControlKind::toggle));
  EXPECT_EQ(coordinator->view().phase, P::connected);
  // The connect page is shown first.
  EXPECT_EQ(router->location(), "/connect");
  run(ShellActions::handleLinkControl(router->currentPage(), LinkControlKind::toggle));
  EXPECT_EQ(coordinator->view().phase, P::disconnected);
  run(ShellActions::handleLinkControl(router->currentPage(), LinkControlKind::disconnect));
  EXPECT_EQ(coordinator->view().phase, P::disconnected);
  // Only the first toggle started the core: the second one stopped it, and the disconnect that
  // followed found nothing to do.
  EXPECT_EQ(starts, 1);

  // A failed start: the same text as a toast and a desktop notification; toggling from
  // failed starts again.
  startFailure = "startFailed";
  run(ShellActions::handleLinkControl(router->currentPage(), LinkControlKind::connect));
  EXPECT_EQ(coordinator->view().phase, P::failed);
  ASSERT_EQ(notified.size(), 1);
  EXPECT_EQ(toast(), notified[0]);
  // Lets the next start succeed; the failure would otherwise hit the toggle below as well.
  startFailure.reset();
  run(ShellActions::handleLinkControl(router->currentPage(), LinkControlKind::toggle));
  EXPECT_EQ(coordinator->view().phase, P::connected);
}

TEST_F(ActionsTest, QuickActionFailures) {
  // A subscription update that fails: a toast only.
  ShellActions::services().refreshSubscriptions = []() -> QCoro::Task<QString> {
    throw AppFailure(FailureCategory::network, "downloadFailed");
    co_return QString();
  };
  run(ShellActions::handleMobileQuickAction(page, ShortCutAction::updateSubscriptions));
  EXPECT_FALSE(toast().isEmpty());
  EXPECT_TRUE(notified.isEmpty());

  // A start the user cancels: neither.
  Toaster::of(&window)->dismiss();
  // The same code that the table of failures above treats as a cancel, here coming from the core's
  // start.
  startFailure = "cancelled";
  run(ShellActions::handleMobileQuickAction(page, ShortCutAction::startVpn));
  EXPECT_TRUE(toast().isEmpty());
  EXPECT_TRUE(notified.isEmpty());

  // A notification that fails is logged and the toast still shows.
  startFailure = "startFailed";
  // Replaces just this one service; the stubs from SetUp() stay in use for the others.
  ShellActions::services().notify = [](QString) -> QCoro::Task<void> {
    throw StateError("no notification service");
    co_return;
  };
  run(ShellActions::handleMobileQuickAction(page, ShortCutAction::startVpn));
  EXPECT_FALSE(toast().isEmpty());
}

TEST_F(ActionsTest, NoticesAndPayloads) {
  ShellActions::handleLinkNotice(page, LinkNotice::controlDisabled);
  EXPECT_EQ(toast(), AppLanguage::instance().l10n().linkControlDisabled());
  ShellActions::handleLinkNotice(page, LinkNotice::invalid);
  EXPECT_EQ(toast(), AppLanguage::instance().l10n().linkInvalid());

  // The import page covers the shell until it closes.
  QPointer<QWidget> import;
  // Stands in for the import page and keeps the payload as its object name, so the test can see
  // which text arrived.
  ShellActions::services().importPage = [&](QString text) {
    auto* w = new QWidget;
    w->setObjectName(text);
    import = w;
    return w;
  };
  bool done = false;
  // Captures by reference, and the coroutine keeps using this lambda object after it suspends, so
  // both the lambda and the locals must outlive the task.
  auto handle = [&]() -> QCoro::Task<void> {
    co_await ShellActions::handleLinkPayload(page, QStringLiteral("vless://payload"));
    done = true;
  };
  auto task = handle();
  QCoreApplication::processEvents();
  ASSERT_TRUE(import);
  EXPECT_EQ(import->objectName(), "vless://payload");
  EXPECT_EQ(router->view()->currentWidget(), import.data());
  // Shows that the call is still waiting for the page, not merely that the page was opened.
  EXPECT_FALSE(done);
  EXPECT_TRUE(router->pop(import));
  run(std::move(task));
  EXPECT_TRUE(done);
  EXPECT_EQ(router->view()->currentWidget(), router->shell());
}

TEST_F(ActionsTest, TraySelectionWhileConnectedBringsTheWindowForwardFirst) {
  run(coordinator->connect());
  // Takes the place of the stub from SetUp() so that the question and the window call write to the
  // same list, which is what makes their order visible.
  ConnectionActions::setReconnectQuestion([this](QWidget*, QString name) -> QCoro::Task<bool> {
    events << "ask " + name;
    co_return true;
  });
  run(ShellActions::applyTrayConfiguration(page, {{"selection", ServerSelection::server(serverId).toJson()}},
                                           QStringLiteral("Server a"), {}));
  EXPECT_EQ(events, (QStringList{"show", "ask Server a"}));
  EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::server(serverId));
}

}  // namespace
}  // namespace tovik
