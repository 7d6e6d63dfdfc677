#pragma once

// Builds an ordered JSON tree from text, for the application and the stand-in core library alike.
//
// The library's own tree builder finds an object's member by searching the members read so far,
// once for every key, so one object of n keys costs n * n / 2 comparisons: a document from outside
// with a single object of 100,000 keys held a worker for seconds, and one of a million for many
// minutes. This builder takes the same events from the same reader, so the accepted texts, the
// exceptions and the byte offsets in them stay exactly as before, and it adds each new member to
// the end of its object directly. A key that appears again keeps the place where it first
// appeared and takes the last value, as before. Small objects are searched member by member,
// which is cheapest for them; an object that grows past a few members gets an ordered index of
// its keys, which bounds every look-up by the logarithm of the object's size whatever keys an
// outside document chooses (a hash index can be flooded with keys made to collide).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik {

class JsonTreeBuilder {
 public:
  using Json = nlohmann::ordered_json;

  // Parses the whole of text; throws what Json::parse throws for the same text.
  static Json parse(std::string_view text) {
    Json root;
    JsonTreeBuilder builder(root);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return root;
  }

  explicit JsonTreeBuilder(Json& root) : root_(root) {}

  bool null() {
    add(nullptr);
    return true;
  }
  bool boolean(bool value) {
    add(value);
    return true;
  }
  bool number_integer(Json::number_integer_t value) {
    add(value);
    return true;
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    add(value);
    return true;
  }
  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
    add(value);
    return true;
  }
  bool string(Json::string_t& value) {
    add(value);
    return true;
  }
  bool binary(Json::binary_t& value) {
    add(std::move(value));
    return true;
  }
  bool start_object(std::size_t /*size*/) {
    open(Json::value_t::object);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) {
    open(Json::value_t::array);
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool key(Json::string_t& key) {
    Container& object = open_.back();
    member_ = &memberFor(object, key);
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*lastToken*/, const Exception& error) {
    throw error;
  }

 private:
  using Object = Json::object_t;
  using Members = std::vector<Object::value_type, Object::allocator_type>;

  // Up to this many members an object is searched member by member.
  static constexpr std::size_t kSearchedMembers = 16;

  // Orders member positions by their keys; a key alone looks up its position.
  struct KeyOrder {
    using is_transparent = void;
    const Members* members;
    std::string_view keyAt(std::size_t position) const { return (*members)[position].first; }
    bool operator()(std::size_t a, std::size_t b) const { return keyAt(a) < keyAt(b); }
    bool operator()(std::size_t a, std::string_view b) const { return keyAt(a) < b; }
    bool operator()(std::string_view a, std::size_t b) const { return a < keyAt(b); }
  };
  using KeyIndex = std::set<std::size_t, KeyOrder>;

  // An array or object being read; an object's index exists once it has grown past the limit.
  struct Container {
    Json* value;
    std::unique_ptr<KeyIndex> index;
  };

  static Members& membersOf(Json& object) { return *object.get_ptr<Object*>(); }

  Json& memberFor(Container& object, const Json::string_t& key) {
    Members& members = membersOf(*object.value);
    if (object.index) {
      // One descent finds the key or the place where it belongs, which is then the hint.
      const auto at = object.index->lower_bound(std::string_view(key));
      if (at != object.index->end() && members[*at].first == key) return members[*at].second;
      members.emplace_back(key, nullptr);
      object.index->emplace_hint(at, members.size() - 1);
      return members.back().second;
    }
    for (auto& member : members) {
      if (member.first == key) return member.second;
    }
    members.emplace_back(key, nullptr);
    if (members.size() > kSearchedMembers) {
      object.index = std::make_unique<KeyIndex>(KeyOrder{&members});
      for (std::size_t i = 0; i < members.size(); ++i) object.index->insert(i);
    }
    return members.back().second;
  }

  void open(Json::value_t type) { open_.push_back(Container{add(type), nullptr}); }

  // Places a value: as the whole document, the next item of the open array, or the member whose
  // key was read last.
  template <class Value>
  Json* add(Value&& value) {
    if (open_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return &root_;
    }
    Json& container = *open_.back().value;
    if (container.is_array()) {
      auto& items = *container.get_ptr<Json::array_t*>();
      items.emplace_back(std::forward<Value>(value));
      return &items.back();
    }
    *member_ = Json(std::forward<Value>(value));
    return member_;
  }

  Json& root_;
  std::vector<Container> open_;
  Json* member_ = nullptr;
};

}  // namespace tovik
