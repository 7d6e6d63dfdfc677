#pragma once

// Path predicates shared by the key and value catalogues: which object of an Xray
// configuration a JSON path denotes (stream settings, TLS settings, mask elements and so on).

#include <QString>
#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "service/shared/json_editing/json_editor_kind.h"
#include "service/shared/json_editing/json_shape.h"

namespace tovik::json_catalogue {

// The single "protocol" value of the object at the path.
std::optional<QString> protocolOf(const JsonPath& objectPath, const JsonShape& shape);
bool protocolIs(const JsonPath& objectPath, const JsonShape& shape, const char* protocol);

bool streamSettingsPath(const JsonPath& path, JsonEditorKind kind);
bool streamSettingsChildPath(const JsonPath& path, JsonEditorKind kind, std::string_view child);
bool socketSettingsPath(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape);
bool tlsSettingsPath(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape);
bool xdnsResolverPath(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape);
bool quicSettingsPath(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape);
bool maskElementPath(const JsonPath& path, JsonEditorKind kind, std::string_view direction);
std::optional<QString> maskType(const JsonPath& path, const JsonShape& shape, JsonEditorKind kind,
                                std::string_view direction);
std::optional<QString> udpMaskType(const JsonPath& path, const JsonShape& shape, JsonEditorKind kind);
bool advancedFreedomMaskPath(const JsonPath& path, const JsonShape& shape);
std::optional<JsonPath> xhttpConfigPath(const JsonPath& path, JsonEditorKind kind);
bool xdriveTemplatePath(const JsonPath& path, JsonEditorKind kind);
bool xdriveTemplateOperationPath(const JsonPath& path, JsonEditorKind kind);
bool freedomSettingsPath(const JsonPath& path, const JsonShape& shape, JsonEditorKind kind);
bool isFreedomRule(const JsonPath& path, const JsonShape& shape, JsonEditorKind kind);
bool isDnsRule(const JsonPath& path, const JsonShape& shape);
bool managedProxyBalancer(const JsonPath& path, const JsonShape& shape);

// The keys of a user or account object, possibly none.
QStringList accountFields(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape);

}  // namespace tovik::json_catalogue
