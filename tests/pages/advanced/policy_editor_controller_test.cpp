// The policy editor's state holder through the real policy editor service and coordinator: the
// hints that stop a save, the reconnect question, refused values and stale drafts, the DNS
// problem under its field, restoring defaults and opening detail pages.

#include "pages/advanced/policy/policy_editor_controller.h"

#include <gtest/gtest.h>

#include "pages/advanced/policy/outbound_interface_controller.h"
#include "core/errors/errors.h"
#include "policy_fixture.h"
#include "support/wait_until.h"
#include "service/advanced/platform_policy/platform_policy.h"

namespace tovik {
namespace {

using test::run;

// Plays the user of the policy editor against the fixture's real service, coordinator and
// database, with the answers to questions and pushed pages queued in the recording window port.
// The usual path is to open a holder with a loaded draft, edit it through setValue, run save, and
// compare the holder's state with what is stored. A save can stop at the page's own hint, at a
// refusal by the service or at the reconnect question. Storage is compared as its whole encoded
// text, so a stopped save must leave it unchanged. Each openLoaded call makes its own service and
// draft over the same database.
class PolicyEditorControllerTest : public test::PolicyPagesTest {};

// Only one hint shows at a time, and the order is IPv6 entries, then Wi-Fi names, then the
// interface. With all three mistakes in the draft, msix gives the IPv6 hint; exe skips that check
// and gives the Wi-Fi hint.
TEST_F(PolicyEditorControllerTest, ValidationHintsComeInTheirOrder) {
  const QString ipv6 = QStringLiteral("Enable IPv6 or remove IPv6 entries in Windows system VPN before saving.");
  const QString wifi =
      QStringLiteral("Choose one action for each Wi-Fi name. The same name cannot appear in both groups.");
  const QString iface = QStringLiteral("Choose an Xray outbound interface before saving.");
  // Only fd00::/8 conflicts with IPv6 being off; the IPv4 entry beside it shows that one IPv6
  // entry in a mixed list is enough.
  const Json ipv6Entry = {{"ipv6Enabled", false}, {"windows", {{"excludedCidrs", {"10.0.0.0/8", "fd00::/8"}}}}};
  // "Home" is in both lists and "Cafe" in one, so a single shared name is enough for the hint, at
  // whatever position it stands.
  const Json bothWifi = {{"apple", {{"connectWifiSsids", {"Home"}}, {"disconnectWifiSsids", {"Cafe", "Home"}}}}};
  // Two spaces, not an empty text: a name made of blanks counts as no interface.
  const Json noInterface = {{"xrayOutboundInterfaceName", "  "}};
  struct Case {
    const char* what;
    ConnectionPlatform platform;
    WindowsMode mode;
    bool validateInterface;
    std::vector<Json> changes;
    std::optional<QString> hint;
  };
  const std::vector<Case> cases = {
      {"all three, packaged",
       ConnectionPlatform::windows,
       WindowsMode::msix,
       true,
       {ipv6Entry, bothWifi, noInterface},
       ipv6},
      {"IPv6 entries only matter when packaged",
       ConnectionPlatform::windows,
       WindowsMode::exe,
       true,
       {ipv6Entry, bothWifi, noInterface},
       wifi},
      {"blank interface on Windows", ConnectionPlatform::windows, WindowsMode::exe, true, {noInterface}, iface},
      {"blank interface on Linux", ConnectionPlatform::linux, WindowsMode::exe, true, {noInterface}, iface},
      {"no interface on Android", ConnectionPlatform::android, WindowsMode::exe, true, {noInterface}, std::nullopt},
      {"interface not validated", ConnectionPlatform::windows, WindowsMode::exe, false, {noInterface}, std::nullopt},
      {"IPv6 on with IPv6 entries",
       ConnectionPlatform::windows,
       WindowsMode::msix,
       true,
       {{{"windows", {{"excludedCidrs", {"fd00::/8"}}}}}},
       std::nullopt},
      {"names differ by case",
       ConnectionPlatform::windows,
       WindowsMode::exe,
       true,
       {{{"apple", {{"connectWifiSsids", {"home"}}, {"disconnectWifiSsids", {"Home"}}}}}},
       std::nullopt},
      {"a blank name in both",
       ConnectionPlatform::windows,
       WindowsMode::exe,
       true,
       {{{"apple", {{"connectWifiSsids", {" "}}, {"disconnectWifiSsids", {" "}}}}}},
       std::nullopt},
      {"nothing wrong", ConnectionPlatform::windows, WindowsMode::exe, true, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    PolicyEditorOptions options = windowsOptions(c.mode);
    options.platform = c.platform;
    // The loaded draft starts from the fixture's stored policy, which names an interface, so a
    // hint can only come from the changes of the case.
    auto holder = openLoaded(options, c.validateInterface);
    for (const Json& change : c.changes) {
      for (const auto& [key, value] : change.items()) {
        // Platform sections are set member by member, with the section as the third argument:
        // {"windows": {"excludedCidrs": [...]}} becomes setValue("excludedCidrs", [...],
        // "windows"). A plain value such as ipv6Enabled is set without a section.
        if (value.is_object()) {
          for (const auto& [inner, innerValue] : value.items()) holder->setValue(inner, innerValue, key);
        } else {
          holder->setValue(key, value);
        }
      }
    }
    EXPECT_EQ(holder->validationHint(ui.texts()), c.hint) << c.what;
    // A hint stops the save before the service is asked, and becomes the panel's text.
    const std::string before = storedText();
    // Cases without a hint are not saved, so nothing in this loop changes the stored policy and
    // the cases stay independent.
    if (c.hint) {
      EXPECT_FALSE(run(holder->save()));
      EXPECT_EQ(holder->state().error, c.hint) << c.what;
      EXPECT_EQ(storedText(), before) << c.what;
    }
  }
}

// A malformed address is no validation hint: the save gets as far as a refusal, which fills both
// the panel and the field's own message.
TEST_F(PolicyEditorControllerTest, AnInvalidTunnelIpv4IsRefusedAndStoresNothing) {
  auto holder = openLoaded();
  const std::string before = storedText();
  // Three parts instead of four.
  holder->setValue("dnsIpv4Address", "1.2.3");
  // Nothing shows until the field is left or a save is tried.
  EXPECT_FALSE(holder->state().dnsFailure);
  std::vector<TunnelDnsField> focused;
  // Connected before the save, because the refused save is what asks the page to move the focus to
  // the faulty field.
  QObject::connect(holder.get(), &PolicyEditorController::focusDnsField,
                   [&](TunnelDnsField field) { focused.push_back(field); });

  EXPECT_FALSE(run(holder->save()));
  // A refusal carries the "Save failed" line and the detail, while a validation hint stands in the
  // panel alone.
  EXPECT_EQ(holder->state().error, QStringLiteral("Save failed\nTunnel DNS IPv4 must be an IPv4 address: 1.2.3"));
  ASSERT_TRUE(holder->state().dnsFailure);
  EXPECT_EQ(holder->state().dnsFailure->field, TunnelDnsField::ipv4);
  EXPECT_EQ(holder->dnsErrorText(ui.texts(), TunnelDnsField::ipv4), QStringLiteral("Enter a valid IPv4 address."));
  EXPECT_EQ(holder->dnsErrorText(ui.texts(), TunnelDnsField::ipv6), std::nullopt);
  EXPECT_EQ(focused, std::vector<TunnelDnsField>{TunnelDnsField::ipv4});
  // The holder must be free again after a refusal, since the same one saves successfully below.
  EXPECT_FALSE(holder->state().busy);
  EXPECT_EQ(storedText(), before);
  EXPECT_TRUE(ui.pops.empty());
  EXPECT_TRUE(ui.toasts().isEmpty());

  // Another edit keeps the panel; after the attempt every edit of the field is checked at once.
  holder->setValue("ipv6Enabled", false);
  EXPECT_TRUE(holder->state().error);
  holder->setValue("dnsIpv4Address", "1.2.3.");
  // Editing the refused field removes the panel even though "1.2.3." is still invalid. The problem
  // stays at the field until the address is right.
  EXPECT_FALSE(holder->state().error);
  EXPECT_TRUE(holder->state().dnsFailure);
  // Spaces around a valid address are not stored.
  holder->setValue("dnsIpv4Address", " 1.1.1.1 ");
  EXPECT_FALSE(holder->state().dnsFailure);
  EXPECT_TRUE(run(holder->save()));
  EXPECT_EQ(stored().policy.dnsIpv4Address(), "1.1.1.1");
  // The IPv6 switch was edited between the two attempts, so the refused save did not cost the
  // draft its other edits.
  EXPECT_FALSE(stored().policy.ipv6Enabled());
}

TEST_F(PolicyEditorControllerTest, ADnsProblemShowsOnceItsFieldWasLeft) {
  auto holder = openLoaded();
  holder->setValue("dnsIpv6Address", "not-an-address");
  EXPECT_FALSE(holder->state().dnsFailure);
  // Leaving a field reports only that field: the IPv6 address is already wrong here, but its own
  // field has not been left yet.
  holder->dnsFieldLeft(TunnelDnsField::ipv4);
  EXPECT_FALSE(holder->state().dnsFailure);  // the IPv4 field is fine
  holder->dnsFieldLeft(TunnelDnsField::ipv6);
  ASSERT_TRUE(holder->state().dnsFailure);
  EXPECT_EQ(holder->dnsErrorText(ui.texts(), TunnelDnsField::ipv6), QStringLiteral("Enter a valid IPv6 address."));
  // Turning IPv6 off is a DNS edit: the problem goes, the address stays in the draft.
  holder->setValue("ipv6Enabled", false);
  EXPECT_FALSE(holder->state().dnsFailure);
  // With IPv6 off the address is no longer a problem, but it is not erased either, so the user's
  // text is still there.
  EXPECT_EQ(holder->value().at("dnsIpv6Address"), "not-an-address");
}

TEST_F(PolicyEditorControllerTest, AWriteMadeMeanwhileFailsTheSave) {
  auto holder = openLoaded();
  holder->setValue("dnsIpv4Address", "9.9.9.9");
  // Another editor stores a change after this draft was loaded.
  ConnectionConfiguration other = stored();
  Json policy = other.policy.toJson();
  policy["dnsServerName"] = "other.example";
  other.policy = PlatformPolicy::fromJson(policy);
  store(other);
  // Taken after the other write, so the comparison below proves that the other editor's change
  // survives.
  const std::string before = storedText();

  EXPECT_FALSE(run(holder->save()));
  EXPECT_EQ(holder->state().error,
            QStringLiteral("Save failed\nThe configuration changed during this operation. Reopen it and try again."));
  EXPECT_EQ(storedText(), before);
  // The edits stay in the draft after the conflict, so the user does not lose them with the failed
  // save.
  EXPECT_TRUE(holder->state().draft->hasChanges());
}

TEST_F(PolicyEditorControllerTest, TheReconnectQuestion) {
  // The question depends on a running connection. This also sets starts and stops back to zero, so
  // the counts below belong to the saves alone.
  connectNow();
  auto holder = openLoaded();
  const std::string before = storedText();
  holder->setValue("dnsIpv4Address", "1.1.1.1");

  ui.confirmAnswers = {false};
  EXPECT_FALSE(run(holder->save()));
  ASSERT_EQ(ui.confirmations.size(), 1u);
  EXPECT_EQ(ui.confirmations[0].title, QStringLiteral("Apply this change?"));
  EXPECT_EQ(ui.confirmations[0].message,
            QStringLiteral("The VPN will briefly disconnect and reconnect. This usually takes only a few seconds."));
  EXPECT_EQ(ui.confirmations[0].confirmLabel, QStringLiteral("Save and reconnect"));
  // "No" is no failure: nothing stored, nothing shown, the page stays with its edits.
  EXPECT_EQ(storedText(), before);
  EXPECT_FALSE(holder->state().error);
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_TRUE(ui.pops.empty());
  EXPECT_TRUE(holder->state().draft->hasChanges());
  EXPECT_EQ(starts + stops, 0);

  // The same holder saves again: a declined question leaves the draft usable, and the question is
  // asked anew.
  ui.confirmAnswers = {true};
  EXPECT_TRUE(run(holder->save()));
  EXPECT_EQ(stored().policy.dnsIpv4Address(), "1.1.1.1");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Settings saved")});
  ASSERT_EQ(ui.pops.size(), 1u);
  // The popped true tells the page below that something was stored; openChild and openPlatform act
  // on that result.
  EXPECT_EQ(ui.pops[0], QVariant(true));

  // A change that does not reach the tunnel stores without asking.
  auto pane = openLoaded();
  // The connection is still up here, so it is the kind of change, not the state of the tunnel,
  // that spares the question.
  pane->setValue("dnsServerName", "dot.example");
  // With false the save does not close the page. The holder loads a fresh draft instead, which is
  // why hasChanges is false afterwards and the count of pops stays at one.
  EXPECT_TRUE(run(pane->save(false)));
  EXPECT_EQ(ui.confirmations.size(), 2u);  // only the two above
  EXPECT_EQ(stored().policy.dnsServerName(), "dot.example");
  // The pane stays and loads what was stored.
  EXPECT_EQ(ui.pops.size(), 1u);
  EXPECT_FALSE(pane->state().draft->hasChanges());
}

TEST_F(PolicyEditorControllerTest, ClosingWhileTheQuestionIsOpenStoresNothing) {
  connectNow();
  auto holder = openLoaded();
  const std::string before = storedText();
  holder->setValue("ipv6Enabled", false);
  // Held before the save starts, so that the queued yes cannot be delivered until releaseAsks.
  ui.holdAsks();
  ui.confirmAnswers = {true};
  bool finished = false;
  // The lambda has a name because a coroutine reaches its captures through the lambda object,
  // which must live until the task ends. The catch is needed because closing the holder may end
  // the save with CancelledError, which would otherwise come out of run and fail the test.
  auto saving = [&]() -> QCoro::Task<void> {
    try {
      co_await holder->save();
    } catch (const CancelledError&) {
      // The holder closed under the question.
    }
    finished = true;
  };
  auto task = saving();
  // Closing earlier would test nothing: the save must have reached the question first.
  ASSERT_TRUE(test::waitUntil([&] { return ui.confirmations.size() == 1u; }));
  // The order matters: the holder closes first and the yes arrives afterwards, so it reaches a
  // holder that may no longer store.
  run(holder->close());
  ui.releaseAsks();
  run(std::move(task));
  // Shows that the save came to an end and was not left waiting for ever on the held question.
  EXPECT_TRUE(finished);
  EXPECT_EQ(storedText(), before);
  EXPECT_TRUE(ui.toasts().isEmpty());
}

TEST_F(PolicyEditorControllerTest, RestoreDefaultsChangesOnlyTheDraft) {
  auto holder = openLoaded();
  const std::string before = storedText();
  holder->setValue("dnsIpv4Address", "bad");
  // The refused save sets both the panel and the DNS problem, so that restoreDefaults has
  // something to clear.
  EXPECT_FALSE(run(holder->save()));
  holder->restoreDefaults();
  EXPECT_EQ(holder->value(), PlatformPolicy().toJson());
  EXPECT_FALSE(holder->state().error);
  EXPECT_FALSE(holder->state().dnsFailure);
  EXPECT_EQ(storedText(), before);
  // The stored interface is not the default: the draft differs from what is stored.
  EXPECT_TRUE(holder->state().draft->hasChanges());
  // Loading drops the draft and reads the stored policy again, which undoes the restored defaults
  // because they were never saved.
  run(holder->load());
  EXPECT_FALSE(holder->state().draft->hasChanges());
}

TEST_F(PolicyEditorControllerTest, DetailPagesGetACopyAndThePaneReloadsAfterASave) {
  auto pane = openLoaded();
  // Nothing edited: a fresh draft is loaded and handed over.
  ui.pushAnswers = {QVariant(true)};
  run(pane->openPlatform(TunnelDestination::dns));
  ASSERT_EQ(ui.pushes.size(), 1u);
  EXPECT_EQ(ui.pushes[0].first, QStringLiteral("tunnel-dns"));
  // get returns null when the route carries another type, so the check below also guards the reads
  // through the pointer.
  const TunnelDetailParams* sent = ui.pushes[0].second.get<TunnelDetailParams>();
  ASSERT_NE(sent, nullptr);
  EXPECT_FALSE(sent->draft.hasChanges());

  // Unsaved edits travel with the copy; the page closed without saving keeps the pane's draft.
  pane->setValue("ipv6Enabled", false);
  // No answer is queued this time, so the page counts as closed without saving and the pane must
  // not reload, which would drop the IPv6 edit.
  run(pane->openPlatform(TunnelDestination::interface));
  ASSERT_EQ(ui.pushes.size(), 2u);
  EXPECT_EQ(ui.pushes[1].first, QStringLiteral("outbound-interface"));
  EXPECT_EQ(ui.pushes[1].second.get<TunnelDetailParams>()->draft.policy.at("ipv6Enabled"), false);
  EXPECT_TRUE(pane->state().draft->hasChanges());

  // A page below a detail page: when it saved, the detail page closes with true too.
  auto windows = std::make_unique<PolicyEditorController>(context(), pane->state().draft->copy(), ui);
  ui.pushAnswers = {QVariant(true)};
  run(windows->openChild(tunnelDetailRoute(TunnelDestination::interface)));
  ASSERT_FALSE(ui.pops.empty());
  EXPECT_EQ(ui.pops.back(), QVariant(true));
}

TEST_F(PolicyEditorControllerTest, WindowsSystemVpnExclusionsAreCheckedWhenPackaged) {
  const auto entries = [](int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) list.push_back("10." + std::to_string(i) + ".0.0/16");
    return list;
  };
  struct Case {
    const char* what;
    Json list;
    std::optional<std::string> message;  // none: stored
  };
  const std::vector<Case> cases = {
      {"65 entries", entries(65), "Windows VPN allows at most 64 exclusions"},
      {"leading zero in the prefix", {"10.0.0.0/08"}, "Invalid Windows VPN exclusion CIDR"},
      {"/0", {"10.0.0.0/0"}, "Invalid Windows VPN exclusion CIDR"},
      {"prefix too long", {"10.0.0.0/33"}, "Invalid Windows VPN exclusion CIDR"},
      {"not canonical", {"010.0.0.0/8"}, "Invalid Windows VPN exclusion CIDR"},
      {"brackets", {"[fd00::]/8"}, "Invalid Windows VPN exclusion CIDR"},
      {"no prefix", {"10.0.0.1"}, "Invalid Windows VPN exclusion CIDR"},
      {"bits beyond the prefix", {"10.0.0.1/8"}, "Windows VPN exclusion must be a network"},
      {"the same network twice", {"10.0.0.0/8", "10.0.0.0/8"}, "Duplicate Windows VPN exclusion"},
      {"contains the tunnel DNS", {"8.8.8.0/24"}, "Windows VPN exclusion contains tunnel DNS"},
      {"contains the IPv6 tunnel DNS", {"2001:4860::/32"}, "Windows VPN exclusion contains tunnel DNS"},
      {"64 entries, blank rows dropped",
       [&] {
         Json l = entries(64);
         // The draft now holds 65 rows, one over the limit, so the save passes only if blank rows
         // are dropped before the count.
         l.push_back("  ");
         return l;
       }(),
       std::nullopt},
      {"one address of each family", {"192.168.1.7/32", "fd00::1/128"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Packaged mode is what switches these checks on. A new holder for each case also picks up
    // what an accepted case stored before it.
    auto holder = openLoaded(windowsOptions(WindowsMode::msix));
    const std::string before = storedText();
    holder->setValue("excludedCidrs", c.list, std::string("windows"));
    const bool saved = run(holder->save());
    if (c.message) {
      EXPECT_FALSE(saved) << c.what;
      EXPECT_EQ(holder->state().error, QStringLiteral("Save failed\n") + QString::fromStdString(*c.message)) << c.what;
      EXPECT_EQ(storedText(), before) << c.what;
    } else {
      EXPECT_TRUE(saved) << c.what;
      const Json storedList = stored().policy.toJson().at("windows").at("excludedCidrs");
      for (const Json& entry : storedList) EXPECT_NE(entry, "  ") << c.what;
    }
  }
}

TEST_F(PolicyEditorControllerTest, TheInterfaceListOfThisMachineAndItsFailure) {
  // A copy of the fixture's context with its own interface reader, so the list does not depend on
  // the machine that runs the test.
  PolicyEditorContext c = context();
  int reads = 0;
  // The reader captures this by reference, so changing it later makes the next read succeed with
  // the same holder.
  bool fail = true;
  c.interfaces = [&]() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
    ++reads;
    if (fail) throw StateError("Network interfaces are unavailable");
    co_return std::vector<OutboundInterfaceOption>{{"eth-test", {"10.0.0.2"}, true}, {"wlan0", {}, false}};
  };
  // The draft is loaded from the service and handed in, so the holder can save without a load of
  // its own.
  OutboundInterfaceController holder(c, run(c.service->load()), ui);
  run(holder.readInterfaces());
  EXPECT_TRUE(holder.state().interfacesFailed);
  EXPECT_FALSE(holder.state().interfacesLoading);
  // A failed read shows the bare message, without the "Save failed" line that a refused save puts
  // before it.
  EXPECT_EQ(holder.state().error, QStringLiteral("Network interfaces are unavailable"));
  fail = false;
  run(holder.readInterfaces());
  EXPECT_FALSE(holder.state().interfacesFailed);
  EXPECT_FALSE(holder.state().error);
  ASSERT_EQ(holder.state().interfaces.size(), 2u);
  // The fixture stored "eth-test" as the interface, so this choice equals the draft.
  holder.choose(QStringLiteral("eth-test"));  // already chosen: nothing changes
  EXPECT_FALSE(holder.state().draft->hasChanges());
  holder.choose(QStringLiteral("wlan0"));
  EXPECT_TRUE(holder.state().draft->hasChanges());
  EXPECT_TRUE(run(holder.save()));
  EXPECT_EQ(stored().policy.xrayOutboundInterfaceName(), "wlan0");
  // One failed read and one good one: neither choosing nor saving reads the list again.
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace tovik
