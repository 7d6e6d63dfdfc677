#pragma once

// What a routing-data source is: the two default sources, the rule that keeps their identities
// reserved, and the summaries that screens build from published sources.

#include <QString>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/db/geo_data_row.h"
#include "core/model/geo_data_type.h"
#include "core/model/xray_geo_list.h"

namespace tovik {

inline constexpr const char* kReservedIdentityOccupied = "Reserved routing data identity is occupied";

// The host that serves the latest release assets of the two default sources.
inline constexpr const char* kDefaultGeoDataHost = "github.com";

struct DefaultGeoDataSource {
  std::int64_t id;
  const char* name;
  GeoDataType type;
  const char* path;  // on the release host

  QString url() const;
  QString dataFile() const { return QString::fromLatin1(name) + QStringLiteral(".dat"); }
  QString indexFile() const { return QString::fromLatin1(name) + QStringLiteral(".json"); }
};

// In the order installation and updates process them.
inline constexpr std::array<DefaultGeoDataSource, 2> kDefaultGeoDataSources = {{
    {-1, "geoip", GeoDataType::ip, "/v2fly/geoip/releases/latest/download/geoip.dat"},
    {-2, "geosite", GeoDataType::domain, "/v2fly/domain-list-community/releases/latest/download/dlc.dat"},
}};

// StateError "Reserved routing data identity is occupied" when a row below id 1 is not one of
// the defaults (same id, name and type) or a custom row is named geoip or geosite (any case).
void checkDefaultRows(const std::vector<GeoDataData>& rows);

// A published source with its data file's size, or the failure met while checking its files.
struct GeoDataFile {
  GeoDataData row;
  std::optional<qint64> size;
  std::exception_ptr error;

  // The rule value selecting one category: "geoip:cn" for a default source, else
  // "ext:<name>.dat:<code>".
  QString reference(const QString& code) const;
  // The host of the row's address, or the address text when it does not parse.
  QString sourceHost() const;
};

// The same with the validated index.
struct PublishedGeoData : GeoDataFile {
  XrayGeoList index;
};

}  // namespace tovik
