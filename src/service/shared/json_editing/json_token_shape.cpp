#include "service/shared/json_editing/json_token_shape.h"

#include <algorithm>
#include <unordered_map>

namespace tovik {

namespace {

enum class Phase : std::uint8_t { key, colon, value, after };

template <typename T>
void reserveFor(std::vector<T>& buffer, std::size_t bound) {
  if (buffer.capacity() > 2 * bound + 1024) std::vector<T>().swap(buffer);
  buffer.reserve(bound);
}

bool hasSurrogate(QStringView text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

}  // namespace

void JsonTokenShape::build(const JsonTokenIndex& index, std::size_t caretToken) {
  index_ = &index;
  nodes_.clear();
  keys_.clear();
  values_.clear();
  firstRoot_ = kNone;
  caret_.reset();
  // The buffers are kept from request to request, so typing in a large document does not pay
  // for fresh memory each time; they are sized once from the token counts and given back when
  // a much smaller document follows.
  reserveFor(nodes_, index.containerCount());
  reserveFor(keys_, index.stringCount());
  reserveFor(values_, index.stringCount());

  struct Frame {
    Id node;
    bool isObject;
    Phase phase;
    Id keyToken;  // the current member key, kNone when there is none or it does not decode
    std::int64_t index;

    // The place of a value read now, when the frame expects one.
    bool valueElement(Element& element) const {
      if (phase != Phase::value) return false;
      if (!isObject) {
        element = {index, kNone};
        return true;
      }
      if (keyToken == kNone) return false;
      element = {0, keyToken};
      return true;
    }
  };
  std::vector<Frame> stack;

  const std::size_t count = index.size();
  for (std::size_t i = 0; i < count; ++i) {
    const JsonTokenIndex::Token token = index.token(i);
    Frame* top = stack.empty() ? nullptr : &stack.back();
    switch (token.kind) {
      case JsonTokenKind::objectStart:
      case JsonTokenKind::arrayStart: {
        Node added;
        if (top) {
          // A container where no value is expected is not placed, and nothing is pushed.
          if (!top->valueElement(added.element)) break;
          added.parent = top->node;
          top->phase = Phase::after;
        }
        const Id id = static_cast<Id>(nodes_.size());
        Id& head = added.parent == kNone ? firstRoot_ : node(added.parent).firstChild;
        added.nextSibling = head;
        head = id;
        nodes_.push_back(added);
        const bool isObject = token.kind == JsonTokenKind::objectStart;
        stack.push_back({id, isObject, isObject ? Phase::key : Phase::value, kNone, 0});
        break;
      }
      case JsonTokenKind::objectEnd:
      case JsonTokenKind::arrayEnd:
        // Whatever kind of container is open.
        if (!stack.empty()) stack.pop_back();
        break;
      case JsonTokenKind::colon:
        if (top && top->phase == Phase::colon) top->phase = Phase::value;
        break;
      case JsonTokenKind::comma:
        if (top) {
          top->phase = top->isObject ? Phase::key : Phase::value;
          top->keyToken = kNone;
          ++top->index;
        }
        break;
      case JsonTokenKind::string:
      case JsonTokenKind::literal: {
        const Id id = static_cast<Id>(i);
        if (token.kind == JsonTokenKind::string && top && top->phase == Phase::key) {
          if (i == caretToken) caret_ = Location{pathOf(top->node), true};
          top->keyToken = token.hasValue ? id : kNone;
          top->phase = Phase::colon;
          if (token.hasValue) {
            Node& holder = node(top->node);
            keys_.push_back({id, holder.firstKey});
            holder.firstKey = static_cast<Id>(keys_.size() - 1);
          }
          break;
        }
        Element element;
        if (!top || !top->valueElement(element)) break;
        if (i == caretToken) {
          JsonPath path = pathOf(top->node);
          path.push_back(segmentOf(element));
          caret_ = Location{std::move(path), false};
        }
        if (token.kind == JsonTokenKind::string && token.complete && token.hasValue) {
          Node& holder = node(top->node);
          values_.push_back({element, top->node, id, holder.firstValue});
          holder.firstValue = static_cast<Id>(values_.size() - 1);
        }
        top->phase = Phase::after;
        break;
      }
    }
  }
}

JsonPathSegment JsonTokenShape::segmentOf(const Element& element) const {
  if (element.keyToken == kNone) return element.index;
  // Paths hold keys as UTF-8, the way every other path of the editing tools is spelled.
  return tokenValue(element.keyToken).value_or(QString()).toStdString();
}

JsonPath JsonTokenShape::pathOf(Id container) const {
  JsonPath path;
  for (Id n = container; n != kNone && node(n).parent != kNone; n = node(n).parent) {
    path.push_back(segmentOf(node(n).element));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

JsonTokenShape::Step JsonTokenShape::stepOf(const JsonPathSegment& segment) {
  Step step{false, segment, {}};
  if (const auto* key = std::get_if<std::string>(&segment)) step.key = QString::fromStdString(*key);
  return step;
}

std::vector<JsonTokenShape::Step> JsonTokenShape::stepsOf(const JsonPath& path) {
  std::vector<Step> steps;
  steps.reserve(path.size());
  for (const auto& segment : path) steps.push_back(stepOf(segment));
  return steps;
}

std::vector<JsonTokenShape::Step> JsonTokenShape::stepsOf(std::string_view pattern) {
  std::vector<Step> steps;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '.') {
      ++i;
    } else if (pattern.substr(i, 3) == "[*]") {
      steps.push_back({true, std::int64_t{0}, {}});
      i += 3;
    } else {
      std::size_t j = i;
      while (j < pattern.size() && pattern[j] != '.' && pattern[j] != '[') ++j;
      steps.push_back(stepOf(std::string(pattern.substr(i, j - i))));
      i = j;
    }
  }
  return steps;
}

bool JsonTokenShape::sameElement(const Element& element, const Step& step) const {
  if (element.keyToken == kNone) {
    if (step.anyIndex) return true;
    const auto* index = std::get_if<std::int64_t>(&step.segment);
    return index && *index == element.index;
  }
  if (step.anyIndex) return false;
  const auto* key = std::get_if<std::string>(&step.segment);
  if (!key) return false;
  const auto token = static_cast<std::size_t>(element.keyToken);
  std::optional<QString> decoded;
  QStringView text;
  if (const auto plain = index_->plainValue(token)) {
    text = *plain;
  } else {
    decoded = index_->value(token);
    if (!decoded) return false;
    text = *decoded;
  }
  // Keys are compared as the UTF-8 paths compare them. Without surrogates the conversion is
  // one to one, so the UTF-16 texts can be compared directly; a lone surrogate does not survive
  // the conversion, so such a key is converted as the path's key was.
  if (!hasSurrogate(text)) return text == step.key;
  return text.toString().toStdString() == *key;
}

std::vector<JsonTokenShape::Id> JsonTokenShape::nodesAt(const std::vector<Step>& steps, std::size_t depth) const {
  std::vector<Id> current;
  for (Id n = firstRoot_; n != kNone; n = node(n).nextSibling) current.push_back(n);
  for (std::size_t d = 0; d < depth && !current.empty(); ++d) {
    std::vector<Id> next;
    for (const Id parent : current) {
      for (Id n = node(parent).firstChild; n != kNone; n = node(n).nextSibling) {
        if (sameElement(node(n).element, steps[d])) next.push_back(n);
      }
    }
    current = std::move(next);
  }
  return current;
}

std::vector<JsonTokenShape::Id> JsonTokenShape::valuesAt(const std::vector<Step>& steps) const {
  std::vector<Id> records;
  if (steps.empty()) return records;  // a value at the root has no container and is never recorded
  for (const Id id : nodesAt(steps, steps.size() - 1)) {
    for (Id r = node(id).firstValue; r != kNone; r = valueRecord(r).next) {
      if (sameElement(valueRecord(r).element, steps.back())) records.push_back(r);
    }
  }
  std::sort(records.begin(), records.end());  // record order is document order
  return records;
}

QStringList JsonTokenShape::nonEmptyValues(const std::vector<Id>& records) const {
  QStringList result;
  for (const Id r : records) {
    QString value = tokenValue(valueRecord(r).token).value_or(QString());
    if (!value.isEmpty()) result.append(std::move(value));
  }
  return result;
}

std::set<QString> JsonTokenShape::keysAt(const JsonPath& objectPath) const {
  std::set<QString> keys;
  for (const Id id : nodesAt(stepsOf(objectPath), objectPath.size())) {
    for (Id k = node(id).firstKey; k != kNone; k = keyRecord(k).next) {
      if (auto key = tokenValue(keyRecord(k).token)) {
        keys.insert(std::move(*key));
      }
    }
  }
  return keys;
}

std::optional<QString> JsonTokenShape::value(const JsonPath& path) const {
  const std::vector<Id> records = valuesAt(stepsOf(path));
  if (records.size() != 1) return std::nullopt;
  return tokenValue(valueRecord(records.front()).token);
}

QStringList JsonTokenShape::tags(const std::string& section) const {
  if (section == "balancers") return nonEmptyValues(valuesAt(stepsOf(std::string_view("routing.balancers[*].tag"))));
  return nonEmptyValues(valuesAt(stepsOf(section + "[*].tag")));
}

QStringList JsonTokenShape::dnsTags() const {
  std::vector<Id> records = valuesAt(stepsOf(std::string_view("dns.tag")));
  const std::vector<Id> servers = valuesAt(stepsOf(std::string_view("dns.servers[*].tag")));
  records.insert(records.end(), servers.begin(), servers.end());
  std::sort(records.begin(), records.end());
  return nonEmptyValues(records);
}

QStringList JsonTokenShape::loopbackTags() const {
  // The protocol of each outbound index, gathered once: a document with many loopback
  // outbounds must not look each one up separately. An index whose protocol is written more
  // than once has no single protocol.
  struct Protocol {
    int count = 0;
    Id record = kNone;
  };
  std::unordered_map<std::int64_t, Protocol> protocols;
  for (const Id r : valuesAt(stepsOf(std::string_view("outbounds[*].protocol")))) {
    Protocol& protocol = protocols[node(valueRecord(r).node).element.index];
    ++protocol.count;
    protocol.record = r;
  }
  QStringList result;
  for (const Id r : valuesAt(stepsOf(std::string_view("outbounds[*].settings.inboundTag")))) {
    const ValueRecord& record = valueRecord(r);
    const QString tag = tokenValue(record.token).value_or(QString());
    if (tag.isEmpty()) continue;
    // The tag sits in a settings object whose parent is the outbound at outbounds[i].
    const auto it = protocols.find(node(node(record.node).parent).element.index);
    if (it == protocols.end() || it->second.count != 1) continue;
    if (tokenValue(valueRecord(it->second.record).token) == QStringLiteral("loopback")) result.append(tag);
  }
  return result;
}

}  // namespace tovik
