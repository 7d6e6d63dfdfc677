/*
 * Builds the ordered list of extra headers for a text download, leaving out the key header when
 * there is no usable key.
 */
#include "core/network/download_request_headers.h"

namespace tovik {

HttpRequestHeaders DownloadRequestHeaders::toHttpHeaders() const {
  HttpRequestHeaders headers;
  if (agePublicKey) {
    const QString key = agePublicKey->trimmed();
    // A key made only of spaces trims to empty and is treated like an absent one.
    if (!key.isEmpty()) headers.emplace_back(QStringLiteral("X-Age-Public-Key"), key);
  }
  // Added without a check, so an empty identifier still sends the header.
  headers.emplace_back(QStringLiteral("x-hwid"), xHwid);
  return headers;
}

}  // namespace tovik
