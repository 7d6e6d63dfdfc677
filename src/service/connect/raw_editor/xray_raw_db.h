#pragma once

// The row form of a raw configuration: type "raw", empty tags, and the JSON text as standard
// Base64 of its UTF-8 bytes in the data column.

#include <string>

#include "core/db/core_config_row.h"

namespace tovik::XrayRawDb {

// The JSON text of the row; "" when it has no data.
std::string readFromDbData(const CoreConfigData& row);
// The Base64 form of a text as the data column holds it.
QString encodeData(const std::string& text);
// A new row of that name and text.
CoreConfigCompanion configCompanion(const std::string& name, const std::string& text);

}  // namespace tovik::XrayRawDb
