#pragma once

// Whether the core has the rights it needs. The core creates a TUN device and sets routes: it
// may when this process is root or when the core binary carries the network capabilities as
// effective file capabilities (granted once by the run script, as an installer would). The core
// is always started directly; the connection's runtime check refuses to start it otherwise.

#include <QString>

namespace tovik {

// True when the real, effective and saved user ids are all 0.
bool runningAsRoot();

// True when the file carries cap_net_admin and cap_net_raw in its permitted set with the
// effective flag (read from its security.capability attribute, no external tool).
bool fileHasNetworkCapabilities(const QString& path);

}  // namespace tovik
