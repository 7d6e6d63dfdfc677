/*
 * Turns a byte count into a short text by dividing it down to a fitting unit.
 */
#include "core/tools/traffic_format.h"

#include <array>

namespace tovik {

QString formatTraffic(std::int64_t bytes, bool connection) {
  static constexpr std::array<const char*, 5> kPlainUnits = {"B", "KiB", "MiB", "GiB", "TiB"};
  static constexpr std::array<const char*, 5> kConnectionUnits = {"B", "KB", "MB", "GB", "TB"};
  const auto& units = connection ? kConnectionUnits : kPlainUnits;

  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // 1536 is divided once and gives 1.5 with unit 1; the index test keeps the largest amounts in
  // tera units.
  while (value >= 1024 && unit + 1 < units.size()) {
    value /= 1024;
    ++unit;
  }
  const int decimals = unit == 0 ? 0 : (connection ? 2 : 1);
  // Fixed-point with halves rounded up, in the C locale (no group separators).
  QString number = QString::number(value, 'f', decimals);
  // The point test protects whole bytes: "100" must not lose its zeros, while "1.00" becomes "1".
  if (connection && number.contains(QLatin1Char('.'))) {
    while (number.endsWith(QLatin1Char('0'))) number.chop(1);
    if (number.endsWith(QLatin1Char('.'))) number.chop(1);
  }
  return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

}  // namespace tovik
