#pragma once

// Turns the text of a "tovik:" link into a TovikLink.
//
//   tovik://add?url=<https URL>[&name=<name>]    or  tovik://add/<percent-encoded URL>
//   tovik://import?data=<text or Base64>         or  tovik://import/<percent-encoded text>
//   tovik://connect | disconnect | toggle        (nothing after the host)
//   tovik://status | routing                     (anything after the host is ignored)
//   tovik://widget/connect
//
// Links come from outside (a browser, another program): every limit is checked before the text
// is looked at in detail, and every malformed piece makes the link invalid.

#include <QString>
#include <optional>

#include "service/shared/share/app_links/tovik_link.h"

namespace tovik {

inline constexpr const char* kInvalidTovikLink = "Invalid or oversized Tovik link";

class TovikLinkParser {
 public:
  // At most this many UTF-16 code units, and this many bytes in UTF-8.
  static constexpr qsizetype kMaxLinkLength = 262'144;
  static constexpr qsizetype kMaxPayloadLength = 131'072;

  // The link; nothing when the text is not an application link (another scheme or host, or a
  // control or widget link with extra parts). Fails with FormatError "Invalid or oversized
  // Tovik link" for an oversized or malformed link.
  static std::optional<TovikLink> parse(const QString& text);
};

}  // namespace tovik
