#include "service/servers/outbound/outbound_row_text.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "core/tools/base64_text.h"
#include "core/tools/json_span_reader.h"
#include "service/connect/text_tools.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

namespace {

// A key is still escaped (the compact form escapes names the one way); a value is its text.
using TextMember = JsonTextMember;

// An outbound has a handful of members. One with more comes from a provider's own JSON and is
// left to the documents, whose reading is linear in its members: the check of repeated keys
// below compares each key with every one before it.
constexpr std::size_t kMaxCompactMembers = 32;

// The members of one outbound, in their order, kept on the stack: tens of thousands of outbounds
// are read at once, and a list on the heap for each was grown member by member.
class TextMembers {
 public:
  TextMembers() = default;
  // Members read and checked before (no more than the list holds, each key once).
  explicit TextMembers(std::span<const TextMember> read) : size_(read.size()) {
    std::copy(read.begin(), read.end(), items_.begin());
  }
  bool full() const { return size_ == items_.size(); }
  bool empty() const { return size_ == 0; }
  void add(const TextMember& member) { items_[size_++] = member; }
  const TextMember* begin() const { return items_.data(); }
  const TextMember* end() const { return items_.data() + size_; }
  const TextMember* find(std::string_view key) const {
    for (const TextMember& member : *this) {
      if (member.key == key) return &member;
    }
    return nullptr;
  }

 private:
  std::array<TextMember, kMaxCompactMembers> items_;
  std::size_t size_ = 0;
};

// The values of the named members of an object already checked to be in the compact form (so
// that each key is there once, at every depth), read in one pass that ends once every key is
// found: the members after them (a transport's or a security layer's settings) are not read.
template <std::size_t N>
void textMemberValues(std::string_view object, const std::array<std::string_view, N>& keys,
                      std::array<std::optional<std::string_view>, N>& values) {
  JsonSpanReader in(object);
  in.ignoreCompact();
  in.take('{');
  if (in.take('}')) return;
  std::size_t found = 0;
  do {
    std::string_view key;
    std::string_view value;
    in.string(key);
    in.take(':');
    in.value(value);
    for (std::size_t i = 0; i < N; ++i) {
      if (key == keys[i]) {
        values[i] = value;
        ++found;
      }
    }
  } while (found < N && in.take(','));
}

// The members of an outbound's text when the whole text is one object in the compact writer's
// form, read in one pass: the check and the members each read the whole outbound before.
std::optional<TextMembers> compactMembersOf(std::string_view outbound) {
  JsonSpanReader in(outbound);
  TextMembers members;
  if (!in.take('{')) return std::nullopt;
  const std::size_t begin = in.at() - 1;
  std::size_t written = 2;  // the braces
  if (!in.take('}')) {
    do {
      if (members.full()) return std::nullopt;
      TextMember member;
      if (!in.string(member.key) || !in.take(':') || !in.value(member.value, 1)) return std::nullopt;
      // The writer writes a key once.
      if (members.find(member.key) != nullptr) return std::nullopt;
      written += (members.empty() ? 0 : 1) + member.key.size() + 3 + member.value.size();
      members.add(member);
    } while (in.take(','));
    if (!in.take('}')) return std::nullopt;
  }
  // White space between the object's own members is not read as a fault by the reader; the
  // writer writes none, so the object's bytes are exactly those of its members.
  const std::size_t end = in.at();
  if (!in.atEnd() || !in.compact() || end - begin != written) return std::nullopt;
  return members;
}

// The text of a string member, or nothing for any other value.
std::optional<std::string> stringValueText(std::string_view value) {
  if (value.empty() || value.front() != '"') return std::nullopt;
  return JsonSpanReader::decode(value.substr(1, value.size() - 2));
}

std::optional<std::string> stringMemberText(const TextMember* member) {
  if (member == nullptr) return std::nullopt;
  return stringValueText(member->value);
}

}  // namespace

namespace {

// The row of an outbound in the compact form, from its members.
std::optional<CoreConfigCompanion> rowFromMembers(std::string_view outbound, const TextMembers& members) {
  if (members.find("name") != nullptr) return std::nullopt;

  // The share tag: its name stays as the tag (none when empty); its description goes to meta.
  std::optional<std::string> description;
  std::optional<std::string> tag;
  if (const TextMember* tagMember = members.find("tag")) {
    std::optional<std::string> text = stringMemberText(tagMember);
    if (!text) return std::nullopt;
    auto [name, described] = splitShareLinkTag(*text);
    description = std::move(described);
    if (!name.empty()) tag = std::move(name);
  }
  const std::optional<std::string> protocol = stringMemberText(members.find("protocol"));
  // Without a tag the protocol names the server, and becomes the tag, written last.
  const bool tagFromProtocol = !tag && protocol && !protocol->empty();

  std::string network;
  std::string security;
  if (const TextMember* stream = members.find("streamSettings"); stream && stream->value.front() == '{') {
    static constexpr std::array<std::string_view, 2> kStreamKeys{"network", "security"};
    std::array<std::optional<std::string_view>, 2> values;
    textMemberValues(stream->value, kStreamKeys, values);
    if (values[0]) network = stringValueText(*values[0]).value_or("");
    if (values[1]) security = stringValueText(*values[1]).value_or("");
  }

  // The document and the tag list are put together in buffers of the worker's thread, kept from
  // row to row: tens of thousands of rows are made at once on the pool's threads, which share
  // one heap, and a fresh document, tag list and quoted tag for each row were as many
  // allocations and frees, each taking the heap's lock.
  thread_local std::string document;
  thread_local std::string tags;
  document.clear();
  document.reserve(outbound.size() + 64);
  document += "{\"outbounds\":[{";
  bool first = true;
  const auto key = [&](std::string_view name) {
    if (!first) document += ',';
    first = false;
    document += '"';
    document += name;
    document += "\":";
  };
  const auto quoted = [&](std::string_view text) {
    document += '"';
    appendCompactJsonString(document, text);
    document += '"';
  };
  for (const TextMember& member : members) {
    if (member.key != "tag") {
      key(member.key);
      document += member.value;
    } else if (tag) {
      key(member.key);
      quoted(*tag);
    }
  }
  if (tagFromProtocol) {
    key("tag");
    quoted(*protocol);
  }
  document += "}]";
  if (description) {
    const std::string trimmedDescription = connect_text::trimmed(*description);
    if (!trimmedDescription.empty()) {
      document += ",\"meta\":{\"serverDescription\":";
      quoted(trimmedDescription);
      document += '}';
    }
  }
  document += '}';

  const std::string_view displayName = tag        ? std::string_view(*tag)
                                       : protocol ? std::string_view(*protocol)
                                                  : std::string_view();
  tags.clear();
  if (protocol) tags += *protocol;
  tags += ',';
  tags += network;
  tags += ',';
  tags += security;
  const auto text = [](std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  };
  CoreConfigCompanion row =
      CoreConfigCompanion::insert(text(displayName), QStringLiteral("outbound"), text(tags), kDelayNotTested, 0);
  row.data = std::optional<QString>(toBase64Text(document));
  // A provider's outbound of megabytes does not keep its room on the thread.
  constexpr std::size_t kKeptRoom = 64 * 1024;
  if (document.capacity() > kKeptRoom) std::string().swap(document);
  return row;
}

}  // namespace

std::optional<CoreConfigCompanion> shareOutboundRowFromText(std::string_view outbound) {
  const std::optional<TextMembers> read = compactMembersOf(outbound);
  if (!read) return std::nullopt;
  return rowFromMembers(outbound, *read);
}

std::optional<CoreConfigCompanion> shareOutboundRowFromMembers(std::string_view outbound,
                                                               std::span<const JsonTextMember> members) {
  if (members.size() > kMaxCompactMembers) return std::nullopt;
  return rowFromMembers(outbound, TextMembers(members));
}

}  // namespace tovik
