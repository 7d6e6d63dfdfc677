#pragma once

// Reading the members of core-library records: the shared rules of json_fields (missing and
// null alike, wrong type fails, numbers truncated into integers) plus required members, which
// fail the read when absent, and lists of integers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"

namespace tovik::libxray_fields {

template <typename T>
T required(std::optional<T> value, const char* key) {
  if (!value) throw FormatError(std::string(key) + " is required");
  return std::move(*value);
}

inline std::string requiredString(const Json& object, const char* key) {
  return required(json_fields::optString(object, key), key);
}

inline std::int64_t requiredInt(const Json& object, const char* key) {
  return required(json_fields::optInt(object, key), key);
}

// A list whose every element is a JSON number, each truncated toward zero.
inline std::optional<std::vector<std::int64_t>> optIntList(const Json& object, const char* key) {
  const auto list = json_fields::optArray(object, key);
  if (!list) return std::nullopt;
  std::vector<std::int64_t> values;
  values.reserve(list->size());
  for (const Json& element : *list) {
    const Json holder = {{key, element}};
    const auto value = json_fields::optInt(holder, key);
    if (!value) json_fields::wrongType(key, "a list of numbers");
    values.push_back(*value);
  }
  return values;
}

}  // namespace tovik::libxray_fields
