#pragma once

// One slot of a partial row: absent (the column is not written) or present with a value. For
// a column that allows NULL the value is itself optional, and a present empty value writes NULL.

#include <optional>
#include <type_traits>
#include <utility>

#include "core/errors/errors.h"

namespace tovik {

template <typename T>
class Value {
 public:
  Value() = default;
  template <typename U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Value>) Value(U&& value)
      : value_(T(std::forward<U>(value))) {}  // NOLINT: a value makes a present slot

  static Value absent() { return Value(); }

  bool present() const { return value_.has_value(); }
  const T& value() const {
    if (!value_) throw StateError("The slot is absent");
    return *value_;
  }
  const T* operator->() const { return &value(); }
  const T& operator*() const { return value(); }

  bool operator==(const Value&) const = default;

 private:
  std::optional<T> value_;
};

}  // namespace tovik
