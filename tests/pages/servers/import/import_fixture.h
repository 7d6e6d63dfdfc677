/*
 * Builds a test fixture that wires the add-servers services over real parts and gives derived
 * tests the page, the test addresses and the stored rows to check. SetUp creates the database
 * first, then the routing-data service, the core API and the network client, and finally the
 * callbacks that tie them together in services_. Pages and controllers receive services_, which
 * holds raw pointers to objects the fixture owns, so they must be gone before TearDown releases
 * those objects. Test data flows from a share link into a file, out through the HTTPS server,
 * through download and parsing, and into rows read back from the database.
 */
#pragma once

// The add-servers flow over real services: a temporary database, the subscription service
// downloading from the HTTPS test server on 127.0.0.1, and the import service reading share
// links and testing outbounds with the built stand-in core library.

#include <gtest/gtest.h>

#include <QFile>
#include <QVBoxLayout>
#include <QUrlQuery>
#include <memory>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/interfaces/secret_protector.h"
#include "core/network/https_test_server.h"
#include "core/network/net_client.h"
#include "pages/servers/import/server_import_controller.h"
#include "pages/servers/import/servers_import_page.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/servers/subscription/subscription_download.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/shared/share/share_link_converter.h"
#include "service/shared/share/xray_share_reader.h"
#include "support/clear_secret_protector.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik::test {

inline QString trojanLink(const QString& name) {
  return QStringLiteral("trojan://secret-%1@example.com:443#%1").arg(name);
}

class ImportServicesFixture : public HttpsServerSuite<::testing::Test> {
 public:
  void SetUp() override {
    HttpsServerSuite::SetUp();
    // A skip inside the base SetUp returns from that function alone, so it is checked here before
    // server_ is used. Members then stay null, which is why TearDown tests db_.
    if (IsSkipped()) return;
    setSecretProtector(std::make_shared<ClearSecretProtector>());
    db_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
    // A real routing-data store: raw documents are tested by the core on its file queue.
    GeoDataService::Dependencies geo;
    const QString dat = dir_.file(QStringLiteral("dat"));
    geo.datDir = [dat] { return dat; };
    AppDatabase* database = db_.get();
    geo.database = [database]() -> AppDatabase& { return *database; };
    routingData_ = std::make_shared<GeoDataService>(geo);
    // The instance is global to the process, so TearDown clears it again and the next test does
    // not meet a service bound to this database.
    GeoDataService::setInstance(routingData_);
    api_ = std::make_shared<AppHostApi>(AppHostApi::Dependencies{
        std::make_shared<CoreLibraryWorker>(requiredTestPath("TOVIK_CORE_LIBRARY_PATH")), {}, {}});
    client_ = std::make_unique<NetClient>(serverClientOptions(*server_));

    // The callbacks below copy this shared pointer, so the API lives as long as any callback still
    // holds it.
    auto api = api_;
    auto parse = [api](std::string text) -> QCoro::Task<std::vector<CoreConfigCompanion>> {
      ShareLinkConverter converter(
          [api](std::string t, std::optional<std::string> k) {
            return api->convertShareLinks(std::move(t), std::move(k));
          },
          [api](std::vector<std::string> texts) { return api->convertShareLinkRuns(std::move(texts)); });
      XrayShareReader reader(converter);
      // Awaiting here, rather than handing the inner task back, keeps the converter and reader in
      // this coroutine's frame until parsing has finished.
      co_return co_await reader.parseShareText(std::move(text));
    };
    auto test = [api](std::string configuration) { return api->testXray(std::move(configuration)); };
    // Runs the body directly, with no file handling around it.
    auto passThrough = [](std::function<QCoro::Task<void>()> body) -> QCoro::Task<void> { co_await body(); };

    SubscriptionDownload::Dependencies download;
    download.client = client_.get();
    download.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
    download.reader.decode = [api](std::string text, std::optional<std::string> key) {
      return api->decodeSubscriptionText(std::move(text), std::move(key));
    };
    download.reader.parseShareText = parse;
    download.reader.testXray = test;
    download.reader.withFiles = passThrough;
    SubscriptionService::Dependencies subscriptionDeps;
    subscriptionDeps.database = db_.get();
    // The dependencies are copied into the callback, and a new loader is made for each load. It
    // stays in the coroutine frame until the download completes.
    subscriptionDeps.load = [download](SubscriptionInput input) -> QCoro::Task<SubscriptionLoadResult> {
      SubscriptionDownload loader(download);
      co_return co_await loader.readSubscription(std::move(input));
    };
    // Pings are dropped here and in schedulePings below, so a stored server starts no background
    // connection.
    subscriptionDeps.schedulePing = [](std::int64_t) {};
    subscriptions_ = std::make_unique<SubscriptionService>(subscriptionDeps);

    services_.database = db_.get();
    services_.subscriptions = subscriptions_.get();
    services_.import.parseShareText = parse;
    services_.import.testXray = test;
    services_.import.withFiles = passThrough;
    // Hands back a null import, since these tests prepare no geodata files.
    services_.import.prepareAssets = [](std::vector<GeoDataInput>) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
      std::shared_ptr<GeoDataImport> none;
      co_return none;
    };
    services_.import.schedulePings = [](std::vector<std::int64_t>) {};
  }

  // The subscription service holds raw pointers to the database and the client, so it goes first.
  // The database is closed only after both services that use it are released.
  void TearDown() override {
    subscriptions_.reset();
    GeoDataService::setInstance(nullptr);
    routingData_.reset();
    if (db_) runTask(db_->close());
    HttpsServerSuite::TearDown();
  }

  // The import page filling `window`, shown and settled.
  ServersImportPage* placeImportPage(QWidget& window) {
    auto* page = new ServersImportPage(services_);
    // The layout is parented to the window, so the window owns the page and destroys it. Keep the
    // returned pointer no longer than the window.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window.show();
    settle();
    return page;
  }

  // A subscription address on the test server serving `body`.
  QString subscriptionAddress(const QString& file, const std::string& body, int status = 200) {
    QFile out(dir_.file(file));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(body.data(), static_cast<qint64>(body.size()));
    out.close();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), QString::number(status));
    query.addQueryItem(QStringLiteral("file"), dir_.file(file));
    return server_->url(QStringLiteral("/respond?") + query.toString(QUrl::FullyEncoded));
  }
  // One link per line, each line ended: {"A", "B"} gives two lines, which a download counts as two
  // usable nodes.
  static std::string shareLinks(const QStringList& names) {
    std::string text;
    for (const QString& name : names) text += trojanLink(name).toStdString() + "\n";
    return text;
  }

  // Subscription id 0 selects the rows that belong to no subscription.
  std::vector<CoreConfigData> manualServers() { return runTask(CoreConfigDao(*db_).allRowsBySubId(0)); }
  std::vector<SubscriptionData> subscriptions() { return runTask(SubscriptionDao(*db_).allRows()); }

  // Members are destroyed in reverse order, so the directory outlives the database file inside it,
  // and the client outlives the service that downloads through it.
  TempDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::shared_ptr<GeoDataService> routingData_;
  std::shared_ptr<AppHostApi> api_;
  std::unique_ptr<NetClient> client_;
  std::unique_ptr<SubscriptionService> subscriptions_;
  ServerImportController::Services services_;
};

}  // namespace tovik::test
