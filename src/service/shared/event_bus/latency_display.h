#pragma once

// How the lists show a measured latency, stored in the preferences by its name.

#include <QString>
#include <optional>

namespace tovik {

enum class LatencyDisplay { milliseconds, signalBars };

// "milliseconds" or "signalBars".
QString latencyDisplayName(LatencyDisplay display);

// signalBars for exactly "signalBars"; milliseconds for anything else, no text included.
LatencyDisplay latencyDisplayFromString(const std::optional<QString>& text);

}  // namespace tovik
