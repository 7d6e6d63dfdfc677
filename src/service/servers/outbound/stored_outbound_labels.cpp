#include "service/servers/outbound/stored_outbound_labels.h"

#include <QByteArray>
#include <array>
#include <cstdint>

#include "core/errors/errors.h"
#include "core/tools/json.h"
#include "core/tools/json_depth/json_nesting_scan.h"
#include "core/tools/json_span_reader.h"
#include "service/connect/text_tools.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

// The members the labels read, as the parsed tree would hold them: a member given twice counts
// with its last value, which replaces the earlier one with all it held.
struct LabelValues {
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
};

// Reads the labels straight from the document's bytes, checking all of it as the parser would
// (syntax, UTF-8, escapes and the depth limit, counted from the root), without building it: only
// the few texts the labels need are decoded. The one pass over the text is all the checking.
class LabelScan {
 public:
  explicit LabelScan(std::string_view json) : in_(json) { in_.ignoreCompact(); }

  // False when the text is not JSON; rootIsObject tells the root's kind.
  bool read(LabelValues& values, bool& rootIsObject) {
    rootIsObject = in_.peek() == '{';
    if (!rootIsObject) return skip(0) && in_.atEnd();
    return members([&](std::string_view key) {
             if (key == "outbounds") return outbounds(values);
             if (key == "meta") return meta(values);
             return skip(1);
           }) &&
           in_.atEnd();
  }

 private:
  // The members of the object that starts next, each key (decoded) handed to `member`, which
  // reads its value. Values are read with the number of containers around them (the root is
  // one), so that the depth limit counts from the root as the parser counts it.
  template <typename Member>
  bool members(Member member) {
    if (!in_.take('{')) return false;
    if (in_.take('}')) return true;
    do {
      std::string_view raw;
      if (!in_.string(raw) || !in_.take(':')) return false;
      const bool escaped = raw.find('\\') != std::string_view::npos;
      const std::string decoded = escaped ? JsonSpanReader::decode(raw) : std::string();
      if (!member(escaped ? std::string_view(decoded) : raw)) return false;
    } while (in_.take(','));
    return in_.take('}');
  }

  bool skip(int depth) {
    std::string_view span;
    return in_.value(span, depth);
  }

  // The next value as a text, or nothing when it is of another kind.
  bool text(std::optional<std::string>& out, int depth) {
    if (in_.peek() != '"') {
      out.reset();
      return skip(depth);
    }
    std::string_view raw;
    if (!in_.string(raw)) return false;
    out = raw.find('\\') == std::string_view::npos ? std::string(raw) : JsonSpanReader::decode(raw);
    return true;
  }

  bool outbounds(LabelValues& v) {
    v.outboundsIsList = in_.peek() == '[';
    v.outboundCount = 0;
    v.outboundIsObject = false;
    v.hasTag = false;
    v.tag = v.name = v.protocol = v.network = v.security = std::nullopt;
    v.streamIsObject = false;
    if (!v.outboundsIsList) return skip(1);
    in_.take('[');
    if (in_.take(']')) return true;
    do {
      if (++v.outboundCount == 1 && in_.peek() == '{') {
        v.outboundIsObject = true;
        if (!outbound(v)) return false;
      } else if (!skip(2)) {
        return false;
      }
    } while (in_.take(','));
    return in_.take(']');
  }

  bool outbound(LabelValues& v) {
    return members([&](std::string_view key) {
      if (key == "tag") {
        v.hasTag = true;
        return text(v.tag, 3);
      }
      if (key == "name") return text(v.name, 3);
      if (key == "protocol") return text(v.protocol, 3);
      if (key == "streamSettings") {
        v.streamIsObject = in_.peek() == '{';
        v.network = v.security = std::nullopt;
        if (!v.streamIsObject) return skip(3);
        return members([&](std::string_view inner) {
          if (inner == "network") return text(v.network, 4);
          if (inner == "security") return text(v.security, 4);
          return skip(4);
        });
      }
      return skip(3);
    });
  }

  bool meta(LabelValues& v) {
    v.metaIsObject = in_.peek() == '{';
    v.description.reset();
    if (!v.metaIsObject) return skip(1);
    return members([&](std::string_view key) {
      if (key == "serverDescription") return text(v.description, 2);
      return skip(2);
    });
  }

  JsonSpanReader in_;
};

std::string nonEmpty(const std::optional<std::string>& text) { return text ? *text : std::string(); }

constexpr std::array<std::int8_t, 256> kBase64Values = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 26; ++i) {
    values['A' + i] = static_cast<std::int8_t>(i);
    values['a' + i] = static_cast<std::int8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<std::int8_t>(52 + i);
  values['+'] = 62;
  values['/'] = 63;
  return values;
}();

// Bit 24, set by every table for a byte outside the alphabet: one test of the four lookups'
// union finds any of them.
constexpr std::uint32_t kNotBase64 = 1u << 24;

// The value of a byte at one of a group's four places, already shifted into its 24-bit group.
constexpr std::array<std::uint32_t, 256> shiftedBase64Values(int shift) {
  std::array<std::uint32_t, 256> values{};
  for (std::size_t c = 0; c < 256; ++c) {
    const int value = kBase64Values[c];
    values[c] = value < 0 ? kNotBase64 : static_cast<std::uint32_t>(value) << shift;
  }
  return values;
}
constexpr std::array<std::array<std::uint32_t, 256>, 4> kBase64Places = {
    shiftedBase64Values(18), shiftedBase64Values(12), shiftedBase64Values(6), shiftedBase64Values(0)};

// Standard Base64 in whole groups of four with at most two '=' at the end, as every stored row
// is written, decoded into `out`. False for any other text, which Qt's decoder then judges: this
// only spares the common case Qt's slower character-by-character loop.
bool decodeWholeBase64(std::string_view in, std::string& out) {
  if (in.empty() || in.size() % 4 != 0) return false;
  std::size_t padding = 0;
  if (in.back() == '=') padding = in[in.size() - 2] == '=' ? 2 : 1;
  out.resize(in.size() / 4 * 3);
  char* to = out.data();
  const auto* from = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t groups = in.size() / 4;
  // Every group but the last holds four letters of the alphabet: four lookups and one test each.
  for (std::size_t g = 0; g + 1 < groups; ++g, from += 4, to += 3) {
    const std::uint32_t bits =
        kBase64Places[0][from[0]] | kBase64Places[1][from[1]] | kBase64Places[2][from[2]] | kBase64Places[3][from[3]];
    if (bits & kNotBase64) return false;
    to[0] = static_cast<char>(bits >> 16);
    to[1] = static_cast<char>(bits >> 8);
    to[2] = static_cast<char>(bits);
  }
  // The last may end in its padding.
  const int a = kBase64Values[from[0]];
  const int b = kBase64Values[from[1]];
  const int c = padding == 2 ? 0 : kBase64Values[from[2]];
  const int d = padding >= 1 ? 0 : kBase64Values[from[3]];
  if ((a | b | c | d) < 0) return false;
  const std::uint32_t bits = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
  to[0] = static_cast<char>(bits >> 16);
  to[1] = static_cast<char>(bits >> 8);
  to[2] = static_cast<char>(bits);
  out.resize(out.size() - padding);
  return true;
}

// `rowName` gives the row's name as the tag takes it; it is asked only when the outbound names
// no tag of its own.
template <typename RowName>
StoredOutboundLabels readLabels(std::optional<std::string_view> data, const RowName& rowName) {
  // The same steps and failures as readOutboundFromDbData: Base64, UTF-8, JSON, then the shape.
  if (!data || data->empty()) throw FormatError("Outbound database data is empty");
  // Decoded into memory the thread keeps for the next row (a list reads thousands one after
  // another); a rare large document's is let go.
  thread_local std::string plain;
  struct Trim {
    ~Trim() {
      if (plain.capacity() > 64 * 1024) std::string().swap(plain);
    }
  } trim;
  std::string_view json;
  QByteArray::FromBase64Result decoded;
  if (decodeWholeBase64(*data, plain)) {
    json = plain;
  } else {
    decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromRawData(data->data(), static_cast<qsizetype>(data->size())),
                                       QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw FormatError("Invalid Base64 data");
    json = std::string_view(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
  }
  // One leading byte-order mark is skipped, as a UTF-8 decoder skips it; the scan checks the rest
  // (UTF-8 and the depth limit included).
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  LabelValues reader;
  bool rootIsObject = false;
  if (!LabelScan(json).read(reader, rootIsObject)) {
    // The scan only says that the text is not JSON; the checks and the parser say why and where,
    // as the editor shows it.
    if (!isValidJsonUtf8(json)) throw FormatError("Invalid UTF-8 data");
    if (const std::size_t at = findJsonNestingBeyond(json, kMaxJsonDepth); at != std::string_view::npos) {
      throw FormatError("JSON nesting is deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                        static_cast<std::int64_t>(at));
    }
    parseJson(json);
    throw FormatError("Invalid JSON");
  }
  if (!rootIsObject) throw FormatError("Xray JSON root must be an object");
  if (!reader.outboundsIsList || reader.outboundCount != 1) {
    throw FormatError("Xray JSON must contain exactly one outbound");
  }
  if (!reader.outboundIsObject) throw FormatError("Outbound must be an object");

  // The outbound as copyOutboundMap leaves it: without a "tag" key, its "name" or else the row
  // name becomes the tag.
  std::optional<std::string> tag = reader.tag;
  if (!reader.hasTag) {
    std::string alias = nonEmpty(reader.name);
    if (alias.empty()) alias = rowName();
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

}  // namespace

StoredOutboundLabels readStoredOutboundLabels(std::optional<std::string_view> data, const QString& name) {
  return readLabels(data, [&name] { return name.toStdString(); });
}

StoredOutboundLabels readStoredOutboundLabels(const std::optional<QString>& data, const QString& name) {
  if (!data) return readStoredOutboundLabels(std::optional<std::string_view>(), name);
  const QByteArray bytes = data->toUtf8();
  return readStoredOutboundLabels(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), name);
}

StoredOutboundLabels readStoredOutboundLabels(std::optional<std::string_view> data, std::string_view name) {
  return readLabels(data, [name] {
    // As the name reads once decoded, bytes that are not UTF-8 included.
    if (isValidJsonUtf8(name)) return std::string(name);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdString();
  });
}

}  // namespace tovik
