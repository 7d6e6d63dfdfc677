#pragma once

// The final response of a text download, and the failure of a reply with a bad status, which
// still carries the response so that callers can read its status and headers.

#include <QByteArray>
#include <QString>
#include <optional>

#include "core/errors/errors.h"
#include "core/network/http_header_map.h"

namespace tovik {

struct HttpTextResponse {
  int statusCode = 0;  // 0 when the reply carried none
  HttpHeaderMap headers;
  std::optional<QString> body;  // none when the bytes were asked for instead
  QByteArray bytes;             // the body as received, when asked for (getBytesResponse)
};

class HttpStatusError : public HttpClientError {
 public:
  explicit HttpStatusError(HttpTextResponse response)
      : HttpClientError(HttpClientErrorKind::badResponse, response.statusCode), response_(std::move(response)) {}

  const HttpTextResponse& response() const { return response_; }

 private:
  HttpTextResponse response_;
};

}  // namespace tovik
