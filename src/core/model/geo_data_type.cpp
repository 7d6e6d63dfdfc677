/*
 * Maps each routing-data kind to its text code and back, the reverse search going through the
 * forward mapping so that both directions agree.
 */
#include "core/model/geo_data_type.h"

#include "core/errors/errors.h"

namespace tovik {

const char* geoDataTypeCode(GeoDataType type) {
  switch (type) {
    case GeoDataType::domain: return "domain";
    case GeoDataType::ip: return "ip";
  }
  // Reached only by a value outside the enumerators, for example one cast from an integer.
  return "domain";
}

GeoDataType geoDataTypeFromCode(std::string_view code) {
  // Tries the kinds listed in kGeoDataTypes, so a new enumerator must be added there too or its
  // code is refused here.
  for (GeoDataType type : kGeoDataTypes) {
    if (code == geoDataTypeCode(type)) return type;
  }
  throw FormatError("Invalid Geodata type");
}

}  // namespace tovik
