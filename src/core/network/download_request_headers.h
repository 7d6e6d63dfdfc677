#pragma once

// The request-specific headers of a text download: the device identifier and, for a
// subscription with an age key pair, its public key.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace tovik {

// Header names with their values, in sending order.
using HttpRequestHeaders = std::vector<std::pair<QString, QString>>;

struct DownloadRequestHeaders {
  std::optional<QString> agePublicKey;
  QString xHwid;

  // "X-Age-Public-Key" with the trimmed key when that is not empty, then "x-hwid".
  HttpRequestHeaders toHttpHeaders() const;
};

}  // namespace tovik
