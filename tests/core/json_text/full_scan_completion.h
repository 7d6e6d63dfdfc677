#pragma once

// Completion the plain way, as the reference for the indexed one: every request scans the
// whole text, decodes every string and spells out the path of every token.

#include <QString>
#include <QStringList>
#include <vector>

#include "service/shared/json_editing/json_editing.h"

namespace tovik::testing_support {

std::vector<JsonCompletion> completeByFullScan(const QString& text, qsizetype offset, JsonEditorKind kind,
                                               const QStringList& domainSuggestions, const QStringList& ipSuggestions);

}  // namespace tovik::testing_support
