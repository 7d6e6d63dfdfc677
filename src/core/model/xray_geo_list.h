#pragma once

// The index kept beside each routing-data file (same name, ".json"): its categories and
// entry counts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

struct XrayGeoListCodes {
  std::optional<std::string> code;        // a category name inside the file
  std::optional<std::int64_t> ruleCount;  // entries in that category

  Json toJson() const;
  static XrayGeoListCodes fromJson(const Json& json);
  bool operator==(const XrayGeoListCodes&) const = default;
};

struct XrayGeoList {
  std::optional<std::vector<XrayGeoListCodes>> codes;
  std::optional<std::int64_t> categoryCount;  // number of categories in the file
  std::optional<std::int64_t> ruleCount;      // entries over all categories

  Json toJson() const;
  static XrayGeoList fromJson(const Json& json);
  bool operator==(const XrayGeoList&) const = default;
};

}  // namespace tovik
