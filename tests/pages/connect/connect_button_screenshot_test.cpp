// Pictures of the connect button in every phase at three size settings, and of the connect page
// in every look, under <build>/screenshots/ for people to look at.

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>
#include <QLabel>
#include <QVBoxLayout>

#include "connection_views.h"
#include "pages/connect/connect_button.h"
#include "pages/shared/kit_localizations.h"
#include "support/drawn_colours.h"
#include "support/screenshots.h"

namespace tovik::test {
namespace {

TEST(ConnectButtonScreenshotTest, EveryPhaseAtThreeSizes) {
  struct Phase {
    const char* name;
    ConnectionView view;
    std::optional<QString> pending;
    bool noServers;
  };
  const std::vector<Phase> phases = {
      {"disconnected", connectionViewOf(ConnectionPhase::disconnected, false), {}, false},
      {"no_servers", connectionViewOf(ConnectionPhase::disconnected, false), {}, true},
      {"pressed", connectionViewOf(ConnectionPhase::disconnected, false), QString("connection"), false},
      {"connecting", connectionViewOf(ConnectionPhase::connecting, false), {}, false},
      {"connected", connectionViewOf(ConnectionPhase::connected, true), {}, false},
      {"disconnecting", connectionViewOf(ConnectionPhase::disconnecting, true), {}, false},
      {"failed_running", connectionViewOf(ConnectionPhase::failed, true, "startFailed"), {}, false},
      {"failed", connectionViewOf(ConnectionPhase::failed, false, "startFailed"), {}, false},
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

// The connected button's words, as drawn, read 4.5:1 on its face in both themes (white on the
// dark theme's light blue did not).
TEST(ConnectButtonScreenshotTest, TheConnectedButtonsWordsReadOnItsFaceInLightAndDark) {
  const ConnectButton::Clock now = [] { return RuntimeTime(std::chrono::seconds(1'000'000 + 65)); };
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    AppTheme::apply(AppTheme::material(brightness, false, std::nullopt));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* button = new ConnectButton(nullptr, now);
    button->setLayout(100, false);
    button->setStatus(connectButtonStatus(KitLocalizations::current(),
                                          connectionViewOf(ConnectionPhase::connected, true), {}, false, {}));
    column->addWidget(button);
    window.show();
    QCoreApplication::processEvents();
    const QImage picture = window.grab().toImage();
    // The middle of the face, where its words are: the face's colour and the strongest ink on it.
    const QRect face(button->mapTo(&window, QPoint(0, 0)), button->size());
    const int half = std::min(face.width(), face.height()) / 4;
    const QRect middle(face.center().x() - half, face.center().y() - half, 2 * half, 2 * half);
    const QColor surface = dominantColour(picture, middle);
    double strongest = 1;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
      for (int x = middle.left(); x <= middle.right(); ++x)
        strongest = std::max(strongest, drawnContrast(picture.pixelColor(x, y), surface));
    }
    EXPECT_GE(strongest, 4.5) << "on " << surface.name().toStdString();
  }
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
}

TEST(ConnectButtonScreenshotTest, TheClockTicksOnlyWhileConnectedAndShown) {
  RuntimeTime current(std::chrono::seconds(1'000'000 + 3599));
  ConnectButton button(nullptr, [&current] { return current; });
  const AppLocalizations& texts = KitLocalizations::current();
  button.setStatus(connectButtonStatus(texts, connectionViewOf(ConnectionPhase::connected, true), {}, false, {}));
  EXPECT_FALSE(button.clockTicking());
  EXPECT_EQ(button.clockText(), QString("59:59"));
  button.show();
  EXPECT_TRUE(button.clockTicking());
  current += std::chrono::seconds(1);
  EXPECT_EQ(button.clockText(), QString("1:00:00"));
  button.hide();
  EXPECT_FALSE(button.clockTicking());
  button.show();
  button.setStatus(connectButtonStatus(texts, connectionViewOf(ConnectionPhase::disconnected, false), {}, false, {}));
  EXPECT_FALSE(button.clockTicking());
  EXPECT_FALSE(button.clockText().has_value());
  EXPECT_EQ(button.accessibleName(), "Connect");
}

// While busy (disconnecting, or a press being handled) the indicator in the icon's place turns,
// frame after frame, and the drawn button changes with it; it rests once the button is settled
// or out of sight.
TEST(ConnectButtonScreenshotTest, TheBusyIndicatorTurnsWhileBusyAndShown) {
  const AppLocalizations& texts = KitLocalizations::current();
  ConnectButton button;
  button.setStatus(connectButtonStatus(texts, connectionViewOf(ConnectionPhase::disconnecting, true), {}, false, {}));
  ASSERT_TRUE(button.status().busy);
  EXPECT_FALSE(button.spinning()) << "not shown yet";
  button.resize(button.sizeHint());
  button.show();
  EXPECT_TRUE(button.spinning());
  const int before = button.spinAngle();
  const QImage first = button.grab().toImage();
  QTest::qWait(120);
  EXPECT_NE(button.spinAngle(), before);
  EXPECT_NE(button.grab().toImage(), first) << "the indicator is drawn where it has turned to";
  button.hide();
  EXPECT_FALSE(button.spinning());
  button.show();
  button.setStatus(connectButtonStatus(texts, connectionViewOf(ConnectionPhase::disconnected, false), {}, false, {}));
  EXPECT_FALSE(button.spinning());
}

}  // namespace
}  // namespace tovik::test
