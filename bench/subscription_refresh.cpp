// A refresh of a subscription of 20,000 servers end to end, as the user's refresh runs it: the
// HTTPS download of a Base64 body of mixed links from a server on 127.0.0.1, the core library's
// decoding and link conversion, the row replacement that carries every server's latency and order
// over to its new row, and the commit. Twice: the provider serves the same body again (nothing to
// rewrite), and it serves a body in which every server changed (every row deleted and written
// anew). Beside them, in the same run, a Python standard-library floor that does less: the same
// download, Base64, `urlsplit` + `parse_qs` per link and `executemany` into the same table in one
// transaction, replacing every row each time. Both sides are compared in the processor time of
// their whole process (every thread, user and system): ours spreads its work over the UI thread
// and its workers, and on a machine busy with other work the wall clock mostly measures the wait
// for a core. Ours also reports its wall time (wall_ms), the time the user waits, and the summary
// sets it beside the floor's time as a second ratio (the floor runs on one thread, so its
// processor time is its wall time unless it waits for a core). While ours runs, a timer on the
// UI thread records the longest gap between its ticks (the longest time the window could not
// have drawn) and the UI thread's own processor time in its busiest gap.
//
// A third case refreshes 100,000 servers, every one changed, with a live server catalogue
// listening as the servers page does, for the longest time the UI thread is held up. A fourth
// adds, lists and refreshes the largest subscription the core library's call carries (realistic
// links just under its 16 MiB limit) for the same figure, and checks that one just over the limit
// is refused with the limit's message and stores nothing.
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
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <map>
#include <memory>
#include <stdexcept>

#include "limit_subscription.h"
#include "python_floor.h"
#include "realistic_subscription.h"
#include "core/async/heap_arenas.h"
#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/schema.h"
#include "core/db/subscription_dao.h"
#include "core/ffi/app_host_api.h"
#include "core/errors/failure_details.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/ffi/library/libxray_invoke_limits.h"
#include "core/network/net_client.h"
#include "core/interfaces/secret_protector.h"
#include "service/servers/catalog/server_catalog_watch.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/shared/share/share_link_converter.h"
#include "service/shared/share/xray_share_reader.h"

namespace {

using namespace tovik;

constexpr int kServers = 20000;
constexpr int kManyServers = 100000;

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
  // Each name is its own address: a subscription is added once per address.
  QString serve(const QByteArray& body, const QString& name = QStringLiteral("body")) {
    const QString path = dir_.filePath(name);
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

// The body a provider serves: realistic links, Base64-encoded; each variant names every server
// differently.
const QByteArray& subscriptionBody(int variant) {
  static std::map<int, QByteArray> bodies;
  auto& body = bodies[variant];
  if (body.isEmpty()) body = QByteArray::fromStdString(::tovik::bench::realisticLinks(kServers, variant)).toBase64();
  return body;
}

// 100,000 short links, as plain text: a body of realistic links of that many would pass the
// download's 16 MiB limit.
const QByteArray& manyServersBody(int variant) {
  static std::map<int, QByteArray> bodies;
  auto& body = bodies[variant];
  if (body.isEmpty()) {
    std::string text;
    text.reserve(static_cast<std::size_t>(kManyServers) * 90);
    for (int i = 0; i < kManyServers; ++i) {
      text += "trojan://secret-" + std::to_string(i) + "@node" + std::to_string(i % 900) +
              ".example.com:443?sni=edge.example.com&type=ws&path=%2Fws#Node%20" + std::to_string(i) + "%20v" +
              std::to_string(variant) + "\n";
    }
    body = QByteArray::fromStdString(text);
  }
  return body;
}

// Processor time of the whole process, every thread, user and system.
double processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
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

// The services of a refresh over a fresh database, reading through the built core library.
class RefreshBench {
 public:
  RefreshBench() {
    setSecretProtector(std::make_shared<NoProtection>());
    db_ = AppDatabase::createForFile(dir_.filePath(QStringLiteral("db.sqlite")));
    NetClientOptions options;
    options.extraCaCertificates = loopbackServer().certificates();
    client_ = std::make_unique<NetClient>(options);
    auto api = std::make_shared<AppHostApi>(
        AppHostApi::Dependencies{std::make_shared<CoreLibraryWorker>(QStringLiteral(TOVIK_CORE_LIBRARY)), {}, {}});

    SubscriptionDownload::Dependencies download;
    download.client = client_.get();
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
    deps.database = db_.get();
    deps.load = [download](SubscriptionInput input) -> QCoro::Task<SubscriptionLoadResult> {
      SubscriptionDownload loader(download);
      co_return co_await loader.readSubscription(std::move(input));
    };
    deps.schedulePing = [](std::int64_t) {};
    service_ = std::make_unique<SubscriptionService>(deps);
  }
  ~RefreshBench() { QCoro::waitFor(db_->close()); }

  AppDatabase& database() { return *db_; }

  SubscriptionInsertResult insert(const QString& url) {
    SubscriptionInput input;
    input.name = QStringLiteral("Bench");
    input.url = url;
    return await(service_->insertSubscription(input));
  }
  // Adds the subscription served at url; its id, or nothing when it did not add `expected` servers.
  std::optional<std::int64_t> add(const QString& url, std::int64_t expected) {
    const SubscriptionInsertResult added = insert(url);
    if (added.result != SubscriptionUpdateResult::success || added.count != expected) return std::nullopt;
    return added.subscriptionId;
  }
  std::size_t storedServers() { return await(CoreConfigDao(*db_).allServerAndProviderRows()).size(); }
  SubscriptionData row(std::int64_t id) { return *await(SubscriptionDao(*db_).searchRow(id)); }
  bool refresh(const SubscriptionData& row, std::int64_t expected) {
    const SubscriptionRefreshResult result = await(service_->refreshSubscriptionResult(row));
    return result.result == SubscriptionUpdateResult::success && result.count == expected;
  }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<NetClient> client_;
  std::unique_ptr<SubscriptionService> service_;
};

// Refreshes `servers` servers served from `body(variant)`, the variant moving on each round when
// every server is to change.
template <typename Body>
void refreshRounds(benchmark::State& state, Body body, int servers, bool everyServerChanges, bool withCatalogue) {
  ensureApplication();
  LoopbackServer& server = loopbackServer();
  RefreshBench bench;
  const std::optional<std::int64_t> id = bench.add(server.serve(body(0)), servers);
  if (!id) {
    state.SkipWithError("the subscription could not be added");
    return;
  }
  std::unique_ptr<ServerCatalogWatch> catalogue;
  if (withCatalogue) catalogue = std::make_unique<ServerCatalogWatch>(bench.database(), nullptr);
  StallWatch watch;
  int variant = 0;
  double wallMs = 0;
  for (auto _ : state) {
    if (everyServerChanges) server.serve(body(++variant % 2));
    const SubscriptionData row = bench.row(*id);
    QElapsedTimer wall;
    wall.start();
    const double cpu = processCpuMs();
    watch.start();
    const bool refreshed = bench.refresh(row, servers);
    watch.stop();
    state.SetIterationTime((processCpuMs() - cpu) / 1000.0);
    wallMs += static_cast<double>(wall.nsecsElapsed()) / 1e6;
    if (!refreshed) {
      state.SkipWithError("the refresh failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * servers);
  state.counters["wall_ms"] = wallMs / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["longest_ui_stall_ms"] = watch.longestWallMs();
  state.counters["longest_ui_busy_ms"] = watch.longestBusyMs();
}

void BM_RefreshUnchanged(benchmark::State& state) { refreshRounds(state, subscriptionBody, kServers, false, false); }
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_RefreshEveryServerChanged(benchmark::State& state) {
  refreshRounds(state, subscriptionBody, kServers, true, false);
}
BENCHMARK(BM_RefreshEveryServerChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Only its UI-thread figures count (longest_ui_stall_ms, longest_ui_busy_ms): it has no floor.
void BM_RefreshHundredThousandChanged(benchmark::State& state) {
  refreshRounds(state, manyServersBody, kManyServers, true, true);
}
BENCHMARK(BM_RefreshHundredThousandChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Runs the event loop until `done` holds or a minute passed.
bool turnUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Only its UI-thread figures count, for each step the user waits on: the add, the live
// catalogue listing every server, and the refresh. `over_refused` is 1 when the body just over
// the limit failed with the limit's message and stored nothing.
void BM_LargestSubscription(benchmark::State& state) {
  ensureApplication();
  LoopbackServer& server = loopbackServer();
  const ::tovik::bench::LimitBodies bodies = ::tovik::bench::bodiesAroundLimit(LibXrayInvokeLimits::maxJsonBytes);
  if (bodies.over.empty()) {
    state.SkipWithError("not enough links to reach the limit");
    return;
  }
  const auto links = static_cast<std::size_t>(bodies.underLinks);
  std::map<std::string, StallWatch> steps;  // "add", "list", "refresh"
  const auto step = [&steps](const std::string& name, const std::function<bool()>& run) {
    StallWatch& watch = steps[name];
    watch.start();
    const bool done = run();
    watch.stop();
    return done;
  };
  bool refused = true;
  for (auto _ : state) {
    RefreshBench bench;
    ServerCatalogWatch catalogue(bench.database(), nullptr);
    std::size_t listed = 0;
    QObject::connect(&catalogue, &ServerCatalogWatch::snapshot,
                     [&listed](const ServerCatalog& catalog) { listed = catalog.servers().size(); });
    turnUntil([&catalogue] { return catalogue.latest().has_value(); });
    // The provider's file is written before the add is timed: writing 16 MiB is the server's
    // work, not the window's.
    const QString underUrl = server.serve(QByteArray::fromStdString(bodies.under), QStringLiteral("under"));
    const double cpu = processCpuMs();
    std::optional<std::int64_t> id;
    const bool done = step("add",
                           [&] {
                             id = bench.add(underUrl, bodies.underLinks);
                             return id.has_value();
                           }) &&
                      step("list", [&] { return turnUntil([&] { return listed == links; }); }) &&
                      step("refresh", [&] { return bench.refresh(bench.row(*id), bodies.underLinks); });
    state.SetIterationTime((processCpuMs() - cpu) / 1000.0);
    if (!done) {
      state.SkipWithError("the subscription just under the limit was not added, listed and refreshed whole");
      break;
    }
    const SubscriptionInsertResult over =
        bench.insert(server.serve(QByteArray::fromStdString(bodies.over), QStringLiteral("over")));
    const std::string message = failureDetails(over.error);
    refused = refused && over.result != SubscriptionUpdateResult::success && over.subscriptionId == 0 &&
              message.find("exceeds the 16 MiB size limit") != std::string::npos && bench.storedServers() == links;
    std::fprintf(stderr, "just over the limit: %s\n", message.c_str());
  }
  state.counters["links"] = static_cast<double>(links);
  for (const auto& [name, watch] : steps) {
    state.counters[name + "_ui_stall_ms"] = watch.longestWallMs();
    state.counters[name + "_ui_busy_ms"] = watch.longestBusyMs();
  }
  state.counters["over_refused"] = refused ? 1 : 0;
}
BENCHMARK(BM_LargestSubscription)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The floor: the same download, then Base64, `urlsplit` + `parse_qs` of each link, and the rows
// replaced with `executemany` in one transaction of a table made by our own schema statement.
constexpr const char* kPythonRefresh = R"py(
import base64, json, sqlite3, ssl, sys, time, urllib.parse, urllib.request
url, cafile, path, create = open(sys.argv[1], encoding="utf-8").read().split("\n", 3)
context = ssl.create_default_context(cafile=cafile)
connection = sqlite3.connect(path, isolation_level=None)
connection.execute(create)
for _ in sys.stdin:
    start = time.process_time()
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
    print(time.process_time() - start, flush=True)
)py";

void BM_PythonRefresh(benchmark::State& state) {
  ensureApplication();
  LoopbackServer& server = loopbackServer();
  const QString url = server.serve(subscriptionBody(0));
  QTemporaryDir dir;
  const QString settings = url + u'\n' + server.certificateFile() + u'\n' +
                           dir.filePath(QStringLiteral("floor.sqlite")) + u'\n' +
                           Schema::table(QStringLiteral("core_config")).createStatement();
  ::bench::runPython(state, kPythonRefresh, settings.toStdString());
}
BENCHMARK(BM_PythonRefresh)->Arg(kServers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // The heap's arenas as the program bounds them before its first thread.
  limitHeapArenas();
  return ::bench::runComparing(
      argc, argv,
      {{{"BM_RefreshUnchanged", "BM_PythonRefresh"}, "Refresh of 20,000 mixed servers over HTTPS, body unchanged"},
       {{"BM_RefreshEveryServerChanged", "BM_PythonRefresh"},
        "Refresh of 20,000 mixed servers over HTTPS, every server changed"}},
      ::bench::Clock::process);
}
