/*
 * Picks the catalogue's keys or values for the caret's place, then drops duplicates and what does
 * not fit the typed text, sorts routing data by closeness and cuts the list. The filter runs
 * before the cut, so typing more can bring up candidates that were cut before.
 */
#include "service/shared/json_editing/json_completion_candidates.h"

#include <algorithm>
#include <set>

#include "core/tools/json_tokens/json_string_literal.h"
#include "service/shared/json_editing/json_key_catalogue.h"
#include "service/shared/json_editing/json_value_catalogue.h"

namespace tovik::json_catalogue {

namespace {

// Rank of a routing-data candidate: 0 for an exact match of the whole value or of its part
// after the last colon, 1 when that part starts with the needle, 2 otherwise.
int routingDataRank(const QString& candidate, const QString& needle) {
  // The needle must already be lower case. For "google", "geosite:google" ranks 0,
  // "geosite:google-ads" 1 and "geosite:mygoogle" 2.
  const QString lower = candidate.toLower();
  const qsizetype colon = lower.lastIndexOf(u':');
  const QString tail = colon < 0 ? lower : lower.mid(colon + 1);
  if (lower == needle || tail == needle) return 0;
  if (tail.startsWith(needle)) return 1;
  return 2;
}

}  // namespace

std::vector<JsonCompletion> suggestions(const JsonShape& shape, const TypedString& string, JsonEditorKind kind,
                                        const QStringList& domainSuggestions, const QStringList& ipSuggestions) {
  QStringList candidates;
  std::set<QString> excluded;
  if (string.isKey) {
    candidates = fields(string.path, kind, shape);
    excluded = shape.keysAt(string.path);
  } else {
    candidates = values(string.path, kind, shape, domainSuggestions, ipSuggestions);
  }
  const bool routingData = !string.isKey && geodataType(string.path, shape, kind);
  const QString& typed = string.typed;
  const QString needle = (routingData ? typed.trimmed() : typed).toLower();

  QStringList kept;
  std::set<QString> seen;
  for (const QString& candidate : candidates) {
    if (!seen.insert(candidate).second) continue;
    // The comparison with the typed text is case-sensitive, so typing "Tag" still offers "tag".
    if (candidate == typed || excluded.count(candidate)) continue;
    const QString lower = candidate.toLower();
    // Routing data may hold the needle anywhere, while the rest must start with it. An empty
    // needle keeps all.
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
    // Keys are not sorted, so the catalogue's own order decides which ones survive the cut.
    if (static_cast<int>(result.size()) == JsonEditing::maxCompletions) break;
    result.push_back({candidate, encodeJsonStringContent(candidate), string.start, string.cursor});
  }
  return result;
}

}  // namespace tovik::json_catalogue
