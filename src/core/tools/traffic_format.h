#pragma once

// The traffic amount text of every screen that shows bytes.

#include <cstdint>

#include <QString>

namespace tovik {

// Binary steps of 1,024 in both forms. Without connection: "B", "KiB" ... "TiB", one
// decimal above bytes. With connection: "B", "KB" ... "TB", two decimals with trailing zeros
// (and a bare point) removed. No thousands separator; nothing beyond tera.
QString formatTraffic(std::int64_t bytes, bool connection = false);

}  // namespace tovik
