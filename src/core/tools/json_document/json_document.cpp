/*
 * Connects positions in a JSON text with lines, columns and value paths, so that a diagnostic can
 * be shown as a range of the source. A tolerant parser turns the lexer's tokens into a tree of
 * nodes holding text offsets, and keeps what it could read of a broken text. Path look-ups walk
 * that tree, while line look-ups search a list of line starts. The tree, the line starts and the
 * syntax error are each computed on first request and then kept, which relies on the text staying
 * unchanged.
 */
#include "core/tools/json_document/json_document.h"

#include <algorithm>

#include "core/tools/json_document/json_syntax_check.h"

namespace tovik {

namespace {

// Values down to this depth are read; one level deeper and the whole tree is dropped.
constexpr int kMaxTreeDepth = 256;

using Node = JsonDocument::SourceNode;

// Reads the tree straight from the lexer, one token ahead, without a list of every token: only
// the keys of objects are decoded (the tree finds values by key and places values by position).
class SourceParser {
 public:
  // Loads the first token at once. The text is held by reference and must outlive the parser.
  explicit SourceParser(const QString& text) : text_(text) { advance(); }

  std::unique_ptr<Node> parse() {
    auto root = parseValue(0);
    // The enclosing containers return partial nodes even after the depth limit was hit, so the
    // flag, not the root, tells that the tree must be dropped.
    if (tooDeep_) return nullptr;
    return root;
  }

 private:
  bool hasMore() const { return current_.has_value(); }
  // Without a current token reading starts at offset 0, so after construction this may be called
  // only while hasMore() is true; otherwise the text would be read again.
  void advance() { current_ = readJsonToken(text_, current_ ? current_->end : 0); }
  JsonTokenBounds take() {
    const JsonTokenBounds token = *current_;
    advance();
    return token;
  }

  // Recursion is bounded by kMaxTreeDepth, so hostile nesting cannot exhaust the stack.
  std::unique_ptr<Node> parseValue(int depth) {
    if (!hasMore()) return nullptr;
    // The root has depth 0, so a value at depth 256 is still read and one at 257 is refused.
    // Clearing the current token makes hasMore() false, which ends the loop of every enclosing
    // container.
    if (depth > kMaxTreeDepth) {
      tooDeep_ = true;
      current_.reset();
      return nullptr;
    }
    const JsonTokenBounds token = take();
    auto node = std::make_unique<Node>();
    node->kind = token.kind;
    node->start = token.start;
    node->end = token.end;
    switch (token.kind) {
      case JsonTokenKind::objectStart: return parseObject(std::move(node), depth);
      case JsonTokenKind::arrayStart: return parseArray(std::move(node), depth);
      case JsonTokenKind::string:
      case JsonTokenKind::literal: return node;
      // A closing bracket, comma or colon where a value belongs; the token is already consumed,
      // and the null result ends the enclosing container's loop.
      default: return nullptr;
    }
  }

  std::unique_ptr<Node> parseObject(std::unique_ptr<Node> node, int depth) {
    while (hasMore()) {
      const JsonTokenBounds token = take();
      if (token.kind == JsonTokenKind::objectEnd) {
        node->end = token.end;
        return node;
      }
      // Commas are skipped wherever they stand between members, so missing or doubled ones do not
      // stop the reading.
      if (token.kind == JsonTokenKind::comma) continue;
      if (token.kind != JsonTokenKind::string) break;
      const std::optional<QString> key = jsonStringTokenValue(text_, token);
      if (!key || !hasMore() || current_->kind != JsonTokenKind::colon) break;
      advance();
      auto value = parseValue(depth + 1);
      if (!value) break;
      node->end = value->end;
      // Repeated keys share one entry that collects their values in text order: {"a":1,"a":2}
      // gives one member "a" with two values.
      auto it = std::find_if(node->members.begin(), node->members.end(),
                             [&](const auto& member) { return member.first == *key; });
      if (it == node->members.end()) {
        node->members.emplace_back(*key, std::vector<std::unique_ptr<Node>>{});
        it = std::prev(node->members.end());
      }
      it->second.push_back(std::move(value));
    }
    // Reached when the text ends or a token does not fit. The members read so far are kept, and
    // the node is stretched to the end of the text because its closing brace was not found.
    node->end = text_.size();
    return node;
  }

  std::unique_ptr<Node> parseArray(std::unique_ptr<Node> node, int depth) {
    while (hasMore()) {
      // The closing bracket is tested before parseValue, which would consume it and report no
      // value.
      if (current_->kind == JsonTokenKind::arrayEnd) {
        node->end = take().end;
        return node;
      }
      if (current_->kind == JsonTokenKind::comma) {
        advance();
        continue;
      }
      auto item = parseValue(depth + 1);
      if (!item) break;
      node->end = item->end;
      node->items.push_back(std::move(item));
    }
    node->end = text_.size();
    return node;
  }

  const QString& text_;
  std::optional<JsonTokenBounds> current_;
  bool tooDeep_ = false;
};

}  // namespace

// Returns null for an absent key, never an empty list, because the parser adds a key together with
// its first value.
const std::vector<std::unique_ptr<Node>>* Node::membersNamed(const QString& key) const {
  for (const auto& member : members) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

JsonDocument::JsonDocument(QString text) : text_(std::move(text)) {}
JsonDocument::~JsonDocument() = default;

const std::vector<qsizetype>& JsonDocument::lineStarts() const {
  if (!lineStarts_) {
    std::vector<qsizetype> starts{0};
    const qsizetype n = text_.size();
    for (qsizetype i = 0; i < n; ++i) {
      const QChar c = text_[i];
      if (c == u'\r') {
        if (i + 1 < n && text_[i + 1] == u'\n') ++i;
        starts.push_back(i + 1);
      } else if (c == u'\n') {
        starts.push_back(i + 1);
      }
    }
    lineStarts_ = std::move(starts);
  }
  return *lineStarts_;
}

JsonSourcePosition JsonDocument::positionAt(qsizetype offset) const {
  const auto& starts = lineStarts();
  offset = std::clamp<qsizetype>(offset, 0, text_.size());
  std::size_t lo = 0;
  std::size_t hi = starts.size();
  while (lo + 1 < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (offset < starts[mid]) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return {static_cast<qsizetype>(lo), offset - starts[lo]};
}

qsizetype JsonDocument::offsetAt(qsizetype line, qsizetype column) const {
  const auto& starts = lineStarts();
  const qsizetype count = static_cast<qsizetype>(starts.size());
  line = std::clamp<qsizetype>(line, 0, count - 1);
  const qsizetype start = starts[line];
  qsizetype end = line + 1 < count ? starts[line + 1] : text_.size();
  while (end > start && (text_[end - 1] == u'\n' || text_[end - 1] == u'\r')) --end;
  return start + std::clamp<qsizetype>(column, 0, end - start);
}

const Node* JsonDocument::root() const {
  // A separate flag is needed because null is a valid result, for an empty or too deep text, and
  // would otherwise be parsed again on each call.
  if (!rootBuilt_) {
    root_ = SourceParser(text_).parse();
    rootBuilt_ = true;
  }
  return root_.get();
}

const Node* JsonDocument::nodeForPath(const JsonPath& path) const {
  const Node* node = root();
  for (const auto& element : path) {
    if (!node) return nullptr;
    if (const auto* key = std::get_if<std::string>(&element)) {
      if (node->kind != JsonTokenKind::objectStart) return nullptr;
      const auto* named = node->membersNamed(QString::fromStdString(*key));
      // A key that occurs more than once gives no node, since the path cannot tell which value is
      // meant.
      if (!named || named->size() != 1) return nullptr;
      node = named->front().get();
    } else {
      const std::int64_t index = std::get<std::int64_t>(element);
      if (node->kind != JsonTokenKind::arrayStart) return nullptr;
      if (index < 0 || index >= static_cast<std::int64_t>(node->items.size())) return nullptr;
      node = node->items[static_cast<std::size_t>(index)].get();
    }
  }
  return node;
}

std::optional<JsonSourceRange> JsonDocument::rangeForDiagnostic(const JsonDiagnostic& diagnostic) const {
  const qsizetype length = text_.size();
  // A usable offset wins over the path and marks one character, or an empty range at the end of
  // the text; an offset outside the text falls through to the path.
  if (const auto& offset = diagnostic.offset(); offset && *offset >= 0 && *offset <= length) {
    const qsizetype start = static_cast<qsizetype>(*offset);
    return JsonSourceRange{start, std::min(start + 1, length)};
  }
  const auto& path = diagnostic.path();
  if (!path) return std::nullopt;
  if (const Node* node = nodeForPath(*path)) return node->range();
  if (path->empty()) return std::nullopt;
  const auto* lastKey = std::get_if<std::string>(&path->back());
  if (!lastKey) return std::nullopt;
  const JsonPath parentPath(path->begin(), path->end() - 1);
  const Node* parent = nodeForPath(parentPath);
  if (!parent || parent->kind != JsonTokenKind::objectStart) return std::nullopt;
  // Only a key that is truly absent is shown on its parent object: for the path "a", "b" in
  // {"a":{}} that is the inner {}. A repeated key gets no range.
  if (parent->membersNamed(QString::fromStdString(*lastKey))) return std::nullopt;
  return parent->range();
}

const std::optional<JsonDiagnostic>& JsonDocument::syntaxError() const {
  // The flag also remembers a check that found no error, which the empty optional alone could not
  // tell from a check not yet made.
  if (!syntaxChecked_) {
    syntaxError_ = checkJsonSyntax(text_);
    syntaxChecked_ = true;
  }
  return syntaxError_;
}

}  // namespace tovik
