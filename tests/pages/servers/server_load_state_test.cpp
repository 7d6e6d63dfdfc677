// The loading frame: spinner, failure with Retry, or the screen; failed wins over ready.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "core/errors/errors.h"
#include "pages/servers/server_load_state.h"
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
