/*
 * Answers a completion request in stages: the workspace brings its tokens to the text, the string
 * at the caret is looked up, a shape is built or reused for it, and the catalogue turns its place
 * and typed text into suggestions. The order matters, since token indexes and the shape describe
 * the tokens as last updated. Preparing ahead fills the same shape cache, so a later request at
 * that caret can skip the build.
 */
#include "service/shared/json_editing/json_editing.h"

#include "service/shared/json_editing/json_completion_candidates.h"

namespace tovik {

namespace {

// One per thread, for callers without a workspace of their own.
JsonCompletionWorkspace& threadWorkspace() {
  // Lives as long as its thread, so successive calls without a workspace reuse its tokens and
  // shape, and two threads never share one.
  thread_local JsonCompletionWorkspace instance;
  return instance;
}

}  // namespace

std::shared_ptr<JsonCompletionWorkspace> JsonCompletionWorkspace::prepared(const QString& text, qsizetype offset,
                                                                           std::optional<std::uint64_t> textRevision) {
  auto work = std::make_shared<JsonCompletionWorkspace>();
  work->tokens_.update(text, textRevision);
  work->prepareAt(offset);
  return work;
}

bool JsonCompletionWorkspace::readyAt(const QString& text, qsizetype offset, std::optional<std::uint64_t> textRevision,
                                      std::span<const JsonTextEdit> recentEdits) {
  tokens_.update(text, textRevision, recentEdits);
  // A caret out of range or outside a string counts as ready, because complete returns nothing
  // there before it needs a shape.
  const auto caretToken = offset >= 0 && offset <= text.size() ? tokens_.stringEndingAt(offset) : std::nullopt;
  return !caretToken || shapeHolds(*caretToken);
}

void JsonCompletionWorkspace::prepareAt(qsizetype offset) {
  // Typing follows where the caret stands.
  tokens_.expectEditsAt(offset);
  if (const auto caretToken = tokens_.stringEndingAt(offset)) shapeFor(*caretToken);
}

void JsonCompletionWorkspace::shapeFor(std::size_t caretToken) {
  shape_.build(tokens_, caretToken);
  shapeStructure_ = tokens_.structureVersion();
  shapeCaret_ = caretToken;
  shapeRetexts_ = tokens_.retextCount();
}

bool JsonCompletionWorkspace::shapeHolds(std::size_t caretToken) const {
  // Text typed since the shape was made may only be the caret's own string's: another string
  // may be a key on the caret's path.
  const auto retexted = tokens_.retextedToken();
  // Reuse needs the same structure and the same caret token. Beyond that, either no retext was
  // counted since the build or the reported token is the caret's own: with 4 retexts stored and 6
  // counted now, just the second case can pass.
  return shapeStructure_ == tokens_.structureVersion() && shapeCaret_ == caretToken &&
         (shapeRetexts_ == tokens_.retextCount() || (retexted && *retexted == caretToken));
}

std::vector<JsonCompletion> JsonEditing::complete(const QString& text, qsizetype offset, JsonEditorKind kind,
                                                  const QStringList& domainSuggestions,
                                                  const QStringList& ipSuggestions,
                                                  std::optional<std::uint64_t> textRevision) {
  return complete(threadWorkspace(), text, offset, kind, domainSuggestions, ipSuggestions, textRevision);
}

std::vector<JsonCompletion> JsonEditing::complete(JsonCompletionWorkspace& work, const QString& text, qsizetype offset,
                                                  JsonEditorKind kind, const QStringList& domainSuggestions,
                                                  const QStringList& ipSuggestions,
                                                  std::optional<std::uint64_t> textRevision,
                                                  std::span<const JsonTextEdit> recentEdits) {
  if (offset < 0 || offset > text.size()) return {};
  work.tokens_.update(text, textRevision, recentEdits);

  const auto tokenIndex = work.tokens_.stringEndingAt(offset);
  if (!tokenIndex) return {};
  const JsonTokenIndex::Token token = work.tokens_.token(*tokenIndex);
  // An unterminated string is completed only when it runs to the end of the text.
  if (!token.hasValue || (!token.complete && token.end < text.size())) return {};

  if (!work.shapeHolds(*tokenIndex)) work.shapeFor(*tokenIndex);
  const auto& location = work.shape_.caretLocation();
  if (!location) return {};
  // In the text {"ta with the caret at 4, the token starts at its quote, 1, so the suggestion
  // "tag" replaces the range from 2 to 4.
  const json_catalogue::TypedString typed{location->path, location->isKey, *work.tokens_.value(*tokenIndex),
                                          token.start + 1, offset};
  return json_catalogue::suggestions(work.shape_, typed, kind, domainSuggestions, ipSuggestions);
}

}  // namespace tovik
