#include "service/servers/outbound/outbound_row_text.h"

#include <QByteArray>
#include <string>
#include <vector>

#include "core/tools/base64_text.h"
#include "core/tools/json_span_reader.h"
#include "service/connect/text_tools.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

namespace {

struct TextMember {
  std::string_view key;    // still escaped; the compact form escapes names the one way
  std::string_view value;  // the value's text
};

// The members of an object already checked to be in the compact form.
std::vector<TextMember> textMembersOf(std::string_view object) {
  std::vector<TextMember> members;
  JsonSpanReader in(object);
  in.take('{');
  if (in.take('}')) return members;
  do {
    TextMember member;
    in.string(member.key);
    in.take(':');
    in.value(member.value);
    members.push_back(member);
  } while (in.take(','));
  return members;
}

// An outbound has a handful of members. One with more comes from a provider's own JSON and is
// left to the documents, whose reading is linear in its members: the check of repeated keys
// below compares each key with every one before it.
constexpr std::size_t kMaxCompactMembers = 32;

// The members of an outbound's text when the whole text is one object in the compact writer's
// form, read in one pass: the check and the members each read the whole outbound before.
std::optional<std::vector<TextMember>> compactMembersOf(std::string_view outbound) {
  JsonSpanReader in(outbound);
  std::vector<TextMember> members;
  if (!in.take('{')) return std::nullopt;
  const std::size_t begin = in.at() - 1;
  std::size_t written = 2;  // the braces
  if (!in.take('}')) {
    do {
      if (members.size() == kMaxCompactMembers) return std::nullopt;
      TextMember member;
      if (!in.string(member.key) || !in.take(':') || !in.value(member.value, 1)) return std::nullopt;
      // The writer writes a key once.
      for (const TextMember& seen : members) {
        if (seen.key == member.key) return std::nullopt;
      }
      written += (members.empty() ? 0 : 1) + member.key.size() + 3 + member.value.size();
      members.push_back(member);
    } while (in.take(','));
    if (!in.take('}')) return std::nullopt;
  }
  // White space between the object's own members is not read as a fault by the reader; the
  // writer writes none, so the object's bytes are exactly those of its members.
  const std::size_t end = in.at();
  if (!in.atEnd() || !in.compact() || end - begin != written) return std::nullopt;
  return members;
}

const TextMember* findTextMember(const std::vector<TextMember>& members, std::string_view key) {
  for (const TextMember& member : members) {
    if (member.key == key) return &member;
  }
  return nullptr;
}

// The text of a string member, or nothing for any other value.
std::optional<std::string> stringMemberText(const TextMember* member) {
  if (member == nullptr || member->value.empty() || member->value.front() != '"') return std::nullopt;
  return JsonSpanReader::decode(member->value.substr(1, member->value.size() - 2));
}

std::string quotedCompactText(std::string_view text) {
  std::string out = "\"";
  appendCompactJsonString(out, text);
  out += '"';
  return out;
}

}  // namespace

std::optional<CoreConfigCompanion> shareOutboundRowFromText(std::string_view outbound) {
  std::optional<std::vector<TextMember>> read = compactMembersOf(outbound);
  if (!read) return std::nullopt;
  const std::vector<TextMember>& members = *read;
  if (findTextMember(members, "name") != nullptr) return std::nullopt;

  // The share tag: its name stays as the tag (none when empty); its description goes to meta.
  std::optional<std::string> description;
  std::optional<std::string> tag;
  if (const TextMember* tagMember = findTextMember(members, "tag")) {
    std::optional<std::string> text = stringMemberText(tagMember);
    if (!text) return std::nullopt;
    auto [name, described] = splitShareLinkTag(*text);
    description = std::move(described);
    if (!name.empty()) tag = std::move(name);
  }
  const std::optional<std::string> protocol = stringMemberText(findTextMember(members, "protocol"));
  // Without a tag the protocol names the server, and becomes the tag, written last.
  const bool tagFromProtocol = !tag && protocol && !protocol->empty();

  std::string network;
  std::string security;
  if (const TextMember* stream = findTextMember(members, "streamSettings"); stream && stream->value.front() == '{') {
    const std::vector<TextMember> settings = textMembersOf(stream->value);
    network = stringMemberText(findTextMember(settings, "network")).value_or("");
    security = stringMemberText(findTextMember(settings, "security")).value_or("");
  }

  std::string document;
  document.reserve(outbound.size() + 64);
  document += "{\"outbounds\":[{";
  bool first = true;
  const auto add = [&](std::string_view key, std::string_view value) {
    if (!first) document += ',';
    first = false;
    document += '"';
    document += key;
    document += "\":";
    document += value;
  };
  for (const TextMember& member : members) {
    if (member.key != "tag") {
      add(member.key, member.value);
    } else if (tag) {
      add(member.key, quotedCompactText(*tag));
    }
  }
  if (tagFromProtocol) add("tag", quotedCompactText(*protocol));
  document += "}]";
  if (description) {
    const std::string trimmedDescription = connect_text::trimmed(*description);
    if (!trimmedDescription.empty())
      document += ",\"meta\":{\"serverDescription\":" + quotedCompactText(trimmedDescription) + "}";
  }
  document += '}';

  const std::string displayName = tag ? *tag : protocol.value_or("");
  const std::string tags = protocol.value_or("") + "," + network + "," + security;
  CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(displayName), QStringLiteral("outbound"),
                                                        QString::fromStdString(tags), kDelayNotTested, 0);
  row.data = std::optional<QString>(toBase64Text(document));
  return row;
}

}  // namespace tovik
