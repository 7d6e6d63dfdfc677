#pragma once

// A broken storage rule of the custom routes: the code is also the reason ("name", "duplicate",
// "limit" are input failures; "changed" and "missing" are conflicts with another writer).

#include <string>

#include "core/errors/app_failure.h"

namespace tovik {

class CustomRoutingEditorException : public AppFailure {
 public:
  explicit CustomRoutingEditorException(const std::string& reason);

  const std::string& reason() const { return code(); }
};

}  // namespace tovik
