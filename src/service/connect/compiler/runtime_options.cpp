/*
 * Checks the facts of a run once, at construction, so later code can rely on them.
 */
#include "service/connect/compiler/runtime_options.h"

#include "core/errors/errors.h"

namespace tovik {

RuntimeOptions::RuntimeOptions(Fields fields) : fields_(std::move(fields)) {
  // Reads the member because the parameter has already been moved from.
  const Fields& f = fields_;
  if (f.metricsPort == f.socksPort) throw FormatError("Runtime ports are invalid");
  // A disabled LAN proxy may carry any port value.
  if (f.lanProxyEnabled && (f.lanProxyPort < 1024 || f.lanProxyPort > 65535)) {
    throw FormatError("LAN proxy port must be within 1024–65535");
  }
  if (f.lanProxyEnabled && (f.lanProxyPort == f.metricsPort || f.lanProxyPort == f.socksPort)) {
    throw FormatError("LAN proxy port conflicts with a runtime port");
  }
  if (bindsInterface() && f.interfaceName.empty()) throw FormatError("Network interface is required");
}

}  // namespace tovik
