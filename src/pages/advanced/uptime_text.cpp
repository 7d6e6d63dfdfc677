/*
 * Turns a connection's start time into the clock text shown for its uptime.
 */
#include "pages/advanced/uptime_text.h"

#include <algorithm>

namespace tovik {

QString formatUptime(std::chrono::seconds elapsed) {
  const std::int64_t seconds = std::max<std::int64_t>(0, elapsed.count());
  const std::int64_t hours = seconds / 3600;
  const int minutes = int((seconds / 60) % 60);
  const int rest = int(seconds % 60);
  return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

QString uptimeText(bool connected, std::int64_t startMs, std::int64_t nowMs) {
  if (!connected || startMs < 1) return QStringLiteral("\u2014");
  // Division drops part seconds: a start 5,999 ms ago gives 5 and "0:00:05". A start later than
  // now ends as "0:00:00", because formatUptime() raises negative counts to 0.
  return formatUptime(std::chrono::seconds((nowMs - startMs) / 1000));
}

}  // namespace tovik
