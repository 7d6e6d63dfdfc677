#pragma once

// Completion for the JSON editors: while the cursor stands at the end of a JSON string, offer
// at most ten keys or values for that place of an Xray configuration.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/tools/json_tokens/json_token_index.h"
#include "service/shared/json_editing/json_editor_kind.h"
#include "service/shared/json_editing/json_token_shape.h"

namespace tovik {

struct JsonCompletion {
  QString value;        // as shown to the user
  QString text;         // to insert: the JSON string encoding of value without its quotes
  qsizetype start = 0;  // just after the opening quote
  qsizetype end = 0;    // the cursor
  bool operator==(const JsonCompletion&) const = default;
};

// What completion keeps of the last text it was asked about: its tokens and the shape built
// from them. An editor asks after every keystroke and caret move, nearly always about a text
// that differs from the previous one by a few code units, so a request on a document of several
// megabytes rescans only around the edit; the answer is the same as from a fresh scan.
class JsonCompletionWorkspace {
 public:
  JsonCompletionWorkspace() = default;
  // The shape points into the tokens: a workspace stays where it was made.
  JsonCompletionWorkspace(const JsonCompletionWorkspace&) = delete;
  JsonCompletionWorkspace& operator=(const JsonCompletionWorkspace&) = delete;

  // A workspace made for `text` (at `textRevision`, when given) with the caret at `offset`,
  // holding what a request there needs: made on a worker, it spares the UI thread a scan of a
  // large text that arrived whole.
  static std::shared_ptr<JsonCompletionWorkspace> prepared(const QString& text, qsizetype offset,
                                                           std::optional<std::uint64_t> textRevision = std::nullopt);

  const JsonTokenIndex& tokens() const { return tokens_; }

  // Brings the tokens to `text` (as a request does) and tells whether a request at `offset`
  // would find its shape made already.
  bool readyAt(const QString& text, qsizetype offset, std::optional<std::uint64_t> textRevision = std::nullopt,
               std::span<const JsonTextEdit> recentEdits = {});
  // Makes the shape for a request at `offset` of the text the tokens hold, and readies the
  // tokens for edits there (on a worker, while nothing else uses the workspace).
  void prepareAt(qsizetype offset);

 private:
  friend class JsonEditing;
  bool shapeHolds(std::size_t caretToken) const;
  // Builds the shape for the string token under the caret.
  void shapeFor(std::size_t caretToken);

  JsonTokenIndex tokens_;
  JsonTokenShape shape_;  // its buffers are reused from request to request
  // What the shape was built for: typing inside the string under the caret changes no token's
  // kind, so the shape (built from the kinds; values are read from the tokens when asked) and
  // the caret's path (the keys around it, not its own text) still hold.
  std::optional<std::uint64_t> shapeStructure_;
  std::size_t shapeCaret_ = 0;
  // The retexts the shape has seen: one typed elsewhere before it was built is in it.
  std::uint64_t shapeRetexts_ = 0;
};

class JsonEditing {
 public:
  static constexpr int maxCompletions = 10;

  // Never fails, and the answer depends on the arguments alone. The suggestion lists hold
  // routing-data rule values for domain and IP fields (editors without routing data pass empty
  // lists). `textRevision`, when given, names the text's state uniquely in the process (an
  // editor's revision): a request on the same revision as the last one compares no text, and
  // `recentEdits` (the editor's latest edits, in order) bring the tokens from the last request's
  // revision to this one without comparing the texts. Without a workspace, the one of the
  // calling thread is used.
  static std::vector<JsonCompletion> complete(const QString& text, qsizetype offset, JsonEditorKind kind,
                                              const QStringList& domainSuggestions, const QStringList& ipSuggestions,
                                              std::optional<std::uint64_t> textRevision = std::nullopt);
  static std::vector<JsonCompletion> complete(JsonCompletionWorkspace& workspace, const QString& text, qsizetype offset,
                                              JsonEditorKind kind, const QStringList& domainSuggestions,
                                              const QStringList& ipSuggestions,
                                              std::optional<std::uint64_t> textRevision = std::nullopt,
                                              std::span<const JsonTextEdit> recentEdits = {});
};

}  // namespace tovik
