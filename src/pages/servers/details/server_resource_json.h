#pragma once

// The stored configuration text of one server row as its details page shows it: an outbound
// row's outbound written with two-space indentation; any other row's stored text exactly as
// stored, once it is known to be a JSON object.

#include <QString>

#include "core/db/core_config_row.h"

namespace tovik {

// Raises FormatError "Configuration database data is empty" or "Configuration root must be a
// JSON object", or the reading's own failure.
QString serverResourceJsonText(const CoreConfigData& row);

}  // namespace tovik
