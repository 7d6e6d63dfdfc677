#pragma once

// Completion for the JSON editors: while the cursor stands at the end of a JSON string, offer
// at most ten keys or values for that place of an Xray configuration.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "service/shared/json_editing/json_editor_kind.h"

namespace tovik {

struct JsonCompletion {
  QString value;        // as shown to the user
  QString text;         // to insert: the JSON string encoding of value without its quotes
  qsizetype start = 0;  // just after the opening quote
  qsizetype end = 0;    // the cursor
  bool operator==(const JsonCompletion&) const = default;
};

class JsonEditing {
 public:
  static constexpr int maxCompletions = 10;

  // Never fails, and the answer depends on the arguments alone. The suggestion lists hold
  // routing-data rule values for domain and IP fields (editors without routing data pass empty
  // lists). The tokens of the last text are kept per thread, so that a request on a large
  // document that differs from the previous one by an edit rescans only around the edit.
  // `textRevision`, when given, names the text's state uniquely in the process (an editor's
  // revision): a request on the same revision as the last one compares no text.
  static std::vector<JsonCompletion> complete(const QString& text, qsizetype offset, JsonEditorKind kind,
                                              const QStringList& domainSuggestions, const QStringList& ipSuggestions,
                                              std::optional<std::uint64_t> textRevision = std::nullopt);
};

}  // namespace tovik
