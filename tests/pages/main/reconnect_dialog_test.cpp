// The question before a change that restarts the running connection, as the user meets it: what
// will be used stands on a plain callout with the refresh icon; "Apply and reconnect" answers
// yes, "Cancel" no.

#include <gtest/gtest.h>

#include <QTest>

#include "core/async/launch.h"
#include "pages/main/connection_actions.h"
#include "pages/shared/dialog_parts.h"
#include "pages/theme/app_theme.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

TEST(ApplyAndReconnectDialog, WhatWillBeUsedIsACalloutWithTheRefreshIcon) {
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  for (const char* pressed : {"apply-reconnect-confirm", "apply-reconnect-cancel"}) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    std::optional<bool> answer;
    launch(&window, QStringLiteral("Reconnect"), [&]() -> QCoro::Task<void> {
      answer = co_await showApplyAndReconnectDialog(&window, QStringLiteral("Tokyo"));
    });
    ConnectCallout* callout = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      callout = window.findChild<ConnectCallout*>();
      return callout && callout->isVisible();
    }));
    EXPECT_FALSE(callout->destructive());
    EXPECT_EQ(callout->glyph(), KitGlyph::refresh);
    EXPECT_EQ(callout->text()->text(), "Will use: Tokyo");
    auto* confirm = window.findChild<ConnectDialogButton*>(QStringLiteral("apply-reconnect-confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->glyph(), std::nullopt);
    EXPECT_EQ(confirm->label(), "Apply and reconnect");
    if (QString::fromLatin1(pressed) == "apply-reconnect-confirm") {
      saveScreenshot(window, QStringLiteral("apply_and_reconnect"), QStringLiteral("light_en"));
    }
    QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(pressed)), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QString::fromLatin1(pressed) == "apply-reconnect-confirm") << pressed;
  }
}

}  // namespace
}  // namespace tovik::test
