/*
 * Fetches the core's counters over loopback HTTP and turns the reply into a traffic sample.
 * readCoreMetrics settles the port, waits for the reply, checks status and size, then hands the
 * text to trafficFromMetricsBody, which does no networking itself. The runtime supplies the port,
 * the start time and the observation paths, so a sample belongs to the runtime it was read for.
 */
#include "service/connect/runtime/core_metrics_read.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <charconv>
#include <memory>

#include "core/errors/errors.h"
#include "core/network/http_get.h"
#include "service/connect/runtime/connection_host_exception.h"

namespace tovik {
namespace {

// The whole text has to be the number: "8080x" stops before its end and " 8080" does not start
// with a digit, so both count as no port.
std::optional<int> metricsPort(const ConnectionRuntime& runtime) {
  const auto& text = runtime.request().metricsPort;
  if (!text || text->empty()) return std::nullopt;
  int port = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), port);
  if (error != std::errc() || end != text->data() + text->size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}

// Wall-clock time, so it can jump. If the clock is set back between two samples, trafficRates sees
// an elapsed time below 1 and reports zero.
std::int64_t nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ConnectionTraffic trafficFromMetricsBody(std::string_view body, const ConnectionRuntime& runtime,
                                         std::int64_t sampledAt) {
  Json document;
  try {
    document = parseJson(body);
  } catch (const FormatError&) {
    throw FormatError("Invalid JSON response");
  }
  if (!document.is_object()) throw FormatError("Invalid JSON response");
  XrayMetricsVars vars;
  try {
    vars = XrayMetricsVars::fromJson(document);
  } catch (const FormatError&) {
    throw FormatError("Invalid metrics counters");
  }
  if (!vars.stats) throw FormatError("Missing metrics stats");

  ConnectionTraffic traffic;
  // A missing inbound or counter reads as 0, while missing stats have already failed above.
  if (vars.stats->inbound && vars.stats->inbound->tunIn) {
    traffic.uplink = vars.stats->inbound->tunIn->uplink.value_or(0);
    traffic.downlink = vars.stats->inbound->tunIn->downlink.value_or(0);
  }
  if (traffic.uplink < 0 || traffic.downlink < 0) throw FormatError("Invalid metrics counters");
  traffic.sampledAt = sampledAt;
  // Probe times are in seconds, so the start is cut to seconds too: 1'700'000'000'900'000 becomes
  // 1'700'000'000, and a probe tried within that same second still counts.
  const std::int64_t since = runtime.startedAtMicroseconds() / 1'000'000;
  // Each path gets one observation, in path order. Without an entry for its tag, fromMetrics
  // reports it as unknown.
  for (const RuntimeObservationPath& path : runtime.observationPaths()) {
    std::optional<XrayMetricsObservation> entry;
    if (vars.observatory) {
      const auto it = vars.observatory->find(path.tag);
      if (it != vars.observatory->end()) entry = it->second;
    }
    traffic.observations.push_back(RuntimePathObservation::fromMetrics(path, entry, since));
  }
  return traffic;
}

// The runtime is taken by value so that the coroutine owns it across the co_await, when a caller's
// object could already be gone.
QCoro::Task<ConnectionTraffic> readCoreMetrics(ConnectionRuntime runtime) {
  const auto port = metricsPort(runtime);
  if (!port) throw ConnectionHostException("runtimeMetricsUnavailable");

  // A client of its own, never a proxy: the counters are on this machine. It goes away with this
  // read, taking any open connection with it.
  auto manager = std::make_unique<QNetworkAccessManager>();
  manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  HttpGetRequest request;
  request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/debug/vars").arg(*port));
  request.connectTimeout = std::chrono::seconds(2);
  request.receiveTimeout = std::chrono::seconds(3);
  request.maxBodyBytes = kMaxMetricsBodyBytes;
  // Two seconds to connect and three for the reply, however its bytes arrive.
  request.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const HttpGetResult result = co_await httpGet(*manager, request);

  if (result.statusCode != 200) throw ConnectionHostException("runtimeMetricsUnavailable");
  if (result.bodyTooLarge) throw FormatError("Invalid metrics response size");
  const std::string body = result.body.toStdString();
  // The time is taken after the reply has arrived, so the wait for it is not counted as time after
  // the sample.
  ConnectionTraffic traffic = trafficFromMetricsBody(body, runtime, nowMilliseconds());
  co_return traffic;
}

}  // namespace tovik
