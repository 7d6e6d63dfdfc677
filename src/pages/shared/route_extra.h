#pragma once

// The extra value a location carries to its page: empty, or one value of the small struct the
// route declares (`SharePageParams`, `JsonConfigurationEditorParams`, ...). The route table
// compares the value's type with the route's before it builds the page, so a builder only ever
// sees the type it registered. A value keeps its own type exactly: an `int` is not a
// `std::int64_t`, and a struct is never converted to another.

#include <memory>
#include <type_traits>
#include <utility>

namespace tovik {

namespace route_extra_detail {

// One address per type: the type's identity without run-time type information.
template <typename T>
const void* typeKey() {
  static const char key = 0;
  return &key;
}

}  // namespace route_extra_detail

class RouteExtra {
 public:
  RouteExtra() = default;

  // Any value becomes the extra of its own (decayed) type.
  template <typename T>
  requires(!std::is_same_v<std::decay_t<T>, RouteExtra>)
      RouteExtra(T&& value)  // NOLINT(google-explicit-constructor): a location's extra is written as a plain value
      : type_(route_extra_detail::typeKey<std::decay_t<T>>()),
        value_(std::make_shared<const std::decay_t<T>>(std::forward<T>(value))) {}

  bool hasValue() const { return value_ != nullptr; }
  // The identity of the value's type (null when empty).
  const void* typeKey() const { return value_ ? type_ : nullptr; }

  template <typename T>
  bool holds() const {
    return value_ && type_ == route_extra_detail::typeKey<T>();
  }

  // The value when it is a T, else null.
  template <typename T>
  const T* get() const {
    return holds<T>() ? static_cast<const T*>(value_.get()) : nullptr;
  }

 private:
  const void* type_ = nullptr;
  std::shared_ptr<const void> value_;
};

// How a route uses its extra: none ignores it; required wants a value of the route's type;
// optional takes no value or a value of the type.
enum class RouteExtraUse { none, required, optional };

struct RouteExtraSpec {
  RouteExtraUse use = RouteExtraUse::none;
  const void* type = nullptr;  // set for required and optional

  template <typename T>
  static RouteExtraSpec required() {
    return {RouteExtraUse::required, route_extra_detail::typeKey<T>()};
  }
  template <typename T>
  static RouteExtraSpec optional() {
    return {RouteExtraUse::optional, route_extra_detail::typeKey<T>()};
  }

  // Whether `extra` lets the page be built.
  bool accepts(const RouteExtra& extra) const {
    switch (use) {
      case RouteExtraUse::none: return true;
      case RouteExtraUse::required: return extra.hasValue() && extra.typeKey() == type;
      case RouteExtraUse::optional: return !extra.hasValue() || extra.typeKey() == type;
    }
    return false;
  }
};

}  // namespace tovik
