#pragma once

// The member keys offered inside the objects of an Xray configuration, by object path and
// editor kind, in the order they are offered.

#include <QStringList>

#include "core/errors/errors.h"
#include "service/shared/json_editing/json_editor_kind.h"
#include "service/shared/json_editing/json_shape.h"

namespace tovik::json_catalogue {

QStringList fields(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape);

}  // namespace tovik::json_catalogue
