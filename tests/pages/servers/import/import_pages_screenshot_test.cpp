// The add-servers flow's screens and the subscription editor in every look: the choices, each
// form step (with an error where it has one), the preview before and after the commit.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "import_fixture.h"
#include "pages/servers/import/server_import_form_page.h"
#include "pages/servers/import/server_import_preview_page.h"
#include "pages/servers/import/servers_import_page.h"
#include "pages/servers/subscription/subscription_editor_page.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

class ImportScreenshots : public ImportServicesFixture {
 public:
  ServersImportPage* place(QWidget& window) {
    auto* page = new ServersImportPage(services_);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window.show();
    settle();
    return page;
  }
  static void start(ServersImportPage* page, QCoro::Task<void> task) {
    launch(page, QStringLiteral("screenshot"), std::move(task));
    settle();
  }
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
    page->holder().setInputText(trojanLink("Paris") + "\n" + trojanLink("Berlin"));
    settle();
  });
  expectDrawn(QStringLiteral("import_json_error"), [this](QWidget& window) {
    ServersImportPage* page = place(window);
    start(page, page->holder().open(ServerImportAction::json));
    page->holder().jsonField().setText(QStringLiteral("{\n  \"outbounds\": [\n    {\"tag\": \"x\",}\n  ]\n}"));
    start(page, page->holder().detect(ServerImportAction::json));
    ASSERT_TRUE(waitUntil([page] { return page->holder().state().jsonDiagnostic.has_value(); }));
    settle();
  });
  expectDrawn(QStringLiteral("import_subscription"), [this](QWidget& window) {
    ServersImportPage* page = place(window);
    start(page, page->holder().open(ServerImportAction::subscription));
    page->holder().setName(QStringLiteral("Example"));
    page->holder().setUrl(QStringLiteral("http://example.com/sub"));
    page->holder().touchSubscriptionField(SubscriptionFormField::url);
    settle();
  });
}

TEST_F(ImportScreenshots, ThePreviewBeforeAndAfterTheCommit) {
  const QString raw =
      QStringLiteral("{\"name\": \"Office\", \"inbounds\": [], \"outbounds\": [{\"protocol\": \"freedom\"}]}");
  for (const bool committed : {false, true}) {
    expectDrawn(committed ? QStringLiteral("import_preview_done") : QStringLiteral("import_preview"),
                [&](QWidget& window) {
                  runTask(db_->customStatement(QStringLiteral("DELETE FROM core_config"), {}));
                  ServersImportPage* page = place(window);
                  start(page, page->holder().open(ServerImportAction::paste));
                  page->holder().setInputText(raw);
                  start(page, page->holder().detect(ServerImportAction::paste));
                  ASSERT_TRUE(waitUntil([page] { return page->holder().state().steps.size() == 2; }));
                  if (committed) {
                    start(page, page->holder().confirm());
                    ASSERT_TRUE(waitUntil([page] { return page->holder().state().committedResult.has_value(); }));
                  }
                  settle();
                  EXPECT_NE(qobject_cast<ServerImportPreviewPage*>(page->currentScreen()), nullptr);
                });
  }
}

TEST_F(ImportScreenshots, TheSubscriptionEditor) {
  SubscriptionInput input;
  input.name = QStringLiteral("Provider");
  input.url = subscriptionAddress(QStringLiteral("editor.txt"), shareLinks({"A"}));
  const SubscriptionInsertResult inserted = runTask(subscriptions_->insertSubscription(input));
  ASSERT_EQ(inserted.result, SubscriptionUpdateResult::success);
  expectDrawn(QStringLiteral("subscription_editor"), [&](QWidget& window) {
    auto* page = new SubscriptionEditorPage(services_, inserted.subscriptionId);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window.show();
    ASSERT_TRUE(waitUntil([page] { return !page->holder().state().loadingSubscription; }));
    settle();
  });
}

}  // namespace
}  // namespace tovik::test
