// Every page that stores the platform policy, and the Xray log settings page, closed at each step
// of its save: right after Save, while the save looks at the running core, while the reconnect
// question is open and while the reconnect runs. The pages run over the application's kind of
// services (one policy editor service that outlives them, the real coordinator over a native side
// that can be held) with their real window port. A close ends the page's own wait and never the
// service's save; nothing is published after the close, and nothing is left for AddressSanitizer
// or UBSan to report (the test build runs under both).

#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

#include "core/async/completion.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/advanced/tunnel/tunnel_pages.h"
#include "pages/advanced/xray/dialing/dialing_pages.h"
#include "pages/advanced/xray/logs/xray_log_settings_page.h"
#include "pages/advanced/xray/runtime/xray_runtime_page.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_route.h"
#include "policy_fixture.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

enum class Step { rightAfterSave, whileCheckingTheCore, whileAsking, whileReconnecting };

const char* stepName(Step step) {
  switch (step) {
    case Step::rightAfterSave: return "right after Save";
    case Step::whileCheckingTheCore: return "while checking the core";
    case Step::whileAsking: return "while asking";
    case Step::whileReconnecting: return "while reconnecting";
  }
  return "";
}

// A page ready to save: the widget, its holder, and the user's press that starts the save.
struct OpenPage {
  QWidget* page = nullptr;
  PageCubitBase* holder = nullptr;
  std::function<void()> save;
};

class CloseDuringSaveTest;

struct PageCase {
  const char* name;
  std::function<OpenPage(CloseDuringSaveTest&)> open;
  // Whether the stored policy holds the page's change.
  std::function<bool(CloseDuringSaveTest&)> stored;
};

class CloseDuringSaveTest : public PolicyPagesTest {
 protected:
  // Each page the test closes, opened and ready to save. A member, so that its cases reach the
  // fixture's helpers.
  static std::vector<PageCase> pageCases();

  void SetUp() override {
    PolicyPagesTest::SetUp();
    window.resize(900, 800);
    new QVBoxLayout(&window);
    window.show();
  }
  void TearDown() override {
    // Whatever a step held lets go, so that the services end their work before they go.
    if (inspectGate) inspectGate->set();
    if (stopGate) stopGate->set();
    settle();
    PolicyPagesTest::TearDown();
  }

  template <typename Page>
  Page* put(Page* page) {
    window.layout()->addWidget(page);
    page->show();
    return page;
  }
  PolicyEditorDraft loadedDraft() { return run(context().service->load()); }
  static QPushButton* button(QWidget* page, const char* name) {
    return page->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  XrayRuntimeController::Services xrayServices() {
    XrayRuntimeController::Services s;
    s.coordinator = coordinator.get();
    s.database = &db();
    s.preferences = &preferences;
    s.policyEditor = context(windowsOptions(), false).service;
    s.readVersion = []() -> QCoro::Task<std::string> { co_return std::string("25.1.1"); };
    return s;
  }
  // The open confirmation's button with this label, or none.
  QPushButton* dialogButton(const QString& label) const {
    for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
      if (candidate->accessibleName() == label && candidate->isVisible() && DialogRoute::of(candidate))
        return candidate;
    }
    return nullptr;
  }
  Json storedPolicy() { return stored().policy.toJson(); }

  QWidget window;
  PreferencesKey preferences{std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))};
};

// The holder of a page as PageCubitBase, to count what it publishes.
template <typename Page>
OpenPage opened(Page* page, std::function<void()> save) {
  return {page, &page->holder(), std::move(save)};
}

std::vector<PageCase> CloseDuringSaveTest::pageCases() {
  using T = CloseDuringSaveTest;
  const auto pressPolicySave = [](QWidget* page) { return [page] { T::button(page, "policy-save")->click(); }; };
  return {
      {"tunnel DNS",
       [pressPolicySave](T& t) {
         auto* page = t.put(new TunnelDnsPage(t.context(), t.loadedDraft()));
         page->holder().setValue("dnsIpv4Address", "1.1.1.1");
         return opened(page, pressPolicySave(page));
       },
       [](T& t) { return t.storedPolicy()["dnsIpv4Address"] == "1.1.1.1"; }},
      {"IPv6",
       [pressPolicySave](T& t) {
         auto* page = t.put(new TunnelNetworkPage(t.context(), t.loadedDraft()));
         page->holder().setValue("ipv6Enabled", false);
         return opened(page, pressPolicySave(page));
       },
       [](T& t) { return t.storedPolicy()["ipv6Enabled"] == false; }},
      {"outbound interface",
       [pressPolicySave](T& t) {
         PolicyEditorContext c = t.context();
         c.interfaces = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
           co_return std::vector<OutboundInterfaceOption>{{"eth-test", {"10.0.0.2"}, true}, {"eth-spare", {}, false}};
         };
         auto* page = t.put(new OutboundInterfacePage(c, t.loadedDraft()));
         EXPECT_TRUE(waitUntil([page] { return !page->holder().state().interfacesLoading; }));
         page->holder().choose(QStringLiteral("eth-spare"));
         return opened(page, pressPolicySave(page));
       },
       [](T& t) { return t.storedPolicy()["xrayOutboundInterfaceName"] == "eth-spare"; }},
      {"server dialing",
       [pressPolicySave](T& t) {
         auto* page = t.put(new ServerDialingPage(t.context()));
         EXPECT_TRUE(waitUntil([page] { return page->holder().state().draft && !page->holder().state().busy; }));
         page->holder().setDomainStrategy(ServerDomainStrategy::ipv4);
         return opened(page, pressPolicySave(page));
       },
       [](T& t) { return t.storedPolicy()["dialing"]["domainStrategy"] == "ipv4"; }},
      {"LAN proxy",
       [pressPolicySave](T& t) {
         auto* page = t.put(new LanProxyPage(t.context()));
         EXPECT_TRUE(waitUntil([page] { return page->holder().state().draft && !page->holder().state().busy; }));
         page->portField()->setText(QStringLiteral("2080"));
         return opened(page, pressPolicySave(page));
       },
       [](T& t) { return t.storedPolicy()["lanProxy"]["port"] == 2080; }},
      {"LAN proxy switch on the Xray hub",
       [](T& t) {
         auto* page = t.put(new XrayRuntimePage(t.xrayServices(), {}, nullptr, false));
         EXPECT_TRUE(waitUntil([page] { return !page->holder().state().loading; }));
         return opened(page, [page] { page->findChild<AppSwitch*>(QStringLiteral("lan-proxy-switch"))->click(); });
       },
       [](T& t) { return t.storedPolicy()["lanProxy"]["enabled"] == true; }},
      {"Xray log settings",
       [](T& t) {
         auto* page = t.put(new XrayLogSettingsPage(t.xrayServices(), {}));
         EXPECT_TRUE(waitUntil([page] { return !page->holder().state().loading; }));
         page->holder().setLog("enabled", true);
         return opened(page, [page] { T::button(page, "xray-logs-save")->click(); });
       },
       [](T& t) { return t.storedPolicy()["log"]["enabled"] == true; }},
  };
}

TEST_F(CloseDuringSaveTest, EveryPolicyPageClosedAtEachStepOfItsSave) {
  // Which steps a page's save has (the LAN proxy never reaches the running tunnel, so it asks
  // nothing; the log settings store without looking at the core), and whether the change is
  // stored after the close: the service goes on with a save it was handed.
  struct Row {
    const char* page;
    Step step;
    bool stored;
  };
  const std::vector<Row> rows = {
      {"tunnel DNS", Step::rightAfterSave, true},
      {"tunnel DNS", Step::whileCheckingTheCore, true},
      {"tunnel DNS", Step::whileAsking, false},
      {"tunnel DNS", Step::whileReconnecting, true},
      {"IPv6", Step::rightAfterSave, true},
      {"IPv6", Step::whileCheckingTheCore, true},
      {"IPv6", Step::whileAsking, false},
      {"IPv6", Step::whileReconnecting, true},
      {"outbound interface", Step::rightAfterSave, true},
      {"outbound interface", Step::whileCheckingTheCore, true},
      {"outbound interface", Step::whileAsking, false},
      {"outbound interface", Step::whileReconnecting, true},
      {"server dialing", Step::rightAfterSave, true},
      {"server dialing", Step::whileCheckingTheCore, true},
      {"server dialing", Step::whileAsking, false},
      {"server dialing", Step::whileReconnecting, true},
      {"LAN proxy", Step::rightAfterSave, true},
      {"LAN proxy", Step::whileCheckingTheCore, true},
      // The switch first reads the stored policy: a close before that read ends hands nothing on.
      {"LAN proxy switch on the Xray hub", Step::rightAfterSave, false},
      {"LAN proxy switch on the Xray hub", Step::whileCheckingTheCore, true},
      {"Xray log settings", Step::rightAfterSave, true},
      {"Xray log settings", Step::whileAsking, false},
      {"Xray log settings", Step::whileReconnecting, true},
  };
  const std::vector<PageCase> cases = pageCases();
  const ConnectionConfiguration initial = stored();
  for (const Row& row : rows) {
    const std::string what = std::string(row.page) + ", " + stepName(row.step);
    SCOPED_TRACE(what);
    const PageCase& c = *std::find_if(
        cases.begin(), cases.end(), [&](const PageCase& candidate) { return std::string(candidate.name) == row.page; });
    // Each row starts disconnected, from the fixture's stored policy.
    inspectGate.reset();
    stopGate.reset();
    if (coordinator->view().phase != ConnectionPhase::disconnected) run(coordinator->disconnect());
    store(initial);
    // The coordinator knows the core before the page opens, so a held look at the core belongs
    // to the save.
    run(coordinator->initialize());
    settle();
    const bool connected = row.step == Step::whileAsking || row.step == Step::whileReconnecting;
    if (connected) connectNow();
    const std::string before = storedText();
    OpenPage open = c.open(*this);
    ASSERT_NE(open.page, nullptr);
    int publishedAfterClose = 0;
    bool closed = false;
    QObject::connect(open.holder, &PageCubitBase::stateChanged, &window, [&] { publishedAfterClose += closed; });

    switch (row.step) {
      case Step::rightAfterSave: open.save(); break;
      case Step::whileCheckingTheCore: {
        inspectGate = Completion::create();
        const int looked = inspects;
        open.save();
        ASSERT_TRUE(waitUntil([&] { return inspects > looked; }));
        break;
      }
      case Step::whileAsking:
        open.save();
        ASSERT_TRUE(waitUntil([&] { return dialogButton(QStringLiteral("Cancel")) != nullptr; }));
        break;
      case Step::whileReconnecting: {
        stopGate = Completion::create();
        const int stopped = stops;
        open.save();
        ASSERT_TRUE(waitUntil([&] { return dialogButton(QStringLiteral("Save and reconnect")) != nullptr; }));
        dialogButton(QStringLiteral("Save and reconnect"))->click();
        ASSERT_TRUE(waitUntil([&] { return stops > stopped; }));
        break;
      }
    }
    // The page goes as the router lets a page go.
    closed = true;
    delete open.page;
    if (inspectGate) inspectGate->set();
    if (stopGate) stopGate->set();
    if (QPushButton* cancel = dialogButton(QStringLiteral("Cancel"))) cancel->click();
    if (row.stored) {
      EXPECT_TRUE(waitUntil([&] { return c.stored(*this); }));
    }
    settle();
    settle();
    if (!row.stored) EXPECT_EQ(storedText(), before);
    EXPECT_EQ(publishedAfterClose, 0);
    // No question is left over the window.
    EXPECT_EQ(dialogButton(QStringLiteral("Cancel")), nullptr);
  }
}

// While its save runs the log settings page cannot be left: Back is disabled and Escape does
// nothing, so the question and the result stay with the page.
TEST_F(CloseDuringSaveTest, TheLogSettingsPageCannotBeLeftWhileItsSaveRuns) {
  connectNow();
  auto* page = put(new XrayLogSettingsPage(xrayServices(), {}));
  ASSERT_TRUE(waitUntil([page] { return !page->holder().state().loading; }));
  page->holder().setLog("enabled", true);
  button(page, "xray-logs-save")->click();
  ASSERT_TRUE(waitUntil([&] { return dialogButton(QStringLiteral("Save and reconnect")) != nullptr; }));
  auto* bar = page->findChild<PageAppBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(page->holder().state().busy());
  ASSERT_NE(bar->backButton(), nullptr);
  EXPECT_FALSE(bar->backButton()->isEnabled());
  EXPECT_FALSE(button(page, "xray-logs-cancel")->isEnabled());
  dialogButton(QStringLiteral("Cancel"))->click();
  ASSERT_TRUE(waitUntil([page] { return !page->holder().state().busy(); }));
  EXPECT_TRUE(bar->backButton()->isEnabled());
  delete page;
}

}  // namespace
}  // namespace tovik::test
