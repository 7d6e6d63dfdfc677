// The loading frame: spinner, failure with Retry, or the screen; failed wins over ready.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "core/errors/errors.h"
#include "pages/servers/server_load_state.h"
#include "pages/shared/controls/small_controls.h"
#include "support/screenshots.h"

namespace tovik::test {
namespace {

TEST(ServerLoadStateTest, FailedWinsOverReady) {
  EXPECT_EQ(serverLoadView(false, false), ServerLoadView::loading);
  EXPECT_EQ(serverLoadView(true, false), ServerLoadView::content);
  EXPECT_EQ(serverLoadView(false, true), ServerLoadView::failed);
  EXPECT_EQ(serverLoadView(true, true), ServerLoadView::failed);
}

TEST(ServerLoadStateTest, AFailedLoadShowsItsTextAndRetries) {
  int retries = 0;
  ServerLoadState frame(new QLabel("content"), [&] { ++retries; });
  frame.setLoad(true, true, std::make_exception_ptr(FormatError("database is locked")));
  EXPECT_EQ(frame.view(), ServerLoadView::failed);
  auto* text = frame.findChild<QLabel*>("server-load-failure");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->text().contains("database is locked")) << text->text().toStdString();
  auto* retry = frame.findChild<QPushButton*>("server-load-retry");
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->text(), "Retry");
  retry->click();
  EXPECT_EQ(retries, 1);
}

// The spinner stands for a wait the user sees: a screen whose data came before its first frame
// makes none, a wait shown (at first or after the data) shows one turning in sight.
TEST(ServerLoadStateTest, TheSpinnerShowsWhenTheWaitIsShown) {
  struct Case {
    const char* name;
    bool readyBeforeShown;
    bool waitAfterShown;
    bool spinnerShown;
  };
  const Case cases[] = {
      {"waits from the start", false, false, true},
      {"data before the first frame", true, false, false},
      {"waits again after the data", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* content = new QLabel("content");
    ServerLoadState frame(content, [] {});
    frame.resize(300, 200);
    if (c.readyBeforeShown) frame.setLoad(true, false, nullptr);
    frame.show();
    if (c.waitAfterShown) frame.setLoad(false, false, nullptr);
    auto* spinner = frame.findChild<ButtonProgressIndicator*>();
    EXPECT_EQ(spinner && spinner->isVisible(), c.spinnerShown);
    EXPECT_EQ(content->isVisible(), !c.spinnerShown);
    if (spinner && c.spinnerShown) {
      // In the middle of the frame, at its own size.
      EXPECT_LE((spinner->mapTo(&frame, spinner->rect().center()) - frame.rect().center()).manhattanLength(), 2);
    }
  }
}

TEST(ServerLoadStateTest, Pictures) {
  const QStringList blank = shootScreen("server_load_state", [](QWidget& window) {
    auto* layout = new QVBoxLayout(&window);
    auto* failed = new ServerLoadState(new QLabel("content"), [] {});
    failed->setLoad(true, true, std::make_exception_ptr(FormatError("database is locked")));
    layout->addWidget(failed);
    auto* loading = new ServerLoadState(new QLabel("content"), [] {});
    layout->addWidget(loading);
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

}  // namespace
}  // namespace tovik::test
