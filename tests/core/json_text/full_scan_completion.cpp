/*
 * Completes JSON at a caret by reading the whole text from scratch, keeping nothing between calls.
 * completeByFullScan first finds the string token whose content ends at the caret, then builds a
 * FullScanShape, whose constructor walks the tokens once with a stack of open containers. That
 * walk records where strings and literals stand, the decoded keys of objects and the string values
 * in document order. The caret's location and the shape then go to the shared catalogue, which
 * picks the suggestions.
 */
#include "full_scan_completion.h"

#include <map>
#include <optional>
#include <unordered_map>

#include "core/tools/json_tokens/json_tokens.h"
#include "service/shared/json_editing/json_completion_candidates.h"
#include "service/shared/json_editing/json_path_pattern.h"
#include "service/shared/json_editing/json_shape.h"

namespace tovik::testing_support {

namespace {

// What a container expects next: objects go key, colon, value, after; arrays use just value and
// after.
enum class Phase { key, colon, value, after };

struct Frame {
  JsonPath path;
  bool isObject = false;
  Phase phase = Phase::key;
  std::optional<QString> key;
  // Counts commas rather than elements, so in [1,,2] the 2 has index 2.
  std::int64_t index = 0;

  std::optional<JsonPath> valuePath() const {
    if (phase != Phase::value) return std::nullopt;
    if (!isObject) return json_paths::child(path, index);
    // A key that could not be decoded leaves its value without a path.
    if (!key) return std::nullopt;
    return json_paths::child(path, key->toStdString());
  }
};

struct Location {
  JsonPath path;
  bool isKey = false;
};

class FullScanShape final : public JsonShape {
 public:
  explicit FullScanShape(const JsonTokenList& tokens) {
    std::vector<Frame> stack;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const JsonToken& token = tokens[i];
      Frame* top = stack.empty() ? nullptr : &stack.back();
      switch (token.kind) {
        case JsonTokenKind::objectStart:
        case JsonTokenKind::arrayStart: {
          JsonPath path;
          if (top) {
            auto valuePath = top->valuePath();
            // Without a path, as for the inner object in {"a" {"b": "c"}}, the container is not
            // pushed: its contents are read against the enclosing frame, which its closing token
            // then pops.
            if (!valuePath) break;
            path = std::move(*valuePath);
            // Must come before push_back, which may reallocate the stack and leave top dangling.
            top->phase = Phase::after;
          }
          const bool isObject = token.kind == JsonTokenKind::objectStart;
          stack.push_back({std::move(path), isObject, isObject ? Phase::key : Phase::value, std::nullopt, 0});
          break;
        }
        case JsonTokenKind::objectEnd:
        case JsonTokenKind::arrayEnd:
          // Closers are not matched to openers by type, and a stray one outside any container is
          // ignored.
          if (!stack.empty()) stack.pop_back();
          break;
        case JsonTokenKind::colon:
          if (top && top->phase == Phase::colon) top->phase = Phase::value;
          break;
        case JsonTokenKind::comma:
          if (top) {
            // Whatever the phase was, a comma starts a fresh member, so reading recovers after a
            // broken one.
            top->phase = top->isObject ? Phase::key : Phase::value;
            top->key.reset();
            ++top->index;
          }
          break;
        case JsonTokenKind::string:
        case JsonTokenKind::literal: {
          const std::optional<QString> value = tokens.value(i);
          if (token.kind == JsonTokenKind::string && top && top->phase == Phase::key) {
            // A key is located by the path of its object, not by that of its own member.
            locations_[i] = {top->path, true};
            top->key = value;
            top->phase = Phase::colon;
            if (value) keys_[json_paths::pathKey(top->path)].insert(*value);
            break;
          }
          if (!top) break;
          auto valuePath = top->valuePath();
          if (!valuePath) break;
          locations_[i] = {*valuePath, false};
          // Literals and unterminated strings get a location but are not recorded as values.
          if (token.kind == JsonTokenKind::string && token.complete && value) {
            values_.push_back({*valuePath, *value});
          }
          top->phase = Phase::after;
          break;
        }
      }
    }
  }

  const Location* locationOf(std::size_t tokenIndex) const {
    auto it = locations_.find(tokenIndex);
    return it == locations_.end() ? nullptr : &it->second;
  }

  std::set<QString> keysAt(const JsonPath& objectPath) const override {
    auto it = keys_.find(json_paths::pathKey(objectPath));
    return it == keys_.end() ? std::set<QString>{} : it->second;
  }

  // A path recorded twice has no value, even when both agree: "protocol": "vless" written twice
  // gives nullopt.
  std::optional<QString> value(const JsonPath& path) const override {
    std::optional<QString> found;
    for (const auto& recorded : values_) {
      if (recorded.path != path) continue;
      if (found) return std::nullopt;
      found = recorded.value;
    }
    return found;
  }

  QStringList tags(const std::string& section) const override {
    if (section == "balancers") return valuesMatching("routing.balancers[*].tag");
    return valuesMatching(section + "[*].tag");
  }

  QStringList dnsTags() const override {
    QStringList result;
    // One loop over both patterns keeps the tags in document order.
    for (const auto& recorded : values_) {
      if (recorded.value.isEmpty()) continue;
      if (json_paths::matches(recorded.path, "dns.tag") || json_paths::matches(recorded.path, "dns.servers[*].tag")) {
        result.append(recorded.value);
      }
    }
    return result;
  }

  QStringList loopbackTags() const override {
    QStringList result;
    for (const auto& recorded : values_) {
      if (recorded.value.isEmpty() || !json_paths::matches(recorded.path, "outbounds[*].settings.inboundTag")) continue;
      // Drops two steps, so outbounds[0].settings.inboundTag becomes outbounds[0], whose protocol
      // is then looked up.
      const JsonPath outbound = json_paths::dropLast(recorded.path, 2);
      if (value(json_paths::child(outbound, "protocol")) == QStringLiteral("loopback")) result.append(recorded.value);
    }
    return result;
  }

 private:
  struct RecordedValue {
    JsonPath path;
    QString value;
  };

  QStringList valuesMatching(std::string_view pattern) const {
    QStringList result;
    for (const auto& recorded : values_) {
      if (!recorded.value.isEmpty() && json_paths::matches(recorded.path, pattern)) result.append(recorded.value);
    }
    return result;
  }

  std::unordered_map<std::size_t, Location> locations_;
  std::unordered_map<std::string, std::set<QString>> keys_;
  std::vector<RecordedValue> values_;
};

}  // namespace

std::vector<JsonCompletion> completeByFullScan(const QString& text, qsizetype offset, JsonEditorKind kind,
                                               const QStringList& domainSuggestions, const QStringList& ipSuggestions) {
  if (offset < 0 || offset > text.size()) return {};
  const JsonTokenList tokens = scanJsonTokens(text);
  std::size_t tokenIndex = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const JsonToken& t = tokens[i];
    if (t.kind != JsonTokenKind::string || t.start >= offset) continue;
    // Token ends are exclusive: a complete "lo" spanning 0 to 4 needs the caret at 3, before its
    // closing quote.
    if (offset == (t.complete ? t.end - 1 : t.end)) {
      tokenIndex = i;
      break;
    }
  }
  if (tokenIndex == tokens.size()) return {};
  const JsonToken& token = tokens[tokenIndex];
  const std::optional<QString> value = tokens.value(tokenIndex);
  // An unterminated string counts only when it runs to the end of the text.
  if (!value || (!token.complete && token.end < text.size())) return {};

  const FullScanShape shape(tokens);
  const Location* location = shape.locationOf(tokenIndex);
  if (!location) return {};
  // The range runs from just after the opening quote to the caret, so the quotes stay outside it.
  const json_catalogue::TypedString typed{location->path, location->isKey, *value, token.start + 1, offset};
  return json_catalogue::suggestions(shape, typed, kind, domainSuggestions, ipSuggestions);
}

}  // namespace tovik::testing_support
