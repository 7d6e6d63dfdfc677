#pragma once

// Reading members of JSON records. A missing key and a null read alike (as absent); a member
// of the wrong JSON type fails with a FormatError naming the key; numbers read into integer
// members are truncated toward zero.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/errors/errors.h"
#include "core/tools/json.h"

namespace tovik::json_fields {

inline const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] inline void wrongType(const char* key, const char* expected) {
  throw FormatError(std::string(key) + " must be " + expected);
}

inline std::optional<std::string> optString(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, "a string");
  return v->get<std::string>();
}

inline std::optional<bool> optBool(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrongType(key, "a boolean");
  return v->get<bool>();
}

inline std::optional<std::int64_t> optInt(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) return static_cast<std::int64_t>(v->get<std::uint64_t>());
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (!std::isfinite(d)) wrongType(key, "a finite number");
    return static_cast<std::int64_t>(std::trunc(d));
  }
  wrongType(key, "a number");
}

inline std::optional<double> optDouble(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongType(key, "a number");
  return v->get<double>();
}

inline std::optional<Json> optObject(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_object()) wrongType(key, "an object");
  return *v;
}

inline std::optional<Json> optArray(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_array()) wrongType(key, "an array");
  return *v;
}

// Any JSON value, present and not null.
inline std::optional<Json> optValue(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  return *v;
}

// Writing: a member is written only when it has a value, so absent members are left out.
template <typename T>
inline void putIf(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

}  // namespace tovik::json_fields
