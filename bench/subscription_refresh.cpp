// A refresh of a subscription of 20,000 servers end to end, as the user's refresh runs it: the
// HTTPS download of a Base64 body of mixed links from a server on 127.0.0.1, the core library's
// decoding and link conversion, the row replacement that carries every server's latency and order
// over to its new row, and the commit. Beside it, in the same run, a Python standard-library floor
// that does less: the same download, Base64, `urlsplit` + `parse_qs` per link and `executemany`
// into the same table in one transaction. Both sides are timed on the wall clock, since ours
// spreads its work over the UI thread and its workers. While ours runs, a timer on the UI thread
// records the longest gap between its ticks (the longest time the window could not have drawn)
// and the UI thread's own processor time in its busiest gap.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "python_floor.h"
#include "realistic_subscription.h"
#include "core/db/app_database.h"
#include "core/db/schema.h"
#include "core/db/subscription_dao.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/network/net_client.h"
#include "core/interfaces/secret_protector.h"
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
  QString certificateFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }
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

LoopbackServer& loopbackServer() {
  static LoopbackServer server;
  return server;
}

// The body a provider serves: realistic links, Base64-encoded.
const QByteArray& subscriptionBody() {
  static const QByteArray body = QByteArray::fromStdString(::tovik::bench::realisticLinks(kServers)).toBase64();
  return body;
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Ticks every 2 ms on the UI thread and keeps the longest gap between two ticks while started (a
// gap is time in which the event loop could not have run a repaint), as wall time and as the UI
// thread's own processor time in a gap: on a loaded machine the wall time also holds time in
// which the thread was not scheduled at all.
class StallWatch {
 public:
  StallWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    clock_.start();
    lastCpu_ = threadCpuMs();
    timer_.start();
  }
  void stop() {
    tick();
    timer_.stop();
  }
  double longestWallMs() const { return static_cast<double>(longestNs_) / 1e6; }
  double longestBusyMs() const { return longestBusy_; }

 private:
  void tick() {
    const qint64 gap = clock_.nsecsElapsed();
    clock_.restart();
    const double cpu = threadCpuMs();
    longestNs_ = std::max(longestNs_, gap);
    longestBusy_ = std::max(longestBusy_, cpu - lastCpu_);
    lastCpu_ = cpu;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longestNs_ = 0;
  double lastCpu_ = 0;
  double longestBusy_ = 0;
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
  LoopbackServer& server = loopbackServer();
  const QString url = server.serve(subscriptionBody());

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
    XrayShareReader reader(ShareLinkConverter(
        [api](std::string t, std::optional<std::string> k) {
          return api->convertShareLinks(std::move(t), std::move(k));
        },
        [api](std::vector<std::string> texts) { return api->convertShareLinkRuns(std::move(texts)); }));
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
  StallWatch watch;
  for (auto _ : state) {
    state.PauseTiming();
    const SubscriptionData row = *await(dao.searchRow(added.subscriptionId));
    state.ResumeTiming();
    watch.start();
    const SubscriptionRefreshResult result = await(service.refreshSubscriptionResult(row));
    watch.stop();
    if (result.result != SubscriptionUpdateResult::success || result.count != kServers) {
      state.SkipWithError("the refresh failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kServers);
  state.counters["longest_ui_stall_ms"] = watch.longestWallMs();
  state.counters["longest_ui_busy_ms"] = watch.longestBusyMs();
  QCoro::waitFor(db->close());
}
BENCHMARK(BM_RefreshTwentyThousandServers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor: the same download, then Base64, `urlsplit` + `parse_qs` of each link, and the rows
// replaced with `executemany` in one transaction of a table made by our own schema statement.
constexpr const char* kPythonRefresh = R"py(
import base64, json, sqlite3, ssl, sys, time, urllib.parse, urllib.request
url, cafile, path, create = open(sys.argv[1], encoding="utf-8").read().split("\n", 3)
context = ssl.create_default_context(cafile=cafile)
connection = sqlite3.connect(path, isolation_level=None)
connection.execute(create)
for _ in sys.stdin:
    start = time.perf_counter()
    with urllib.request.urlopen(url, context=context) as response:
        body = response.read()
    rows = []
    for line in base64.b64decode(body).decode("utf-8").splitlines():
        line = line.strip()
        if not line:
            continue
        link = urllib.parse.urlsplit(line)
        query = urllib.parse.parse_qs(link.query)
        data = json.dumps({"protocol": link.scheme, "address": link.hostname, "port": link.port,
                           "user": link.username, "settings": query})
        rows.append((urllib.parse.unquote(link.fragment), "outbound", "", data, -1, 1))
    connection.execute("BEGIN")
    connection.execute("DELETE FROM core_config WHERE sub_id = 1")
    connection.executemany("INSERT INTO core_config (name, type, tags, data, delay, sub_id) VALUES (?, ?, ?, ?, ?, ?)",
                           rows)
    connection.execute("COMMIT")
    print(time.perf_counter() - start, flush=True)
)py";

void BM_PythonRefresh(benchmark::State& state) {
  ensureApplication();
  LoopbackServer& server = loopbackServer();
  const QString url = server.serve(subscriptionBody());
  QTemporaryDir dir;
  const QString settings = url + u'\n' + server.certificateFile() + u'\n' +
                           dir.filePath(QStringLiteral("floor.sqlite")) + u'\n' +
                           Schema::table(QStringLiteral("core_config")).createStatement();
  ::bench::runPython(state, kPythonRefresh, settings.toStdString());
}
BENCHMARK(BM_PythonRefresh)->Arg(kServers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return ::bench::runComparing(
      argc, argv,
      {{{"BM_RefreshTwentyThousandServers", "BM_PythonRefresh"}, "Refresh of 20,000 mixed servers over HTTPS"}},
      ::bench::Clock::wall);
}
