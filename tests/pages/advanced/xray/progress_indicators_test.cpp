// The advanced pages show a progress indicator where their operation waits: the local API's Save,
// Copy token and Reset token, the automation switch, the diagnostics refresh, Save on the
// automatic updates, speed test and log settings pages, and the log viewer's Export. Each page is pressed as a user
// does, over the real services (preference store, local API service, coordinator); the indicator is looked at from
// inside the running operation (a preference write, the clipboard, the host's answer, the reconnect question) and again
// once it ended.

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/async/completion.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/bridge/native/bridge_codec.h"
#include "core/errors/errors.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "local_api_over_preferences.h"
#include "pages/advanced/platform/android_pages.h"
#include "pages/advanced/xray/auto_update/auto_update_page.h"
#include "pages/advanced/xray/diagnostics/xray_diagnostics_page.h"
#include "pages/advanced/xray/local_api/local_api_page.h"
#include "pages/advanced/xray/logs/log_file_viewer_page.h"
#include "pages/advanced/xray/logs/xray_log_settings_page.h"
#include "pages/advanced/xray/ping/ping_page.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/dialog_route.h"
#include "service/advanced/local_api/local_api_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Whether a progress indicator is on screen at `scope` (the indicator itself, or one inside it).
// A progress button paints its ring in the icon's place: shown while the button is busy and on
// screen.
bool spinnerShown(QWidget* scope) {
  if (!scope) return false;
  if (auto* indicator = qobject_cast<ButtonProgressIndicator*>(scope)) return indicator->isVisible();
  if (auto* button = qobject_cast<IconProgressButton*>(scope)) return button->isBusy() && button->isVisible();
  for (ButtonProgressIndicator* indicator : scope->findChildren<ButtonProgressIndicator*>()) {
    if (indicator->isVisible()) return true;
  }
  for (IconProgressButton* button : scope->findChildren<IconProgressButton*>()) {
    if (button->isBusy() && button->isVisible()) return true;
  }
  return false;
}

QWidget* pageControl(QWidget& page, const char* name) { return page.findChild<QWidget*>(QString::fromLatin1(name)); }

class ProgressIndicators : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    storeServerForAllTraffic();
    coordinator = make();
    editor = std::make_unique<PolicyEditorService>(db(), *coordinator);
    localApi = localApiOver(preferences);
    // A token to copy and renew, off and on the default port.
    LocalApiSettings settings;
    settings.token = LocalApiSettings::newToken();
    run(preferences.saveLocalApi(settings.toJson()));
    // The automation host: off, and on once the switch's write reaches it.
    messenger.setMessageHandler(
        bridgeChannelName("AndroidAutomationHostApi", "read"), [](const std::optional<QByteArray>&) {
          return BridgeCodec::encode(BridgeList{AndroidAutomationSettings{false, std::nullopt}});
        });
    messenger.setMessageHandler(bridgeChannelName("AndroidAutomationHostApi", "setEnabled"),
                                [this](const std::optional<QByteArray>&) {
                                  running();
                                  return BridgeCodec::encode(BridgeList{AndroidAutomationSettings{true, "tv_token"}});
                                });
    window.setLayout(new QVBoxLayout);
    window.resize(900, 900);
    window.show();
  }
  void TearDown() override {
    settle();
    run(localApi->stop());
    localApi.reset();
    editor.reset();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  XrayRuntimeController::Services runtimeServices() {
    XrayRuntimeController::Services s;
    s.coordinator = coordinator.get();
    s.database = &db();
    s.preferences = &preferences;
    s.policyEditor = editor.get();
    return s;
  }
  // Called from inside an operation while it runs.
  void running() {
    if (whileRunning) whileRunning();
  }
  // The open question's button with this label, or none.
  QPushButton* dialogButton(const QString& label) const {
    for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
      if (candidate->accessibleName() == label && candidate->isVisible() && DialogRoute::of(candidate))
        return candidate;
    }
    return nullptr;
  }
  // Types another port into the local API page's field, as a user does before Save.
  static void changePort(QWidget& page) {
    auto* field = page.findChild<QLineEdit*>(QStringLiteral("local-api-port"));
    ASSERT_NE(field, nullptr);
    field->selectAll();
    static int port = 18000;
    QTest::keyClicks(field, QString::number(++port));
  }
  static void press(QWidget* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isEnabled());
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
  }

  // Every preference write passes here: the pages' saves are seen while they store, and held
  // while the gate is set.
  QCoro::Task<void> write(QString path, QByteArray bytes) {
    running();
    if (const std::shared_ptr<Completion> gate = writeGate) co_await gate->wait();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw FileSystemError("open", path.toStdString());
    file.write(bytes);
  }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<PolicyEditorService> editor;
  std::function<void()> whileRunning;
  // Holds every preference write while set.
  std::shared_ptr<Completion> writeGate;
  std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(
      dir_.file(QStringLiteral("preferences.json")),
      [this](const QString& path, const QByteArray& bytes) { return write(path, bytes); });
  PreferencesKey preferences{store};
  AppEventBus bus{preferences};
  std::unique_ptr<LocalApiService> localApi;
  BinaryMessenger messenger;
  QWidget window;
};

TEST_F(ProgressIndicators, EachOperationShowsItsIndicatorWhileItRunsAndNotAfter) {
  struct Case {
    const char* name;
    std::function<QWidget*()> open;
    std::function<bool(QWidget&)> ready;
    // What the user presses; it ends once the operation is on its way.
    std::function<void(QWidget&)> act;
    // The indicator this operation shows.
    std::function<QWidget*(QWidget&)> indicator;
  };
  auto clipboard = [this](const QString&) { running(); };
  auto localApiReady = [](QWidget& page) { return !static_cast<LocalApiPage&>(page).holder().state().loading; };
  const std::vector<Case> cases = {
      // A Save that changes nothing writes nothing: the user picks another port first.
      {"local API: Save", [&] { return new LocalApiPage(*localApi, clipboard); }, localApiReady,
       [](QWidget& page) {
         changePort(page);
         press(pageControl(page, "local-api-save"));
       },
       [](QWidget& page) { return pageControl(page, "local-api-save"); }},
      {"local API: Copy token", [&] { return new LocalApiPage(*localApi, clipboard); }, localApiReady,
       [](QWidget& page) { press(pageControl(page, "local-api-copy-token")); },
       [](QWidget& page) { return pageControl(page, "local-api-copy-token"); }},
      {"local API: Reset token", [&] { return new LocalApiPage(*localApi, clipboard); }, localApiReady,
       [](QWidget& page) { press(pageControl(page, "local-api-reset-token")); },
       [](QWidget& page) { return pageControl(page, "local-api-reset-token"); }},
      {"external automation: the enable switch",
       [&] {
         AutomationController::Dependencies deps;
         deps.service.emplace(AndroidAutomationHostApi(messenger));
         deps.writeClipboard = clipboard;
         return new AndroidAutomationPage(deps);
       },
       [](QWidget& page) {
         const AutomationPageState& s = static_cast<AndroidAutomationPage&>(page).holder().state();
         return !s.loading && s.saved.has_value();
       },
       [](QWidget& page) { press(pageControl(page, "automation-enable")); },
       [](QWidget& page) { return pageControl(page, "automation-enable-progress"); }},
      {"automatic updates: Save", [&] { return new AutoUpdatePage(preferences); },
       [](QWidget& page) { return static_cast<AutoUpdatePage&>(page).holder().state().loaded; },
       [](QWidget& page) { press(pageControl(page, "auto-update-save")); },
       [](QWidget& page) { return pageControl(page, "auto-update-save"); }},
      {"speed test: Save", [&] { return new PingPage(preferences, bus); },
       [](QWidget& page) { return static_cast<PingPage&>(page).holder().state().loaded; },
       [](QWidget& page) { press(pageControl(page, "ping-save")); },
       [](QWidget& page) { return pageControl(page, "ping-save"); }},
      // The refresh reads the stored configuration off the UI thread: right after the press the
      // load is still waiting on it.
      {"diagnostics: refresh", [&] { return new XrayDiagnosticsPage(runtimeServices(), {}); },
       [](QWidget& page) { return !static_cast<XrayDiagnosticsPage&>(page).holder().state().loading; },
       [this](QWidget& page) {
         press(pageControl(page, "xray-refresh-status"));
         EXPECT_TRUE(static_cast<XrayDiagnosticsPage&>(page).holder().state().loading);
         running();
       },
       [](QWidget& page) { return pageControl(page, "xray-refresh-progress"); }},
      // Connected, a changed log section asks before it reconnects: the save runs while it asks.
      {"log settings: Save",
       [&] {
         ConnectionApplyOptions connect;
         connect.connect = true;
         run(coordinator->apply(run(coordinator->configuration()), connect));
         return new XrayLogSettingsPage(runtimeServices(), {});
       },
       [](QWidget& page) {
         const XrayRuntimePageState& s = static_cast<XrayLogSettingsPage&>(page).holder().state();
         return !s.loading && s.connected();
       },
       [this](QWidget& page) {
         press(pageControl(page, "xray-record-logs-switch"));
         press(pageControl(page, "xray-logs-save"));
         ASSERT_TRUE(waitUntil([&] { return dialogButton(QStringLiteral("Cancel")) != nullptr; }));
         running();
         dialogButton(QStringLiteral("Cancel"))->click();
       },
       [](QWidget& page) { return pageControl(page, "xray-logs-save"); }},
      // The export runs from the question on: the log viewer's scaffold shows it on its button.
      {"log viewer: Export",
       [&] {
         const QString path = dir_.file(QStringLiteral("error.log"));
         QFile file(path);
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("2026/06/10 09:05:01 started\n");
         file.close();
         LogFileViewerController::Dependencies d;
         d.startTimer = [](QObject*, std::function<void()>) {};
         return new LogFileViewerPage(*coordinator, LogFileViewerParams{QStringLiteral("Error log"), path}, d);
       },
       [](QWidget& page) { return static_cast<LogFileViewerPage&>(page).holder().state().fileExists; },
       [this](QWidget& page) {
         press(pageControl(page, "log-export"));
         ASSERT_TRUE(waitUntil([&] { return dialogButton(QStringLiteral("Cancel")) != nullptr; }));
         running();
         dialogButton(QStringLiteral("Cancel"))->click();
       },
       [](QWidget& page) { return pageControl(page, "log-export"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* page = c.open();
    window.layout()->addWidget(page);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return c.ready(*page); }));
    settle();
    ASSERT_NE(c.indicator(*page), nullptr);
    EXPECT_FALSE(spinnerShown(c.indicator(*page)));
    std::optional<bool> seen;
    whileRunning = [&] {
      if (!seen) seen = spinnerShown(c.indicator(*page));
    };
    c.act(*page);
    ASSERT_TRUE(waitUntil([&] { return seen.has_value(); })) << "the operation never ran";
    EXPECT_TRUE(*seen) << "no indicator while it ran";
    EXPECT_TRUE(waitUntil([&] { return !spinnerShown(c.indicator(*page)); })) << "the indicator stayed";
    whileRunning = {};
    delete page;
    settle();
  }
}

// The local API page while Save stores the settings, in every look: the spinner before "Save".
TEST_F(ProgressIndicators, TheLocalApiPageWhileItSavesInEveryLook) {
  const QStringList blank = shootScreen(QStringLiteral("xray_local_api_saving"), [&](QWidget& shot) {
    // The service runs one operation at a time: the save held for the last picture ends first.
    if (writeGate) writeGate->set();
    settle();
    writeGate = Completion::create();
    auto* layout = new QVBoxLayout(&shot);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new LocalApiPage(*localApi, [](const QString&) {});
    layout->addWidget(page);
    shot.show();
    ASSERT_TRUE(waitUntil([&] { return !page->holder().state().loading; }));
    changePort(*page);
    press(pageControl(*page, "local-api-save"));
    ASSERT_TRUE(waitUntil([&] { return spinnerShown(pageControl(*page, "local-api-save")); }));
    settle();
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
  writeGate->set();
  settle();
}

}  // namespace
}  // namespace tovik::test
