/*
 * Checks a link text and turns it into a TovikLink, starting with the length and ending with the
 * payload. QUrl supplies the scheme and the host, while splitRaw cuts path, query and fragment
 * from the text itself, so that escapes stay as written until decode() handles each piece once.
 * For add and import, payloadLink picks the value and hands it to subscriptionUrl or importText.
 * Malformed input throws through invalid(); a text of another form gives nothing.
 */
#include "service/shared/share/app_links/tovik_link_parser.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <vector>

#include "core/errors/errors.h"

namespace tovik {

namespace {

[[noreturn]] void invalid() { throw FormatError(kInvalidTovikLink); }

// The cheap count of code units goes first and spares an oversized text the conversion. The byte
// count is the stricter one: 100,000 letters "é" are within a limit of 131,072 units but make
// 200,000 bytes.
bool withinLimit(const QString& text, qsizetype limit) { return text.size() <= limit && text.toUtf8().size() <= limit; }

// The pieces of a URI as they are written in the text (nothing decoded).
struct RawUri {
  QString path;
  std::optional<QString> query;
  std::optional<QString> fragment;
};

RawUri splitRaw(const QString& text) {
  RawUri raw;
  QString rest = text.mid(text.indexOf(QLatin1Char(':')) + 1);
  const qsizetype hash = rest.indexOf(QLatin1Char('#'));
  if (hash >= 0) {
    raw.fragment = rest.mid(hash + 1);
    rest.truncate(hash);
  }
  const qsizetype question = rest.indexOf(QLatin1Char('?'));
  if (question >= 0) {
    raw.query = rest.mid(question + 1);
    rest.truncate(question);
  }
  if (rest.startsWith(QStringLiteral("//"))) {
    const qsizetype slash = rest.indexOf(QLatin1Char('/'), 2);
    rest = slash >= 0 ? rest.mid(slash) : QString();
  }
  raw.path = rest;
  return raw;
}

// Percent escapes decoded to bytes that must form UTF-8; with `plusIsSpace`, "+" stands for a
// blank (form fields). Every "%" of the link was checked to start an escape.
QString decode(const QString& encoded, bool plusIsSpace) {
  QByteArray bytes = encoded.toUtf8();
  // Replaced before the escapes are decoded, so that "%2B" still gives a plus sign.
  if (plusIsSpace) bytes.replace('+', ' ');
  const QByteArray decoded = QByteArray::fromPercentEncoding(bytes);
  // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
  // bytes.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(decoded);
  if (utf8.hasError()) invalid();
  return text;
}

struct QueryField {
  QString key;
  QString rawValue;  // as written, after the first "="
};

// The query's fields in order; empty pieces are skipped.
std::vector<QueryField> fieldsOf(const QString& query) {
  std::vector<QueryField> fields;
  for (const QString& piece : query.split(QLatin1Char('&'))) {
    if (piece.isEmpty()) continue;
    const qsizetype equals = piece.indexOf(QLatin1Char('='));
    QueryField field;
    field.key = decode(equals >= 0 ? piece.left(equals) : piece, true);
    field.rawValue = equals >= 0 ? piece.mid(equals + 1) : QString();
    fields.push_back(std::move(field));
  }
  return fields;
}

const QueryField* findField(const std::vector<QueryField>& fields, const QString& key) {
  for (const QueryField& field : fields) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

QString subscriptionUrl(const QString& value, const std::optional<QString>& name) {
  static const QRegularExpression forbidden(QStringLiteral("[\\s\\x{0}-\\x{1f}\\x{7f}]"));
  if (value.contains(forbidden)) invalid();
  QUrl url(value, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty() || !url.userInfo().isEmpty()) {
    invalid();
  }
  // The port is -1 when the URL names none; an explicit port 0 is refused.
  if (url.port() != -1 && (url.port() < 1 || url.port() > 65535)) invalid();
  // Without a name the URL stays exactly as written, its own fragment included. A name replaces
  // the fragment: "My list" ends up as "#My%20list".
  if (!name) return value;
  url.setFragment(*name, QUrl::DecodedMode);
  return url.toString(QUrl::FullyEncoded);
}

// A text with a character outside both Base64 alphabets, such as the ":" of a share link, is
// returned unchanged. Everything else has to decode, or the link is invalid.
QString importText(const QString& value) {
  static const QRegularExpression base64Only(QStringLiteral("^[A-Za-z0-9_+/=-]+$"));
  if (!base64Only.match(value).hasMatch()) return value;
  // Either alphabet, padding optional; padding only at the end.
  QByteArray normal = value.toLatin1();
  normal.replace('-', '+').replace('_', '/');
  while (normal.endsWith('=')) normal.chop(1);
  // One character left over after groups of four holds only six bits and cannot form a byte. "SGk"
  // leaves three, gets one "=" and decodes to "Hi".
  if (normal.contains('=') || normal.size() % 4 == 1) invalid();
  while (normal.size() % 4 != 0) normal.append('=');
  const auto decoded = QByteArray::fromBase64Encoding(normal, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) invalid();
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(*decoded);
  if (utf8.hasError()) invalid();
  return text;
}

TovikLink payloadLink(const QString& host, const RawUri& raw) {
  const bool add = host == QStringLiteral("add");
  const QString parameter = add ? QStringLiteral("url") : QStringLiteral("data");
  const std::vector<QueryField> fields = raw.query ? fieldsOf(*raw.query) : std::vector<QueryField>{};
  QSet<QString> seen;
  for (const QueryField& field : fields) {
    // Keys are compared decoded, so "url" and "ur%6C" are duplicates. Unknown keys may not repeat
    // either.
    if (seen.contains(field.key)) invalid();
    seen.insert(field.key);
  }
  const QueryField* given = findField(fields, parameter);
  QString value;
  if (given) {
    // The value may come from the parameter or from the path, but not from both.
    if (!raw.path.isEmpty() && raw.path != QStringLiteral("/")) invalid();
    // "data" keeps its "+" signs: Base64 text uses them.
    value = decode(given->rawValue, add);
  } else {
    value = decode(raw.path.startsWith(QLatin1Char('/')) ? raw.path.mid(1) : raw.path, false);
  }
  if (add) {
    std::optional<QString> name;
    if (const QueryField* named = findField(fields, QStringLiteral("name"))) {
      name = decode(named->rawValue, true);
    } else if (raw.fragment) {
      name = decode(*raw.fragment, false);
    }
    value = subscriptionUrl(value, name);
  } else {
    value = importText(value);
  }
  // Measured on the final value, because decoding shortens it and an encoded name can lengthen it.
  if (value.trimmed().isEmpty() || !withinLimit(value, TovikLinkParser::kMaxPayloadLength)) invalid();
  return TovikLink{add ? TovikLinkKind::add : TovikLinkKind::importData, value};
}

}  // namespace

std::optional<TovikLink> TovikLinkParser::parse(const QString& text) {
  if (!withinLimit(text, kMaxLinkLength)) invalid();
  const QUrl url(text, QUrl::TolerantMode);
  if (!url.isValid()) invalid();
  // A foreign scheme is not an error: the text is simply not for this parser.
  if (url.scheme() != QStringLiteral("tovik")) return std::nullopt;

  // Searched in the text itself, because tolerant parsing corrects a stray "%" and would hide it.
  static const QRegularExpression strayPercent(QStringLiteral("%(?![0-9a-fA-F]{2})"));
  if (text.contains(strayPercent) || !url.userInfo().isEmpty() || url.port() != -1) invalid();

  const RawUri raw = splitRaw(text);
  const QString host = url.host();
  const bool bare = raw.path.isEmpty() && !raw.query && !raw.fragment;
  if (host == QStringLiteral("widget")) {
    if (raw.path == QStringLiteral("/connect") && !raw.query && !raw.fragment)
      return TovikLink{TovikLinkKind::widget, {}};
    return std::nullopt;
  }
  if (host == QStringLiteral("status") || host == QStringLiteral("routing")) return TovikLink{TovikLinkKind::open, {}};
  if (host == QStringLiteral("connect"))
    return bare ? std::optional(TovikLink{TovikLinkKind::connect, {}}) : std::nullopt;
  if (host == QStringLiteral("disconnect")) {
    return bare ? std::optional(TovikLink{TovikLinkKind::disconnect, {}}) : std::nullopt;
  }
  if (host == QStringLiteral("toggle"))
    return bare ? std::optional(TovikLink{TovikLinkKind::toggle, {}}) : std::nullopt;
  if (host == QStringLiteral("add") || host == QStringLiteral("import")) return payloadLink(host, raw);
  return std::nullopt;
}

}  // namespace tovik
