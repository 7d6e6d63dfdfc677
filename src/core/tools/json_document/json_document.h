#pragma once

// One JSON text with the position questions editors, failure notices and the local API ask:
// offsets to lines and columns and back (UTF-16 code units), the stretch of text a diagnostic
// refers to (by offset or by JSON path), and the strict syntax error. Immutable; the line
// starts, the tolerant tree and the syntax error are computed on first use and kept.

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/errors/errors.h"
#include "core/tools/json_tokens/json_tokens.h"

namespace tovik {

struct JsonSourcePosition {
  qsizetype line = 0;
  qsizetype column = 0;
  bool operator==(const JsonSourcePosition&) const = default;
};

struct JsonSourceRange {
  qsizetype start = 0;
  qsizetype end = 0;
  bool operator==(const JsonSourceRange&) const = default;
};

class JsonDocument {
 public:
  explicit JsonDocument(QString text);
  ~JsonDocument();
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  const QString& text() const { return text_; }

  JsonSourcePosition positionAt(qsizetype offset) const;
  qsizetype offsetAt(qsizetype line, qsizetype column) const;
  std::optional<JsonSourceRange> rangeForDiagnostic(const JsonDiagnostic& diagnostic) const;
  const std::optional<JsonDiagnostic>& syntaxError() const;

  // One node of the tolerant tree that survives typing mistakes.
  struct SourceNode {
    JsonTokenKind kind;
    qsizetype start = 0;
    qsizetype end = 0;
    // Object members by key in order of first appearance; a repeated key has several nodes.
    std::vector<std::pair<QString, std::vector<std::unique_ptr<SourceNode>>>> members;
    std::vector<std::unique_ptr<SourceNode>> items;
    JsonSourceRange range() const { return {start, end}; }
    const std::vector<std::unique_ptr<SourceNode>>* membersNamed(const QString& key) const;
  };

  // Exposed for tests of the tolerant tree; editors use rangeForDiagnostic.
  const SourceNode* nodeForPath(const JsonPath& path) const;

 private:
  const std::vector<qsizetype>& lineStarts() const;
  const SourceNode* root() const;

  QString text_;
  mutable std::optional<std::vector<qsizetype>> lineStarts_;
  mutable bool rootBuilt_ = false;
  mutable std::unique_ptr<SourceNode> root_;
  mutable bool syntaxChecked_ = false;
  mutable std::optional<JsonDiagnostic> syntaxError_;
};

}  // namespace tovik
