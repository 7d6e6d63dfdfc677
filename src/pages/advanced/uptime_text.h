#pragma once

// How long the running connection has been up, as the advanced page shows it.

#include <QString>
#include <chrono>
#include <cstdint>

namespace tovik {

// Hours (unpadded, so past 23), ":", minutes and seconds of two digits each; never below zero:
// "0:05:09", "27:00:00".
QString formatUptime(std::chrono::seconds elapsed);

// "—" unless connected with a known start (at least 1 ms after the epoch); else the whole
// seconds since the start, formatted as above.
QString uptimeText(bool connected, std::int64_t startMs, std::int64_t nowMs);

}  // namespace tovik
