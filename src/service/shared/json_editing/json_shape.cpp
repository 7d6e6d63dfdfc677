/*
 * Walks the tokens once with a stack of open containers and records where keys and string values
 * stand, then answers queries from those records. Each frame tracks whether a key, colon, value or
 * comma comes next, so text that is still being typed can be placed as far as it makes sense.
 * Values are kept in document order, and the tag queries filter that list by path pattern.
 */
#include "service/shared/json_editing/json_shape.h"

#include "service/shared/json_editing/json_path_pattern.h"

namespace tovik {

namespace {

// The phase after means the current member or element has its value; a comma is needed before
// another is placed.
enum class Phase { key, colon, value, after };

struct Frame {
  JsonPath path;
  bool isObject = false;
  Phase phase = Phase::key;
  std::optional<QString> key;
  std::int64_t index = 0;

  // Gives a path only when a value is expected. In an object the key must also have been decoded,
  // otherwise the value cannot be placed.
  std::optional<JsonPath> valuePath() const {
    if (phase != Phase::value) return std::nullopt;
    if (!isObject) return json_paths::child(path, index);
    if (!key) return std::nullopt;
    return json_paths::child(path, key->toStdString());
  }
};

}  // namespace

JsonShape::JsonShape(const std::vector<JsonToken>& tokens) {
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
          if (!valuePath) break;
          path = std::move(*valuePath);
          // The parent must be updated before the push below, which may move the frames and leave
          // top dangling.
          top->phase = Phase::after;
        }
        const bool isObject = token.kind == JsonTokenKind::objectStart;
        stack.push_back({std::move(path), isObject, isObject ? Phase::key : Phase::value, std::nullopt, 0});
        break;
      }
      case JsonTokenKind::objectEnd:
      case JsonTokenKind::arrayEnd:
        // An end token with no open container is ignored.
        if (!stack.empty()) stack.pop_back();
        break;
      case JsonTokenKind::colon:
        if (top && top->phase == Phase::colon) top->phase = Phase::value;
        break;
      case JsonTokenKind::comma:
        if (top) {
          top->phase = top->isObject ? Phase::key : Phase::value;
          // Forgetting the key keeps the next value from being filed under the previous member.
          // The index counts commas, so in [1,,2] the last element stands at index 2.
          top->key.reset();
          ++top->index;
        }
        break;
      case JsonTokenKind::string:
      case JsonTokenKind::literal: {
        if (token.kind == JsonTokenKind::string && top && top->phase == Phase::key) {
          // A key is located at its object's path, with true marking it as a key; a value is
          // located at its own path.
          locations_[i] = {top->path, true};
          top->key = token.value;
          top->phase = Phase::colon;
          if (token.value) keys_[json_paths::pathKey(top->path)].insert(*token.value);
          break;
        }
        if (!top) break;
        auto valuePath = top->valuePath();
        if (!valuePath) break;
        locations_[i] = {*valuePath, false};
        // Literals and unfinished strings get a location but no recorded value, so value() does
        // not see them.
        if (token.kind == JsonTokenKind::string && token.complete && token.value) {
          values_.push_back({*valuePath, *token.value});
        }
        top->phase = Phase::after;
        break;
      }
    }
  }
}

// Returns nothing for punctuation and for tokens that could not be placed.
const JsonShape::Location* JsonShape::locationOf(std::size_t tokenIndex) const {
  auto it = locations_.find(tokenIndex);
  return it == locations_.end() ? nullptr : &it->second;
}

const std::set<QString>* JsonShape::keysAt(const JsonPath& objectPath) const {
  auto it = keys_.find(json_paths::pathKey(objectPath));
  return it == keys_.end() ? nullptr : &it->second;
}

std::optional<QString> JsonShape::value(const JsonPath& path) const {
  std::optional<QString> found;
  for (const auto& recorded : values_) {
    if (recorded.path != path) continue;
    // A second record at the same path makes the answer ambiguous, even when both texts are equal.
    if (found) return std::nullopt;
    found = recorded.value;
  }
  return found;
}

QStringList JsonShape::valuesMatching(std::string_view pattern) const {
  QStringList result;
  for (const auto& recorded : values_) {
    if (!recorded.value.isEmpty() && json_paths::matches(recorded.path, pattern)) result.append(recorded.value);
  }
  return result;
}

// Balancers are the one section looked up under routing; any other name is taken as a top-level
// array, so "inbounds" becomes "inbounds[*].tag".
QStringList JsonShape::tags(const std::string& section) const {
  if (section == "balancers") return valuesMatching("routing.balancers[*].tag");
  return valuesMatching(section + "[*].tag");
}

QStringList JsonShape::dnsTags() const {
  QStringList result;
  // One pass testing both patterns keeps the tags in document order, which joining two separate
  // searches would not ensure.
  for (const auto& recorded : values_) {
    if (recorded.value.isEmpty()) continue;
    if (json_paths::matches(recorded.path, "dns.tag") || json_paths::matches(recorded.path, "dns.servers[*].tag")) {
      result.append(recorded.value);
    }
  }
  return result;
}

QStringList JsonShape::loopbackTags() const {
  QStringList result;
  for (const auto& recorded : values_) {
    if (recorded.value.isEmpty() || !json_paths::matches(recorded.path, "outbounds[*].settings.inboundTag")) continue;
    // Dropping settings and inboundTag from outbounds[3].settings.inboundTag leaves outbounds[3],
    // whose protocol decides. An outbound with a repeated protocol is left out, since value() then
    // returns nothing.
    const JsonPath outbound = json_paths::dropLast(recorded.path, 2);
    if (value(json_paths::child(outbound, "protocol")) == QStringLiteral("loopback")) result.append(recorded.value);
  }
  return result;
}

}  // namespace tovik
