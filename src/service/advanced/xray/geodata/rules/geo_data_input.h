#pragma once

// One routing-data source to add, import or restore, and the rules its file name and download
// address must follow. These rules are pure, so the routing documents and the routing-data
// store share this one implementation.

#include <QString>
#include <QUrl>
#include <string>

#include "core/model/geo_data_type.h"

namespace tovik {

inline constexpr const char* kInvalidCustomGeoDataFileName = "Invalid custom Geodata filename";
inline constexpr const char* kHttpsGeoDataUrlRequired = "An HTTPS Geodata URL is required";

struct GeoDataInput {
  std::string file;  // canonical: a stem followed by ".dat"
  GeoDataType type = GeoDataType::domain;
  std::string url;

  // canonicalFileName(file) without ".dat".
  std::string name() const;
  bool operator==(const GeoDataInput&) const = default;

  // The text trimmed, with one trailing ".dat" (any case) replaced by ".dat". FormatError
  // "Invalid custom Geodata filename" when the result is not a plain, safe, portable file name
  // of at most 255 characters, or names one of the default files.
  static std::string canonicalFileName(const std::string& text);
  // The text when it is already canonical (exactly), else the same FormatError.
  static std::string referenceFileName(const std::string& text);
  // The parsed address of an https URL with a host and without white space, user information
  // or fragment; FormatError "An HTTPS Geodata URL is required" otherwise. No trimming.
  static QUrl httpsUri(const std::string& text);
};

}  // namespace tovik
