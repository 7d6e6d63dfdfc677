/*
 * Checks how a connection's runtime record travels inside a start request and what is later
 * derived from it. A record is built by create, written into the request as metadata JSON next to
 * the core invocation, and rebuilt by fromRequest from that request alone. The paths it yields are
 * then matched with probe results from a metrics body, while two successive traffic samples give
 * the rates. Mostly table driven: a row carries a name that is printed when an expectation on it
 * fails, so a new rule usually needs just a new row.
 */
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "runtime_fixtures.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "service/connect/runtime/connection_traffic.h"
#include "service/connect/runtime/core_metrics_read.h"

namespace tovik {
namespace {

using test::balancedConfiguration;
using test::balancedRuntime;
using test::namedServer;
using test::startRequestFor;
using A = RuntimePathAvailability;

// Round trip of one record with two entries and a final exit, then of one with a profile. Whatever
// fromRequest returns has to come out of the request text, so a field that create forgets to write
// shows up as a difference here.
TEST(ConnectionRuntime, CreatedRuntimeReadsBackFromItsRequest) {
  CompiledConnection compiled;
  compiled.configuration = R"({"outbounds":[]})";
  // The ids 4, 9 and 12 are all different, so the node id set checked below proves that the
  // entries and the final exit both contribute to it.
  compiled.entries = {namedServer(4, "Tokyo"), namedServer(9, "Oslo")};
  compiled.finalExit = namedServer(12, "Exit");
  ConnectionConfiguration configuration;
  configuration.connection.selection = ServerSelection::automatic();
  RuntimeSelectionFallback fallback{ServerSelection::source(3), "selectionUnavailable", "My provider"};
  // The digits below one second matter: identity keeps the full microsecond count, so a start time
  // cut to milliseconds would give 1700000000654000 and fail.
  const RuntimeTime at(std::chrono::microseconds(1'700'000'000'654'321));
  const ConnectionRuntime made =
      ConnectionRuntime::create(compiled, configuration, "selectionReset", ConnectionPlatform::windows, "Raw one",
                                startRequestFor(compiled.configuration, 2345), fallback, at);
  // Identity is the start time in microseconds, a colon and the port given to the request, here
  // 2345. Views compare it to tell one runtime from another.
  EXPECT_EQ(made.identity(), "1700000000654321:2345");
  EXPECT_EQ(made.issue(), "selectionReset");
  EXPECT_EQ(made.nodeIds(), (std::set<std::int64_t>{4, 9, 12}));

  // The key list is compared as a vector, so the order is fixed as well as the set. Adding,
  // dropping or moving a metadata key fails here. No profile key is expected, because this
  // compiled connection has entries instead.
  const Json metadata = Json::parse(*made.request().metadataJson);
  std::vector<std::string> keys;
  for (const auto& [key, value] : metadata.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "startedAt", "platform", "configuration", "entries", "finalExit",
                                            "rawName", "selectionFallback"}));
  EXPECT_EQ(metadata["platform"], "windows");
  EXPECT_EQ(metadata["entries"], Json::parse(R"([{"id":4,"name":"Tokyo"},{"id":9,"name":"Oslo"}])"));

  // Only the request is passed on. The Xray configuration is recovered from its core invocation
  // text and the remaining values from its metadata.
  const ConnectionRuntime read = ConnectionRuntime::fromRequest(made.request());
  EXPECT_EQ(read.identity(), made.identity());
  EXPECT_EQ(read.entries(), made.entries());
  EXPECT_EQ(read.finalExit(), made.finalExit());
  EXPECT_EQ(read.profile(), std::nullopt);
  EXPECT_EQ(read.rawName(), "Raw one");
  EXPECT_EQ(read.selectionFallback(), fallback);
  EXPECT_EQ(read.issue(), std::nullopt);  // shown once, never stored
  EXPECT_EQ(read.xrayJson(), compiled.configuration);
  EXPECT_EQ(read.platform(), ConnectionPlatform::windows);
  EXPECT_EQ(read.configuration().encode(), configuration.encode());
  // Reading must leave the request as it was, so a record can be read back again from what another
  // record returns.
  EXPECT_EQ(read.request(), made.request());

  // A provider runtime: the profile survives, and no key is written for what is absent.
  CompiledConnection provider;
  provider.configuration = R"({"outbounds":[]})";
  // The two profile types order their arguments differently: 3 comes last here but second in the
  // RuntimeProfile expected below, after the id 30. Swapping them would still compile, since both
  // are numbers.
  provider.profile = ResolvedProfile(Json::object(), 30, "Provider", 3);
  const ConnectionRuntime withProfile = ConnectionRuntime::create(
      provider, configuration, std::nullopt, ConnectionPlatform::linux, std::nullopt, startRequestFor("{}"));
  const Json profileMetadata = Json::parse(*withProfile.request().metadataJson);
  // Absence has two forms in the metadata: a missing final exit reads as null, while a missing raw
  // name leaves no key at all.
  EXPECT_TRUE(profileMetadata["finalExit"].is_null());
  EXPECT_FALSE(profileMetadata.contains("rawName"));
  const ConnectionRuntime profileRead = ConnectionRuntime::fromRequest(withProfile.request());
  EXPECT_EQ(profileRead.profile(), RuntimeProfile(30, 3, "Provider"));
  // A profile runtime has no entries to pair with outbound tags, so there is nothing to observe.
  EXPECT_TRUE(profileRead.observationPaths().empty());
}

// Starts from one request that reads back and damages a single thing per case, so the message can
// be blamed on that change alone.
TEST(ConnectionRuntime, RequestsThatDoNotReadBack) {
  const ConnectionRuntime good = balancedRuntime();
  const Json metadata = Json::parse(*good.request().metadataJson);
  // Edits a copy of the good metadata and puts it into a copy of the good request. The shared
  // originals stay intact, so cases don't influence each other.
  const auto withMetadata = [&](const std::function<void(Json&)>& change) {
    Json copy = metadata;
    change(copy);
    StartVpnRequest request = good.request();
    request.metadataJson = writeJsonCompact(copy);
    return request;
  };
  // rawName padded so that the whole metadata text has the given size.
  const auto ofSize = [&](std::size_t size) {
    StartVpnRequest request = withMetadata([](Json& m) { m["rawName"] = ""; });
    // The size is measured with an empty rawName first; each added x then takes exactly one byte
    // in the JSON text. With a base of 400 bytes, for example, a target of 65,536 needs 65,136 of
    // them. The target must not be below the base, as the unsigned subtraction would wrap.
    const std::size_t base = request.metadataJson->size();
    return withMetadata([&](Json& m) { m["rawName"] = std::string(size - base, 'x'); });
  };
  // 65,536 bytes is the largest metadata still accepted. The first table row is one byte longer
  // and is refused, which pins the limit from both sides.
  const StartVpnRequest largest = ofSize(65'536);
  ASSERT_EQ(largest.metadataJson->size(), 65'536u);
  EXPECT_EQ(ConnectionRuntime::fromRequest(largest).identity(), good.identity());

  StartVpnRequest noInvoke = good.request();
  noInvoke.coreInvokeText.reset();
  StartVpnRequest noMetadata = good.request();
  noMetadata.metadataJson.reset();
  StartVpnRequest noXray = good.request();
  // Well-formed JSON that names a method but holds no configuration. The metadata beside it is
  // good, so the failure belongs to the invocation and has its own message.
  noXray.coreInvokeText = R"({"apiVersion":3,"method":"runXray"})";
  StartVpnRequest notJson = good.request();
  notJson.metadataJson = "{version";

  struct Case {
    const char* name;
    StartVpnRequest request;
    std::string message;
  };
  // The message tells which stage refused the request. Absent or oversized text is "unavailable",
  // text that doesn't parse or has a wrong field type is "invalid", and nodes, profiles and
  // fallbacks report under their own names.
  const Case cases[] = {
      {"metadata of 65,537 bytes", ofSize(65'537), "Runtime metadata is unavailable"},
      {"no metadata", noMetadata, "Runtime metadata is unavailable"},
      {"no core invocation", noInvoke, "Runtime metadata is unavailable"},
      {"metadata that is no JSON", notJson, "Invalid runtime metadata"},
      {"version 2", withMetadata([](Json& m) { m["version"] = 2; }), "Invalid runtime metadata"},
      {"start time as a real number", withMetadata([](Json& m) { m["startedAt"] = 1.5; }), "Invalid runtime metadata"},
      {"entry that is no object", withMetadata([](Json& m) { m["entries"].push_back(7); }), "Invalid runtime metadata"},
      {"final exit as a text", withMetadata([](Json& m) { m["finalExit"] = "x"; }), "Invalid runtime metadata"},
      {"raw name as a number", withMetadata([](Json& m) { m["rawName"] = 3; }), "Invalid runtime metadata"},
      {"entry with an empty name", withMetadata([](Json& m) { m["entries"][0]["name"] = ""; }), "Invalid runtime node"},
      {"profile of another type", withMetadata([](Json& m) {
         m["profile"] = {{"id", 1}, {"sourceId", 2}, {"name", "P"}, {"type", "raw"}};
       }),
       "Invalid runtime profile"},
      {"fallback source name as a number", withMetadata([](Json& m) {
         m["selectionFallback"] = {{"originalSelection", {{"kind", "automatic"}}}, {"reason", "r"}, {"sourceName", 1}};
       }),
       "Invalid selection fallback metadata"},
      {"invocation without a configuration", noXray, "Invalid runtime request"},
  };
  for (const Case& c : cases) {
    try {
      ConnectionRuntime::fromRequest(c.request);
      // Reached only when nothing was thrown. It records a failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << c.name << " was read";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), c.message) << c.name;
    }
  }
  // An unknown platform name surfaces as ArgumentError, so it stands apart from the table, whose
  // loop catches FormatError.
  EXPECT_THROW(ConnectionRuntime::fromRequest(withMetadata([](Json& m) { m["platform"] = "plan9"; })), ArgumentError);
}

// Paths are derived from the configuration text, and the entry names only label them. A
// configuration that doesn't fit gives an empty list instead of an exception, even when the text
// is no JSON.
TEST(RuntimeObservationPath, FromConfiguration) {
  const std::vector<std::string> three{"A", "B", "C"};
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::optional<std::string> exit;
    std::string text;
    std::vector<std::string> tags;
  };
  // A result needs a single "proxy" balancer with the expected strategy and at least two probed
  // tags. With three entries and probes on 0 and 2, the result is those two tags; with a probe on
  // 1 alone it is empty. A final exit changes the tag prefix from app-entry to app-exit.
  const Case cases[] = {
      {"two balanced entries",
       {"A", "B"},
       std::nullopt,
       balancedConfiguration({"app-entry-0", "app-entry-1"}, {"app-entry-0", "app-entry-1"}),
       {"app-entry-0", "app-entry-1"}},
      {"exit paths are tagged app-exit",
       {"A", "B"},
       "X",
       balancedConfiguration({"app-exit-0", "app-exit-1"}, {"app-exit-0", "app-exit-1"}),
       {"app-exit-0", "app-exit-1"}},
      {"only the probed tags of three",
       three,
       std::nullopt,
       balancedConfiguration({"app-entry-0", "app-entry-1", "app-entry-2"}, {"app-entry-0", "app-entry-2"}),
       {"app-entry-0", "app-entry-2"}},
      {"one entry", {"A"}, std::nullopt, balancedConfiguration({"app-entry-0"}, {"app-entry-0"}), {}},
      {"one probed path is not enough",
       three,
       std::nullopt,
       balancedConfiguration({"app-entry-0", "app-entry-1"}, {"app-entry-1"}),
       {}},
      {"another strategy",
       {"A", "B"},
       std::nullopt,
       balancedConfiguration({"app-entry-0", "app-entry-1"}, {"app-entry-0", "app-entry-1"}, 0, "random"),
       {}},
      {"no JSON", {"A", "B"}, std::nullopt, "{", {}},
      {"two proxy balancers",
       {"A", "B"},
       std::nullopt,
       R"({"routing":{"balancers":[{"tag":"proxy","selector":["app-entry-0","app-entry-1"],"strategy":{"type":"leastPing"}},{"tag":"proxy"}]},"observatory":{"subjectSelector":["app-entry-0","app-entry-1"]}})",
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> tags;
    for (const auto& path : RuntimeObservationPath::fromConfiguration(c.entries, c.exit, c.text)) {
      tags.push_back(path.tag);
      // Every path repeats the final exit of its connection. Where no path is expected this check
      // doesn't run, and the tag comparison after the loop covers the case.
      EXPECT_EQ(path.exitName, c.exit) << c.name;
    }
    EXPECT_EQ(tags, c.tags) << c.name;
  }
  const auto paths = balancedRuntime().observationPaths();
  ASSERT_EQ(paths.size(), 2u);
  // Ties the tag to the name: app-entry-1 belongs to the entry at index 1, counted from 0.
  EXPECT_EQ(paths[1], (RuntimeObservationPath{"app-entry-1", "Oslo", std::nullopt}));
}

// Judges one path by one probe. "Failed" is a statement about the path, "unknown" means the probe
// can't be used for it, and a delay is reported only when the path is available.
TEST(RuntimePathObservation, FromMetrics) {
  const RuntimeObservationPath path{"app-entry-0", "A", std::nullopt};
  // Returns an optional so that a row can hold either a probe or none in the same field.
  const auto probe = [](std::optional<bool> alive, std::optional<std::int64_t> delay, std::string tag,
                        std::optional<std::int64_t> tried) {
    XrayMetricsObservation o;
    o.alive = alive;
    o.delay = delay;
    o.outboundTag = std::move(tag);
    o.lastTryTime = tried;
    return std::optional(o);
  };
  struct Case {
    const char* name;
    std::optional<XrayMetricsObservation> observation;
    A availability;
    std::optional<std::int64_t> delay;
  };
  // The checks on tag, try time and delay come before the alive flag counts: an alive probe tried
  // at 999 is unknown for a runtime started at 1000, while one tried at exactly 1000 is accepted.
  // A missing delay becomes 0, but a negative one makes the probe unusable.
  const Case cases[] = {
      {"alive with a delay", probe(true, 80, "app-entry-0", 1000), A::available, 80},
      {"alive without a delay", probe(true, std::nullopt, "app-entry-0", 1000), A::available, 0},
      {"dead", probe(false, 80, "app-entry-0", 1000), A::failed, std::nullopt},
      {"alive absent counts as dead", probe(std::nullopt, 10, "app-entry-0", 1000), A::failed, std::nullopt},
      {"tried before this runtime", probe(true, 80, "app-entry-0", 999), A::unknown, std::nullopt},
      {"another tag", probe(true, 80, "app-entry-1", 1000), A::unknown, std::nullopt},
      {"never tried", probe(true, 80, "app-entry-0", std::nullopt), A::unknown, std::nullopt},
      {"negative delay", probe(true, -1, "app-entry-0", 1000), A::unknown, std::nullopt},
      {"try time out of range", probe(true, 1, "app-entry-0", 8'640'000'000'001), A::unknown, std::nullopt},
      {"no entry", std::nullopt, A::unknown, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto result = RuntimePathObservation::fromMetrics(path, c.observation, 1000);
    EXPECT_EQ(result.availability, c.availability) << c.name;
    EXPECT_EQ(result.delay, c.delay) << c.name;
    // The path is carried along even when the probe is absent or belongs to another tag, so a
    // caller can still show which path is unknown.
    EXPECT_EQ(result.path, path) << c.name;
  }
}

// Rates are bytes per second from the difference of two samples whose times are in milliseconds.
TEST(TrafficRates, Table) {
  const auto sample = [](std::int64_t up, std::int64_t down, std::int64_t at) {
    return std::optional(ConnectionTraffic{up, down, at, {}});
  };
  struct Case {
    const char* name;
    std::optional<ConnectionTraffic> previous, next;
    bool sameRuntime, reset;
    TrafficRates rates;
  };
  // Worked numbers: 1 byte over 3 ms is 1 * 1000 / 3 = 333.3, so 333, and 2 bytes give 666.7, so
  // 667. Over 2000 ms, 1 byte is 0.5 and rounds to 1. Equal times give 0 instead of a division by
  // zero. One falling counter zeroes both directions, even though the other one grew by 100.
  const Case cases[] = {
      {"2,500 bytes over a second", sample(1000, 0, 5000), sample(3500, 0, 6000), true, false, {2500, 0}},
      {"1 byte over 3 ms", sample(0, 0, 0), sample(1, 2, 3), true, false, {333, 667}},
      {"0 ms apart", sample(0, 0, 10), sample(50, 50, 10), true, false, {0, 0}},
      {"a counter went down", sample(100, 100, 0), sample(200, 50, 1000), true, false, {0, 0}},
      {"another runtime", sample(0, 0, 0), sample(100, 100, 1000), false, false, {0, 0}},
      {"reset flag", sample(0, 0, 0), sample(100, 100, 1000), true, true, {0, 0}},
      {"no previous sample", std::nullopt, sample(100, 100, 1000), true, false, {0, 0}},
      {"half rounds away from zero", sample(0, 0, 0), sample(1, 3, 2000), true, false, {1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trafficRates(c.previous, c.next, c.sameRuntime, c.reset), c.rates) << c.name;
  }
}

// Takes a raw metrics body to totals and one observation per path, or to a FormatError.
TEST(MetricsBody, Table) {
  const ConnectionRuntime runtime = balancedRuntime();
  // last_try_time counts whole seconds, so the start is cut to seconds too. A probe from the very
  // second of the start then still belongs to this runtime.
  const std::int64_t started = runtime.startedAtMicroseconds() / 1'000'000;
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> error;
    // Rows that leave the totals out expect 0, which is also what absent counters give.
    std::int64_t uplink = 0, downlink = 0;
  };
  const std::string probe =
      R"({"alive":true,"delay":42,"outbound_tag":"app-entry-1","last_try_time":)" + std::to_string(started) + "}";
  // Three layers can refuse a body: the JSON itself, the presence of stats, and the type and range
  // of the values. Observatory entries are type checked even under a tag such as "x" that is no
  // path of this runtime. Fractions are dropped, so 12.9 counts as 12.
  const Case cases[] = {
      {"counters", R"({"stats":{"inbound":{"tunIn":{"uplink":12,"downlink":34}}}})", std::nullopt, 12, 34},
      {"real numbers are truncated", R"({"stats":{"inbound":{"tunIn":{"uplink":12.9,"downlink":1e3}}}})", std::nullopt,
       12, 1000},
      {"no tunIn counters give totals 0", R"({"stats":{"inbound":{}}})", std::nullopt},
      {"empty stats", R"({"stats":{},"observatory":{"app-entry-1":)" + probe + "}}", std::nullopt},
      {"missing stats", R"({"observatory":{}})", "Missing metrics stats"},
      {"null stats", R"({"stats":null})", "Missing metrics stats"},
      {"counter as a text", R"({"stats":{"inbound":{"tunIn":{"uplink":"12"}}}})", "Invalid metrics counters"},
      {"stats as a list", R"({"stats":[]})", "Invalid metrics counters"},
      {"alive as a number", R"({"stats":{},"observatory":{"x":{"alive":1}}})", "Invalid metrics counters"},
      {"negative counter", R"({"stats":{"inbound":{"tunIn":{"downlink":-1}}}})", "Invalid metrics counters"},
      {"counter beyond 64 bits", R"({"stats":{"inbound":{"tunIn":{"uplink":1e300}}}})", "Invalid metrics counters"},
      {"a list", "[]", "Invalid JSON response"},
      {"not JSON", "<html>", "Invalid JSON response"},
      {"invalid UTF-8", "{\"stats\":{\"x\":\"\xff\"}}", "Invalid JSON response"},
  };
  for (const Case& c : cases) {
    try {
      const ConnectionTraffic traffic = trafficFromMetricsBody(c.body, runtime, 777);
      // Catches a body that was accepted although its row expects an error. The opposite mistake
      // is caught below, where the message is compared with an empty optional.
      EXPECT_FALSE(c.error) << c.name;
      EXPECT_EQ(traffic.uplink, c.uplink) << c.name;
      EXPECT_EQ(traffic.downlink, c.downlink) << c.name;
      EXPECT_EQ(traffic.sampledAt, 777) << c.name;
      // Both paths are present even when the body has no observatory, so the list can be indexed
      // by path.
      ASSERT_EQ(traffic.observations.size(), 2u) << c.name;
    } catch (const FormatError& e) {
      EXPECT_EQ(std::optional(e.message()), c.error) << c.name;
    }
  }
  const ConnectionTraffic observed =
      trafficFromMetricsBody(R"({"stats":{},"observatory":{"app-entry-1":)" + probe + "}}", runtime, 1);
  // Observations follow the order of the runtime's paths, not of the body: the path without a
  // probe keeps its place as unknown and the probed one stays at index 1.
  EXPECT_EQ(observed.observations[0].availability, A::unknown);
  EXPECT_EQ(observed.observations[1].availability, A::available);
  EXPECT_EQ(observed.observations[1].delay, 42);
}

// The reason given to the constructor doubles as the failure code, and the second argument becomes
// the text of the cause. The category is fixed to runtime.
TEST(ConnectionHostException, CarriesReasonMessageAndPermission) {
  const PlatformPermissionResult permission{PlatformPermissionKind::appleVpn, PlatformPermissionState::denied, "no"};
  const ConnectionHostException e("permissionRequired", "waiting", permission);
  EXPECT_EQ(e.reason(), "permissionRequired");
  EXPECT_EQ(e.code(), "permissionRequired");
  EXPECT_EQ(e.category(), FailureCategory::runtime);
  EXPECT_EQ(*e.cause().text(), "waiting");
  EXPECT_EQ(e.permission(), permission);
  EXPECT_EQ(NativePreparationCancelled().reason(), "cancelled");
}

}  // namespace
}  // namespace tovik
