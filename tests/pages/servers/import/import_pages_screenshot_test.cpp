// The add-servers flow's screens and the subscription editor in every look: the choices, each
// form step (with an error where it has one), the preview before and after the commit.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "import_fixture.h"
#include "pages/servers/import/server_import_form_page.h"
#include "pages/servers/import/server_import_preview_page.h"
#include "pages/servers/import/servers_import_page.h"
#include "pages/servers/subscription/subscription_editor_page.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/brand_palette.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Drives the pages through their holder instead of simulated clicks, so a step can be reached and
// filled before its picture is taken.
class ImportScreenshots : public ImportServicesFixture {
 public:
  ServersImportPage* place(QWidget& window) { return placeImportPage(window); }
  // Settling drains pending events but does not promise that the task has ended. Steps that depend
  // on worker results therefore follow this with waitUntil on the holder's state.
  static void start(ServersImportPage* page, QCoro::Task<void> task) {
    launch(page, QStringLiteral("screenshot"), std::move(task));
    settle();
  }
  // The check passes when shootScreen returns an empty list; otherwise the failure message joins
  // the returned entries. Since build can run for several looks, it must set up its whole state
  // each time and not rely on an earlier run.
  void expectDrawn(const QString& screen, const std::function<void(QWidget&)>& build) {
    const QStringList blank = shootScreen(screen, build);
    EXPECT_TRUE(blank.isEmpty()) << screen.toStdString() << ": " << blank.join(", ").toStdString();
  }
};

TEST_F(ImportScreenshots, TheChoicesAndEachFormStep) {
  expectDrawn(QStringLiteral("import_choices"), [this](QWidget& window) { place(window); });
  expectDrawn(QStringLiteral("import_paste"), [this](QWidget& window) {
    ServersImportPage* page = place(window);
    start(page, page->holder().open(ServerImportAction::paste));
    // The text is set after the step is open, as the paste step is what displays it.
    page->holder().setInputText(trojanLink("Paris") + "\n" + trojanLink("Berlin"));
    settle();
  });
  expectDrawn(QStringLiteral("import_json_error"), [this](QWidget& window) {
    ServersImportPage* page = place(window);
    start(page, page->holder().open(ServerImportAction::json));
    // The comma after "x" makes this document invalid, which is what produces the error shown on
    // this screen.
    page->holder().jsonField().setText(QStringLiteral("{\n  \"outbounds\": [\n    {\"tag\": \"x\",}\n  ]\n}"));
    start(page, page->holder().detect(ServerImportAction::json));
    // The diagnostic arrives asynchronously, so the picture must wait for it. A failed ASSERT
    // leaves only this lambda, not the whole test.
    ASSERT_TRUE(waitUntil([page] { return page->holder().state().jsonDiagnostic.has_value(); }));
    settle();
  });
  expectDrawn(QStringLiteral("import_subscription"), [this](QWidget& window) {
    ServersImportPage* page = place(window);
    start(page, page->holder().open(ServerImportAction::subscription));
    page->holder().setName(QStringLiteral("Example"));
    page->holder().setUrl(QStringLiteral("http://example.com/sub"));
    // The plain http address is invalid, but its error stays hidden until the field counts as
    // touched. Nothing is submitted, so the address is never contacted.
    page->holder().touchSubscriptionField(SubscriptionFormField::url);
    settle();
  });
}

// The first screen of adding servers: each card holds its icon inside its border, level with its
// label, at both widths and in both directions.
TEST_F(ImportScreenshots, EachChoiceCardHoldsItsIconLevelWithItsLabel) {
  // This test makes its own windows without shootScreen, so it loads the fonts and theme itself.
  // Without them the measured sizes would come from the default style.
  registerAppFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, BrandPalette::resolve(std::nullopt).light));
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    // The direction is set on the application as well as on the window, so it also outlasts each
    // window and is put back at the end.
    QApplication::setLayoutDirection(direction);
    for (const QSize size : {kNarrowWindow, kWideWindow}) {
      SCOPED_TRACE(std::to_string(size.width()) + (direction == Qt::RightToLeft ? " px, right to left" : " px"));
      QWidget window;
      window.setLayoutDirection(direction);
      window.resize(size);
      ServersImportPage* page = place(window);
      for (const ServerImportAction action : {ServerImportAction::subscription, ServerImportAction::paste,
                                              ServerImportAction::json, ServerImportAction::file}) {
        ImportChoiceButton* card = page->choice(action);
        ASSERT_NE(card, nullptr);
        SCOPED_TRACE(card->objectName().toStdString());
        // One pixel is taken off each side for the border. A card 100 by 40 leaves x from 1 to 98
        // and y from 1 to 38, so an icon touching row 0 fails.
        const QRect inside = card->rect().adjusted(1, 1, -1, -1);
        // Positions are mapped into the card's coordinates, because the icon and label may sit in
        // nested widgets whose own geometry cannot be compared.
        const QRect icon(card->icon()->mapTo(card, QPoint(0, 0)), card->icon()->size());
        const QRect label(card->label()->mapTo(card, QPoint(0, 0)), card->label()->size());
        EXPECT_TRUE(inside.contains(icon))
            << "icon at " << icon.y() << ".." << icon.bottom() << " in a card of " << card->height();
        // QRect::center rounds to whole pixels, so two items centred on the same line can differ
        // by one when their heights are of different parity. A larger gap is a real misalignment.
        EXPECT_NEAR(icon.center().y(), label.center().y(), 1);
        EXPECT_NEAR(icon.center().y(), inside.center().y(), 1);
        // The icon comes first in the reading direction.
        if (direction == Qt::RightToLeft) {
          EXPECT_GT(icon.left(), label.right());
        } else {
          EXPECT_LT(icon.right(), label.left());
        }
      }
    }
  }
  // Later tests in the same process expect the left-to-right direction.
  QApplication::setLayoutDirection(Qt::LeftToRight);
}

// Adding a server by hand: five short lines of JSON show no scroll bar; a line wider than the
// field brings the horizontal one.
TEST_F(ImportScreenshots, TheJsonFieldShowsAScrollBarOnlyWhenItsTextIsWider) {
  for (const QSize size : {kNarrowWindow, kWideWindow}) {
    QWidget window;
    window.resize(size);
    ServersImportPage* page = place(window);
    // The page is rebuilt for each width, so a scroll bar left from the wider text of the previous
    // round cannot affect the first checks.
    start(page, page->holder().open(ServerImportAction::json));
    page->holder().jsonField().setText(QStringLiteral("{\n  \"outbounds\": [\n    {\"tag\": \"x\"}\n  ]\n}"));
    settle();
    auto* code = page->findChild<QAbstractScrollArea*>(QStringLiteral("json-editor-code"));
    ASSERT_NE(code, nullptr);
    // A hidden editor would report both scroll bars as not visible, and the two checks below would
    // pass without proving anything.
    ASSERT_TRUE(code->isVisible());
    EXPECT_FALSE(code->horizontalScrollBar()->isVisible()) << size.width() << " px wide";
    EXPECT_FALSE(code->verticalScrollBar()->isVisible()) << size.width() << " px wide";

    // The tag alone is 400 characters on a single line, wider than the field at either window
    // size.
    page->holder().jsonField().setText(QStringLiteral("{\"outbounds\": [{\"tag\": \"") +
                                       QString(400, QLatin1Char('x')) + QStringLiteral("\"}]}"));
    // The bar appears only after the editor has laid out the new text, so its arrival is awaited
    // instead of checked at once.
    EXPECT_TRUE(waitUntil([code] { return code->horizontalScrollBar()->isVisible(); })) << size.width() << " px wide";
  }
}

TEST_F(ImportScreenshots, ThePreviewBeforeAndAfterTheCommit) {
  const QString raw =
      QStringLiteral("{\"name\": \"Office\", \"inbounds\": [], \"outbounds\": [{\"protocol\": \"freedom\"}]}");
  for (const bool committed : {false, true}) {
    expectDrawn(committed ? QStringLiteral("import_preview_done") : QStringLiteral("import_preview"),
                [&](QWidget& window) {
                  // An earlier look may already have committed this configuration, so the table is
                  // emptied and each picture starts from the same data.
                  runTask(db_->customStatement(QStringLiteral("DELETE FROM core_config"), {}));
                  ServersImportPage* page = place(window);
                  start(page, page->holder().open(ServerImportAction::paste));
                  page->holder().setInputText(raw);
                  start(page, page->holder().detect(ServerImportAction::paste));
                  // Two steps mean the paste step with the preview on top of it. Detection alone
                  // stores nothing here; the commit needs the confirm below.
                  ASSERT_TRUE(waitUntil([page] { return page->holder().state().steps.size() == 2; }));
                  if (committed) {
                    // The first confirm commits and leaves the preview open with its result, which
                    // is the second screen to draw.
                    start(page, page->holder().confirm());
                    ASSERT_TRUE(waitUntil([page] { return page->holder().state().committedResult.has_value(); }));
                  }
                  settle();
                  // Checked in both rounds, so a commit that left the preview would fail here
                  // instead of yielding a picture of another screen.
                  EXPECT_NE(qobject_cast<ServerImportPreviewPage*>(page->currentScreen()), nullptr);
                });
  }
}

TEST_F(ImportScreenshots, TheSubscriptionEditor) {
  SubscriptionInput input;
  input.name = QStringLiteral("Provider");
  input.url = subscriptionAddress(QStringLiteral("editor.txt"), shareLinks({"A"}));
  // Inserting through the service really downloads the one-link file, so the editor opens on a
  // stored row with a valid id. The row is only read by the looks, so one insert serves them all.
  const SubscriptionInsertResult inserted = runTask(subscriptions_->insertSubscription(input));
  ASSERT_EQ(inserted.result, SubscriptionUpdateResult::success);
  expectDrawn(QStringLiteral("subscription_editor"), [&](QWidget& window) {
    auto* page = new SubscriptionEditorPage(services_, inserted.subscriptionId);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window.show();
    // The editor reads its row asynchronously. Without this wait the picture could show the
    // loading state instead of the filled form.
    ASSERT_TRUE(waitUntil([page] { return !page->holder().state().loadingSubscription; }));
    settle();
  });
}

}  // namespace
}  // namespace tovik::test
