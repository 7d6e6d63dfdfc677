#include "service/servers/outbound/stored_outbound_labels.h"

#include <QByteArray>
#include <array>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/errors/errors.h"
#include "core/tools/json.h"
#include "core/tools/json_depth/json_nesting_scan.h"
#include "core/tools/json_span_reader.h"
#include "service/connect/text_tools.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

// A text member as read: in place in the document, or decoded into a string of its own when it
// holds escapes (rare), so reading a row makes no strings of its own.
struct ReadText {
  bool present = false;
  std::string_view view;
  std::string decoded;

  void reset() {
    present = false;
    view = {};
  }
  std::string_view orEmpty() const { return present ? view : std::string_view(); }
};

// The members the labels read, as the parsed tree would hold them: a member given twice counts
// with its last value, which replaces the earlier one with all it held.
struct LabelValues {
  bool outboundsIsList = false;
  std::size_t outboundCount = 0;
  bool outboundIsObject = false;
  bool hasTag = false;
  ReadText tag;
  ReadText name;
  ReadText protocol;
  bool streamIsObject = false;
  ReadText network;
  ReadText security;
  bool metaIsObject = false;
  ReadText description;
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
  bool text(ReadText& out, int depth) {
    if (in_.peek() != '"') {
      out.reset();
      return skip(depth);
    }
    std::string_view raw;
    if (!in_.string(raw)) return false;
    out.present = true;
    if (raw.find('\\') == std::string_view::npos) {
      out.view = raw;
    } else {
      out.decoded = JsonSpanReader::decode(raw);
      out.view = out.decoded;
    }
    return true;
  }

  bool outbounds(LabelValues& v) {
    v.outboundsIsList = in_.peek() == '[';
    v.outboundCount = 0;
    v.outboundIsObject = false;
    v.hasTag = false;
    for (ReadText* text : {&v.tag, &v.name, &v.protocol, &v.network, &v.security}) text->reset();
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
        v.network.reset();
        v.security.reset();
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

// The protocol label of the last row read on this thread, by the texts it was made of: rows one
// after another mostly share one, and making it takes a few strings.
struct LastProtocolLabel {
  bool known = false;
  std::string protocol;
  std::string network;
  std::string security;
  std::string label;
};

std::string_view protocolLabelOf(std::string_view protocol, std::string_view network, std::string_view security) {
  thread_local LastProtocolLabel last;
  if (!last.known || last.protocol != protocol || last.network != network || last.security != security) {
    last.known = false;
    last.protocol.assign(protocol);
    last.network.assign(network);
    last.security.assign(security);
    std::string tags;
    tags.reserve(protocol.size() + network.size() + security.size() + 2);
    tags.append(protocol).append(",").append(network).append(",").append(security);
    last.label = protocolLabelOfTags(tags);
    last.known = true;
  }
  return last.label;
}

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

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TOVIK_BASE64_BLOCKS 1
// Sixteen letters of the alphabet at a time into twelve bytes, with SSSE3 byte shuffles: each
// letter's value is its byte plus an offset chosen by its high four bits ('/' apart), and a byte
// outside the alphabet is told by a table of its low four bits and one of its high four bits
// that share a bit only then. Decodes the blocks that `in` holds while at least `keep` letters
// stay after them; gives the letters read, which stop before a block holding any other byte.
// `out` has room for four bytes past the twelve of each block.
__attribute__((target("ssse3"))) std::size_t decodeBase64Blocks(const unsigned char* in, std::size_t size,
                                                                std::size_t keep, char* out) {
  const __m128i lowBits =
      _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i highBits =
      _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i pairs = _mm_set1_epi32(0x01400140);
  const __m128i quads = _mm_set1_epi32(0x00011000);
  const __m128i bytes = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  std::size_t read = 0;
  for (; read + 16 + keep <= size; read += 16, out += 12) {
    const __m128i letters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + read));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(letters, 4), nibble);
    const __m128i low = _mm_and_si128(letters, nibble);
    const __m128i outside = _mm_and_si128(_mm_shuffle_epi8(lowBits, low), _mm_shuffle_epi8(highBits, high));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xFFFF) break;
    const __m128i shift = _mm_shuffle_epi8(offsets, _mm_add_epi8(_mm_cmpeq_epi8(letters, slash), high));
    const __m128i values = _mm_add_epi8(letters, shift);
    const __m128i merged = _mm_madd_epi16(_mm_maddubs_epi16(values, pairs), quads);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(merged, bytes));
  }
  return read;
}

bool hasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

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
  std::size_t groups = in.size() / 4;
#ifdef TOVIK_BASE64_BLOCKS
  // Blocks stop eight letters before the end: the last group may hold padding, and a block's
  // store writes four bytes past its twelve.
  if (hasSsse3()) {
    const std::size_t read = decodeBase64Blocks(from, in.size(), 8, to);
    from += read;
    to += read / 4 * 3;
    groups -= read / 4;
  }
#endif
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
// no tag of its own. The labels are handed to `use` as places in memory the reading keeps until
// `use` returns.
template <typename RowName, typename Use>
void readLabels(std::optional<std::string_view> data, const RowName& rowName, const Use& use) {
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
  std::optional<std::string_view> tag;
  if (reader.tag.present) tag = reader.tag.view;
  std::string alias;
  if (!reader.hasTag) {
    std::string_view named = reader.name.orEmpty();
    if (named.empty()) {
      alias = rowName();
      named = alias;
    }
    if (!named.empty()) tag = named;
  }
  StoredOutboundLabelViews labels;
  if (tag && !tag->empty()) {
    labels.displayName = *tag;
  } else if (!reader.protocol.orEmpty().empty()) {
    labels.displayName = reader.protocol.view;
  }
  const std::string_view network = reader.streamIsObject ? reader.network.orEmpty() : std::string_view();
  const std::string_view security = reader.streamIsObject ? reader.security.orEmpty() : std::string_view();
  labels.protocolLabel = protocolLabelOf(reader.protocol.orEmpty(), network, security);
  std::string trimmed;
  if (reader.metaIsObject && reader.description.present) {
    trimmed = connect_text::trimmed(reader.description.view);
    if (!trimmed.empty()) labels.description = trimmed;
  }
  use(labels);
}

StoredOutboundLabels ownedLabels(const StoredOutboundLabelViews& views) {
  StoredOutboundLabels labels;
  labels.displayName = std::string(views.displayName);
  labels.protocolLabel = std::string(views.protocolLabel);
  if (views.description) labels.description = std::string(*views.description);
  return labels;
}

// The row's name as the tag takes it, from the database's bytes: as the name reads once decoded,
// bytes that are not UTF-8 included.
std::string rowNameOf(std::string_view name) {
  if (isValidJsonUtf8(name)) return std::string(name);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdString();
}

}  // namespace

StoredOutboundLabels readStoredOutboundLabels(std::optional<std::string_view> data, const QString& name) {
  StoredOutboundLabels labels;
  readLabels(
      data, [&name] { return name.toStdString(); },
      [&labels](const StoredOutboundLabelViews& views) { labels = ownedLabels(views); });
  return labels;
}

StoredOutboundLabels readStoredOutboundLabels(const std::optional<QString>& data, const QString& name) {
  if (!data) return readStoredOutboundLabels(std::optional<std::string_view>(), name);
  const QByteArray bytes = data->toUtf8();
  return readStoredOutboundLabels(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), name);
}

StoredOutboundLabels readStoredOutboundLabels(std::optional<std::string_view> data, std::string_view name) {
  StoredOutboundLabels labels;
  readLabels(
      data, [name] { return rowNameOf(name); },
      [&labels](const StoredOutboundLabelViews& views) { labels = ownedLabels(views); });
  return labels;
}

void readStoredOutboundLabels(std::optional<std::string_view> data, std::string_view name,
                              const std::function<void(const StoredOutboundLabelViews&)>& use) {
  readLabels(
      data, [name] { return rowNameOf(name); }, use);
}

}  // namespace tovik
