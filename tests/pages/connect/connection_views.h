#pragma once

// Connection views of every phase for the connect button's tests: a running connection has one
// entry server, started at one million seconds after the epoch.

#include <optional>
#include <string>

#include "service/connect/view/connection_view.h"

namespace tovik::test {

inline ConnectionView connectionViewOf(ConnectionPhase phase, bool runtime,
                                       std::optional<std::string> issue = std::nullopt,
                                       const std::string& server = "🇯🇵 Tokyo Premium") {
  ConnectionView v;
  v.phase = phase;
  if (runtime) {
    ConnectionRuntime::Fields f;
    f.entries.push_back(RuntimeNode(5, server));
    f.startedAt = RuntimeTime(std::chrono::seconds(1'000'000));
    v.runtime = ConnectionRuntime(f);
  }
  v.issue = std::move(issue);
  return v;
}

}  // namespace tovik::test
