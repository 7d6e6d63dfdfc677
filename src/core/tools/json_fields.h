#pragma once

// Reading members of JSON records. A missing key and a null read alike (as absent); a member
// of the wrong JSON type fails with a FormatError naming the key; numbers read into integer
// members with optInt are truncated toward zero, while optInteger takes only whole numbers.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  if (v->is_number_unsigned()) {
    // Values beyond the integer range saturate instead of wrapping around.
    const std::uint64_t u = v->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (!std::isfinite(d)) wrongType(key, "a finite number");
    // Converting an out-of-range double is undefined behaviour; saturate first.
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  wrongType(key, "a number");
}

// Ids and counts: only a JSON integer within the 64-bit signed range is accepted. A fraction
// (server 1.5 is no server) or a value out of range is a type error, never truncated.
inline std::optional<std::int64_t> optInteger(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    wrongType(key, "an integer");
  }
  if (!v->is_number_integer()) wrongType(key, "an integer");
  return v->get<std::int64_t>();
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

// An array whose elements are all strings.
inline std::optional<std::vector<std::string>> optStringList(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_array()) wrongType(key, "a list of strings");
  std::vector<std::string> list;
  list.reserve(v->size());
  for (const Json& element : *v) {
    if (!element.is_string()) wrongType(key, "a list of strings");
    list.push_back(element.get<std::string>());
  }
  return list;
}

// An array whose elements are all objects, each read with Record::fromJson.
template <typename Record>
std::optional<std::vector<Record>> optRecordList(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_array()) wrongType(key, "a list of objects");
  std::vector<Record> list;
  list.reserve(v->size());
  for (const Json& element : *v) {
    if (!element.is_object()) wrongType(key, "a list of objects");
    list.push_back(Record::fromJson(element));
  }
  return list;
}

// An object read with Record::fromJson.
template <typename Record>
std::optional<Record> optRecord(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_object()) wrongType(key, "an object");
  return Record::fromJson(*v);
}

// Writing: a member is written only when it has a value, so absent members are left out.
template <typename T>
inline void putIf(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

// A nested record as its own object.
template <typename Record>
void putRecord(Json& object, const char* key, const std::optional<Record>& record) {
  if (record) object[key] = record->toJson();
}

// A list of records as a new array of their objects, in order.
template <typename Record>
void putRecords(Json& object, const char* key, const std::optional<std::vector<Record>>& records) {
  if (!records) return;
  Json array = Json::array();
  for (const Record& record : *records) array.push_back(record.toJson());
  object[key] = std::move(array);
}

}  // namespace tovik::json_fields
