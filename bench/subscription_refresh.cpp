// A refresh of a subscription of 20,000 servers end to end: the HTTPS download from a server on
// 127.0.0.1, the core library's decoding and link conversion, the row replacement that carries
// every server's latency and order over to its new row, and the commit.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <stdexcept>

#include "core/db/app_database.h"
#include "core/db/subscription_dao.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/network/net_client.h"
#include "platform/interfaces/secret_protector.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/shared/share/share_link_converter.h"
#include "service/shared/share/xray_share_reader.h"

namespace {

using namespace tovik;

constexpr int kServers = 20000;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_subscription_refresh";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

class NoProtection : public SecretProtector {
 public:
  QByteArray protect(const QByteArray& clear) override { return clear; }
  std::optional<QByteArray> unprotect(const QByteArray& bytes) override { return bytes; }
};

// The network tests' HTTPS server with a throw-away certificate, serving files by address.
class LoopbackServer {
 public:
  LoopbackServer() {
    const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
    const QString key = dir_.filePath(QStringLiteral("key.pem"));
    QProcess maker;
    maker.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                 "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!maker.waitForFinished(30000) || maker.exitCode() != 0) throw std::runtime_error("openssl failed");
    certificates_ = QSslCertificate::fromPath(cert);
    process_.start(QStringLiteral("python3"),
                   {QStringLiteral(TOVIK_SOURCE_DIR "/tests/core/network/data/https_test_server.py"), cert, key,
                    dir_.filePath(QStringLiteral("log.jsonl"))});
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(30000)) throw std::runtime_error("the server did not start");
    }
    port_ = process_.readLine().trimmed().split(' ').value(1).toInt();
  }
  ~LoopbackServer() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  QString serve(const QByteArray& body) {
    const QString path = dir_.filePath(QStringLiteral("body"));
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(body);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("file"), path);
    return QStringLiteral("https://127.0.0.1:%1/respond?").arg(port_) + query.toString(QUrl::FullyEncoded);
  }
  const QList<QSslCertificate>& certificates() const { return certificates_; }

 private:
  QTemporaryDir dir_;
  QProcess process_;
  QList<QSslCertificate> certificates_;
  int port_ = 0;
};

template <typename T>
T await(QCoro::Task<T>&& task) {
  auto guarded = [](QCoro::Task<T> inner) -> QCoro::Task<std::pair<std::optional<T>, std::string>> {
    try {
      co_return std::pair<std::optional<T>, std::string>{co_await std::move(inner), {}};
    } catch (const std::exception& error) {
      co_return std::pair<std::optional<T>, std::string>{std::nullopt, error.what()};
    }
  };
  auto outcome = QCoro::waitFor(guarded(std::move(task)));
  if (!outcome.first) throw std::runtime_error(outcome.second);
  return std::move(*outcome.first);
}

void BM_RefreshTwentyThousandServers(benchmark::State& state) {
  ensureApplication();
  setSecretProtector(std::make_shared<NoProtection>());
  LoopbackServer server;
  QByteArray body;
  for (int i = 0; i < kServers; ++i) body += "trojan://secret-" + QByteArray::number(i) + "@example.com:443#node-" +
                                             QByteArray::number(i) + "\n";
  const QString url = server.serve(body);

  QTemporaryDir dir;
  auto db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
  NetClientOptions options;
  options.extraCaCertificates = server.certificates();
  NetClient client(options);
  auto api = std::make_shared<AppHostApi>(
      AppHostApi::Dependencies{std::make_shared<CoreLibraryWorker>(QStringLiteral(TOVIK_CORE_LIBRARY)), {}, {}});

  SubscriptionDownload::Dependencies download;
  download.client = &client;
  download.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("bench-device"); };
  download.reader.decode = [api](std::string text, std::optional<std::string> key) {
    return api->decodeSubscriptionText(std::move(text), std::move(key));
  };
  download.reader.parseShareText = [api](std::string text) -> QCoro::Task<std::vector<CoreConfigCompanion>> {
    XrayShareReader reader(ShareLinkConverter([api](std::string t, std::optional<std::string> k) {
      return api->convertShareLinksToXrayJson(std::move(t), std::move(k));
    }));
    co_return co_await reader.parseShareText(std::move(text));
  };
  download.reader.testXray = [api](std::string configuration) { return api->testXray(std::move(configuration)); };
  download.reader.withFiles = [](std::function<QCoro::Task<void>()> run) -> QCoro::Task<void> { co_await run(); };

  SubscriptionService::Dependencies deps;
  deps.database = db.get();
  deps.load = [download](SubscriptionInput input) -> QCoro::Task<SubscriptionLoadResult> {
    SubscriptionDownload loader(download);
    co_return co_await loader.readSubscription(std::move(input));
  };
  deps.schedulePing = [](std::int64_t) {};
  SubscriptionService service(deps);

  SubscriptionInput input;
  input.name = QStringLiteral("Bench");
  input.url = url;
  const SubscriptionInsertResult added = await(service.insertSubscription(input));
  if (added.result != SubscriptionUpdateResult::success || added.count != kServers) {
    state.SkipWithError("the subscription could not be added");
    return;
  }
  SubscriptionDao dao(*db);
  for (auto _ : state) {
    state.PauseTiming();
    const SubscriptionData row = *await(dao.searchRow(added.subscriptionId));
    state.ResumeTiming();
    const SubscriptionRefreshResult result = await(service.refreshSubscriptionResult(row));
    if (result.result != SubscriptionUpdateResult::success || result.count != kServers) {
      state.SkipWithError("the refresh failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kServers);
  QCoro::waitFor(db->close());
}
BENCHMARK(BM_RefreshTwentyThousandServers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
