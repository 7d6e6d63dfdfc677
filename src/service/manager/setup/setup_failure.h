#pragma once

// A failure of the first-run wizard: an application failure that also names the form element
// it belongs to ("privacy", "interface", "region" or "local"), so the page can show it there.

#include <string>

#include "core/errors/app_failure.h"

namespace tovik {

class SetupFailure : public AppFailure {
 public:
  SetupFailure(FailureCategory category, std::string code, FailureCause cause, std::string field)
      : AppFailure(category, std::move(code), std::move(cause)), field_(std::move(field)) {}

  const std::string& field() const { return field_; }

  bool operator==(const SetupFailure& other) const {
    return category() == other.category() && code() == other.code() && field_ == other.field_ &&
           toString() == other.toString();
  }

 private:
  std::string field_;
};

}  // namespace tovik
