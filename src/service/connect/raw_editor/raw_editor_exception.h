#pragma once

// A refused raw-configuration edit. The reason is also the code: "name" (empty or longer than
// 32 code points), "limit" (a fourth configuration), "missing" (the row is gone or is not a
// raw configuration) and "changed" (the row or the running selection changed meanwhile).

#include <string>

#include "core/errors/app_failure.h"

namespace tovik {

class RawEditorException : public AppFailure {
 public:
  // The category follows from the reason: input for "name" and "limit", else conflict.
  explicit RawEditorException(std::string reason);

  const std::string& reason() const { return code(); }
};

}  // namespace tovik
