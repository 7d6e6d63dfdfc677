// The read-only configuration viewer: the text pretty-printed in its key order, the 16 MiB
// limit, the export of the original text after the confirmation, and the page in every look.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "pages/advanced/config_viewer/config_file_viewer_controller.h"
#include "pages/advanced/config_viewer/config_file_viewer_page.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Drives the viewer's controller with a recording window port, and then the real page as a widget.
// The controller cases construct a viewer from a name and a text, run load, read the state and run
// close at the end. The export cases queue their answers in the port beforehand, because shareFile
// asks a question and then hands bytes to a save. Cases share this compact text, whose keys are
// not in alphabetical order, so a viewer that sorted them would fail.
const QString kCompact =
    QStringLiteral(R"({"outbounds":[{"tag":"proxy","protocol":"vless"}],"log":{"loglevel":"warning"}})");

// Text that does not parse is no failure: "not json {" loads with failed false and is shown
// unchanged.
TEST(ConfigFileViewer, ShowsJsonPrettyPrintedInItsOrderAndOtherTextAsItIs) {
  struct Case {
    QString text;
    QString shown;
  };
  const std::vector<Case> cases = {
      {kCompact,
       QStringLiteral("{\n  \"outbounds\": [\n    {\n      \"tag\": \"proxy\",\n      \"protocol\": \"vless\"\n    }\n"
                      "  ],\n  \"log\": {\n    \"loglevel\": \"warning\"\n  }\n}")},
      {QStringLiteral("not json {"), QStringLiteral("not json {")},
      {QStringLiteral("[1,2]"), QStringLiteral("[\n  1,\n  2\n]")},
  };
  for (const Case& c : cases) {
    RecordingPageUi ui;
    ConfigFileViewerController viewer({QStringLiteral("Provider"), c.text}, ui);
    runTask(viewer.load());
    EXPECT_FALSE(viewer.state().loading);
    EXPECT_FALSE(viewer.state().failed);
    EXPECT_EQ(viewer.state().displayText, c.shown);
    // The original is kept beside the pretty form, because the export writes the original.
    EXPECT_EQ(viewer.state().text, c.text);
    runTask(viewer.close());
  }
}

TEST(ConfigFileViewer, ATextOverSixteenMebibytesIsNotShownAndCannotBeExported) {
  RecordingPageUi ui;
  // 16 * 1024 * 1024 is 16777216, so this is the first length over the limit. The letter is ASCII,
  // so the count is the same in characters and in UTF-8 bytes.
  ConfigFileViewerController viewer({QStringLiteral("Big"), QString(16 * 1024 * 1024 + 1, QLatin1Char('x'))}, ui);
  runTask(viewer.load());
  EXPECT_TRUE(viewer.state().failed);
  EXPECT_FALSE(viewer.canExport());
  // Called although canExport is false: the controller itself must refuse, before it asks or saves
  // through the port.
  runTask(viewer.shareFile());
  EXPECT_TRUE(ui.calls.empty());
  runTask(viewer.close());
}

TEST(ConfigFileViewer, TheExportAsksThenSavesTheOriginalText) {
  RecordingPageUi ui;
  ConfigFileViewerController viewer({QStringLiteral("Provider"), kCompact}, ui);
  runTask(viewer.load());
  // One answer for each of the three shareFile calls below: declined, then accepted twice.
  ui.confirmAnswers = {false, true, true};
  runTask(viewer.shareFile());
  EXPECT_TRUE(ui.saves.empty());  // declined
  ASSERT_EQ(ui.confirmations.size(), 1u);
  EXPECT_EQ(ui.confirmations[0].title, QStringLiteral("Confirm export of the original configuration"));
  EXPECT_EQ(ui.confirmations[0].confirmLabel, QStringLiteral("Export"));

  ui.saveAnswers.push_back(true);
  runTask(viewer.shareFile());
  ASSERT_EQ(ui.saves.size(), 1u);
  EXPECT_EQ(ui.saves[0].bytes, kCompact.toUtf8());
  EXPECT_EQ(ui.saves[0].suggestedName, ConfigFileViewerController::exportFileName());
  // A successful save is silent, so the one toast counted further down can only come from the
  // failed save.
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_FALSE(viewer.state().exporting);

  // The save now throws. shareFile has to turn that into a toast and still clear exporting.
  ui.saveFailure = std::make_exception_ptr(FileSystemError("Disk full"));
  runTask(viewer.shareFile());
  ASSERT_EQ(ui.toasts().size(), 1);
  EXPECT_TRUE(ui.toasts()[0].startsWith(QStringLiteral("Export failed\n"))) << ui.toasts()[0].toStdString();
  EXPECT_FALSE(viewer.state().exporting);
  runTask(viewer.close());
}

TEST(ConfigFileViewer, ClosingWhileTheQuestionIsOpenSavesNothing) {
  RecordingPageUi ui;
  ConfigFileViewerController viewer({QStringLiteral("Provider"), kCompact}, ui);
  runTask(viewer.load());
  ui.holdAsks();
  ui.confirmAnswers.push_back(true);
  // The task is kept and not run to its end, so the question is still open when close runs.
  auto exporting = viewer.shareFile();
  settle();
  runTask(viewer.close());
  // The queued yes arrives only after the close. Settling then gives a mistaken save the chance to
  // be recorded before the check.
  ui.releaseAsks();
  settle();
  EXPECT_TRUE(ui.saves.empty());
}

// The configuration is set in the kit's monospace family, so that its indentation lines up.
TEST(ConfigFileViewer, TheTextIsSetInTheMonospaceFamily) {
  // The fonts have to be registered before the page is built, or the family could resolve to a
  // fallback.
  registerAppFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  ConfigFileViewerPage page({QStringLiteral("Provider Frankfurt"), kCompact});
  page.resize(900, 700);
  page.show();
  ASSERT_TRUE(test::waitUntil([&] { return !page.holder().state().loading; }));
  settle();
  auto* code = page.findChild<QPlainTextEdit*>(QStringLiteral("runtime-config-code-scroll"));
  ASSERT_NE(code, nullptr);
  code->ensurePolished();
  // QFontInfo reports the font really in use, not the one requested, so a font that failed to
  // register is noticed too.
  EXPECT_EQ(QFontInfo(code->font()).family(), AppFontFamily::mono);
}

TEST(ConfigFileViewerScreenshots, TheViewerDrawsInEveryVariant) {
  const QStringList blank = shootScreen(QStringLiteral("config_viewer"), [](QWidget& window) {
    auto* page = new ConfigFileViewerPage({QStringLiteral("Provider Frankfurt"), kCompact});
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window.show();
    // Inside the lambda a failed ASSERT leaves only the lambda: the test is marked failed, but
    // shootScreen goes on.
    ASSERT_TRUE(test::waitUntil([&] { return !page->holder().state().loading; }));
    settle();
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

}  // namespace
}  // namespace tovik::test
