// The installed-app picker's and the external automation page's state holders with the
// recording window port: the choice order, the search, the help address per language and the
// token never shown in a failure text.

#include <gtest/gtest.h>

#include <QUrl>

#include "core/errors/errors.h"
#include "pages/advanced/platform/android_apps_controller.h"
#include "pages/advanced/platform/android_automation_controller.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/settle.h"

namespace tovik {
namespace {

using test::runTask;

TEST(AndroidAppsControllerTest, ChoiceOrderSearchAndMissingPackages) {
  test::RecordingPageUi ui;
  AndroidAppsController apps({QStringLiteral("org.gone"), QStringLiteral("org.mail")}, ui,
                             []() -> QCoro::Task<std::vector<AndroidAppInfo>> {
                               co_return std::vector<AndroidAppInfo>{{"Browser", "org.browser"}, {"Mail", "org.mail"}};
                             });
  runTask(apps.load());
  // The chosen apps come first; a chosen package that is not installed is listed as missing.
  ASSERT_EQ(apps.state().apps.size(), 2u);
  EXPECT_EQ(apps.state().apps[0].packageName, "org.mail");
  EXPECT_EQ(apps.missingPackages(), QStringList{QStringLiteral("org.gone")});
  apps.search(QStringLiteral("  BROW "));
  ASSERT_EQ(apps.visibleApps().size(), 1u);
  EXPECT_EQ(apps.visibleApps()[0].name, "Browser");
  EXPECT_TRUE(apps.missingPackages().isEmpty());
  apps.search(QStringLiteral("org."));
  EXPECT_EQ(apps.visibleApps().size(), 2u);
  // Done returns the packages in the order they were chosen, the earlier ones first.
  apps.toggle(QStringLiteral("org.browser"));
  apps.toggle(QStringLiteral("org.gone"));
  apps.finish();
  ASSERT_EQ(ui.pops.size(), 1u);
  EXPECT_EQ(ui.pops[0]->toStringList(), (QStringList{QStringLiteral("org.mail"), QStringLiteral("org.browser")}));
}

TEST(AndroidAppsControllerTest, AFailedReadShowsItsMessageAndRetryReadsAgain) {
  test::RecordingPageUi ui;
  int reads = 0;
  AndroidAppsController apps({}, ui, [&]() -> QCoro::Task<std::vector<AndroidAppInfo>> {
    if (++reads == 1) throw StateError("Installed apps are unavailable");
    co_return std::vector<AndroidAppInfo>{};
  });
  runTask(apps.load());
  EXPECT_TRUE(apps.state().failed);
  EXPECT_TRUE(apps.state().failure->contains(QStringLiteral("Installed apps are unavailable")));
  runTask(apps.load());
  EXPECT_FALSE(apps.state().failed);
  EXPECT_FALSE(apps.state().failure);
}

TEST(AutomationControllerTest, HelpAddressesRedactionAndTheDesktopsMissingHost) {
  const std::pair<const char*, const char*> links[] = {{"en", "/docs/advanced/android/#automation"},
                                                       {"fa", "/docs/advanced/android/#automation"},
                                                       {"zh", "/zh/docs/advanced/android/#automation"},
                                                       {"ru", "/ru/docs/advanced/android/#automation"}};
  for (const auto& [language, path] : links) {
    EXPECT_TRUE(AutomationController::helpUrl(QString::fromLatin1(language)).toString().endsWith(QLatin1String(path)))
        << language;
  }
  const std::string token = "tv_" + std::string(43, 'A');
  const QString text = AutomationController::safeErrorText(
      std::make_exception_ptr(StateError("Broadcast refused for " + token + " twice " + token)));
  EXPECT_EQ(text, QStringLiteral("Broadcast refused for [redacted] twice [redacted]"));

  // No host answers here: the read fails, nothing can be written, and the reset asks nothing.
  test::RecordingPageUi ui;
  int copies = 0;
  AutomationController::Dependencies deps;
  deps.writeClipboard = [&](const QString&) { ++copies; };
  AutomationController automation(ui, deps);
  runTask(automation.load());
  EXPECT_FALSE(automation.state().loading);
  EXPECT_FALSE(automation.state().saved);
  EXPECT_TRUE(automation.state().error.has_value());
  runTask(automation.setEnabled(true));
  runTask(automation.resetToken());
  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_TRUE(ui.toasts().isEmpty());
  // Copying the parameters works without the host.
  runTask(automation.copy(QStringLiteral("parameters"), AutomationController::broadcastParameters().join('\n')));
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Copied")});
}

}  // namespace
}  // namespace tovik
