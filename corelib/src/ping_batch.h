#pragma once

// Latency of configurations: the time to reach the server of the first proxy outbound.

#include "json_input.h"

#include <string>
#include <vector>

namespace tovik::corelib {

struct PingTarget {
  std::string host;
  int port = 0;
  bool tls = false;
  std::string serverName;
};

// The server the configuration's first proxy outbound connects to; CoreError when none.
PingTarget pingTargetOf(const Json& config);

// One result per configuration text, in order: {"success":true,"delay":ms} or
// {"success":false,"delay":-1,"error":...}. Each probe ends within timeoutSeconds.
Json pingBatch(const std::vector<std::string>& configs, int timeoutSeconds);

}  // namespace tovik::corelib
