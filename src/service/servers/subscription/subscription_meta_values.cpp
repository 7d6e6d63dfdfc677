/*
 * Checks single metadata values and brings them into the form that is stored. Texts, links and
 * domains first go through decode, which trims them and opens the "base64:" form, and are then
 * tested for shape; a link that passes is returned as its decoded text, not rebuilt from the
 * parsed URL. The interval and the two flag tests read the trimmed value directly, so a "base64:"
 * form is refused there. filenameTitle has its own path: it picks out the parameters, undoes their
 * quoting or percent-encoding and reduces the name to a title.
 */
#include "service/servers/subscription/subscription_meta_values.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "core/network/net_client.h"

namespace tovik::SubscriptionMetaValues {
namespace {

constexpr qsizetype kMaxTextCodePoints = 4096;
constexpr qsizetype kMaxProviderUrlLength = 2048;

std::optional<QString> strictUtf8(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end count as an error instead of being held back for
  // more input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  // The error flag is meaningful only after the conversion into text above has run, so the order
  // must stay. Malformed input gives none rather than replacement characters.
  if (decoder.hasError()) return std::nullopt;
  return text;
}

bool isControl(QChar c) { return c.unicode() <= 0x1F || c.unicode() == 0x7F; }

bool hasSpaceOrControl(const QString& text) {
  for (const QChar c : text) {
    if (c.isSpace() || isControl(c)) return true;
  }
  return false;
}

// Whole-text match (a "$" alone would also match before a final line break).
bool matchesWhole(const QRegularExpression& pattern, const QString& text) {
  const QRegularExpressionMatch match = pattern.match(text);
  return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == text.size();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding that refuses a "%" without two hexadecimal digits; "+" stays "+".
std::optional<QByteArray> percentDecoded(const QString& text) {
  const QByteArray raw = text.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out.append(raw[i]);
      continue;
    }
    // Both digits must lie inside the text: "a%4" has size 3 and its "%" at 1, so 1 + 2 >= 3
    // refuses it. The output is bytes because one character may span several escapes, as in
    // "%C3%A9"; UTF-8 is checked afterwards by the caller.
    if (i + 2 >= raw.size()) return std::nullopt;
    const int high = hexValue(raw[i + 1]);
    const int low = hexValue(raw[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const int value = high * 16 + low;
    out.append(static_cast<char>(value));
    i += 2;
  }
  return out;
}

// Keeps the part after the last slash of either kind and drops one extension: "C:\subs\My
// List.txt" gives "My List" and "a.tar.gz" gives "a.tar". A name that is all extension, such as
// ".yaml", ends up empty and gives none.
std::optional<QString> titleOfName(const QString& name) {
  QString path = name;
  path.replace(u'\\', u'/');
  QString last = path.mid(path.lastIndexOf(u'/') + 1).trimmed();
  static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{1,10}\\z"));
  last.remove(extension);
  last = last.trimmed();
  if (last.isEmpty() || last == QStringLiteral(".") || last == QStringLiteral("..")) return std::nullopt;
  return last;
}

// Needs at least two labels of 1 to 63 characters with no hyphen at either end.
bool isEmailDomain(const QString& domain) {
  if (domain.size() > 253) return false;
  for (const QChar c : domain) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-';
    if (!ok) return false;
  }
  const QStringList labels = domain.split(u'.');
  if (labels.size() < 2) return false;
  static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\z"));
  for (const QString& part : labels) {
    if (!matchesWhole(label, part)) return false;
  }
  static const QRegularExpression topLevel(QStringLiteral("^[A-Za-z]{2,63}\\z"));
  const QString& last = labels.last();
  // A punycode last label may hold digits and hyphens, which the letters-only pattern refuses, so
  // "xn--" followed by at least one more character is accepted separately.
  return matchesWhole(topLevel, last) ||
         (last.startsWith(QStringLiteral("xn--"), Qt::CaseInsensitive) && last.size() > 4);
}

}  // namespace

std::optional<QString> decode(const QString& value) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // The prefix is matched in lower case only; "Base64:" in another case is kept as ordinary text.
  if (!trimmed.startsWith(QStringLiteral("base64:"))) return trimmed;
  QByteArray encoded = trimmed.mid(7).toLatin1();
  encoded.replace('-', '+').replace('_', '/');
  while (encoded.endsWith('=')) encoded.chop(1);
  // With the padding stripped, a remainder of 1 cannot come from whole bytes. Otherwise the
  // padding is rebuilt: "SGVsbG8" has 7 characters, gets one "=" and decodes to "Hello".
  if (encoded.size() % 4 == 1) return std::nullopt;
  while (encoded.size() % 4 != 0) encoded.append('=');
  // Without the abort option, characters outside the alphabet would be skipped and a damaged value
  // could still yield text.
  const auto bytes = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!bytes) return std::nullopt;
  const auto text = strictUtf8(*bytes);
  if (!text) return std::nullopt;
  const QString result = text->trimmed();
  if (result.isEmpty()) return std::nullopt;
  return result;
}

std::optional<QString> text(const QString& value) {
  const auto decoded = decode(value);
  if (!decoded) return std::nullopt;
  const QList<uint> codePoints = decoded->toUcs4();
  if (codePoints.size() <= kMaxTextCodePoints) return decoded->trimmed();
  // Cutting by code points keeps a surrogate pair whole. The cut may fall just after a space, so
  // the text is trimmed again.
  const QString cut = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), kMaxTextCodePoints);
  return cut.trimmed();
}

std::optional<QString> providerUrl(const QString& value, bool telegram, bool mail) {
  const auto decoded = decode(value);
  if (!decoded || decoded->size() > kMaxProviderUrlLength) return std::nullopt;
  if (hasSpaceOrControl(*decoded)) return std::nullopt;
  const QUrl url(*decoded, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
    const int port = url.port();
    if (!url.host().isEmpty() && url.userInfo().isEmpty() && (port == -1 || (port >= 1 && port <= 65535))) {
      return decoded;
    }
    return std::nullopt;
  }
  if (telegram && scheme == QStringLiteral("tg")) {
    if (!url.host().isEmpty() || !url.path().isEmpty()) return decoded;
    return std::nullopt;
  }
  if (mail && scheme == QStringLiteral("mailto")) {
    if (isEmailAddress(url.path(QUrl::FullyDecoded))) return decoded;
  }
  return std::nullopt;
}

bool isEmailAddress(const QString& address) {
  if (address.size() > 254 || hasSpaceOrControl(address)) return false;
  const QStringList parts = address.split(u'@');
  if (parts.size() != 2) return false;
  const QString& local = parts[0];
  if (local.isEmpty() || local.size() > 64 || local.startsWith(u'.') || local.endsWith(u'.') ||
      local.contains(QStringLiteral(".."))) {
    return false;
  }
  static const QRegularExpression localPattern(QStringLiteral("^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+\\z"));
  return matchesWhole(localPattern, local) && isEmailDomain(parts[1]);
}

std::optional<QString> httpsUrl(const QString& value) {
  const auto decoded = decode(value);
  if (!decoded) return std::nullopt;
  const QUrl url(*decoded, QUrl::StrictMode);
  if (!url.isValid() || !NetClient::isHttpsDownloadUri(url)) return std::nullopt;
  return decoded;
}

std::optional<QString> domain(const QString& value) {
  const auto decoded = decode(value);
  if (!decoded) return std::nullopt;
  // Takes a bare host name with at least one dot and a last label of letters. "example.com:8443"
  // or anything with a scheme or path is refused, as the result is later put in place of a URL's
  // host.
  static const QRegularExpression pattern(
      QStringLiteral("^(?=.{1,253}\\z)([a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?\\.)+[a-zA-Z]{2,63}\\z"));
  if (!matchesWhole(pattern, *decoded)) return std::nullopt;
  return decoded;
}

std::optional<std::int64_t> interval(const QString& value) {
  bool ok = false;
  const qlonglong hours = value.trimmed().toLongLong(&ok, 10);
  // ok is false for empty text, for trailing characters as in "24h" and for a number too large for
  // the type.
  if (!ok || hours < 1 || hours > 720) return std::nullopt;
  return hours;
}

bool enabled(const QString& value) {
  const QString word = value.trimmed().toLower();
  return word == QStringLiteral("true") || word == QStringLiteral("1");
}

// Not the opposite of enabled: for an unknown word or an empty value both return false.
bool disabled(const QString& value) {
  const QString word = value.trimmed().toLower();
  return word == QStringLiteral("false") || word == QStringLiteral("0");
}

std::optional<QString> filenameTitle(const QString& value) {
  // Group 1 is the parameter name, group 2 a quoted value and group 3 an unquoted one that ends at
  // ";". A quoted value may contain ";", so "a;b.txt" in quotes stays whole.
  static const QRegularExpression parameter(
      QStringLiteral("(?:^|;)\\s*(filename\\*?)\\s*=\\s*(?:\"((?:\\\\.|[^\"\\\\])*)\"|([^;]*))"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression escaped(QStringLiteral("\\\\([\"\\\\])"));
  static const QRegularExpression extendedPrefix(QStringLiteral("^utf-8'[^']*'"),
                                                 QRegularExpression::CaseInsensitiveOption);
  std::optional<QString> plain;
  std::optional<QString> extended;
  auto matches = parameter.globalMatch(value);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    QString text;
    // Tests whether the quoted group took part at all, since an empty quoted value and an unquoted
    // one both give empty text for group 2.
    if (match.capturedStart(2) >= 0) {
      text = match.captured(2);
      text.replace(escaped, QStringLiteral("\\1"));
    } else {
      text = match.captured(3);
    }
    text = text.trimmed();
    if (match.captured(1).endsWith(u'*')) {
      const QRegularExpressionMatch prefix = extendedPrefix.match(text);
      // An extended value in a charset other than UTF-8, or with broken escapes, is skipped,
      // leaving the plain name to be used.
      if (!prefix.hasMatch()) continue;
      const auto bytes = percentDecoded(text.mid(prefix.capturedLength()));
      if (!bytes) continue;
      if (auto decoded = strictUtf8(*bytes)) extended = *decoded;
    } else {
      plain = text;
    }
  }
  // The extended name wins whatever the order of the parameters: "UTF-8''My%20List.txt" gives "My
  // List". If no title is left of it, the plain name is tried. Of repeated parameters the last
  // readable one counts.
  if (extended) {
    if (auto title = titleOfName(*extended)) return title;
  }
  if (plain) return titleOfName(*plain);
  return std::nullopt;
}

}  // namespace tovik::SubscriptionMetaValues
