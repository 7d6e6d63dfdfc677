#pragma once

// What the connection model's tests compare: a record's or document's compact JSON text, and the
// message of the format error an action throws (empty when it throws none).

#include <functional>
#include <string>

#include "core/errors/errors.h"
#include "core/tools/json.h"

namespace tovik::test {

inline std::string compact(const Json& json) { return writeJsonCompact(json); }
template <typename Record>
std::string compact(const Record& record) {
  return writeJsonCompact(record.toJson());
}

inline std::string failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const FormatError& error) {
    return error.message();
  }
  return "";
}

}  // namespace tovik::test
