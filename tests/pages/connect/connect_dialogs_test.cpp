// The destructive confirmation as the user meets it over a window: the red warning panel, the
// confirm button with its delete icon in the destructive style; only that button confirms.

#include <gtest/gtest.h>

#include <QTest>

#include "core/async/launch.h"
#include "pages/connect/connect_dialogs.h"
#include "pages/theme/app_theme.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Opens the destructive confirmation twice over a plain window, confirms it once and cancels it
// once, and checks the answer each time. The dialog is awaited in a launched coroutine, so the
// test body goes on, finds the buttons by object name and clicks one. That click ends the dialog
// and lets the coroutine fill the answer: true for dialog-confirm, false for dialog-cancel.
TEST(DestructiveConfirmation, TheConfirmButtonCarriesTheDeleteIconAndAloneConfirms) {
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  for (const char* pressed : {"dialog-confirm", "dialog-cancel"}) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Empty until the dialog ends, which keeps "not answered yet" apart from a false answer.
    std::optional<bool> answer;
    launch(&window, QStringLiteral("Delete"), [&]() -> QCoro::Task<void> {
      answer = co_await showDestructiveConfirmationDialog(&window, QStringLiteral("Delete server?"),
                                                          QStringLiteral("Tokyo"),
                                                          QStringLiteral("This cannot be undone."),
                                                          QStringLiteral("Delete and disconnect"));
    });
    ConnectDialogButton* confirm = nullptr;
    // Searched anew on each try, since the button may not exist yet or may still be hidden.
    ASSERT_TRUE(waitUntil([&] {
      confirm = window.findChild<ConnectDialogButton*>(QStringLiteral("dialog-confirm"));
      return confirm && confirm->isVisible();
    }));
    EXPECT_EQ(confirm->glyph(), std::optional(KitGlyph::trash));
    EXPECT_EQ(confirm->property("variant").toString(), "destructive");
    EXPECT_EQ(confirm->label(), "Delete and disconnect");
    auto* cancel = window.findChild<ConnectDialogButton*>(QStringLiteral("dialog-cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->glyph(), std::nullopt);
    EXPECT_EQ(cancel->property("variant").toString(), "outline");
    auto* warning = window.findChild<ConnectCallout*>();
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->destructive());
    EXPECT_EQ(warning->glyph(), KitGlyph::warning);
    // Taken in one round only, and before the click that ends the dialog.
    if (QString::fromLatin1(pressed) == "dialog-confirm") {
      saveScreenshot(window, QStringLiteral("destructive_confirmation"), QStringLiteral("light_en"));
    }
    QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(pressed)), Qt::LeftButton);
    // The coroutine writes to this round's locals, so it has to finish before the round does.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QString::fromLatin1(pressed) == "dialog-confirm") << pressed;
  }
}

}  // namespace
}  // namespace tovik::test
