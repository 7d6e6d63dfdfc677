// Preparing and compiling a smart connection (three entries behind a final exit, automatic
// selection) when 10,000 servers are stored: the selection check, resolution over the stored
// rows, ports, the compile and the re-read of the used rows, on a real database file. The
// machine-dependent parts (interfaces, free ports, routing-data check) answer at once; no
// regions are routed direct, so no routing-data index is read.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include "core/db/app_database.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "service/connect/coordinator/connection_preparation.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

// Number of rows written to the database before timing starts; one iteration is one preparation
// over all of them.
constexpr int kServers = 10000;

// The application refers to argc and argv for its whole life, hence the static storage.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_connection_preparation";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

// Sets no ids on the rows, which is why the benchmark reads the ids back after storing them. Each
// row differs in address and tag through its number.
std::vector<CoreConfigCompanion> storedServers() {
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(kServers);
  for (int i = 1; i <= kServers; ++i) {
    const Json outbound = parseJson(
        R"({"protocol":"vless","settings":{"vnext":[{"address":"node)" + std::to_string(i) +
        R"(.example.com","port":443,"users":[{"id":"5783a3e7-e373-51cd-8642-c83782b807c5","encryption":"none"}]}]},)"
        R"("streamSettings":{"network":"ws","security":"tls","wsSettings":{"path":"/x"}},"tag":"node)" +
        std::to_string(i) + "\"}");
    CoreConfigCompanion row = outboundCompanion(outbound);
    // A repeatable spread from 100 to 599: row 10 gets 470, and row 20 gets 340, as 740 wraps to
    // 240. Over 10,000 rows each value occurs 20 times.
    row.delay = 100 + (i * 37) % 500;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The final exit is a parameter because its id is known only once the rows are stored. The entry
// count of three is what the benchmark later checks the result against.
ConnectionConfiguration smartConfiguration(std::int64_t finalExitId) {
  ConnectionConfiguration configuration;
  SmartRoutingSettings::Fields fields;
  fields.entryCount = 3;
  fields.finalExitId = finalExitId;
  fields.directRegions = {};
  fields.fragment = true;
  fields.blockAds = true;
  fields.selection.type = "leastPing";
  configuration.connection.trafficMode = TrafficMode::smart;
  configuration.connection.smart = SmartRoutingSettings(fields);
  return configuration;
}

ConnectionPreparation::Dependencies preparationParts(const QString& folder) {
  ConnectionPreparation::Dependencies d;
  ConnectionPlatformRequirements::Dependencies platform;
  // The name given here is the same as in the interface options below, so the two answers describe
  // one machine with a single interface.
  platform.interfaceNames = []() -> QCoro::Task<std::set<std::string>> { co_return std::set<std::string>{"eth0"}; };
  platform.interfaceOptions = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
    co_return std::vector<OutboundInterfaceOption>{{"eth0", {"10.0.0.2"}, true}};
  };
  d.requirements = std::make_shared<ConnectionPlatformRequirements>(platform);
  d.localApi = LocalApiAccess::disabledDefault();
  d.requireDependencies = [](std::vector<QString>) -> QCoro::Task<void> { co_return; };
  // Ignores its argument and hands out the same two ports each time. Nothing is bound or reserved,
  // so repeated iterations get identical input.
  d.freePorts = [](std::optional<std::vector<int>>) -> QCoro::Task<std::vector<int>> {
    co_return std::vector<int>{20001, 20002};
  };
  // Both folders lie beside the database file in the benchmark's temporary directory and are
  // removed with it.
  d.runDirectory = folder + QStringLiteral("/run");
  d.datDirectory = folder + QStringLiteral("/dat");
  return d;
}

// The rows are a by-value parameter and so live in this coroutine's frame. The lambda may refer to
// them because the transaction is awaited before the frame ends.
QCoro::Task<void> store(AppDatabase* db, std::vector<CoreConfigCompanion> rows) {
  co_await db->transaction(
      [&rows](Transaction& tx) -> QCoro::Task<void> { co_await CoreConfigDao(tx).insertAssetRows(std::move(rows)); });
}

// Builds a fresh preparation for each call, so no state held in that object carries over between
// iterations; building it is part of the measured time. The configuration arrives by value, since
// prepare takes it over and the caller needs its own again for the next round.
QCoro::Task<std::optional<ConnectionRuntime>> prepareOnce(AppDatabase* db, ConnectionConfiguration configuration,
                                                          QString folder) {
  // Lives in the coroutine frame, so it outlasts the awaited prepare call that runs on it.
  ConnectionPreparation preparation(*db, FilesTurn{}, preparationParts(folder));
  std::optional<ConnectionRuntime> runtime =
      co_await preparation.prepare(std::move(configuration), std::nullopt, [](const QSet<std::int64_t>&) {});
  co_return runtime;
}

void BM_PrepareSmartOverStoredServers(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir dir;
  auto db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
  QCoro::waitFor(store(db.get(), storedServers()));
  // Filling the database and reading the ids happen before the loop and are not timed. The last id
  // in the returned list becomes the final exit, which relies on the list not being empty.
  const std::vector<std::int64_t> ids = QCoro::waitFor(CoreConfigDao(*db).activeServerIds());
  const ConnectionConfiguration configuration = smartConfiguration(ids.back());
  for (auto _ : state) {
    const std::optional<ConnectionRuntime> runtime = QCoro::waitFor(prepareOnce(db.get(), configuration, dir.path()));
    // Dereferences the optional directly, so it counts on prepare having returned a runtime for
    // this configuration.
    benchmark::DoNotOptimize(runtime->xrayJson().data());
    // A result with another number of entries would mean different work was timed, so the run is
    // reported as an error instead of a figure.
    if (runtime->entries().size() != 3) state.SkipWithError("not three entries");
  }
  // Closes the database and waits for it while the temporary directory still exists; dir is
  // declared before db and is therefore destroyed after it.
  QCoro::waitFor(db->close());
}
// Real time also counts the periods in which this thread merely waits for the database, which its
// CPU time would leave out.
BENCHMARK(BM_PrepareSmartOverStoredServers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovik
