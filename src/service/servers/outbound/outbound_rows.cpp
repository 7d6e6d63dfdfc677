/*
 * Turns outbound objects into stored server rows and back, and derives from them the names, labels
 * and tags shown for a server. Writing normalizes a copy of the outbound, wraps it as the only
 * entry of an "outbounds" document and stores that text as Base64. Reading undoes this in a strict
 * order of Base64, UTF-8, JSON and shape, with a FormatError at the first step that fails. The
 * functions share no state. Lookups give nothing for a missing or wrongly typed member, while the
 * functions that need an object throw.
 */
#include "service/servers/outbound/outbound_rows.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

#include "core/errors/errors.h"
#include "core/tools/base64_text.h"
#include "service/connect/text_tools.h"

namespace tovik {
namespace {

std::string decodeBase64(std::string_view text, QByteArray::Base64Options options) {
  // Without the abort option Qt skips characters outside the alphabet, and damaged data would
  // decode to other bytes instead of failing.
  const auto result = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                     options | QByteArray::AbortOnBase64DecodingErrors);
  if (!result) throw FormatError("Invalid Base64 data");
  return result.decoded.toStdString();
}

std::string requireUtf8(const std::string& bytes) {
  // Stateless makes a sequence cut off at the end of the bytes an error; a decoder with state
  // would hold it back for a next call. A leading byte-order mark is dropped, so the returned text
  // may be shorter than the input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) throw FormatError("Invalid UTF-8 data");
  return text.toStdString();
}

// The pointer leads into the given object and holds only as long as that object lives and is not
// changed.
const Json* objectMember(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_object()) return nullptr;
  return &*it;
}

}  // namespace

// A real latency that equals a code is lost: 8999 and 9001 count as measured, 9000 does not.
bool isMeasuredDelay(std::int64_t delay) {
  return delay >= 0 && delay != kDelayNotTested && delay != kDelayFailed && delay != kDelayFailedReported;
}

// A present but empty text comes back as an empty string, not as nothing, so callers that need
// content test for both.
std::optional<std::string> outboundString(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An empty or non-text tag falls through to the protocol; with neither usable the name is empty.
std::string outboundDisplayName(const Json& outbound) {
  for (const char* key : {"tag", "protocol"}) {
    if (auto value = outboundString(outbound, key); value && !value->empty()) return *value;
  }
  return {};
}

std::optional<std::string> outboundNetwork(const Json& outbound) {
  const Json* stream = objectMember(outbound, "streamSettings");
  return stream ? outboundString(*stream, "network") : std::nullopt;
}

std::optional<std::string> outboundSecurity(const Json& outbound) {
  const Json* stream = objectMember(outbound, "streamSettings");
  return stream ? outboundString(*stream, "security") : std::nullopt;
}

// Both commas are written whatever is missing, so each part keeps its place: a protocol "vless"
// without stream settings gives "vless,,".
std::string outboundTags(const Json& outbound) {
  return outboundString(outbound, "protocol").value_or("") + "," + outboundNetwork(outbound).value_or("") + "," +
         outboundSecurity(outbound).value_or("");
}

std::string outboundProtocolLabel(const Json& outbound) { return protocolLabelOfTags(outboundTags(outbound)); }

namespace {

bool isTagSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The label of a plain ASCII tags text, byte by byte: for ASCII, trimming and upper-casing give
// what the Unicode rules below give, without a UTF-16 copy of every part.
std::string asciiProtocolLabel(std::string_view tags) {
  std::string label;
  // Each turn takes the part up to the next comma: "vless,tcp,none" adds VLESS, then " | TCP",
  // then drops the last part.
  for (std::size_t start = 0;;) {
    const std::size_t comma = tags.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? tags.size() : comma;
    std::size_t from = start;
    std::size_t to = end;
    while (from < to && isTagSpace(tags[from])) ++from;
    while (to > from && isTagSpace(tags[to - 1])) --to;
    std::string part(tags.substr(from, to - from));
    for (char& c : part) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // Compared after upper-casing, so "none" and "None" are dropped too.
    if (!part.empty() && part != "NONE") {
      if (!label.empty()) label += " | ";
      label += part;
    }
    // Tested only after the part was added, since the last part has no comma behind it.
    if (comma == std::string_view::npos) return label;
    start = comma + 1;
  }
}

}  // namespace

std::string protocolLabelOfTags(const std::string& tags) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
  // ASCII.
  if (std::all_of(tags.begin(), tags.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return asciiProtocolLabel(tags);
  }
  QStringList parts;
  for (const QString& part : connect_text::toQString(tags).split(QLatin1Char(','))) {
    const QString label = part.trimmed().toUpper();
    if (!label.isEmpty() && label != QLatin1String("NONE")) parts.append(label);
  }
  return parts.join(QLatin1String(" | ")).toStdString();
}

std::optional<std::string> outboundProxyTag(const Json& outbound) {
  const Json* proxy = objectMember(outbound, "proxySettings");
  return proxy ? outboundString(*proxy, "tag") : std::nullopt;
}

std::optional<std::string> outboundDialerProxy(const Json& outbound) {
  const Json* stream = objectMember(outbound, "streamSettings");
  const Json* sockopt = stream ? objectMember(*stream, "sockopt") : nullptr;
  return sockopt ? outboundString(*sockopt, "dialerProxy") : std::nullopt;
}

// The reference points into the object, so writing through it changes the object itself.
Json& objectField(Json& object, const std::string& key) {
  if (!object.is_object()) throw FormatError("Outbound must be an object");
  Json& value = object[key];
  if (value.is_null()) value = Json::object();
  if (!value.is_object()) throw FormatError(key + " must be an object");
  return value;
}

void setOutboundDialerProxy(Json& outbound, const std::string& tag) {
  // Work on a copy so that a refused level leaves the outbound as it was.
  Json copy = outbound;
  // The inner call runs first and creates the outer level, so an empty outbound ends up with both
  // levels. A dialerProxy already there is replaced, whatever its kind.
  objectField(objectField(copy, "streamSettings"), "sockopt")["dialerProxy"] = tag;
  outbound = std::move(copy);
}

Json copyOutboundMap(const Json& outbound, const std::optional<std::string>& nameAlias) {
  if (!outbound.is_object()) throw FormatError("Outbound must be an object");
  Json copy = outbound;
  // Only the key's presence counts: a tag that is empty, null or a number stays and blocks both
  // fallbacks.
  if (!copy.contains("tag")) {
    std::optional<std::string> tag = outboundString(copy, "name");
    if (!tag || tag->empty()) tag = nameAlias;
    if (tag && !tag->empty()) copy["tag"] = *tag;
  }
  // Erased only after the tag had its chance to be taken from it.
  copy.erase("name");
  return copy;
}

Json decodeSingleOutbound(std::string_view text, const std::optional<std::string>& nameAlias) {
  const Json root = parseJson(text);
  if (!root.is_object()) throw FormatError("Xray JSON root must be an object");
  const auto outbounds = root.find("outbounds");
  if (outbounds == root.end() || !outbounds->is_array() || outbounds->size() != 1) {
    throw FormatError("Xray JSON must contain exactly one outbound");
  }
  const Json& outbound = outbounds->front();
  if (!outbound.is_object()) throw FormatError("Outbound must be an object");
  return copyOutboundMap(outbound, nameAlias);
}

Json readOutboundFromDbData(const std::optional<std::string>& data, const std::string& name) {
  if (!data || data->empty()) throw FormatError("Outbound database data is empty");
  const std::string text = requireUtf8(decodeBase64(*data, QByteArray::Base64Encoding));
  return decodeSingleOutbound(text, name);
}

Json readOutboundFromDbData(const std::optional<QString>& data, const QString& name) {
  return readOutboundFromDbData(data ? std::optional<std::string>(data->toStdString()) : std::nullopt,
                                name.toStdString());
}

// Shape errors and broken data end the same way here, because a missing description must not stop
// the caller; the outbound itself is not checked.
std::optional<std::string> outboundDocumentDescription(const std::optional<std::string>& data) {
  if (!data || data->empty()) return std::nullopt;
  try {
    const Json root = parseJson(requireUtf8(decodeBase64(*data, QByteArray::Base64Encoding)));
    const Json* meta = objectMember(root, "meta");
    if (!meta) return std::nullopt;
    const auto description = outboundString(*meta, "serverDescription");
    if (!description) return std::nullopt;
    std::string trimmedDescription = connect_text::trimmed(*description);
    if (trimmedDescription.empty()) return std::nullopt;
    return trimmedDescription;
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

std::string encodeSingleOutbound(const Json& outbound) {
  Json document = Json::object();
  // The outbound goes in as given: unlike in outboundCompanion, a "name" key stays and no tag is
  // filled in.
  document["outbounds"] = Json::array({outbound});
  return writeJsonIndented(document);
}

CoreConfigCompanion outboundCompanion(const Json& outbound, const std::optional<std::string>& serverDescription) {
  Json copy = copyOutboundMap(outbound);
  // Fills in only a missing tag. With {"protocol":"vless"} the tag and the row name both become
  // "vless"; with an empty tag the document keeps it empty and only the row name falls back to the
  // protocol.
  if (!copy.contains("tag")) {
    if (auto protocol = outboundString(copy, "protocol"); protocol && !protocol->empty()) copy["tag"] = *protocol;
  }
  const std::string name = outboundDisplayName(copy);
  const std::string tags = outboundTags(copy);
  Json document = Json::object();
  document["outbounds"] = Json::array({copy});
  if (serverDescription) {
    const std::string description = connect_text::trimmed(*serverDescription);
    // A blank description writes no "meta" at all.
    if (!description.empty()) document["meta"] = Json{{"serverDescription", description}};
  }
  // shareOutboundRowFromText promises the same row byte for byte, so a change to this document's
  // form has to be made there as well.
  const std::string text = writeJsonCompact(document);
  CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(name), QStringLiteral("outbound"),
                                                        QString::fromStdString(tags), kDelayNotTested, 0);
  row.data = std::optional<QString>(toBase64Text(text));
  return row;
}

// Maps the URL-safe letters to the standard ones and restores the padding, so "SGk" is read as
// "SGk=" and gives "Hi". Text that does not decode to UTF-8 is taken as plain: "test" is valid
// Base64, but its bytes are not UTF-8, so it stays "test".
std::string decodeShareDescription(const std::string& value) {
  try {
    std::string text = value;
    for (char& c : text) {
      if (c == '-')
        c = '+';
      else if (c == '_')
        c = '/';
    }
    while (text.size() % 4 != 0) text.push_back('=');
    std::string decoded = connect_text::trimmed(requireUtf8(decodeBase64(text, QByteArray::Base64Encoding)));
    if (!decoded.empty()) return decoded;
  } catch (const FormatError&) {
  }
  // Reached after a failed decoding and also when the decoded text is blank.
  return connect_text::trimmed(value);
}

std::pair<std::string, std::optional<std::string>> splitShareLinkTag(const std::string& tag) {
  static constexpr std::string_view kMarker = "serverDescription=";
  std::size_t match = std::string::npos;
  for (std::size_t at = tag.find(kMarker); at != std::string::npos; at = tag.find(kMarker, at + 1)) {
    // The marker counts only right after '?' or '&', so a longer word ending in it is passed over
    // and the search goes on. Testing at > 0 first keeps the index from going below the start.
    if (at > 0 && (tag[at - 1] == '?' || tag[at - 1] == '&')) {
      match = at - 1;
      break;
    }
  }
  if (match == std::string::npos) return {tag, std::nullopt};
  // Only trailing white space is removed from the name.
  QString name = connect_text::toQString(std::string_view(tag).substr(0, match));
  while (!name.isEmpty() && name.back().isSpace()) name.chop(1);
  // For "A ?serverDescription=SGk#x" the match is 2, the value starts at 2 + 1 + 18 = 21, and
  // cutting at '#' leaves "SGk"; the result is "A" and "Hi".
  std::string rest = tag.substr(match + 1 + kMarker.size());
  rest = rest.substr(0, rest.find_first_of("?&#"));
  rest = connect_text::trimmed(rest);
  // An empty value still cuts the marker off the name.
  if (rest.empty()) return {name.toStdString(), std::nullopt};
  return {name.toStdString(), decodeShareDescription(rest)};
}

}  // namespace tovik
