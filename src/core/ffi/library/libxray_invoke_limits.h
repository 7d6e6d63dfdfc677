#pragma once

// The one size limit of the core-library envelope: 16 MiB of UTF-8 for the request text and
// for the reply text alike. Exactly the limit is allowed.

#include <cstdint>
#include <string_view>

#include <QStringView>

namespace tovik {

class LibXrayInvokeLimits {
 public:
  static constexpr std::int64_t maxJsonBytes = 16 * 1024 * 1024;

  // UTF-8 text: its size is its byte count.
  static bool exceedsMaxJsonBytes(std::string_view utf8);

  // UTF-16 text, counted as the bytes of its UTF-8 form (a surrogate without its partner
  // counts three). Only texts between a third of the limit and the limit are counted, and the
  // count stops as soon as it passes the limit.
  static bool exceedsMaxJsonBytes(QStringView text);

  // Fails with the FormatError "libXray invoke <label> exceeds the 16 MiB size limit";
  // label is "request" or "response".
  static void validate(std::string_view utf8, std::string_view label);
  static void validate(QStringView text, std::string_view label);
};

}  // namespace tovik
