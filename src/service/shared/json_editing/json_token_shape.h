#pragma once

// The shape of an indexed JSON text, made by one pass over its tokens that allocates little:
// every container becomes a node that knows its parent and its place in it, and every key and
// complete string value is filed under the node that holds it. Paths are spelled out only for
// the string under the cursor and for the few paths the catalogues ask about, so a request on
// a document of several megabytes costs one walk over the token list.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/tools/json_tokens/json_token_index.h"
#include "service/shared/json_editing/json_shape.h"

namespace tovik {

class JsonTokenShape final : public JsonShape {
 public:
  struct Location {
    // For a key, the path of the object that holds it; for a value, the value's own path.
    JsonPath path;
    bool isKey = false;
  };

  // Walks the tokens of `index`, which must outlive the shape and stay unchanged while it is
  // used; the location of the token at `caretToken` is kept when the walk places it.
  void build(const JsonTokenIndex& index, std::size_t caretToken);
  const std::optional<Location>& caretLocation() const { return caret_; }

  std::set<QString> keysAt(const JsonPath& objectPath) const override;
  std::optional<QString> value(const JsonPath& path) const override;
  QStringList tags(const std::string& section) const override;
  QStringList dnsTags() const override;
  QStringList loopbackTags() const override;

 private:
  using Id = std::int64_t;
  static constexpr Id kNone = -1;

  // A node's place in its parent, or the place of a value: an array index, or a key given by
  // the string token that holds it.
  struct Element {
    std::int64_t index = 0;
    Id keyToken = kNone;
  };
  struct Node {
    Id parent = kNone;
    Element element;
    Id firstChild = kNone;
    Id nextSibling = kNone;
    Id firstKey = kNone;
    Id firstValue = kNone;
  };
  struct KeyRecord {
    Id token;
    Id next;
  };
  struct ValueRecord {
    Element element;
    Id node;  // the container that holds the value
    Id token;
    Id next;
  };
  // One element of a path or pattern being looked up; `anyIndex` stands for "*".
  struct Step {
    bool anyIndex = false;
    JsonPathSegment segment;
    QString key;  // the segment's key as UTF-16, for comparing without conversion
  };

  static Step stepOf(const JsonPathSegment& segment);
  static std::vector<Step> stepsOf(const JsonPath& path);
  // A pattern in the catalogues' notation ("outbounds[*].tag"); keys there are ASCII.
  static std::vector<Step> stepsOf(std::string_view pattern);
  bool sameElement(const Element& element, const Step& step) const;
  std::vector<Id> nodesAt(const std::vector<Step>& steps, std::size_t depth) const;
  // Value records whose path matches the steps, in document order.
  std::vector<Id> valuesAt(const std::vector<Step>& steps) const;
  QStringList nonEmptyValues(const std::vector<Id>& records) const;
  JsonPath pathOf(Id container) const;
  const Node& node(Id id) const { return nodes_[static_cast<std::size_t>(id)]; }
  Node& node(Id id) { return nodes_[static_cast<std::size_t>(id)]; }
  const KeyRecord& keyRecord(Id id) const { return keys_[static_cast<std::size_t>(id)]; }
  const ValueRecord& valueRecord(Id id) const { return values_[static_cast<std::size_t>(id)]; }
  std::optional<QString> tokenValue(Id token) const { return index_->value(static_cast<std::size_t>(token)); }
  JsonPathSegment segmentOf(const Element& element) const;

  const JsonTokenIndex* index_ = nullptr;
  std::vector<Node> nodes_;
  Id firstRoot_ = kNone;
  std::vector<KeyRecord> keys_;
  std::vector<ValueRecord> values_;
  std::optional<Location> caret_;
};

}  // namespace tovik
