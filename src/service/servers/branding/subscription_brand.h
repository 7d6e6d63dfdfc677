#pragma once

// The rules that accept a provider's branding: its colour profile (read, normalised and kept
// as canonical JSON) and its logo (a data URI or an HTTPS address, and image bytes that must
// look like PNG, GIF, WebP or JPEG).

#include <QByteArray>
#include <QString>
#include <optional>

#include "service/servers/branding/zoro_color_profile.h"

namespace tovik {

class SubscriptionBrand {
 public:
  // The profile of a colour-profile JSON text; none for an absent text, a text longer than
  // 32,768 characters after trimming, text that is not JSON or not a JSON object, and a profile
  // that sets no role colour and no background colour.
  static std::optional<ZoroColorProfile> readColorProfile(const std::optional<QString>& text);

  // "#RRGGBBAA" (upper case, alpha last) for a six- or eight-digit hexadecimal colour text with
  // blanks around it; none for anything else.
  static std::optional<QString> normalizeColor(const QString& text);

  // The canonical JSON text of an accepted profile (role colours in role order, then the
  // non-empty background list, then the two gradient numbers with the JSON type they were sent
  // with); none for an absent text, one over 16,384 UTF-8 bytes after trimming, or a profile
  // that readColorProfile refuses.
  static std::optional<QString> parseColorProfile(const std::optional<QString>& text);

  // The trimmed logo reference: a base64 data URI of a PNG, JPEG, WebP or GIF image, or an
  // HTTPS download address of at most 2,048 characters; none for anything else.
  static std::optional<QString> parseProfileLogo(const std::optional<QString>& text);

  // The image bytes of a data-URI logo: 1 to 524,288 bytes that sniffImage recognises.
  static std::optional<QByteArray> decodeLogo(const QString& dataUri);

  // The bytes begin like a PNG, GIF, WebP or JPEG image.
  static bool sniffImage(const QByteArray& bytes);

  // What the subscription row keeps of a logo reference: an HTTPS address as it is, a data URI
  // as "data:" and the first 16 hexadecimal digits of the SHA-256 of its text.
  static std::optional<QString> logoColumn(const std::optional<QString>& reference);
};

}  // namespace tovik
