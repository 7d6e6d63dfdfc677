/*
 * Chooses servers from the first row list that a stream delivers. resolve_ checks the settings,
 * packs them into a Plan and waits on a shared Decision, which the stream's signals and the
 * cancellation compete to settle; the first outcome stored wins. consider does the choosing, and
 * unavailable tries provider rows before it throws. Cleanup follows the wait and comes before any
 * error is rethrown, so success and failure both release the stream.
 */
#include "service/connect/resolver/connection_resolver.h"

#include <algorithm>
#include <memory>
#include <set>

#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

using F = ConnectionResolutionFailure;

// What consider needs to judge a list, kept apart from the coroutine's arguments so that the
// stream's callback can own it.
struct Plan {
  ConnectionSettings settings;
  std::int64_t required = 0;
  // Set in smart mode only; this row is barred from the entry servers and checked separately.
  std::optional<std::int64_t> finalExit;
  bool allowProfiles = false;
};

// A source or server selection without an id matches no row, rather than every row.
bool matchesSelection(const ServerSelection& selection, const CoreConfigData& row) {
  switch (selection.kind) {
    case SelectionKind::automatic: return true;
    case SelectionKind::source: return selection.id && row.subId == *selection.id;
    case SelectionKind::server: return selection.id && row.id == *selection.id;
  }
  return false;
}

// The provider fallback, then the failure itself.
ResolvedConnectionTarget unavailable(const Plan& plan, const std::vector<CoreConfigData>& rows, F failure,
                                     std::int64_t available = 0) {
  // A selection of one particular server gets no fallback, even when its id is that of a provider
  // row.
  if (plan.allowProfiles && plan.settings.selection.kind != SelectionKind::server) {
    std::vector<const CoreConfigData*> profiles;
    for (const CoreConfigData& row : rows) {
      if (row.type == QStringLiteral("Remnawave") && matchesSelection(plan.settings.selection, row)) {
        profiles.push_back(&row);
      }
    }
    // Lowest id first; latency plays no part among provider rows.
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const CoreConfigData* a, const CoreConfigData* b) { return a->id < b->id; });
    for (const CoreConfigData* row : profiles) {
      try {
        ResolvedProfile profile = ResolvedProfile::fromRow(*row);
        return ResolvedConnectionTarget{{}, std::move(profile), *row};
      } catch (const FormatError&) {
        // Passed over: the next provider row may still serve.
      }
    }
  }
  // Reached only when no provider row served, so a caller's "return unavailable(...)" either
  // yields a profile or throws.
  throw ConnectionResolutionException(failure, plan.required, available);
}

ResolvedConnectionTarget consider(const Plan& plan, const std::vector<CoreConfigData>& rows) {
  // The matching rows in candidate order first; reading a server's stored outbound is the
  // costly part, so only as many are read as the connection takes (all of them only when too
  // few are readable, which the failure then counts).
  std::vector<const CoreConfigData*> matching;
  std::set<std::int64_t> seen;
  for (const CoreConfigData& row : rows) {
    if (row.type != QStringLiteral("outbound") || row.id < 1) continue;
    // The final exit cannot also be an entry server, so it does not count towards the required
    // number either.
    if (plan.finalExit && row.id == *plan.finalExit) continue;
    if (!matchesSelection(plan.settings.selection, row)) continue;
    // A repeated id counts once; otherwise one server could fill two entry places.
    if (!seen.insert(row.id).second) continue;
    matching.push_back(&row);
  }
  std::stable_sort(matching.begin(), matching.end(), [](const CoreConfigData* a, const CoreConfigData* b) {
    return ConnectionResolver::compareCandidates(*a, *b);
  });
  // A required number of 0 or less becomes 0, since a negative one would turn into a huge unsigned
  // value. The loop then still looks for one readable server, but chosen stays empty.
  const std::size_t wanted = plan.required > 0 ? std::size_t(plan.required) : 0;
  std::vector<ResolvedServer> chosen;
  std::int64_t readable = 0;
  for (const CoreConfigData* row : matching) {
    try {
      ResolvedServer server = ResolvedServer::fromRow(*row);
      ++readable;
      if (chosen.size() < wanted) chosen.push_back(std::move(server));
    } catch (const FormatError&) {
      // An unreadable server is no candidate.
    }
    // With 2 required and A unreadable, B and C are taken and D is never read. If only B is
    // readable, the loop runs to the end with readable at 1, and the failure reports 1 available.
    if (chosen.size() >= wanted && readable > 0) break;
  }
  if (readable == 0) return unavailable(plan, rows, F::selectionUnavailable);
  if (readable < plan.required) return unavailable(plan, rows, F::insufficientCandidates, readable);
  // Checked after the entry servers, so a shortage of those is reported first. The exit is sought
  // among all rows, whatever the selection, and a missing one throws directly without the provider
  // fallback.
  if (plan.finalExit) {
    const auto exit = std::find_if(rows.begin(), rows.end(), [&](const CoreConfigData& row) {
      return row.id == *plan.finalExit && row.type == QStringLiteral("outbound");
    });
    bool usable = false;
    if (exit != rows.end()) {
      try {
        // The result is dropped: the conversion serves only to show that the row is readable.
        ResolvedServer::fromRow(*exit);
        usable = true;
      } catch (const FormatError&) {
      }
    }
    if (!usable) throw ConnectionResolutionException(F::finalExitUnavailable, plan.required);
  }
  ResolvedConnectionTarget target;
  target.servers = std::move(chosen);
  return target;
}

// One resolution's shared state: the callbacks of the stream and of the cancellation may run
// after the awaiting coroutine has gone.
struct Decision {
  bool decided = false;
  std::optional<ResolvedConnectionTarget> target;
  std::exception_ptr error;
  std::shared_ptr<Completion> done = Completion::create();

  void succeed(ResolvedConnectionTarget value) {
    if (decided) return;
    decided = true;
    target = std::move(value);
    // Set after the outcome is stored, so the woken coroutine finds either target or error filled.
    done->set();
  }
  void failWith(std::exception_ptr value) {
    if (decided) return;
    decided = true;
    error = std::move(value);
    done->set();
  }
};

}  // namespace

ConnectionResolver::ConnectionResolver(ServerRowSource serverRows) : serverRows_(std::move(serverRows)) {}

// Delays 120, 80 and 9000 for ids 1, 2 and 3 give the order 2, 1, 3. Unmeasured delays are not
// compared with each other: id 4 at 10000 sorts before id 5 at 9000.
bool ConnectionResolver::compareCandidates(const CoreConfigData& a, const CoreConfigData& b) {
  const bool aMeasured = isMeasuredDelay(a.delay);
  const bool bMeasured = isMeasuredDelay(b.delay);
  if (aMeasured != bMeasured) return aMeasured;
  if (aMeasured && a.delay != b.delay) return a.delay < b.delay;
  return a.id < b.id;
}

QCoro::Task<ResolvedConnectionTarget> ConnectionResolver::resolveTarget(ConnectionSettings settings,
                                                                        const RoutingConfiguration* custom,
                                                                        std::optional<CancellationSignal> cancelled) {
  return resolve_(std::move(settings), custom, std::move(cancelled), true);
}

QCoro::Task<std::vector<ResolvedServer>> ConnectionResolver::resolve(ConnectionSettings settings,
                                                                     const RoutingConfiguration* custom,
                                                                     std::optional<CancellationSignal> cancelled) {
  ResolvedConnectionTarget target = co_await resolve_(std::move(settings), custom, std::move(cancelled), false);
  std::vector<ResolvedServer> servers = std::move(target.servers);
  co_return servers;
}

QCoro::Task<ResolvedConnectionTarget> ConnectionResolver::resolve_(ConnectionSettings settings,
                                                                   const RoutingConfiguration* custom,
                                                                   std::optional<CancellationSignal> cancelled,
                                                                   bool allowProfiles) {
  // Expert mode takes no stored server, so it answers before any stream is opened.
  if (settings.expert) co_return ResolvedConnectionTarget{};
  if (settings.trafficMode == TrafficMode::custom && custom == nullptr) {
    throw ConnectionResolutionException(F::invalidSettings);
  }
  Plan plan;
  plan.required = settings.requiredEntries(custom ? std::optional<std::int64_t>(custom->entryCount()) : std::nullopt);
  if (settings.trafficMode == TrafficMode::smart) plan.finalExit = settings.smart.finalExitId();
  // consider would skip this row and report selectionUnavailable; checking here gives the more
  // exact reason.
  if (plan.finalExit && settings.selection.kind == SelectionKind::server && settings.selection.id == plan.finalExit) {
    throw ConnectionResolutionException(F::selfReference);
  }
  plan.allowProfiles = allowProfiles;
  // Moved last, because the checks above still read settings.
  plan.settings = std::move(settings);

  auto decision = std::make_shared<Decision>();
  // A separate copy for the callbacks, as plan itself is moved away below.
  const std::int64_t required = plan.required;
  CancellationSignal::Subscription subscription = 0;
  if (cancelled) {
    subscription = cancelled->subscribe([decision, required] {
      decision->failWith(std::make_exception_ptr(ConnectionResolutionException(F::cancelled, required)));
    });
  }

  std::unique_ptr<ServerRowStream> stream;
  // The cancellation may have decided already while subscribing; then no stream is opened.
  if (!decision->decided) {
    const auto readFailed = [decision, required] {
      decision->failWith(std::make_exception_ptr(ConnectionResolutionException(F::readFailed, required)));
    };
    // A source that throws and one that returns null both end as readFailed; the original error
    // does not reach the caller.
    try {
      stream = serverRows_();
      if (!stream) throw StateError("Server rows are unavailable");
    } catch (...) {
      readFailed();
    }
    if (stream) {
      auto shared = std::make_shared<Plan>(std::move(plan));
      // The stream is also the context object, so destroying it cuts these connections. They are
      // made before start(), which might otherwise deliver a list nobody hears.
      QObject::connect(stream.get(), &ServerRowStream::delivered, stream.get(),
                       [decision, shared](const std::vector<CoreConfigData>& rows) {
                         // Later lists are dropped before the costly reading of servers.
                         if (decision->decided) return;
                         try {
                           decision->succeed(consider(*shared, rows));
                         } catch (...) {
                           // Whatever the list raised decides: the caller never waits forever.
                           decision->failWith(std::current_exception());
                         }
                       });
      QObject::connect(stream.get(), &ServerRowStream::failed, stream.get(),
                       [readFailed](std::exception_ptr) { readFailed(); });
      // An end that follows a decided list changes nothing, since failWith ignores all but the
      // first outcome.
      QObject::connect(stream.get(), &ServerRowStream::ended, stream.get(), readFailed);
      stream->start();
    }
  }

  co_await decision->done->wait();
  if (cancelled) cancelled->unsubscribe(subscription);
  stream.reset();  // ends the subscription, also after a failure
  if (decision->error) std::rethrow_exception(decision->error);
  // Without an error the target must be set, as a decision stores exactly one of the two.
  ResolvedConnectionTarget target = std::move(*decision->target);
  co_return target;
}

}  // namespace tovik
