#pragma once

// The head of one HTTP/1.x request as the local API reads it: request line, header fields
// (names lower-cased, values trimmed, repeats kept) and the body framing they declare.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <utility>
#include <vector>

namespace tovik {

struct LocalApiRequestHead {
  QByteArray method;
  QByteArray target;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  std::optional<qint64> contentLength;
  bool chunked = false;
  bool expectContinue = false;

  // Every value of the field, in the order received; the name is given in lower case.
  std::vector<QByteArray> values(QByteArrayView name) const;

  // Parses the head without its closing blank line. Nothing for a head that is not
  // well-formed HTTP/1.0 or HTTP/1.1, including ambiguous body framing (several or invalid
  // Content-Length values, a transfer coding other than chunked, or both framings at once).
  static std::optional<LocalApiRequestHead> parse(QByteArrayView text);
};

}  // namespace tovik
