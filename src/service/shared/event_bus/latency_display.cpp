/*
 * Converts the latency display setting to and from its stored text; every value other than
 * signalBars maps to milliseconds, in both directions.
 */
#include "service/shared/event_bus/latency_display.h"

namespace tovik {

QString latencyDisplayName(LatencyDisplay display) {
  return display == LatencyDisplay::signalBars ? QStringLiteral("signalBars") : QStringLiteral("milliseconds");
}

LatencyDisplay latencyDisplayFromString(const std::optional<QString>& text) {
  return text && *text == QLatin1String("signalBars") ? LatencyDisplay::signalBars : LatencyDisplay::milliseconds;
}

}  // namespace tovik
