// Compiling a smart configuration when 1,000 servers are stored: reading every row into a
// resolved server, then compiling three entries behind a final exit with leastPing.

#include <benchmark/benchmark.h>

#include "core/db/core_config_row.h"
#include "service/connect/compiler/connection_compiler.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

// Ids run from 1 to count, so the row at index 0 has id 1 and the last of 1,000 rows has id 1000,
// the final exit that smart() names.
std::vector<CoreConfigData> storedRows(int count) {
  std::vector<CoreConfigData> rows;
  for (int i = 1; i <= count; ++i) {
    const Json outbound = parseJson(
        R"({"protocol":"vless","settings":{"vnext":[{"address":"node)" + std::to_string(i) +
        R"(.example.com","port":443,"users":[{"id":"5783a3e7-e373-51cd-8642-c83782b807c5","encryption":"none"}]}]},)"
        R"("streamSettings":{"network":"ws","security":"tls","wsSettings":{"path":"/x"}},"tag":"node)" +
        std::to_string(i) + "\"}");
    // The name, tags and data are dereferenced below without a check, so outboundCompanion has to
    // set all three for this outbound.
    const CoreConfigCompanion companion = outboundCompanion(outbound);
    CoreConfigData row;
    row.id = i;
    row.name = *companion.name;
    row.type = "outbound";
    row.tags = *companion.tags;
    row.data = *companion.data;
    // Spreads the delays over 100 to 599 in a fixed pattern, the same in every run: row 1 gets
    // 137, and row 14 gets 118, as 518 wraps to 18. The pattern repeats after 500 rows.
    row.delay = 100 + (i * 37) % 500;
    rows.push_back(row);
  }
  return rows;
}

// Fixed values throughout, so the compile input does not depend on the ports, interfaces or
// folders of the machine running it.
RuntimeOptions runtime() {
  RuntimeOptions::Fields f;
  f.platform = ConnectionPlatform::windows;
  f.sessionDirectory = "C:/run";
  f.metricsPort = 20001;
  f.socksPort = 20002;
  f.tunDnsIpv4Address = "172.19.0.2";
  f.tunDnsIpv6Address = "fdfe:dcba:9876::2";
  f.interfaceName = "Ethernet";
  f.lanProxyEnabled = true;
  f.dialing.domainStrategy = ServerDomainStrategy::ipv4First;
  f.dialing.happyEyeballs = true;
  return RuntimeOptions(f);
}

ConnectionSettings smart() {
  ConnectionSettings settings;
  SmartRoutingSettings::Fields fields;
  fields.entryCount = 3;
  // Has to match the id of the exit server handed to compile. Both benchmarks arrange that, one
  // through its row count and the other by replacing the id.
  fields.finalExitId = 1000;
  fields.fragment = true;
  fields.blockAds = true;
  fields.selection.type = "leastPing";
  settings.smart = SmartRoutingSettings(fields);
  return settings;
}

// The rows are built before the loop, while turning all of them into resolved servers is timed
// along with the compile, although only four of the servers are used.
void BM_CompileSmartFromStoredServers(benchmark::State& state) {
  const std::vector<CoreConfigData> rows = storedRows(1000);
  const RuntimeOptions options = runtime();
  const ConnectionSettings settings = smart();
  for (auto _ : state) {
    std::vector<ResolvedServer> servers;
    servers.reserve(rows.size());
    for (const auto& row : rows) servers.push_back(ResolvedServer::fromRow(row));
    // Copies the servers with ids 1 to 3 as entries; the last server, id 1000, is passed
    // separately as the exit. The copying is inside the measured time.
    const std::vector<ResolvedServer> entries(servers.begin(), servers.begin() + 3);
    const CompiledConnection result = ConnectionCompiler::compile(nullptr, entries, options, std::nullopt,
                                                                  RegionCatalog::empty(), settings, servers.back());
    benchmark::DoNotOptimize(result.configuration.data());
  }
}
BENCHMARK(BM_CompileSmartFromStoredServers)->Unit(benchmark::kMillisecond);

void BM_CompileSmartOnly(benchmark::State& state) {
  // Four rows are enough here: three entries and one exit.
  const std::vector<CoreConfigData> rows = storedRows(4);
  std::vector<ResolvedServer> entries;
  for (int i = 0; i < 3; ++i) entries.push_back(ResolvedServer::fromRow(rows[i]));
  ResolvedServer exit = ResolvedServer::fromRow(rows[3]);
  // Row 4 comes with id 4, but the settings name 1000 as the final exit, so the server is rebuilt
  // under that id with the same outbound.
  exit = ResolvedServer(1000, exit.outbound(), 0);
  const RuntimeOptions options = runtime();
  const ConnectionSettings settings = smart();
  // Resolution is already done, so this loop times the compile alone. Set against the benchmark
  // above, it shows how much of that time goes into reading the stored rows.
  for (auto _ : state) {
    const CompiledConnection result =
        ConnectionCompiler::compile(nullptr, entries, options, std::nullopt, RegionCatalog::empty(), settings, exit);
    benchmark::DoNotOptimize(result.configuration.data());
  }
}
BENCHMARK(BM_CompileSmartOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovik
