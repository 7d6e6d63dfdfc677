// Journeys through the application's real window over a temporary profile: servers come in
// through the add-servers page (two share links and a subscription served by the HTTPS test
// server), one of them is renamed in the server editor, and a second start hands an import link
// to the running window.
//
// The connect page's add button lands with the connect page; until then the journey starts by
// sending the window's router to the add-servers page.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QtConcurrent>

#include <Qsci/qsciscintilla.h>

#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/network/https_test_server.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/servers/editor/server_editor_page.h"
#include "pages/servers/import/servers_import_page.h"
#include "platform/posix/app_links/app_link_channel.h"
#include "service/shared/share/app_links/app_link_source.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

QString trojan(const QString& name) { return QStringLiteral("trojan://secret-%1@example.com:443#%1").arg(name); }

class ImportJourney : public HttpsServerSuite<AppWindowFixture> {
 public:
  static void SetUpTestSuite() {
    HttpsServerSuite::SetUpTestSuite();
    // The application's download client trusts the test server as it trusts a public one.
    if (server_ && !server_->certificates().isEmpty()) {
      QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
      configuration.addCaCertificates(server_->certificates());
      QSslConfiguration::setDefaultConfiguration(configuration);
    }
  }

  QString subscriptionAddress(const QStringList& names) {
    QFile out(dir_.file(QStringLiteral("subscription.txt")));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& name : names) out.write((trojan(name) + "\n").toUtf8());
    out.close();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), QStringLiteral("200"));
    query.addQueryItem(QStringLiteral("file"), dir_.file(QStringLiteral("subscription.txt")));
    return server_->url(QStringLiteral("/respond?") + query.toString(QUrl::FullyEncoded));
  }

  std::vector<CoreConfigData> rows(std::int64_t subscriptionId) {
    return runTask(CoreConfigDao(services().database()).allRowsBySubId(subscriptionId));
  }
  std::vector<SubscriptionData> subscriptions() { return runTask(SubscriptionDao(services().database()).allRows()); }

  // The latency tests an import schedules have ended (the window must not close under a test
  // that is still running on the core library).
  void waitForLatencyTests() {
    EXPECT_TRUE(waitUntil(
        [this] {
          for (const SubscriptionData& subscription : subscriptions()) {
            for (const CoreConfigData& row : rows(subscription.id)) {
              if (row.delay == 9000) return false;
            }
          }
          for (const CoreConfigData& row : rows(0)) {
            if (row.delay == 9000) return false;
          }
          return !root().bus().state().pinging;
        },
        std::chrono::seconds(60)));
    settle();
  }

  template <typename Page>
  Page* shown() {
    for (Page* page : window().findChildren<Page*>()) {
      if (page->isVisible()) return page;
    }
    return nullptr;
  }
};

TEST_F(ImportJourney, LinksAndASubscriptionComeInAndAServerIsRenamedInTheEditor) {
  const QString address = subscriptionAddress({QStringLiteral("Tokyo"), QStringLiteral("Seoul")});
  go(QStringLiteral("/connect/servers-import"));
  ASSERT_NE(shown<ServersImportPage>(), nullptr);

  click(waitForNamed<QPushButton>(QStringLiteral("Paste link")));
  auto* paste = waitForNamed<QPlainTextEdit>(QStringLiteral("Paste link"));
  ASSERT_NE(paste, nullptr);
  paste->setFocus();
  QTest::keyClicks(paste, trojan(QStringLiteral("Paris")));
  QTest::keyClick(paste, Qt::Key_Return);
  QTest::keyClicks(paste, trojan(QStringLiteral("Berlin")));
  QTest::keyClick(paste, Qt::Key_Return);
  QTest::keyClicks(paste, address);
  settle();
  click(named<QPushButton>(QStringLiteral("Import links")));

  // Stored, and the add-servers page went.
  ASSERT_TRUE(
      waitUntil([this] { return rows(0).size() == 2 && subscriptions().size() == 1; }, std::chrono::seconds(30)));
  ASSERT_TRUE(waitUntil([this] { return shown<ServersImportPage>() == nullptr; }));
  EXPECT_TRUE(router().location().startsWith(QStringLiteral("/connect")));
  EXPECT_EQ(rows(0)[0].name, QStringLiteral("Paris"));
  EXPECT_EQ(rows(0)[1].name, QStringLiteral("Berlin"));
  EXPECT_EQ(rows(subscriptions()[0].id).size(), 2u);

  // The editor: a new name saved goes back to the stored row.
  const std::int64_t paris = rows(0)[0].id;
  go(QStringLiteral("/connect/server-editor"), ServerEditorParams{paris});
  ServerEditorPage* editor = shown<ServerEditorPage>();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(waitUntil([editor] { return !editor->holder().state().loading; }));
  auto* code = editor->findChild<QsciScintilla*>();
  ASSERT_NE(code, nullptr);
  const QString before = code->text();
  ASSERT_TRUE(before.contains(QStringLiteral("\"Paris\"")));
  // Select the name inside its quotes and type the new one.
  const int at = before.indexOf(QStringLiteral("\"Paris\"")) + 1;
  code->setFocus();
  code->SendScintilla(QsciScintilla::SCI_SETSEL, at, at + 5);
  QTest::keyClicks(code, QStringLiteral("Lyon"));
  settle();
  ASSERT_TRUE(waitUntil([editor] { return editor->holder().state().dirty(); }));
  click(named<QPushButton>(QStringLiteral("Save")));
  ASSERT_TRUE(waitUntil([this, paris] { return rows(0)[0].name == QStringLiteral("Lyon") && rows(0)[0].id == paris; }));
  ASSERT_TRUE(waitUntil([this] { return shown<ServerEditorPage>() == nullptr; }));
  waitForLatencyTests();
}

TEST_F(ImportJourney, ASecondStartHandsAnImportLinkToTheRunningWindow) {
  // The running instance's socket, delivering what a later start hands over as the program does.
  AppLinkServer links(dir_.file(QStringLiteral("links")));
  ASSERT_TRUE(links.listen());
  QObject::connect(&links, &AppLinkServer::argumentsReceived, [this](const QStringList& arguments) {
    for (const QString& argument : arguments) services().linkSource().deliver(argument);
  });
  const QString text = trojan(QStringLiteral("Handed"));
  const QString link = QStringLiteral("tovik://import?data=") + QString::fromLatin1(text.toUtf8().toBase64());
  // A second start hands its arguments over through the socket and ends.
  QFuture<bool> second =
      QtConcurrent::run([path = links.socketPath(), link] { return handOverToRunningInstance(path, {link}); });
  ASSERT_TRUE(waitUntil([&second] { return second.isFinished(); }));
  EXPECT_TRUE(second.result());

  // The running window shows the add-servers page with the text, waiting for the user.
  ASSERT_TRUE(waitUntil([this] { return shown<ServersImportPage>() != nullptr; }));
  auto* paste = waitForNamed<QPlainTextEdit>(QStringLiteral("Paste link"));
  ASSERT_NE(paste, nullptr);
  EXPECT_EQ(paste->toPlainText(), text);
  EXPECT_TRUE(rows(0).empty());

  // Submitted from a link, plain share links show the preview first.
  click(named<QPushButton>(QStringLiteral("Import links")));
  ASSERT_TRUE(waitUntil([this] { return named<QPushButton>(QStringLiteral("Confirm add")) != nullptr; }));
  EXPECT_TRUE(rows(0).empty());
  click(named<QPushButton>(QStringLiteral("Confirm add")));
  ASSERT_TRUE(waitUntil([this] { return rows(0).size() == 1; }));
  click(waitForNamed<QPushButton>(QStringLiteral("Done")));
  ASSERT_TRUE(waitUntil([this] { return shown<ServersImportPage>() == nullptr; }));
  waitForLatencyTests();
}

}  // namespace
}  // namespace tovik::test
