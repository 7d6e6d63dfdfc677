#pragma once

// The record of one started connection: what was asked for, what was compiled, which stored
// servers it runs on and when it started. It travels inside the start file's metadata, so it
// survives a restart of the application while the core keeps running. Never changed after
// creation.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/bridge/native/start_vpn_request.h"
#include "service/connect/compiler/compiled_connection.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/connection_platform.h"
#include "service/connect/runtime/runtime_nodes.h"
#include "service/connect/runtime/runtime_observation.h"

namespace tovik {

using RuntimeTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

class ConnectionRuntime {
 public:
  struct Fields {
    ConnectionConfiguration configuration;
    ConnectionPlatform platform = ConnectionPlatform::windows;
    StartVpnRequest request;
    std::string xrayJson;
    std::vector<RuntimeNode> entries;
    std::optional<RuntimeNode> finalExit;
    std::optional<RuntimeProfile> profile;
    std::optional<std::string> rawName;
    std::optional<std::string> issue;  // shown once connected; not kept in the start file
    std::optional<RuntimeSelectionFallback> selectionFallback;
    RuntimeTime startedAt{};
  };

  explicit ConnectionRuntime(Fields fields);

  // A runtime started now from a compile result and a start request without metadata; the
  // request it keeps carries the metadata text.
  static ConnectionRuntime create(
      const CompiledConnection& compiled, const ConnectionConfiguration& configuration,
      std::optional<std::string> issue, ConnectionPlatform platform, std::optional<std::string> rawName,
      const StartVpnRequest& request, std::optional<RuntimeSelectionFallback> selectionFallback = std::nullopt,
      RuntimeTime now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));

  // Rebuilds the runtime of a start request read from the start file. FormatError at the first
  // broken rule ("Runtime metadata is unavailable", "Invalid runtime metadata", "Invalid runtime
  // request", or a record's own); an unknown platform name is an ArgumentError.
  static ConnectionRuntime fromRequest(const StartVpnRequest& request);

  const ConnectionConfiguration& configuration() const { return f_.configuration; }
  ConnectionPlatform platform() const { return f_.platform; }
  const StartVpnRequest& request() const { return f_.request; }
  const std::string& xrayJson() const { return f_.xrayJson; }
  const std::vector<RuntimeNode>& entries() const { return f_.entries; }
  const std::optional<RuntimeNode>& finalExit() const { return f_.finalExit; }
  const std::optional<RuntimeProfile>& profile() const { return f_.profile; }
  const std::optional<std::string>& rawName() const { return f_.rawName; }
  const std::optional<std::string>& issue() const { return f_.issue; }
  const std::optional<RuntimeSelectionFallback>& selectionFallback() const { return f_.selectionFallback; }
  RuntimeTime startedAt() const { return f_.startedAt; }
  std::int64_t startedAtMicroseconds() const { return f_.startedAt.time_since_epoch().count(); }

  // Start time in microseconds, ":", metrics port: two runtimes are one connection exactly when
  // their identities are equal.
  std::string identity() const;
  // Entry ids, the final exit's id and the profile's id.
  std::set<std::int64_t> nodeIds() const;
  // Computed once; empty in expert mode and for a provider configuration.
  const std::vector<RuntimeObservationPath>& observationPaths() const;

  ConnectionRuntime withStartedAt(RuntimeTime time) const;

 private:
  Fields f_;
  mutable std::optional<std::vector<RuntimeObservationPath>> paths_;
};

}  // namespace tovik
