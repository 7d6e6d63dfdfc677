#pragma once

// How long the running connection has been up, as the advanced page shows it.

#include <QString>
#include <cstdint>

namespace tovik {

// "—" unless connected with a known start (at least 1 ms after the epoch); else the whole
// seconds since the start (never below 0) as hours (unpadded, so past 23), ":", minutes and
// seconds of two digits each: "0:05:09", "27:00:00".
QString uptimeText(bool connected, std::int64_t startMs, std::int64_t nowMs);

}  // namespace tovik
