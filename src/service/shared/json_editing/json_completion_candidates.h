#pragma once

// The last step of completion, once the string under the cursor has been placed at its JSON
// path: the catalogue's candidates for that place, filtered by the typed text, ranked for
// routing-data fields and cut to ten.

#include <QString>
#include <QStringList>
#include <vector>

#include "core/errors/errors.h"
#include "service/shared/json_editing/json_editing.h"
#include "service/shared/json_editing/json_editor_kind.h"
#include "service/shared/json_editing/json_shape.h"

namespace tovik::json_catalogue {

struct TypedString {
  JsonPath path;  // for a key, the path of its object; for a value, the value's own path
  bool isKey = false;
  QString typed;        // the decoded text typed so far
  qsizetype start = 0;  // just after the opening quote
  qsizetype cursor = 0;
};

std::vector<JsonCompletion> suggestions(const JsonShape& shape, const TypedString& string, JsonEditorKind kind,
                                        const QStringList& domainSuggestions, const QStringList& ipSuggestions);

}  // namespace tovik::json_catalogue
