#include "service/shared/json_editing/json_editing.h"

#include "core/tools/json_tokens/json_token_index.h"
#include "service/shared/json_editing/json_completion_candidates.h"
#include "service/shared/json_editing/json_token_shape.h"

namespace tovik {

namespace {

// The editor asks after every keystroke and caret move, nearly always about a text that differs
// from the previous one by a few code units. Keeping the last text's tokens lets a request on a
// document of several megabytes rescan only around the edit; the answer is the same as from a
// fresh scan. One per thread, as requests come from the UI thread.
struct CompletionWorkspace {
  JsonTokenIndex tokens;
  JsonTokenShape shape;  // its buffers are reused from request to request
  // What the shape was built for: typing inside the string under the caret changes no token's
  // kind, so the shape (built from the kinds; values are read from the tokens when asked) and
  // the caret's path (the keys around it, not its own text) still hold.
  std::optional<std::uint64_t> shapeStructure;
  std::size_t shapeCaret = 0;

  bool shapeHolds(std::size_t caretToken) const {
    const auto retexted = tokens.retextedToken();
    return shapeStructure == tokens.structureVersion() && shapeCaret == caretToken &&
           (!retexted || *retexted == caretToken);
  }
};

CompletionWorkspace& workspace() {
  thread_local CompletionWorkspace instance;
  return instance;
}

}  // namespace

std::vector<JsonCompletion> JsonEditing::complete(const QString& text, qsizetype offset, JsonEditorKind kind,
                                                  const QStringList& domainSuggestions,
                                                  const QStringList& ipSuggestions,
                                                  std::optional<std::uint64_t> textRevision) {
  if (offset < 0 || offset > text.size()) return {};
  CompletionWorkspace& work = workspace();
  work.tokens.update(text, textRevision);

  const auto tokenIndex = work.tokens.stringEndingAt(offset);
  if (!tokenIndex) return {};
  const JsonTokenIndex::Token& token = work.tokens.tokens()[*tokenIndex];
  // An unterminated string is completed only when it runs to the end of the text.
  if (!token.hasValue || (!token.complete && token.end < text.size())) return {};

  if (!work.shapeHolds(*tokenIndex)) {
    work.shape.build(work.tokens, *tokenIndex);
    work.shapeStructure = work.tokens.structureVersion();
    work.shapeCaret = *tokenIndex;
  }
  const auto& location = work.shape.caretLocation();
  if (!location) return {};
  const json_catalogue::TypedString typed{location->path, location->isKey, *work.tokens.value(*tokenIndex),
                                          token.start + 1, offset};
  return json_catalogue::suggestions(work.shape, typed, kind, domainSuggestions, ipSuggestions);
}

}  // namespace tovik
