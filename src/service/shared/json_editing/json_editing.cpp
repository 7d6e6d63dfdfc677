#include "service/shared/json_editing/json_editing.h"

#include <algorithm>
#include <set>

#include "core/tools/json_tokens/json_string_literal.h"
#include "core/tools/json_tokens/json_tokens.h"
#include "service/shared/json_editing/json_key_catalogue.h"
#include "service/shared/json_editing/json_shape.h"
#include "service/shared/json_editing/json_value_catalogue.h"

namespace tovik {

namespace {

// Rank of a routing-data candidate: 0 for an exact match of the whole value or of its part
// after the last colon, 1 when that part starts with the needle, 2 otherwise.
int routingDataRank(const QString& candidate, const QString& needle) {
  const QString lower = candidate.toLower();
  const qsizetype colon = lower.lastIndexOf(u':');
  const QString tail = colon < 0 ? lower : lower.mid(colon + 1);
  if (lower == needle || tail == needle) return 0;
  if (tail.startsWith(needle)) return 1;
  return 2;
}

}  // namespace

std::vector<JsonCompletion> JsonEditing::complete(const QString& text, qsizetype offset, JsonEditorKind kind,
                                                  const QStringList& domainSuggestions,
                                                  const QStringList& ipSuggestions) {
  if (offset < 0 || offset > text.size()) return {};
  const std::vector<JsonToken> tokens = scanJsonTokens(text);

  std::size_t tokenIndex = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const JsonToken& t = tokens[i];
    if (t.kind != JsonTokenKind::string || t.start >= offset) continue;
    if (offset == (t.complete ? t.end - 1 : t.end)) {
      tokenIndex = i;
      break;
    }
  }
  if (tokenIndex == tokens.size()) return {};
  const JsonToken& token = tokens[tokenIndex];
  // An unterminated string is completed only when it runs to the end of the text.
  if (!token.value || (!token.complete && token.end < text.size())) return {};

  const JsonShape shape(tokens);
  const JsonShape::Location* location = shape.locationOf(tokenIndex);
  if (!location) return {};

  QStringList candidates;
  std::set<QString> excluded;
  if (location->isKey) {
    candidates = json_catalogue::fields(location->path, kind, shape);
    if (const auto* keys = shape.keysAt(location->path)) excluded = *keys;
  } else {
    candidates = json_catalogue::values(location->path, kind, shape, domainSuggestions, ipSuggestions);
  }
  const bool routingData = !location->isKey && json_catalogue::geodataType(location->path, shape, kind);
  const QString typed = *token.value;
  const QString needle = (routingData ? typed.trimmed() : typed).toLower();

  QStringList kept;
  std::set<QString> seen;
  for (const QString& candidate : candidates) {
    if (!seen.insert(candidate).second) continue;
    if (candidate == typed || excluded.count(candidate)) continue;
    const QString lower = candidate.toLower();
    if (routingData ? !lower.contains(needle) : !lower.startsWith(needle)) continue;
    kept << candidate;
  }
  if (routingData) {
    std::stable_sort(kept.begin(), kept.end(), [&](const QString& a, const QString& b) {
      const int ra = routingDataRank(a, needle);
      const int rb = routingDataRank(b, needle);
      if (ra != rb) return ra < rb;
      return a < b;  // code-unit order
    });
  }

  std::vector<JsonCompletion> result;
  for (const QString& candidate : kept) {
    if (static_cast<int>(result.size()) == maxCompletions) break;
    result.push_back({candidate, encodeJsonStringContent(candidate), token.start + 1, offset});
  }
  return result;
}

}  // namespace tovik
