#pragma once

// The fixed refusals of the local API's request pipeline. Each one is answered with its HTTP
// status and a small JSON body naming its code and message; nothing else about the request is
// echoed back.

#include <stdexcept>
#include <string>

namespace tovik {

class LocalApiHttpFailure : public std::runtime_error {
 public:
  LocalApiHttpFailure(int status, std::string code, std::string message)
      : std::runtime_error(message), status_(status), code_(std::move(code)), message_(std::move(message)) {}

  int status() const { return status_; }
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  int status_;
  std::string code_;
  std::string message_;
};

namespace LocalApiRefusal {

LocalApiHttpFailure staleListener();     // 503: the listener is no longer the current one
LocalApiHttpFailure invalidAddress();    // 400: Host header or request target
LocalApiHttpFailure browserOrigin();     // 403: an Origin header
LocalApiHttpFailure invalidToken();      // 401: bearer token
LocalApiHttpFailure notReady();          // 503: disabled, paused or stopped
LocalApiHttpFailure useGet();            // 405
LocalApiHttpFailure unknownEndpoint();   // 404
LocalApiHttpFailure usePost();           // 405
LocalApiHttpFailure unsupportedMedia();  // 415
LocalApiHttpFailure busy();              // 409
LocalApiHttpFailure tooLarge();          // 413
LocalApiHttpFailure bodyTimedOut();      // 408
LocalApiHttpFailure invalidJson();       // 400: not UTF-8 JSON
LocalApiHttpFailure invalidRequest();    // 400: not an object with a supported kind and a text
LocalApiHttpFailure internal();          // 500

}  // namespace LocalApiRefusal

}  // namespace tovik
