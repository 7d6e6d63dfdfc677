#pragma once

// The string values offered for a member or array element of an Xray configuration: fixed
// vocabularies, the document's own tags, and routing-data suggestions for domain and IP fields.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/errors/errors.h"
#include "service/shared/json_editing/json_editor_kind.h"
#include "service/shared/json_editing/json_shape.h"

namespace tovik::json_catalogue {

QStringList values(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape,
                   const QStringList& domainSuggestions, const QStringList& ipSuggestions);

// "domain" or "ip" when the value position is a routing-data field, else nothing.
std::optional<QString> geodataType(const JsonPath& path, const JsonShape& shape, JsonEditorKind kind);

// False for the tags the application manages itself in routing templates.
bool publicTag(const QString& tag);

}  // namespace tovik::json_catalogue
