#include "service/servers/outbound/stored_outbound_labels.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QUtf8StringView>
#include <vector>

#include "core/errors/errors.h"
#include "core/tools/json.h"
#include "core/tools/json_depth/json_nesting_scan.h"
#include "service/connect/text_tools.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

// Where a value sits, as far as the labels care.
enum class Place : std::uint8_t { root, outbounds, outbound, stream, meta, other };

// The members the labels read, by the object they sit in.
enum class Member : std::uint8_t {
  none,
  outbounds,
  meta,
  tag,
  name,
  protocol,
  streamSettings,
  network,
  security,
  serverDescription
};

Member memberOf(Place place, const std::string& key) {
  switch (place) {
    case Place::root:
      if (key == "outbounds") return Member::outbounds;
      if (key == "meta") return Member::meta;
      return Member::none;
    case Place::outbound:
      if (key == "tag") return Member::tag;
      if (key == "name") return Member::name;
      if (key == "protocol") return Member::protocol;
      if (key == "streamSettings") return Member::streamSettings;
      return Member::none;
    case Place::stream:
      if (key == "network") return Member::network;
      if (key == "security") return Member::security;
      return Member::none;
    case Place::meta: return key == "serverDescription" ? Member::serverDescription : Member::none;
    default: return Member::none;
  }
}

// Reads the events of the parser. A member given twice counts with its last value, as in the
// parsed tree, where the later value replaces the earlier one.
class LabelReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool rootIsObject = false;
  bool outboundsIsList = false;
  std::size_t outboundCount = 0;
  bool outboundIsObject = false;
  bool hasTag = false;
  std::optional<std::string> tag;
  std::optional<std::string> name;
  std::optional<std::string> protocol;
  bool streamIsObject = false;
  std::optional<std::string> network;
  std::optional<std::string> security;
  bool metaIsObject = false;
  std::optional<std::string> description;

  bool null() { return value(nullptr, false); }
  bool boolean(bool) { return value(nullptr, false); }
  bool number_integer(number_integer_t) { return value(nullptr, false); }
  bool number_unsigned(number_unsigned_t) { return value(nullptr, false); }
  bool number_float(number_float_t, const string_t&) { return value(nullptr, false); }
  bool string(string_t& text) { return value(&text, false); }
  bool binary(binary_t&) { return value(nullptr, false); }
  bool start_object(std::size_t) { return value(nullptr, true); }
  bool start_array(std::size_t) { return value(nullptr, false, true); }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  bool key(string_t& key) {
    Frame& frame = frames_.back();
    frame.member = frame.place == Place::other ? Member::none : memberOf(frame.place, key);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    failedAt_ = position > 0 ? position - 1 : 0;
    return false;
  }
  std::size_t failedAt() const { return failedAt_; }

 private:
  struct Frame {
    Place place;
    Member member = Member::none;
  };

  bool end() {
    frames_.pop_back();
    return true;
  }

  // One value: a text (text set), another scalar, or the start of an object or a list.
  bool value(string_t* text, bool object, bool list = false) {
    Place inner = Place::other;
    if (frames_.empty()) {
      rootIsObject = object;
      if (object) inner = Place::root;
    } else if (frames_.back().place == Place::outbounds) {
      if (++outboundCount == 1) {
        outboundIsObject = object;
        if (object) inner = Place::outbound;
      }
    } else {
      const auto asText = [text]() { return text ? std::optional<std::string>(std::move(*text)) : std::nullopt; };
      switch (frames_.back().member) {
        case Member::outbounds:
          // A later "outbounds" replaces the earlier one with all it held.
          outboundsIsList = list;
          outboundCount = 0;
          outboundIsObject = false;
          hasTag = false;
          tag = name = protocol = network = security = std::nullopt;
          streamIsObject = false;
          if (list) inner = Place::outbounds;
          break;
        case Member::meta:
          metaIsObject = object;
          description.reset();
          if (object) inner = Place::meta;
          break;
        case Member::tag:
          hasTag = true;
          tag = asText();
          break;
        case Member::name: name = asText(); break;
        case Member::protocol: protocol = asText(); break;
        case Member::streamSettings:
          streamIsObject = object;
          network = security = std::nullopt;
          if (object) inner = Place::stream;
          break;
        case Member::network: network = asText(); break;
        case Member::security: security = asText(); break;
        case Member::serverDescription: description = asText(); break;
        case Member::none: break;
      }
    }
    if (object || list) frames_.push_back(Frame{inner});
    return true;
  }

  std::vector<Frame> frames_;
  std::size_t failedAt_ = 0;
};

std::string nonEmpty(const std::optional<std::string>& text) { return text ? *text : std::string(); }

}  // namespace

StoredOutboundLabels readStoredOutboundLabels(const std::optional<QString>& data, const QString& name) {
  if (!data) return readStoredOutboundLabels(std::optional<std::string_view>(), name);
  const QByteArray bytes = data->toUtf8();
  return readStoredOutboundLabels(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), name);
}

StoredOutboundLabels readStoredOutboundLabels(std::optional<std::string_view> data, const QString& name) {
  // The same steps and failures as readOutboundFromDbData: Base64, UTF-8, JSON, then the shape.
  if (!data || data->empty()) throw FormatError("Outbound database data is empty");
  const auto decoded =
      QByteArray::fromBase64Encoding(QByteArray::fromRawData(data->data(), static_cast<qsizetype>(data->size())),
                                     QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw FormatError("Invalid Base64 data");
  // What a UTF-8 decoder accepts, read as it would read it: one leading byte-order mark skipped.
  std::string_view json(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
  if (!QUtf8StringView(json.data(), static_cast<qsizetype>(json.size())).isValidUtf8()) {
    throw FormatError("Invalid UTF-8 data");
  }
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  if (const std::size_t at = findJsonNestingBeyond(json, kMaxJsonDepth); at != std::string_view::npos) {
    throw FormatError("JSON nesting is deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                      static_cast<std::int64_t>(at));
  }
  LabelReader reader;
  if (!Json::sax_parse(json.begin(), json.end(), &reader)) throw jsonSyntaxErrorAt(json, reader.failedAt());
  if (!reader.rootIsObject) throw FormatError("Xray JSON root must be an object");
  if (!reader.outboundsIsList || reader.outboundCount != 1) {
    throw FormatError("Xray JSON must contain exactly one outbound");
  }
  if (!reader.outboundIsObject) throw FormatError("Outbound must be an object");

  // The outbound as copyOutboundMap leaves it: without a "tag" key, its "name" or else the row
  // name becomes the tag.
  std::optional<std::string> tag = reader.tag;
  if (!reader.hasTag) {
    std::string alias = nonEmpty(reader.name);
    if (alias.empty()) alias = name.toStdString();
    if (!alias.empty()) tag = std::move(alias);
  }
  StoredOutboundLabels labels;
  if (tag && !tag->empty()) {
    labels.displayName = *tag;
  } else if (reader.protocol && !reader.protocol->empty()) {
    labels.displayName = *reader.protocol;
  }
  const std::string network = reader.streamIsObject ? nonEmpty(reader.network) : std::string();
  const std::string security = reader.streamIsObject ? nonEmpty(reader.security) : std::string();
  labels.protocolLabel = protocolLabelOfTags(nonEmpty(reader.protocol) + "," + network + "," + security);
  if (reader.metaIsObject && reader.description) {
    std::string trimmed = connect_text::trimmed(*reader.description);
    if (!trimmed.empty()) labels.description = std::move(trimmed);
  }
  return labels;
}

}  // namespace tovik
