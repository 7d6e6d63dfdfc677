#pragma once

// Decides which stored servers a connection uses: the entry servers of a normal connection,
// sorted by measured latency, or, when no normal server fits, the complete configuration of a
// provider-managed row. It reads no database itself: it listens to a fresh stream of server-row
// lists per call and decides on the first list, then ends its subscription. Whichever comes
// first of that list, a stream error or end, and the cancellation decides.

#include <QCoroTask>
#include <optional>
#include <vector>

#include "core/async/cancellation_signal.h"
#include "core/db/core_config_row.h"
#include "service/connect/connection_settings.h"
#include "service/connect/resolver/connection_resolution_exception.h"
#include "service/connect/resolver/resolved_connection_target.h"
#include "service/connect/resolver/server_row_stream.h"
#include "service/connect/routing/routing_configuration.h"

namespace tovik {

class ConnectionResolver {
 public:
  explicit ConnectionResolver(ServerRowSource serverRows);

  // Entry servers, or a provider configuration as a fallback. `custom` is the custom route
  // (only its entry count is read, before the first wait) or null. Fails with a
  // ConnectionResolutionException, the settings' StateError, or an error raised while a list
  // is considered.
  QCoro::Task<ResolvedConnectionTarget> resolveTarget(ConnectionSettings settings,
                                                      const RoutingConfiguration* custom = nullptr,
                                                      std::optional<CancellationSignal> cancelled = std::nullopt);

  // The same without the provider fallback: the entry servers only.
  QCoro::Task<std::vector<ResolvedServer>> resolve(ConnectionSettings settings,
                                                   const RoutingConfiguration* custom = nullptr,
                                                   std::optional<CancellationSignal> cancelled = std::nullopt);

  // Measured delays first, smaller first; then by id. A delay is measured when it is 0 or more
  // and is none of the latency-test states 9000, 10000 and 11000. True when a sorts before b.
  static bool compareCandidates(const CoreConfigData& a, const CoreConfigData& b);

 private:
  QCoro::Task<ResolvedConnectionTarget> resolve_(ConnectionSettings settings, const RoutingConfiguration* custom,
                                                 std::optional<CancellationSignal> cancelled, bool allowProfiles);

  ServerRowSource serverRows_;
};

}  // namespace tovik
