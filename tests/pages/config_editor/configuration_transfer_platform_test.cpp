// The transfer tools' real side (picked files read as imports read them, the clipboard, the
// save dialog) driven through the transfer controller with stand-in dialogs.

#include "pages/shared/transfer/configuration_transfer_platform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QAction>
#include <QCoroSignal>

#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

// Answers the open dialog from a field and records the filter it was asked with. An empty answer
// stands for a cancelled picker.
class FakeOpenDialog : public OpenFileDialog {
 public:
  std::optional<QString> answer;
  QStringList filters;
  QCoro::Task<std::optional<QString>> chooseOpenPath(QString nameFilter) override {
    filters << nameFilter;
    // Answering with a copy leaves the field as it is for the next call.
    std::optional<QString> path = answer;
    co_return path;
  }
};

// The save counterpart: it records each suggested name, ignores the second argument, and cancels
// unless a test sets a path.
class FakeSaveDialog : public SaveDialog {
 public:
  std::optional<QString> answer;
  QStringList suggested;
  QCoro::Task<std::optional<QString>> chooseSavePath(QString name, std::optional<QString>) override {
    suggested << name;
    std::optional<QString> path = answer;
    co_return path;
  }
};

const QString kRaw = QStringLiteral(R"({"name":"Home","outbounds":[{"protocol":"freedom","tag":"direct"}]})");

// Fixture that joins the real platform functions with the fake dialogs. Imports write into text
// and exports read from it, so this one string serves as the editor's content.
class TransferPlatformTest : public ::testing::Test {
 protected:
  // The lambdas read the fixture's fields when they are called, and the dialogs are shared
  // pointers, so a test may change answers after making the controller. The controller refers to
  // the fixture and must not outlive it.
  std::unique_ptr<ConfigurationTransferController> make() {
    ConfigurationTransferPlatform platform;
    platform.openDialog = open;
    platform.saveDialog = save;
    platform.readClipboard = [this] { return clipboard; };
    // The replace question is always accepted, so an import here never stops at it.
    platform.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    return std::make_unique<ConfigurationTransferController>(
        ConfigurationKind::raw,
        [this](const ConfigurationImportDraft& draft) { text = QString::fromStdString(draft.content().text); },
        [this] { return name; }, [this] { return text; }, service, configurationTransferUi(nullptr, platform));
  }

  // Returns the full path. The file is closed, and its bytes written out, when the local QFile
  // goes out of scope, so the path can be read right after the call.
  QString write(const QString& file, const QByteArray& bytes) {
    QFile out(dir.file(file));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return out.fileName();
  }

  test::TempDir dir;
  std::shared_ptr<FakeOpenDialog> open = std::make_shared<FakeOpenDialog>();
  std::shared_ptr<FakeSaveDialog> save = std::make_shared<FakeSaveDialog>();
  std::optional<QString> clipboard;
  QString name;
  QString text;
  // Both callbacks come back empty-handed, which is enough because kRaw refers to no routing data.
  ConfigurationTransferService service{
      [](std::vector<GeoDataInput>) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
        co_return std::shared_ptr<GeoDataImport>();
      },
      [](QString) -> QCoro::Task<std::optional<GeoDataData>> { co_return std::nullopt; }};
};

TEST_F(TransferPlatformTest, ImportsReadPickedFilesAndTheClipboardAndReportWhatWentWrong) {
  // The size is one byte above the limit: 16 * 1024 * 1024 + 1 = 16777217. Resizing reaches it
  // without writing content, and the inner scope closes the file before the import opens it.
  QString oversize = dir.file(QStringLiteral("big.json"));
  {
    QFile big(oversize);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(16 * 1024 * 1024 + 1));
  }
  struct Case {
    const char* what;
    bool fromClipboard;
    std::optional<QString> path;
    std::optional<QString> clipboardText;
    QString notice;  // a prefix; empty: no notice
    QString reason;  // found in the notice
    bool failed;
    bool imported;
  };
  // A cancelled picker and an empty clipboard are not failures: they leave no notice at all. The
  // three bad files share the prefix "Add failed" and differ in the reason that follows it.
  const Case cases[] = {
      {"cancelled picker", false, std::nullopt, std::nullopt, QString(), QString(), false, false},
      {"picked file", false, write("home.json", kRaw.toUtf8()), std::nullopt,
       QStringLiteral("JSON imported into the editor. Save to keep it."), QString(), false, true},
      {"unreadable file", false, dir.file(QStringLiteral("missing.json")), std::nullopt, QStringLiteral("Add failed"),
       QStringLiteral("Cannot read selected file"), true, false},
      {"file above 16 MiB", false, oversize, std::nullopt, QStringLiteral("Add failed"),
       QStringLiteral("Invalid import size"), true, false},
      {"not UTF-8", false, write("bad.json", QByteArray("{\"name\":\"\xff\"}")), std::nullopt,
       QStringLiteral("Add failed"), QStringLiteral("Invalid UTF-8 text"), true, false},
      {"empty clipboard", true, std::nullopt, std::nullopt, QString(), QString(), false, false},
      {"clipboard", true, std::nullopt, kRaw, QStringLiteral("JSON imported into the editor. Save to keep it."),
       QString(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whether something was imported is judged by text being filled, so the previous case's
    // document must be gone.
    text.clear();
    open->answer = c.path;
    clipboard = c.clipboardText;
    // A fresh controller for each case keeps an earlier notice or failure from leaking into the
    // next.
    auto controller = make();
    runTask(controller->import(c.fromClipboard));
    const auto& s = controller->state();
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.notice.has_value(), !c.notice.isEmpty());
    if (s.notice) {
      EXPECT_TRUE(s.notice->startsWith(c.notice)) << s.notice->toStdString();
      // An empty reason is contained in every string, so this check only bites where a case names
      // one.
      EXPECT_TRUE(s.notice->contains(c.reason)) << s.notice->toStdString();
    }
    EXPECT_EQ(s.failed, c.failed);
    EXPECT_EQ(!text.isEmpty(), c.imported);
    if (c.imported) EXPECT_TRUE(text.contains(QStringLiteral("freedom")));
  }
  EXPECT_EQ(open->filters.value(0), QStringLiteral("JSON or text (*.json *.txt)"));
}

TEST_F(TransferPlatformTest, ExportsWriteTheFileUnderASanitisedNameAndACancelWritesNothing) {
  text = kRaw;
  // The blanks around the name are trimmed, and the colon and the slash each become an underscore,
  // while the inner blank stays: "Home_ a_b".
  name = QStringLiteral(" Home: a/b ");
  save->answer = dir.file(QStringLiteral("out.json"));
  auto controller = make();
  runTask(controller->exportJson());
  EXPECT_EQ(save->suggested.value(0), QStringLiteral("Home_ a_b.json"));
  EXPECT_EQ(controller->state().notice, QStringLiteral("Original JSON exported"));
  QFile written(*save->answer);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().contains("freedom"));

  // From here the dialog cancels. The notice of the first export must vanish, since it would
  // otherwise seem to describe the second.
  save->answer.reset();
  runTask(controller->exportJson());
  EXPECT_FALSE(controller->state().notice.has_value());
  EXPECT_FALSE(controller->state().busy);
}

// A routing-data source row handed out only once the gate is triggered, the first time.
QCoro::Task<std::optional<GeoDataData>> gatedRow(QAction* gate, int* reads) {
  // The counter rises before the wait, so reads == 1 tells the test that the first read has begun
  // and is held. Later calls find a higher count and pass straight through. Both pointers must
  // stay valid until the task has finished.
  if ((*reads)++ == 0) co_await qCoro(gate, &QAction::triggered);
  GeoDataData row;
  row.type = QStringLiteral("domain");
  row.url = QStringLiteral("https://127.0.0.1/list.dat");
  co_return row;
}

// Closing the page while an export or a share still reads its routing-data sources: the reads
// go on without the controller and its service.
TEST(TransferLifetime, AnExportOrShareOutlivesTheControllerThatStartedIt) {
  for (const bool share : {false, true}) {
    QAction gate;
    int reads = 0;
    // Two external files in one rule need two reads: the gate holds the one for a.dat, and the one
    // for b.dat starts only after it.
    const QString text = QStringLiteral(
        R"({"name":"Home","routing":{"rules":[{"domain":["ext:a.dat:x","ext:b.dat:y"]}]},"outbounds":[]})");
    auto service = std::make_shared<ConfigurationTransferService>(
        [](std::vector<GeoDataInput>) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
          co_return std::shared_ptr<GeoDataImport>();
        },
        [&gate, &reads](QString) { return gatedRow(&gate, &reads); });
    ConfigurationTransferPlatform platform;
    // This dialog has no answer, so the export ends as cancelled, and its round is judged by the
    // number of reads.
    platform.saveDialog = std::make_shared<FakeSaveDialog>();
    platform.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    auto controller = std::make_unique<ConfigurationTransferController>(
        ConfigurationKind::raw, [](const ConfigurationImportDraft&) {}, [] { return QStringLiteral("Home"); },
        [text] { return text; }, *service, configurationTransferUi(nullptr, platform));
    // The two operations have different result types, so each has its own optional and only one is
    // filled per round.
    std::optional<QCoro::Task<void>> exporting;
    std::optional<QCoro::Task<std::pair<QString, QString>>> sharing;
    if (share) {
      sharing.emplace(controller->prepareShareText());
    } else {
      exporting.emplace(controller->exportJson());
    }
    // A QCoro task runs at once up to its first suspension, so the first read is already pending
    // here, before the controller is destroyed.
    ASSERT_EQ(reads, 1) << share;
    // The controller goes away while the operation is suspended. The gate is triggered only
    // afterwards, so everything from the first row on runs without it.
    controller.reset();
    gate.trigger();
    if (share) {
      // b.dat is read after the controller is gone, so finding it in the document shows that the
      // share was completed and not cut short.
      const auto [name, document] = runTask(std::move(*sharing));
      EXPECT_TRUE(document.contains(QStringLiteral("b.dat"))) << document.toStdString();
    } else {
      runTask(std::move(*exporting));
    }
    EXPECT_EQ(reads, 2) << share;
  }
}

}  // namespace
}  // namespace tovik
