// The settings page's two state holders over the real services on a temporary profile: launch at
// login through the XDG autostart entry, the two ways of clearing data (with the coordinator's
// native side standing in), and the versions, theme and connect-after-launch preference.

#include "pages/settings/settings_controller.h"

#include <QFile>
#include <QGuiApplication>

#include "core/async/completion.h"
#include "pages/settings/desktop_settings_controller.h"
#include "support/recording_page_ui.h"
#include "support/wait_until.h"
#include "pages/settings/settings_services_fixture.h"

namespace tovik {
namespace {

using test::run;

// Each test builds a holder through makeSettings() or makeDesktop(), which return once its first
// load is over, and then runs the holder's coroutines to their end with run(). Results are checked
// on three sides: the holder's state, what the services left in the preferences, the database and
// the autostart entry, and what the recording ui was asked to show. Answers to confirmations are
// placed in ui.confirmAnswers before the call that asks for them.
class SettingsControllerTest : public test::SettingsServicesTest {
 protected:
  std::unique_ptr<SettingsController> makeSettings(std::function<QString()> appVersion = {},
                                                   std::function<QCoro::Task<QString>()> xrayVersion = {}) {
    auto holder = std::make_unique<SettingsController>(
        SettingsController::Services{*preferences, *bus, *cleanup, *startup, std::move(appVersion),
                                     std::move(xrayVersion)},
        ui);
    // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(test::waitUntil([&] { return !holder->state().loading; }));
    return holder;
  }
  std::unique_ptr<DesktopSettingsController> makeDesktop() {
    auto holder =
        std::make_unique<DesktopSettingsController>(DesktopSettingsController::Services{*startup, *preferences}, ui);
    EXPECT_TRUE(test::waitUntil([&] { return !holder->state().loading; }));
    return holder;
  }

  test::RecordingPageUi ui;
};

TEST_F(SettingsControllerTest, LaunchAtLoginWritesAndRemovesTheAutostartEntryAndIsReadAgainOnReturn) {
  auto desktop = makeDesktop();
  EXPECT_EQ(desktop->state().launchAtLogin.state, LaunchAtLoginState::disabled);
  EXPECT_TRUE(launchAtLoginSwitchEnabled(desktop->state()));

  run(desktop->updateLaunchAtLogin(true));
  EXPECT_TRUE(QFile::exists(autostartEntry()));
  EXPECT_EQ(desktop->state().launchAtLogin.state, LaunchAtLoginState::enabled);
  EXPECT_FALSE(desktop->state().changingLaunchAtLogin);

  run(desktop->updateLaunchAtLogin(false));
  EXPECT_FALSE(QFile::exists(autostartEntry()));
  EXPECT_EQ(desktop->state().launchAtLogin.state, LaunchAtLoginState::disabled);
  EXPECT_TRUE(ui.toasts().isEmpty());

  // Turned on elsewhere while the window was away: shown when the application is active again.
  run(startup->setLaunchAtLogin(true));
  run(preferences->saveDesktopStartHidden(true));
  // The two writes above went past the holder, so it still shows the old value. This proves that
  // the change seen below comes from the activation signal and not from the writes.
  EXPECT_EQ(desktop->state().launchAtLogin.state, LaunchAtLoginState::disabled);
  // The signal is emitted by hand, so the test does not depend on a window really losing and
  // regaining focus.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(test::waitUntil([&] { return desktop->state().launchAtLogin.state == LaunchAtLoginState::enabled; }));
  // The launch state alone does not show that the whole reload is over; startHidden is checked
  // only once loading has ended.
  ASSERT_TRUE(test::waitUntil([&] { return !desktop->state().loading; }));
  EXPECT_TRUE(desktop->state().startHidden);
}

TEST_F(SettingsControllerTest, AnEntryOfAnotherProgramCannotBeReplacedAndSaysSo) {
  // The entry exists but runs /bin/sh, so it must not count as this application's own: it reads as
  // disabled, and the attempt to switch on must leave its bytes unchanged.
  test::writeFile(autostartEntry(), "[Desktop Entry]\nType=Application\nExec=/bin/sh\nPath=/bin\n");
  auto desktop = makeDesktop();
  EXPECT_EQ(desktop->state().launchAtLogin.state, LaunchAtLoginState::disabled);
  run(desktop->updateLaunchAtLogin(true));
  EXPECT_EQ(desktop->state().launchAtLogin.state, LaunchAtLoginState::error);
  // After the failed update the state is error, which also disables the switch, whereas plain
  // disabled leaves it usable.
  EXPECT_FALSE(launchAtLoginSwitchEnabled(desktop->state()));
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Unable to update launch at login")});
  EXPECT_EQ(test::readFile(autostartEntry()),
            QByteArray("[Desktop Entry]\nType=Application\nExec=/bin/sh\nPath=/bin\n"));
}

TEST_F(SettingsControllerTest, StartHiddenAndConnectAfterLaunchAreStored) {
  auto desktop = makeDesktop();
  auto settings = makeSettings();
  run(desktop->updateStartHidden(true));
  run(settings->setConnectOnLaunch(true));
  EXPECT_TRUE(run(preferences->readDesktopStartHidden()));
  EXPECT_TRUE(run(preferences->readConnectOnAppLaunch()));
  EXPECT_TRUE(desktop->state().startHidden);
  EXPECT_TRUE(settings->state().connectOnLaunch);
  EXPECT_FALSE(settings->state().saving);
  // The system's login settings cannot be opened here.
  run(desktop->openSystemSettings());
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Launch at login is unavailable")});
}

TEST_F(SettingsControllerTest, VersionsFallBackToADashAndTheThemeIsStoredAndPublished) {
  // A version made only of spaces counts as unknown, so the two spaces given here are shown as a
  // dash.
  auto settings = makeSettings([] { return QStringLiteral("  "); },
                               []() -> QCoro::Task<QString> { co_return QStringLiteral("25.3.6"); });
  // The Xray version comes from a coroutine of its own, so the end of loading does not promise
  // that it is already there.
  ASSERT_TRUE(test::waitUntil([&] { return settings->state().xrayVersion != kUnknownVersion; }));
  EXPECT_EQ(settings->state().appVersion, QStringLiteral("—"));
  EXPECT_EQ(settings->state().xrayVersion, QStringLiteral("25.3.6"));

  run(settings->setTheme(ThemeCode::dark));
  EXPECT_EQ(bus->state().themeCode, ThemeCode::dark);
  EXPECT_EQ(run(preferences->readThemeCode()), std::optional<QString>(QStringLiteral("dark")));
}

TEST_F(SettingsControllerTest, ClearingServerDataWhileConnectedDisconnectsAndKeepsTheSettings) {
  connectToStoredServer();
  storeUserData();
  run(preferences->saveConnectOnAppLaunch(true));
  run(bus->updateThemeCode(ThemeCode::dark));
  // The holder is made after the preferences are stored, so it starts with connectOnLaunch true
  // and the check after clearing shows that the value survived.
  auto settings = makeSettings();

  ui.confirmAnswers = {true};
  // True limits the clearing to connection resources; false, as in the next test, clears all app
  // data.
  run(settings->clearData(true));

  ASSERT_EQ(ui.confirmations.size(), 1u);
  EXPECT_EQ(ui.confirmations[0].title, QStringLiteral("Clear connection resources"));
  EXPECT_TRUE(ui.confirmations[0].message.startsWith(QStringLiteral("Remove servers, subscriptions")));
  EXPECT_EQ(ui.confirmations[0].confirmLabel, QStringLiteral("Confirm clear data"));
  EXPECT_TRUE(ui.confirmations[0].destructive);
  EXPECT_FALSE(ui.confirmations[0].barrierDismissible);
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Done")});
  EXPECT_EQ(coordinator->view().phase, ConnectionPhase::disconnected);
  // At least one stop is required, not an exact number, because only the disconnection itself
  // matters here.
  EXPECT_GE(stops, 1);
  EXPECT_EQ(count("core_config"), 0);
  EXPECT_EQ(count("subscription"), 0);
  EXPECT_EQ(count("routing_profile"), 0);
  EXPECT_EQ(count("manual_server_group"), 0);
  // The preferences stay.
  EXPECT_TRUE(run(preferences->readConnectOnAppLaunch()));
  EXPECT_EQ(run(preferences->readThemeCode()), std::optional<QString>(QStringLiteral("dark")));
  EXPECT_TRUE(settings->state().connectOnLaunch);
  EXPECT_FALSE(settings->state().clearingData);
  EXPECT_TRUE(settings->state().cleanupScope.isEmpty());
  EXPECT_FALSE(settings->state().failure);
}

TEST_F(SettingsControllerTest, ClearingAllAppDataTurnsLaunchAtLoginAndConnectAfterLaunchOff) {
  storeUserData();
  run(preferences->saveConnectOnAppLaunch(true));
  run(startup->setLaunchAtLogin(true));
  ASSERT_TRUE(QFile::exists(autostartEntry()));
  auto settings = makeSettings();
  ASSERT_TRUE(settings->state().connectOnLaunch);

  // Cancelled first: nothing happens.
  ui.confirmAnswers = {false, true};
  // The answers are used in order: this call takes false and leaves the 3 servers in place, and
  // the next call takes true and clears them.
  run(settings->clearData(false));
  EXPECT_EQ(count("core_config"), 3);
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_FALSE(settings->state().clearingData);

  run(settings->clearData(false));
  // The cancelled question was recorded too, so there are two confirmations and index 1 belongs to
  // the second call.
  ASSERT_EQ(ui.confirmations.size(), 2u);
  EXPECT_EQ(ui.confirmations[1].title, QStringLiteral("Clear all app data?"));
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Done")});
  EXPECT_EQ(count("core_config"), 0);
  EXPECT_FALSE(QFile::exists(autostartEntry()));
  EXPECT_FALSE(run(preferences->readConnectOnAppLaunch()));
  EXPECT_FALSE(settings->state().connectOnLaunch);
  EXPECT_TRUE(startup->connectSuppressed());
}

TEST_F(SettingsControllerTest, ASecondClearWhileOneRunsIsRefusedAndClearsNothing) {
  storeUserData();
  auto settings = makeSettings();
  // A routing-data update still running holds the first clearing at its start.
  auto gate = Completion::create();
  // The lambda is kept in a named variable because a coroutine lambda reaches its captures through
  // the closure object, which has to live until the coroutine ends.
  auto update = [gate]() -> QCoro::Task<void> { co_await gate->wait(); };
  QCoro::Task<void> running = routingData->tracker().track(update);
  // A QCoro task starts running when it is called, so the clearing is already busy here although
  // nothing has awaited it yet.
  QCoro::Task<bool> first = cleanup->clearConnectionResources();
  ASSERT_TRUE(cleanup->busy());

  ui.confirmAnswers = {true};
  // The user confirms, yet the clearing under way makes this one end with the toast "failed". The
  // 3 servers remain, and the page is left neither clearing nor holding a failure.
  run(settings->clearData(true));
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("failed")});
  EXPECT_EQ(count("core_config"), 3);
  EXPECT_FALSE(settings->state().clearingData);
  EXPECT_FALSE(settings->state().failure);

  // Opening the gate ends the update first, which lets the held clearing go on and remove the
  // servers.
  gate->set();
  run(std::move(running));
  EXPECT_TRUE(run(std::move(first)));
  EXPECT_EQ(count("core_config"), 0);
}

TEST_F(SettingsControllerTest, ClosingThePageWhileItsConfirmationIsOpenClearsNothing) {
  storeUserData();
  auto settings = makeSettings();
  // Holding the questions keeps clearData() suspended at its confirmation, with clearingData
  // already set, so the page can be closed in between.
  ui.holdAsks();
  ui.confirmAnswers = {true};
  QCoro::Task<void> clearing = settings->clearData(false);
  ASSERT_TRUE(settings->state().clearingData);
  run(settings->close());
  // The answer is yes, but it arrives after close(). The coroutine must therefore end with
  // CancelledError before it reaches the cleanup, leaving all 3 servers and no toast.
  ui.releaseAsks();
  EXPECT_THROW(run(std::move(clearing)), CancelledError);
  EXPECT_EQ(count("core_config"), 3);
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_FALSE(cleanup->busy());
}

}  // namespace
}  // namespace tovik
