// The Share button's state holder (warning question, send, failures, one press at a time) and
// the share dialog over a real database file, with the real QR encoder and confirmation dialog.

#include "pages/shared/share/share_action_cubit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QCoroTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/async/completion.h"
#include "core/db/app_database.h"
#include "l10n/app_locale.h"
#include "l10n/lookup_app_localizations.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/share/share_action.h"
#include "pages/shared/share/share_page.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::runTask;

struct Sheet {
  QStringList sent;
  std::unique_ptr<OutgoingShare> make() {
    // Just the text is recorded. The other arguments and the second callback are ignored, so these
    // tests say nothing about them.
    return std::make_unique<OutgoingShare>(
        [this](QString text, QString, QString, std::optional<QRect>) -> QCoro::Task<void> {
          sent << text;
          co_return;
        },
        [](const QString&) {});
  }
};

std::shared_ptr<const AppLocalizations> english() {
  return std::shared_ptr<const AppLocalizations>(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}));
}

// Runs each row of the table through a new cubit and compares what was sent, asked and toasted, in
// full lists, so that an extra question or toast fails the row as well.
TEST(ShareActionCubitTest, AsksWhenWarnedAndSendsOnlyWhatWasAgreed) {
  struct Case {
    const char* what;
    std::optional<QString> warning;
    bool answer;
    QString text;
    bool loaderFails;
    QStringList sent;
    QStringList questions;
    QStringList toasts;
  };
  const QString warning = QStringLiteral("The original JSON may contain server credentials.");
  // In the last row the loader throws although a warning is set, and no question is expected: the
  // text is loaded before the user is asked. Empty text counts as a failure too, even though its
  // loader succeeds.
  const Case cases[] = {
      {"no warning: sent at once", std::nullopt, false, "vless://a", false, {"vless://a"}, {}, {}},
      {"warning agreed", warning, true, "{}", false, {"{}"}, {"Share"}, {}},
      {"warning declined", warning, false, "{}", false, {}, {"Share"}, {}},
      {"empty text", std::nullopt, true, "", false, {}, {}, {"Share failed"}},
      {"loader fails", warning, true, "{}", true, {}, {}, {"Share failed"}},
  };
  const auto texts = english();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sheet sheet;
    QStringList questions;
    QStringList toasts;
    ShareActionCubit::Ui ui;
    // The dereference of the warning relies on the question being asked just for rows that have
    // one; rows without a warning expect an empty question list.
    ui.confirm = [&](QString title, QString content, QString label) -> QCoro::Task<bool> {
      EXPECT_EQ(content, *c.warning);
      EXPECT_EQ(label, title);
      questions << title;
      co_return c.answer;
    };
    // Only the first line of a toast is compared, so any detail after a line break does not have
    // to be repeated in the table.
    ui.toast = [&](QString text) { toasts << text.section('\n', 0, 0); };
    // The callback returns a reference, so it holds its own shared pointer to keep the texts alive
    // for as long as the cubit may ask for them.
    ui.texts = [texts]() -> const AppLocalizations& { return *texts; };
    ShareActionCubit cubit(ui, sheet.make());
    const ShareText share{QStringLiteral("Name"), c.text};
    const bool fails = c.loaderFails;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine. This
    // temporary lasts to the end of the full expression, and runTask finishes the run within it.
    runTask(cubit.run(
        [share, fails]() -> QCoro::Task<ShareText> {
          if (fails) throw std::runtime_error("no text");
          co_return share;
        },
        c.warning));
    EXPECT_EQ(sheet.sent, c.sent);
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(toasts, c.toasts);
    EXPECT_FALSE(cubit.busy()) << "the button is enabled again";
  }
}

// Starts a run that stops in its loader, then a second one, and counts loader calls to see that
// the second ended before loading anything.
TEST(ShareActionCubitTest, ASecondPressWhileBusyDoesNothing) {
  Sheet sheet;
  // No callbacks are given: a run without a warning whose text is not empty neither asks nor
  // toasts.
  ShareActionCubit cubit({}, sheet.make());
  auto gate = Completion::create();
  int loads = 0;
  auto loader = [&loads, gate]() -> QCoro::Task<ShareText> {
    // Counted before the wait, so a second entry would show even while the gate is shut.
    ++loads;
    co_await gate->wait();
    co_return ShareText{QStringLiteral("n"), QStringLiteral("text")};
  };
  // The task starts at once and runs up to the gate, so the cubit is already busy on the next line
  // without a turn of the event loop.
  auto first = cubit.run(loader, std::nullopt);
  EXPECT_TRUE(cubit.busy());
  runTask(cubit.run(loader, std::nullopt));
  EXPECT_EQ(loads, 1);
  gate->set();
  runTask(std::move(first));
  EXPECT_EQ(sheet.sent, QStringList{"text"});
  EXPECT_FALSE(cubit.busy());
}

// Gives each test its own database file in a temporary folder and closes the database before the
// members are destroyed.
class SharePageTest : public ::testing::Test {
 protected:
  void SetUp() override { db = AppDatabase::createForFile(dir.file(QStringLiteral("db.sqlite"))); }
  void TearDown() override { runTask(db->close()); }

  // Stores a raw configuration the way the page reads it, as base64 of the UTF-8 text, and returns
  // the new row's id.
  std::int64_t insertRaw(const QString& name, const QString& json) {
    runTask(db->customStatement(
        QStringLiteral(
            "INSERT INTO core_config (name, type, tags, data, delay, sub_id) VALUES (?, 'raw', '', ?, 0, 0)"),
        {name, QString::fromLatin1(json.toUtf8().toBase64())}));
    // SQLite reports the latest insert on this connection, so no other insert may come between the
    // two statements.
    const SqlResult result = runTask(db->select(QStringLiteral("SELECT last_insert_rowid()"), {}));
    return SqlCodec<std::int64_t>::read(result.rows().at(0).at(0));
  }

  // Members are destroyed in reverse order, so the database object goes before the folder that
  // holds its file.
  test::TempDir dir;
  std::unique_ptr<AppDatabase> db;
};

// Follows one raw row through the whole dialog: load, warning, QR image, question, send. Each step
// waits for the result of the one before, as loading, drawing and sending finish in the event
// loop.
TEST_F(SharePageTest, ARawConfigurationIsSharedAfterTheWarningAndItsQrImageShows) {
  const QString json = QStringLiteral(R"({"name":"Raw","outbounds":[]})");
  const std::int64_t id = insertRaw(QStringLiteral("Raw"), json);
  QWidget window;
  window.resize(700, 800);
  window.show();
  Sheet sheet;
  auto* page = new SharePage(*db, {ShareType::config, id}, {}, sheet.make());
  DialogRoute* route = DialogRoute::push(&window, {});
  route->setBody(page, [](QWidget& body, const QSize& size) { body.setGeometry(QRect(QPoint(0, 0), size)); });
  // The text and the warning come from the database, so the widgets are read only after loading
  // has ended.
  ASSERT_TRUE(test::waitUntil([&] { return !page->controller().state().loading; }));

  EXPECT_EQ(page->findChild<QPlainTextEdit*>("share-link")->toPlainText(), json);
  EXPECT_EQ(page->findChild<QLabel*>("share-warning")->text(), english()->prototypeRawJsonShareWarning());
  auto* share = page->findChild<ShareAction*>("share-action");
  ASSERT_NE(share, nullptr);
  EXPECT_TRUE(share->isEnabled());
  EXPECT_EQ(share->warning(), english()->prototypeRawJsonShareWarning());

  // The QR image of the text, drawn on a worker.
  auto* toggle = page->findChild<QPushButton*>("share-qr-toggle");
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return page->controller().state().qrCode.has_value(); }));
  auto* image = page->findChild<QLabel*>("share-qr-image");
  // The state receives the image first and the label shows it afterwards, hence a second wait.
  ASSERT_TRUE(test::waitUntil([&] { return image->isVisible(); }));
  // The picture is shown reduced: the encoder makes a seven-letter text 21 × 38 + 160 = 958 pixels
  // wide.
  EXPECT_EQ(image->pixmap().size(), QSize(200, 200));
  EXPECT_TRUE(page->findChild<QPushButton*>("share-qr-save")->isEnabled());

  // Share asks first; confirming sends the text.
  QTest::mouseClick(share, Qt::LeftButton);
  // The share page is the first route on the window and the question the second. The size is
  // asserted separately, so a timeout reports how many routes there were.
  test::waitUntil([&] { return DialogRoute::stackOf(&window).size() == 2; });
  ASSERT_EQ(DialogRoute::stackOf(&window).size(), 2);
  QPushButton* confirm = nullptr;
  // Only the top route is searched, since the page below has a share control of its own.
  for (QPushButton* button : DialogRoute::stackOf(&window).back()->findChildren<QPushButton*>()) {
    if (button->text() == english()->prototypeShare()) confirm = button;
  }
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  test::waitUntil([&] { return sheet.sent == QStringList{json}; });
  ASSERT_EQ(sheet.sent, QStringList{json});
  // The text is recorded before the run has ended. Waiting for the cubit lets the run finish
  // before the page is popped.
  ASSERT_TRUE(test::waitUntil([&] { return !share->cubit().busy(); }));
  route->pop();
}

// At the window's default size the dialog, placed as the router places it, shows its warning
// without scrolling, also with the QR section open; every icon is the kit's and Share has one.
TEST_F(SharePageTest, TheWarningIsInSightAtTheDefaultWindowSizeAndEveryIconIsTheKits) {
  const std::int64_t id = insertRaw(QStringLiteral("Raw"), QStringLiteral(R"({"name":"Raw","outbounds":[]})"));
  QWidget window;
  window.resize(580, 840);
  window.show();
  Sheet sheet;
  ShareController::Dependencies deps;
  SharePage* page = nullptr;
  // The dialog's task runs at once up to its first wait and builds the page on the way, so the
  // pointer is set when it is checked below. The task itself ends when the dialog is closed.
  auto shown = showAppDialog(&window, [&](QWidget*) {
    return page = new SharePage(*db, {ShareType::config, id}, deps, sheet.make());
  });
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return !page->controller().state().loading; }));
  // The visible region is cut off by the parents, so it spans the widget's whole rectangle only
  // when no edge is scrolled out. Pending layout is processed first, or old positions would be
  // measured.
  auto inSight = [&](QWidget* widget) {
    QCoreApplication::processEvents();
    return widget->isVisible() && widget->visibleRegion().boundingRect() == widget->rect();
  };
  auto* warning = page->findChild<QLabel*>("share-warning");
  EXPECT_TRUE(inSight(warning));
  QTest::mouseClick(page->findChild<QPushButton*>("share-qr-toggle"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return page->findChild<QLabel*>("share-qr-image")->isVisible(); }));
  EXPECT_TRUE(inSight(warning)) << "the open QR section leaves the warning in sight";
  EXPECT_TRUE(inSight(page->findChild<ShareAction*>("share-action")));
  const QString folder = QString::fromLocal8Bit(qgetenv("TOVIK_BINARY_DIR")) + QStringLiteral("/screenshots");
  // Saving an image does not create folders, so the folder has to exist first.
  QDir().mkpath(folder);
  EXPECT_TRUE(window.grab().toImage().save(folder + QStringLiteral("/share_dialog_qr.png")));

  for (auto* button : page->findChildren<IconProgressButton*>()) {
    EXPECT_TRUE(isKitIcon(button->buttonIcon())) << button->objectName().toStdString();
  }
  // Closing the dialog lets its task end, and that is awaited while the window, the sheet and the
  // database still exist.
  DialogRoute::stackOf(&window).back()->pop();
  runTask(std::move(shown));
}

}  // namespace
}  // namespace tovik
