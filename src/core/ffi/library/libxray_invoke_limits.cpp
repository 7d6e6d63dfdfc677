/*
 * Measures a text against the envelope's size limit and turns an excess into a FormatError. UTF-8
 * text needs only its length, while UTF-16 text is sized as UTF-8 without being converted, so no
 * second copy is made.
 */
#include "core/ffi/library/libxray_invoke_limits.h"

#include <string>

#include "core/errors/errors.h"

namespace tovik {

namespace {

[[noreturn]] void tooLarge(std::string_view label) {
  throw FormatError("libXray invoke " + std::string(label) + " exceeds the " +
                    std::to_string(LibXrayInvokeLimits::maxJsonBytes / (1024 * 1024)) + " MiB size limit");
}

}  // namespace

bool LibXrayInvokeLimits::exceedsMaxJsonBytes(std::string_view utf8) {
  return static_cast<std::int64_t>(utf8.size()) > maxJsonBytes;
}

bool LibXrayInvokeLimits::exceedsMaxJsonBytes(QStringView text) {
  const std::int64_t units = text.size();
  // Every unit is at least one byte, and none needs more than three.
  if (units > maxJsonBytes) return true;
  // With the limit at 16777216 bytes, up to 5592405 units pass here uncounted, as they need at
  // most 16777215 bytes.
  if (units * 3 <= maxJsonBytes) return false;

  std::int64_t bytes = 0;
  const char16_t* unit = text.utf16();
  const char16_t* const end = unit + units;
  for (; unit != end; ++unit) {
    if (*unit <= 0x7F) {
      bytes += 1;
    } else if (*unit <= 0x7FF) {
      bytes += 2;
    } else if (QChar::isHighSurrogate(*unit) && unit + 1 != end && QChar::isLowSurrogate(unit[1])) {
      // A valid pair is one character of four bytes, so its second unit is skipped; counting both
      // units singly would give six.
      bytes += 4;
      ++unit;
    } else {
      bytes += 3;  // the rest of the basic plane, and any unpaired surrogate
    }
    if (bytes > maxJsonBytes) return true;
  }
  return false;
}

void LibXrayInvokeLimits::validate(std::string_view utf8, std::string_view label) {
  if (exceedsMaxJsonBytes(utf8)) tooLarge(label);
}

void LibXrayInvokeLimits::validate(QStringView text, std::string_view label) {
  if (exceedsMaxJsonBytes(text)) tooLarge(label);
}

}  // namespace tovik
