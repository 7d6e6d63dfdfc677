// Pictures of the connect button in every phase at three size settings, and of the connect page
// in every look, under <build>/screenshots/ for people to look at.

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "pages/connect/connect_button.h"
#include "pages/shared/kit_localizations.h"
#include "support/screenshots.h"

namespace tovik::test {
namespace {

ConnectionView viewOf(ConnectionPhase phase, bool runtime, std::optional<std::string> issue = std::nullopt) {
  ConnectionView v;
  v.phase = phase;
  if (runtime) {
    ConnectionRuntime::Fields f;
    f.entries.push_back(RuntimeNode(5, "🇯🇵 Tokyo Premium"));
    f.startedAt = RuntimeTime(std::chrono::seconds(1'000'000));
    v.runtime = ConnectionRuntime(f);
  }
  v.issue = std::move(issue);
  return v;
}

TEST(ConnectButtonScreenshotTest, EveryPhaseAtThreeSizes) {
  struct Phase {
    const char* name;
    ConnectionView view;
    std::optional<QString> pending;
    bool noServers;
  };
  const std::vector<Phase> phases = {
      {"disconnected", viewOf(ConnectionPhase::disconnected, false), {}, false},
      {"no_servers", viewOf(ConnectionPhase::disconnected, false), {}, true},
      {"pressed", viewOf(ConnectionPhase::disconnected, false), QString("connection"), false},
      {"connecting", viewOf(ConnectionPhase::connecting, false), {}, false},
      {"connected", viewOf(ConnectionPhase::connected, true), {}, false},
      {"disconnecting", viewOf(ConnectionPhase::disconnecting, true), {}, false},
      {"failed_running", viewOf(ConnectionPhase::failed, true, "startFailed"), {}, false},
      {"failed", viewOf(ConnectionPhase::failed, false, "startFailed"), {}, false},
  };
  // The clock stands at 1:04:07 after the start.
  const ConnectButton::Clock now = [] { return RuntimeTime(std::chrono::seconds(1'000'000 + 3847)); };
  const QStringList blank = shootScreen("connect_button", [&](QWidget& window) {
    const AppLocalizations& texts = KitLocalizations::current();
    auto* rows = new QVBoxLayout(&window);
    for (const int scale : {25, 100, 150}) {
      auto* row = new QHBoxLayout;
      for (const Phase& phase : phases) {
        auto* button = new ConnectButton(nullptr, now);
        button->setLayout(scale, false);
        button->setStatus(
            connectButtonStatus(texts, phase.view, phase.pending, phase.noServers, QString("🇳🇱 Amsterdam")));
        row->addWidget(button);
      }
      rows->addLayout(row);
    }
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

TEST(ConnectButtonScreenshotTest, TheClockTicksOnlyWhileConnectedAndShown) {
  RuntimeTime current(std::chrono::seconds(1'000'000 + 3599));
  ConnectButton button(nullptr, [&current] { return current; });
  const AppLocalizations& texts = KitLocalizations::current();
  button.setStatus(connectButtonStatus(texts, viewOf(ConnectionPhase::connected, true), {}, false, {}));
  EXPECT_FALSE(button.clockTicking());
  EXPECT_EQ(button.clockText(), QString("59:59"));
  button.show();
  EXPECT_TRUE(button.clockTicking());
  current += std::chrono::seconds(1);
  EXPECT_EQ(button.clockText(), QString("1:00:00"));
  button.hide();
  EXPECT_FALSE(button.clockTicking());
  button.show();
  button.setStatus(connectButtonStatus(texts, viewOf(ConnectionPhase::disconnected, false), {}, false, {}));
  EXPECT_FALSE(button.clockTicking());
  EXPECT_FALSE(button.clockText().has_value());
  EXPECT_EQ(button.accessibleName(), "Connect");
}

}  // namespace
}  // namespace tovik::test
