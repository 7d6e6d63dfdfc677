/*
 * Checks how one list of stored rows turns into entry servers, a provider profile or a typed
 * failure. Small builders make the rows and settings, and a table of cases feeds ready lists
 * through the resolver. Later tests drive a row stream by hand to pin the order of events:
 * subscribe, take the first list, decide, release the stream. They also cover cancelling on either
 * side of that decision. The last test turns single rows into records without a resolver.
 */
#include "service/connect/resolver/connection_resolver.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPointer>
#include <QTest>

#include "core/errors/errors.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using F = ConnectionResolutionFailure;
using test::run;

// Rows keep their configuration as base64 of the JSON text. Base64 is plain ASCII, so the Latin-1
// conversion loses nothing.
QString base64(const std::string& text) { return QString::fromLatin1(QByteArray::fromStdString(text).toBase64()); }

// With the default delay of 9000 a row loses to the quicker rows in these lists but still counts
// as a candidate, so cases can use it as filler.
CoreConfigData server(std::int64_t id, std::int64_t delay = 9000, std::int64_t subId = 0) {
  CoreConfigData row;
  row.id = id;
  row.name = QStringLiteral("server %1").arg(id);
  row.type = QStringLiteral("outbound");
  // The tag, such as "s7" for id 7, differs on purpose from the row name "server 7", so a test can
  // tell which of the two a resolved server reports.
  row.data = base64(encodeSingleOutbound({{"protocol", "vless"}, {"tag", "s" + std::to_string(id)}}));
  row.delay = delay;
  row.subId = subId;
  return row;
}

// The defaults form a row that the resolver accepts as a profile when its source id is positive.
// Configuration and name are parameters so that a case can spoil just one of them.
CoreConfigData provider(std::int64_t id, std::int64_t subId, const std::string& config = R"({"outbounds":[]})",
                        const QString& name = QStringLiteral("Provider")) {
  CoreConfigData row;
  row.id = id;
  row.name = name;
  row.type = QStringLiteral("Remnawave");
  row.data = base64(config);
  row.subId = subId;
  return row;
}

// Entry count and final exit are put into the smart settings whatever the mode is. That lets a
// case show another mode ignoring them: with allVpn and final exit 1, server 1 is still picked.
ConnectionSettings settingsFor(ServerSelection selection, TrafficMode mode = TrafficMode::allVpn,
                               std::int64_t entries = 1, std::optional<std::int64_t> finalExit = std::nullopt) {
  ConnectionSettings settings;
  settings.selection = selection;
  settings.trafficMode = mode;
  SmartRoutingSettings::Fields smart;
  smart.entryCount = entries;
  smart.finalExitId = finalExit;
  settings.smart = SmartRoutingSettings(smart);
  return settings;
}

// Keeps the order of the servers, so comparing the ids checks the ranking as well as the choice.
std::vector<std::int64_t> ids(const std::vector<ResolvedServer>& servers) {
  std::vector<std::int64_t> out;
  for (const auto& s : servers) out.push_back(s.id());
  return out;
}

// A custom route of which the resolver reads only the entry count.
class Route : public RoutingConfiguration {
 public:
  explicit Route(std::int64_t entries) : entries_(entries) {}
  std::optional<std::int64_t> id() const override { return 1; }
  const std::string& name() const override { return name_; }
  std::int64_t entryCount() const override { return entries_; }
  bool advanced() const override { return true; }
  std::int64_t ruleCount() const override { return 0; }
  Json toJson() const override { return Json::object(); }
  std::string encode() const override { return "{}"; }
  std::shared_ptr<const RoutingConfiguration> copyConfiguration(const std::string&, std::optional<std::int64_t>,
                                                                bool) const override {
    // The copy takes over the entry count but not the name or id it is given, which is enough for
    // a resolver that reads nothing else.
    return std::make_shared<Route>(entries_);
  }

 private:
  std::int64_t entries_;
  std::string name_ = "Route";
};

// The lambda holds its own copy of the rows and does not use it up, so the source outlives the
// argument and gives the same list on each call.
ConnectionResolver overList(std::vector<CoreConfigData> rows) {
  return ConnectionResolver([rows] { return ServerRowStream::ofList(rows); });
}

// Ids 7 and 5 lead with 12 and 30 ms. The delays -1 and 10000 mean unmeasured: -1 does not win as
// the smallest number, and ids 2 and 3 order those two rows.
TEST(CompareCandidates, MeasuredFirstThenDelayThenId) {
  std::vector<CoreConfigData> rows{server(5, 30), server(1, 9000), server(7, 12), server(2, -1), server(3, 10000)};
  std::sort(rows.begin(), rows.end(), ConnectionResolver::compareCandidates);
  std::vector<std::int64_t> order;
  for (const auto& r : rows) order.push_back(r.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{7, 5, 1, 2, 3}));

  struct Case {
    const char* name;
    CoreConfigData a, b;
    bool aFirst;
  };
  // The pair 10000 and -5 shows that unmeasured rows are compared by id and not by delay. The last
  // case keeps the order strict: std::sort has undefined behaviour if a row counts as being before
  // itself.
  const Case cases[] = {
      {"equal measured delays fall to the id", server(9, 40), server(4, 40), false},
      {"zero is measured", server(9, 0), server(1, 9000), true},
      {"11000 is unmeasured", server(9, 11000), server(10, 500), false},
      {"both unmeasured by id", server(2, 10000), server(3, -5), true},
      {"a row is not before itself", server(2, 10), server(2, 10), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnectionResolver::compareCandidates(c.a, c.b), c.aFirst) << c.name;
  }
}

// One list, decided at once: the outcomes of considering it.
TEST(ConnectionResolver, EdgeTable) {
  // The data is present but empty. A delay of 1 would make this row the best choice, so a case
  // fails if the resolver ranks it before finding out that it can't be read.
  CoreConfigData unreadable = server(4, 1);
  unreadable.data = QString();
  // Its data is a valid outbound and its delay is 1, so the type alone keeps this row out.
  CoreConfigData raw = server(6, 1);
  raw.type = QStringLiteral("raw");
  // The table stores a pointer to this route, so it has to be declared before the table and live
  // as long.
  const Route twoEntryRoute(2);

  // A case without a failure expects a result, either servers or a profile id. The required and
  // available counts are compared just when a failure is caught, so successful cases leave them at
  // 0.
  struct Case {
    const char* name;
    ConnectionSettings settings;
    std::vector<CoreConfigData> rows;
    // Chooses the method under test: resolveTarget, which may fall back to a provider profile, or
    // resolve, which gives servers or fails.
    bool allowProfiles;
    std::vector<std::int64_t> servers;
    std::optional<std::int64_t> profile{};
    std::optional<F> failure{};
    std::int64_t required = 0;
    std::int64_t available = 0;
    const RoutingConfiguration* route = nullptr;
  };
  // Fallback depends on the selection. With automatic, two servers for three smart entries give
  // way to provider 20 if profiles are allowed. A named server that is missing fails even though
  // provider 20 is there, and so does a final exit that can't be read.
  const ServerSelection automatic = ServerSelection::automatic();
  // In the second case six rows shrink to ids 8 and 9: id 0, the raw row, the unreadable row and
  // the second 8 drop out, so 2 of 3 required entries are available. In the provider case for
  // source 5, row 21 holds a list, row 22 has a blank name, and rows 23 and 24 belong to other
  // sources. That leaves 30 and 25, and the smaller id wins.
  const Case cases[] = {
      {"best measured server", settingsFor(automatic), {server(1, 300), server(2, 20), server(3)}, true, {2}},
      {"id 0, raw rows, unreadable rows and duplicates are never candidates",
       settingsFor(automatic, TrafficMode::smart, 3),
       {server(0, 1), raw, unreadable, server(8, 50), server(8, 5), server(9)},
       false,
       {},
       std::nullopt,
       F::insufficientCandidates,
       3,
       2},
      {"an unreadable best server is passed over",
       settingsFor(automatic, TrafficMode::smart, 2),
       {unreadable, server(2, 30), server(3, 20)},
       false,
       {3, 2}},
      {"the first of a duplicate id wins",
       settingsFor(automatic, TrafficMode::smart, 2),
       {server(8, 50), server(8, 5), server(9, 60)},
       false,
       {8, 9}},
      {"the final exit is never an entry",
       settingsFor(automatic, TrafficMode::smart, 2, 1),
       {server(1, 1), server(2, 50), server(3, 40)},
       false,
       {3, 2}},
      {"missing final exit",
       settingsFor(automatic, TrafficMode::smart, 1, 77),
       {server(1, 1)},
       false,
       {},
       std::nullopt,
       F::finalExitUnavailable,
       1},
      {"unreadable final exit, no fallback",
       settingsFor(automatic, TrafficMode::smart, 1, 4),
       {server(1, 1), unreadable, provider(20, 5)},
       true,
       {},
       std::nullopt,
       F::finalExitUnavailable,
       1},
      {"final exit only honoured in smart mode",
       settingsFor(automatic, TrafficMode::allVpn, 1, 1),
       {server(1, 1), server(2, 50)},
       false,
       {1}},
      {"source selection by subscription",
       settingsFor(ServerSelection::source(5)),
       {server(1, 1, 0), server(2, 90, 5), server(3, 80, 5)},
       false,
       {3}},
      {"server selection", settingsFor(ServerSelection::server(2)), {server(1, 1), server(2, 900)}, false, {2}},
      {"server selection never falls back",
       settingsFor(ServerSelection::server(3)),
       {server(1, 1), provider(20, 5)},
       true,
       {},
       std::nullopt,
       F::selectionUnavailable,
       1},
      {"empty list", settingsFor(automatic), {}, true, {}, std::nullopt, F::selectionUnavailable, 1},
      {"too few entries fall back to a provider",
       settingsFor(automatic, TrafficMode::smart, 3),
       {server(1, 1), server(2, 2), provider(20, 5)},
       true,
       {},
       20},
      {"too few entries without fallback",
       settingsFor(automatic, TrafficMode::smart, 3),
       {server(1, 1), server(2, 2), provider(20, 5)},
       false,
       {},
       std::nullopt,
       F::insufficientCandidates,
       3,
       2},
      {"smallest readable provider row of the source wins",
       settingsFor(ServerSelection::source(5)),
       {provider(30, 5), provider(21, 5, "[1]"), provider(22, 5, "{}", QStringLiteral("  ")), provider(23, 0),
        provider(24, 6), provider(25, 5)},
       true,
       {},
       25},
      {"no acceptable provider row",
       settingsFor(automatic),
       {provider(21, 5, "[1]")},
       true,
       {},
       std::nullopt,
       F::selectionUnavailable,
       1},
      {"custom mode takes the route's entry count",
       settingsFor(automatic, TrafficMode::custom),
       {server(1, 10), server(2, 20), server(3, 30)},
       false,
       {1, 2},
       std::nullopt,
       std::nullopt,
       0,
       0,
       &twoEntryRoute},
      {"custom mode without a route",
       settingsFor(automatic, TrafficMode::custom),
       {server(1)},
       true,
       {},
       std::nullopt,
       F::invalidSettings,
       0},
      {"selected server is the final exit",
       settingsFor(ServerSelection::server(1), TrafficMode::smart, 1, 1),
       {server(1)},
       true,
       {},
       std::nullopt,
       F::selfReference,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new resolver for each case, so no case can depend on what an earlier one left behind.
    ConnectionResolver resolver = overList(c.rows);
    try {
      if (c.allowProfiles) {
        const ResolvedConnectionTarget target = run(resolver.resolveTarget(c.settings, c.route));
        // Reaching this line means that the call returned, so a case that expects a failure is
        // reported here.
        EXPECT_FALSE(c.failure);
        EXPECT_EQ(ids(target.servers), c.servers);
        // The parsed profile and the row it came from have to appear together and carry the same
        // id. When servers were chosen, both must be empty.
        EXPECT_EQ(target.profile ? std::optional(target.profile->id()) : std::nullopt, c.profile);
        EXPECT_EQ(target.profileRow ? std::optional(target.profileRow->id) : std::nullopt, c.profile);
      } else {
        EXPECT_EQ(ids(run(resolver.resolve(c.settings, c.route))), c.servers);
        EXPECT_FALSE(c.failure);
      }
    } catch (const ConnectionResolutionException& e) {
      // An unexpected failure has to stop the test here, because the next line dereferences the
      // optional.
      ASSERT_TRUE(c.failure) << e.what();
      EXPECT_EQ(e.failure(), *c.failure);
      EXPECT_EQ(e.required(), c.required);
      EXPECT_EQ(e.available(), c.available);
      EXPECT_EQ(std::string(e.what()),
                "Connection resolution failed: " + std::string(connectionResolutionFailureName(*c.failure)));
    }
  }
}

// The row source throws when asked, so the empty target can come back only if expert mode is
// decided before subscribing.
TEST(ConnectionResolver, ExpertModeNeedsNoRows) {
  ConnectionResolver resolver([]() -> std::unique_ptr<ServerRowStream> { throw StateError("never asked"); });
  ConnectionSettings expert = settingsFor(ServerSelection::automatic());
  expert.expert = true;
  const ResolvedConnectionTarget target = run(resolver.resolveTarget(expert));
  EXPECT_TRUE(target.servers.empty());
  EXPECT_FALSE(target.profile);
  EXPECT_FALSE(target.profileRow);
}

// A stream the test drives by hand; the resolver owns it, the test watches it.
struct ManualSource {
  // Becomes null when the resolver destroys the stream, which is how the tests see that the
  // subscription has ended.
  QPointer<ServerRowStream> stream;
  int calls = 0;
  ServerRowSource source() {
    // The lambda points back to this object, so a ManualSource has to be declared before the
    // resolver that uses it and outlive it.
    return [this] {
      ++calls;
      auto made = std::make_unique<ServerRowStream>();
      // The watching pointer is taken while the stream is still held here; the return hands
      // ownership to the resolver.
      stream = made.get();
      return made;
    };
  }
};

TEST(ConnectionResolver, ReadFailures) {
  struct Case {
    const char* name;
    std::function<void(ServerRowStream&)> drive;
  };
  // Both ways in which a stream can finish without giving a list must end in the same failure.
  const Case cases[] = {
      {"stream error", [](ServerRowStream& s) { s.fail(std::make_exception_ptr(SqliteError(1, "disk I/O"))); }},
      {"stream ends without a list", [](ServerRowStream& s) { s.end(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualSource manual;
    ConnectionResolver resolver(manual.source());
    // The call itself runs as far as the subscription, before anything waits for the task. That is
    // why the stream exists on the next line and can be driven by hand.
    auto task = resolver.resolve(settingsFor(ServerSelection::automatic()));
    ASSERT_TRUE(manual.stream);
    c.drive(*manual.stream);
    try {
      run(std::move(task));
      ADD_FAILURE() << "resolved";
    } catch (const ConnectionResolutionException& e) {
      EXPECT_EQ(e.failure(), F::readFailed);
      // The failure still reports how many entries the settings asked for, here the default of 1.
      EXPECT_EQ(e.required(), 1);
    }
    EXPECT_FALSE(manual.stream) << "subscription still open";
  }

  // Here opening the stream fails, not reading it. The database error must reach the caller as the
  // same readFailed.
  ConnectionResolver throwing([]() -> std::unique_ptr<ServerRowStream> { throw SqliteError(14, "cannot open"); });
  try {
    run(throwing.resolveTarget(settingsFor(ServerSelection::automatic())));
    ADD_FAILURE() << "resolved";
  } catch (const ConnectionResolutionException& e) {
    EXPECT_EQ(e.failure(), F::readFailed);
  }
}

// Server 1 with 1 ms would beat server 3 if the lists were merged or the later one counted. The
// answer 3 shows that the first list is final, and the call count shows that no second stream was
// opened.
TEST(ConnectionResolver, FirstListDecidesAndEndsTheSubscription) {
  ManualSource manual;
  ConnectionResolver resolver(manual.source());
  auto task = resolver.resolve(settingsFor(ServerSelection::automatic()));
  manual.stream->deliver({server(3, 40)});
  manual.stream->deliver({server(1, 1)});  // after the decision: ignored
  EXPECT_EQ(ids(run(std::move(task))), std::vector<std::int64_t>{3});
  EXPECT_FALSE(manual.stream);
  EXPECT_EQ(manual.calls, 1);
}

TEST(ConnectionResolver, CancellationBeforeAndAfterTheFirstList) {
  {
    ManualSource manual;
    ConnectionResolver resolver(manual.source());
    CancellationSignal cancel;
    // Two entries are asked for so that the count in the cancelled failure can be told apart from
    // the default of 1.
    auto task = resolver.resolve(settingsFor(ServerSelection::automatic(), TrafficMode::smart, 2), nullptr, cancel);
    cancel.cancel();
    try {
      run(std::move(task));
      ADD_FAILURE() << "resolved";
    } catch (const ConnectionResolutionException& e) {
      EXPECT_EQ(e.failure(), F::cancelled);
      EXPECT_EQ(e.required(), 2);
    }
    EXPECT_FALSE(manual.stream);
  }
  {
    // Already cancelled: the row source is never asked.
    ManualSource manual;
    ConnectionResolver resolver(manual.source());
    CancellationSignal cancel;
    cancel.cancel();
    EXPECT_THROW(run(resolver.resolve(settingsFor(ServerSelection::automatic()), nullptr, cancel)),
                 ConnectionResolutionException);
    EXPECT_EQ(manual.calls, 0);
  }
  {
    ManualSource manual;
    ConnectionResolver resolver(manual.source());
    CancellationSignal cancel;
    // The same signal as above, but now the list arrives first. Delivering it settles the result,
    // so the later cancel must not turn it into a failure.
    auto task = resolver.resolve(settingsFor(ServerSelection::automatic()), nullptr, cancel);
    manual.stream->deliver({server(2, 5)});
    cancel.cancel();  // too late: the list has decided
    EXPECT_EQ(ids(run(std::move(task))), std::vector<std::int64_t>{2});
  }
}

// The server's name comes from the outbound tag, so it is "s7" although the row is called "server
// 7".
TEST(ResolvedRecords, FromRow) {
  const ResolvedServer s = ResolvedServer::fromRow(server(7, 1, 3));
  EXPECT_EQ(s.id(), 7);
  EXPECT_EQ(s.sourceId(), 3);
  EXPECT_EQ(s.name(), "s7");
  Json copy = s.outbound();
  // Changing the copied JSON must not reach the record, which still has to report its first tag
  // afterwards.
  copy["tag"] = "changed";
  EXPECT_EQ(s.outbound()["tag"], "s7");

  const ResolvedProfile p =
      ResolvedProfile::fromRow(provider(9, 2, R"({"meta":{"serverDescription":"Fast"},"outbounds":[]})"));
  EXPECT_EQ(p.serverDescription(), "Fast");
  EXPECT_EQ(p.name(), "Provider");

  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  };
  CoreConfigData noData = provider(9, 2);
  // Here the data is missing altogether, while emptyServer below has data that is an empty string.
  // Both must be refused, each with the message of its own record type.
  noData.data.reset();
  CoreConfigData badBase64 = provider(9, 2);
  // The character @ is not in the base64 alphabet, so decoding fails before any JSON is read. For
  // this row the exception type is checked, not its text.
  badBase64.data = QStringLiteral("@@@");
  CoreConfigData emptyServer = server(1);
  emptyServer.data = QString();
  // Each record type refuses the other's rows. A profile also needs a JSON object, so "[]" fails,
  // and a source id other than 0.
  const Case cases[] = {
      {"server from a provider row", [] { ResolvedServer::fromRow(provider(1, 1)); }, "A server must be an outbound"},
      {"server without data", [&] { ResolvedServer::fromRow(emptyServer); }, "Outbound database data is empty"},
      {"profile from a server row", [] { ResolvedProfile::fromRow(server(1)); },
       "Provider configuration is unavailable"},
      {"profile without data", [&] { ResolvedProfile::fromRow(noData); }, "Provider configuration is unavailable"},
      {"profile of a list", [] { ResolvedProfile::fromRow(provider(1, 1, "[]")); },
       "Raw configuration must be an object"},
      {"profile with source 0", [] { ResolvedProfile::fromRow(provider(1, 0)); }, "Invalid provider profile"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), c.message) << c.name;
    }
  }
  EXPECT_THROW(ResolvedProfile::fromRow(badBase64), FormatError);
}

}  // namespace
}  // namespace tovik
