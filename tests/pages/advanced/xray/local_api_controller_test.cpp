// The local API page's holder through the real local API service: its settings in a real
// preference file, its LAN proxy check against the stored connection configuration, and a real
// listener on 127.0.0.1 that the test sends requests to.

#include <QTcpServer>
#include <gtest/gtest.h>

#include "core/db/connection_config_dao.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/advanced/xray/local_api/local_api_controller.h"
#include "service/advanced/local_api/local_api_service.h"
#include "service/local_api/raw_http_client.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/log_capture.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Drives the page's holder through the steps a user takes: choose a port, switch the API on, save,
// copy or reset the token. A save goes from the holder into the service, which reaches the
// preference file and the LAN proxy policy only through the lambdas set up in the fixture. The
// tests therefore compare three views of one action: the page state, the service's listener and
// the stored settings. The holder exists only after open(), so data that its load should see is
// stored before that call.
int freePort() {
  QTcpServer probe;
  // Port 0 lets the system pick an unused port. The probe closes when the function returns, which
  // frees the number for the service to bind.
  probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
  return probe.serverPort();
}

// Returns only the HTTP status, which is enough to tell an accepted token (200) from a refused one
// (401).
int infoStatus(int port, const std::string& token) {
  const QByteArray request =
      QByteArray::fromStdString("GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nAuthorization: Bearer " + token + "\r\n\r\n");
  return rawExchange(port, request).status;
}

class LocalApiControllerTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    coordinator = make();
    preferences =
        std::make_unique<PreferencesKey>(std::make_shared<PreferenceStore>(dir_.file("preferences.json")), protector_);
    LocalApiService::Dependencies d;
    // The lambdas capture the fixture and use its members at call time, so the preferences and the
    // coordinator must outlive the service.
    d.readSettings = [this] { return preferences->readLocalApi(); };
    d.saveSettings = [this](Json json) { return preferences->saveLocalApi(std::move(json)); };
    // Asks for the configuration on each call, so a policy that a test stores after SetUp still
    // counts. With LAN sharing off the result is nullopt and there is no port to clash with.
    d.lanProxyPort = [this]() -> QCoro::Task<std::optional<int>> {
      const ConnectionConfiguration configuration = co_await coordinator->configuration();
      std::optional<int> port;
      if (configuration.policy.lanProxyEnabled()) port = configuration.policy.lanProxyPort();
      co_return port;
    };
    // Fixed answers suffice because the tests look at the status of a response and not at its
    // body.
    d.information = []() -> QCoro::Task<Json> { co_return Json::object({{"platform", "linux"}}); };
    d.validate = [](Json) -> QCoro::Task<Json> { co_return Json::object(); };
    d.compile = d.validate;
    service = std::make_unique<LocalApiService>(std::move(d));
  }
  // Goes from user to used: the holder refers to the service, and the service's lambdas refer to
  // the coordinator. The null checks cover a test that ended before open() or that already
  // released its holder.
  void TearDown() override {
    if (holder) run(holder->close());
    holder.reset();
    if (service) run(service->stop());
    service.reset();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  // Builds a fresh holder and waits for its first load, so a test starts from loaded settings. A
  // second call after a reset acts like reopening the page.
  void open() {
    holder = std::make_unique<LocalApiController>(*service, ui, [this](const QString& text) {
      // Throws before the assignment, so a refused copy leaves the earlier clipboard text in
      // place.
      if (clipboardFails) throw StateError("clipboard refused");
      clipboard = text;
    });
    ASSERT_TRUE(waitUntil([&] { return !holder->state().loading; }));
  }
  // Takes the port as typed text, so parsing is part of what is tested. A refused save does not
  // throw here; it shows up in state().error.
  void saveWith(bool enabled, const QString& port) {
    holder->setEnabled(enabled);
    holder->setPortText(port);
    run(holder->save());
  }
  const LocalApiPageState& state() const { return holder->state(); }
  // Every text the page can show.
  QStringList shownTexts() const {
    QStringList texts = ui.toasts();
    if (state().error) texts << *state().error;
    if (state().lastError) texts << *state().lastError;
    if (state().saved) texts << QString::fromStdString(state().saved->endpoint());
    texts << state().portField;
    return texts;
  }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<PreferencesKey> preferences;
  std::unique_ptr<LocalApiService> service;
  RecordingPageUi ui;
  std::unique_ptr<LocalApiController> holder;
  QString clipboard;
  bool clipboardFails = false;
};

TEST_F(LocalApiControllerTest, EnablingListensOnLoopbackAndTheCopiedTokenAuthenticates) {
  LogCapture log;
  open();
  EXPECT_FALSE(state().enabled);
  EXPECT_EQ(state().portField, "18587");
  EXPECT_FALSE(state().listening);

  const int port = freePort();
  saveWith(true, QStringLiteral("  %1 ").arg(port));  // blanks around the digits are trimmed
  EXPECT_TRUE(state().listening);
  EXPECT_EQ(service->port(), port);
  EXPECT_EQ(ui.toasts(), QStringList{"Settings saved"});
  EXPECT_EQ(QString::fromStdString(state().saved->endpoint()), QStringLiteral("http://127.0.0.1:%1").arg(port));

  run(holder->copyToken());
  // Fatal, unlike the checks around it: the search at the end would find an empty token in every
  // text.
  ASSERT_EQ(clipboard.size(), 43);
  EXPECT_EQ(ui.toasts().back(), "Access token copied");
  EXPECT_EQ(infoStatus(port, clipboard.toStdString()), 200);
  // The counterpart to the 200 above: it shows that the token decides the answer.
  EXPECT_EQ(infoStatus(port, "wrong"), 401);

  // The stored preference keeps the settings for the next start.
  EXPECT_EQ(LocalApiSettings::fromJson(*run(preferences->readLocalApi())).token, clipboard.toStdString());

  // The next copy overwrites the clipboard, and the old token is still needed for the 401 check
  // and the final search.
  const QString token = clipboard;
  run(holder->resetToken());
  EXPECT_EQ(ui.toasts().back(), "Access token reset. Copy the new token to your tools.");
  EXPECT_TRUE(state().listening);
  EXPECT_EQ(infoStatus(port, token.toStdString()), 401);  // the old token stopped working at once
  run(holder->copyToken());
  EXPECT_NE(clipboard, token);
  EXPECT_EQ(infoStatus(port, clipboard.toStdString()), 200);

  // Neither the old nor the new token may appear in a toast, an error, the endpoint, the port
  // field or the log. The capture begins before open(), so load, save, copy and reset are all
  // covered.
  for (const QString& text : shownTexts() + log.lines()) {
    EXPECT_FALSE(text.contains(token)) << text.toStdString();
    EXPECT_FALSE(text.contains(clipboard)) << text.toStdString();
  }
}

TEST_F(LocalApiControllerTest, PortsOutsideTheRangeAreRefusedBeforeTheService) {
  open();
  struct Case {
    QString text;
    bool accepted;
  };
  // Tests both sides of each limit, then empty text, a trailing letter and a sign. One holder
  // serves all the cases, so 1024 after 1023 also shows that an accepted save clears the earlier
  // error.
  for (const Case& c : std::vector<Case>{{"1023", false},
                                         {"1024", true},
                                         {"65535", true},
                                         {"65536", false},
                                         {"", false},
                                         {"80a", false},
                                         {"-1", false}}) {
    // Saved with the API off, so the case depends on the port text alone and no listed port has to
    // be free on the machine.
    saveWith(false, c.text);
    if (c.accepted) {
      EXPECT_EQ(state().error, std::nullopt) << c.text.toStdString();
      EXPECT_EQ(state().saved->port, c.text.toInt());
    } else {
      EXPECT_EQ(state().error, std::optional<QString>("Enter a port between 1024 and 65535.")) << c.text.toStdString();
    }
  }
  // The last accepted port is the one stored.
  EXPECT_EQ(LocalApiSettings::fromJson(*run(preferences->readLocalApi())).port, 65535);
}

TEST_F(LocalApiControllerTest, APortClashWithTheLanProxyIsShownAndNothingIsStored) {
  ConnectionConfiguration configuration = run(coordinator->configuration());
  // Editing the policy as JSON changes the two LAN proxy fields and carries the rest of the policy
  // over.
  Json policy = configuration.policy.toJson();
  policy["lanProxy"]["enabled"] = true;
  policy["lanProxy"]["port"] = 20000;
  configuration.policy = PlatformPolicy::fromJson(policy);
  // Committed straight to the database, without connecting. It must be there before the save,
  // which is when the clash is checked.
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(configuration.encode())));
  open();
  saveWith(true, "20000");
  EXPECT_EQ(state().error, std::optional<QString>("Local HTTP API port conflicts with LAN proxy sharing"));
  EXPECT_FALSE(state().listening);
  // Nothing was saved earlier in this test, so nullopt proves that the refusal came before any
  // write.
  EXPECT_EQ(run(preferences->readLocalApi()), std::nullopt);
  // The choice stays on the page for another try.
  EXPECT_TRUE(state().enabled);
  EXPECT_EQ(holder->portText(), "20000");
}

TEST_F(LocalApiControllerTest, ABusyPortShowsTheSystemErrorAndTheOldListenerKeepsRunning) {
  open();
  const int port = freePort();
  saveWith(true, QString::number(port));
  QTcpServer occupant;
  // The occupant stays in scope to the end of the test, so its port is still taken when the second
  // save tries it.
  ASSERT_TRUE(occupant.listen(QHostAddress(QHostAddress::LocalHost), 0));
  saveWith(true, QString::number(occupant.serverPort()));
  // Fatal because the next line dereferences the error. Its wording comes from the system, so only
  // its presence is checked.
  ASSERT_TRUE(state().error.has_value());
  EXPECT_FALSE(state().error->isEmpty());
  EXPECT_EQ(service->port(), port);
  EXPECT_EQ(state().saved->port, port);
}

TEST_F(LocalApiControllerTest, AFailureThatNamesTheTokenShowsItRedacted) {
  open();
  saveWith(true, QString::number(freePort()));
  const std::string token = state().saved->token;
  const auto failure = std::make_exception_ptr(StateError("refused " + token + " here"));
  EXPECT_EQ(holder->safeError(failure), std::optional<QString>("refused [redacted] here"));
  // The second argument names a further secret to hide: "abc" is not the saved token, yet "new
  // abc" becomes "new [redacted]".
  EXPECT_EQ(holder->safeError(std::make_exception_ptr(StateError("new abc")), "abc"),
            std::optional<QString>("new [redacted]"));
  EXPECT_EQ(holder->safeError(nullptr), std::nullopt);
}

TEST_F(LocalApiControllerTest, ACopyThatFailsAsksToCopyByHand) {
  open();
  run(holder->copyToken());  // no token yet: nothing happens
  EXPECT_TRUE(ui.toasts().isEmpty());
  // This save provides the token that the failing copy needs; without one, copyToken() would
  // return before reaching the clipboard.
  saveWith(true, QString::number(freePort()));
  clipboardFails = true;
  run(holder->copyToken());
  EXPECT_EQ(state().error, std::optional<QString>("Could not copy. Select the text and copy it manually."));
  EXPECT_FALSE(state().copying);
}

TEST_F(LocalApiControllerTest, LeavingWithoutSaveChangesNothingAndAClosedHolderPublishesNothing) {
  open();
  holder->setEnabled(true);
  run(holder->close());
  holder.reset();
  EXPECT_FALSE(service->listening());
  EXPECT_EQ(run(preferences->readLocalApi()), std::nullopt);

  open();
  EXPECT_FALSE(state().enabled);
  holder->setPortText(QString::number(freePort()));
  holder->setEnabled(true);
  // Started but not run to its end, so close() arrives while the save is under way. Had the save
  // still published its result, `saving` would have dropped to false.
  auto saving = holder->save();
  run(holder->close());
  EXPECT_TRUE(state().saving);  // the last state before the close stays
}

TEST_F(LocalApiControllerTest, SettingsThatDoNotDecodeFailTheLoad) {
  // Stores a string where a boolean belongs. It goes in through the preferences, before open(), so
  // the holder meets it on its first load.
  run(preferences->saveLocalApi(Json::object({{"enabled", "yes"}})));
  open();
  EXPECT_FALSE(state().saved.has_value());
  EXPECT_EQ(state().error, std::optional<QString>("Invalid local API settings"));
}

}  // namespace
}  // namespace tovik::test
