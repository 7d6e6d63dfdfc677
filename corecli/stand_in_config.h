#pragma once

// What the stand-in core takes from the configuration file: the metrics listener, the log
// files, the outbound tags its latency entries are made for, and the behaviours a test may ask
// for in the configuration it writes itself ("tovikStandIn").

#include <optional>
#include <string>
#include <vector>

namespace tovik::corecli {

struct StandInConfig {
  std::optional<std::string> metricsHost;
  std::optional<int> metricsPort;
  std::optional<std::string> accessLog;  // absent or "none": no file
  std::optional<std::string> errorLog;
  std::string logLevel = "warning";
  std::vector<std::string> observedTags;  // outbound tags matched by the observatory selector

  // Test-only behaviours.
  std::optional<std::string> refuseStart;    // exit at once with this error text
  std::optional<int> exitAfterMs;            // end on its own after this time
  std::optional<std::string> exitErrorText;  // written to the error file when it ends so
};

// Reads and checks the configuration text. Fails with std::runtime_error carrying the reason.
StandInConfig parseStandInConfig(const std::string& text);

}  // namespace tovik::corecli
