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
  JsonSpanReader check(outbound);
  std::string_view whole;
  if (!check.value(whole) || !check.atEnd() || !check.compact() || whole.front() != '{') return std::nullopt;
  std::vector<TextMember> members = textMembersOf(outbound);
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
