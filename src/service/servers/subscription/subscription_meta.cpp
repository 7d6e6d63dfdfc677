/*
 * Turns the key/value metadata a provider sends into one SubscriptionMeta. The header route and
 * the body route each gather values under lower-case keys and hand them to parse, which joins a
 * key's values and gives the result to that key's check. merge then combines the two sides with
 * the headers first, and migratedUrl reads the finished value to find where the subscription
 * should move. Nothing is remembered between calls.
 */
#include "service/servers/subscription/subscription_meta.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "service/servers/branding/subscription_brand.h"
#include "service/servers/subscription/subscription_meta_values.h"

namespace tovik {
namespace {

namespace V = SubscriptionMetaValues;

// Used by both parseBody forms, so that the byte form cuts off no line the text form would still
// read. Blank lines count towards the limit too.
constexpr int kMaxBodyLines = 50;

template <typename T>
std::optional<T> either(const std::optional<T>& first, const std::optional<T>& second) {
  return first ? first : second;
}

}  // namespace

// parse and merge turn an empty value into none through this test. A new field has to be added
// here as well, or a provider that sends nothing else would be treated as having sent nothing.
bool SubscriptionMeta::isEmpty() const {
  return !announce && !profileTitle && !supportUrl && !webPageUrl && !filenameTitle && !updateIntervalHours &&
         !newUrl && !newDomain && !fallbackDomain && !colorProfile && !profileLogo && !notifyExpire &&
         !collapseLocked && !resetColors;
}

std::optional<SubscriptionMeta> SubscriptionMeta::parse(const Values& values) {
  std::map<QString, QString> joined;
  for (const auto& [key, list] : values) {
    const QString name = key.toLower();
    const QString separator = name == QStringLiteral("content-disposition") ? QStringLiteral(";") : QString();
    const QString part = list.join(separator);
    QString& slot = joined[name];
    // A long value may arrive in pieces: "base64:SGVs" followed by "bG8=" becomes
    // "base64:SGVsbG8=", which decodes to "Hello". The check for an empty slot keeps a leading ";"
    // out of content-disposition.
    slot = slot.isEmpty() ? part : slot + separator + part;
  }
  const auto valueOf = [&joined](const char* key) -> std::optional<QString> {
    const auto found = joined.find(QString::fromLatin1(key));
    if (found == joined.end()) return std::nullopt;
    return found->second;
  };

  SubscriptionMeta meta;
  if (auto v = valueOf("announce")) meta.announce = V::text(*v);
  if (auto v = valueOf("profile-title")) meta.profileTitle = V::decode(*v);
  if (auto v = valueOf("support-url")) meta.supportUrl = V::providerUrl(*v, true, true);
  if (auto v = valueOf("profile-web-page-url")) meta.webPageUrl = V::providerUrl(*v, false, false);
  if (auto v = valueOf("content-disposition")) meta.filenameTitle = V::filenameTitle(*v);
  if (auto v = valueOf("profile-update-interval")) meta.updateIntervalHours = V::interval(*v);
  if (auto v = valueOf("new-url")) meta.newUrl = V::httpsUrl(*v);
  if (auto v = valueOf("new-domain")) meta.newDomain = V::domain(*v);
  if (auto v = valueOf("fallback-domain")) meta.fallbackDomain = V::domain(*v);
  if (auto v = valueOf("notification-subs-expire")) meta.notifyExpire = V::enabled(*v);
  // The sense is turned round here: "0" or "false" locks the collapse, while "1", an unknown word
  // or a missing key leaves it unlocked.
  if (auto v = valueOf("subscriptions-collapse")) meta.collapseLocked = V::disabled(*v);
  if (auto v = valueOf("color-profile")) {
    const auto decoded = V::decode(*v);
    meta.colorProfile = SubscriptionBrand::parseColorProfile(decoded);
    // The reset word, in any letter case, is recorded apart from the profile, because merge must
    // tell "clear the colours" from "no colours sent".
    meta.resetColors = decoded && decoded->trimmed().toLower() == QStringLiteral("resetcolors");
  }
  if (auto v = valueOf("profile-logo")) meta.profileLogo = SubscriptionBrand::parseProfileLogo(V::decode(*v));
  if (meta.isEmpty()) return std::nullopt;
  return meta;
}

std::optional<SubscriptionMeta> SubscriptionMeta::parseHeaders(const HttpHeaderMap& headers) {
  Values values;
  for (const auto& [name, value] : headers.entries()) values[name.toLower()].append(value);
  return parse(values);
}

std::optional<SubscriptionMeta> SubscriptionMeta::parseBody(const QString& body) {
  static const QRegularExpression metaLine(QStringLiteral("^#\\s*([a-zA-Z0-9-]+)\\s*:\\s*(.*)\\z"));
  Values values;
  // Lines are taken one at a time up to the first that is not a meta line, so a body of
  // thousands of links is not split whole; a line break is "\r\n", "\r" or "\n".
  qsizetype start = 0;
  const auto lineBreak = [&body](qsizetype at) { return body[at] == u'\n' || body[at] == u'\r'; };
  // start may equal the body's size, which stands for an empty last line. The step past that line
  // moves start beyond the size and ends the loop.
  for (qsizetype i = 0; i < kMaxBodyLines && start <= body.size(); ++i) {
    // A line whose first visible character is not "#" ends the meta lines before its end is
    // looked for: a Base64 body is megabytes on one line.
    qsizetype first = start;
    while (first < body.size() && !lineBreak(first) && body[first].isSpace()) ++first;
    if (first < body.size() && !lineBreak(first) && body[first] != u'#') break;
    qsizetype end = first;
    while (end < body.size() && !lineBreak(end)) ++end;
    const QStringView line = QStringView(body).mid(start, end - start).trimmed();
    // Steps over the line break, counting "\r\n" as one. In "#a: 1\r\n#b: 2" the first line ends
    // at 5 and the next starts at 7.
    start = end + (end + 1 < body.size() && body[end] == u'\r' && body[end + 1] == u'\n' ? 2 : 1);
    if (line.isEmpty()) continue;
    if (!line.startsWith(u'#')) break;  // a meta line starts with "#"
    const QRegularExpressionMatch match = metaLine.match(line.toString());
    // A "#" line without a key and colon, such as "# servers", also ends the reading, so meta
    // lines after it are not seen.
    if (!match.hasMatch()) break;
    values[match.captured(1).toLower()].append(match.captured(2));
  }
  if (values.empty()) return std::nullopt;
  return parse(values);
}

std::optional<SubscriptionMeta> SubscriptionMeta::parseBody(QByteArrayView body) {
  // The lines the text form can read: up to the first whose first visible character is plainly
  // not "#" (a byte beyond ASCII may be a wide space, so such a line is kept whole). The cut
  // falls after a line break, so no character is split and the text form reads the same lines.
  const auto asciiSpace = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  // Marks the end of the accepted lines and moves only once a whole line is taken, so the line
  // that stops the loop stays out of the cut. For "#a: 1\nabc" it ends at 6.
  qsizetype start = 0;
  for (int i = 0; i < kMaxBodyLines && start < body.size(); ++i) {
    qsizetype first = start;
    while (first < body.size() && asciiSpace(body[first])) ++first;
    // The cast matters where char is signed: a byte such as 0xC2 would otherwise be negative, pass
    // as below 0x80 and end the lines too early.
    if (first < body.size() && body[first] != '\n' && body[first] != '\r' && body[first] != '#' &&
        static_cast<unsigned char>(body[first]) < 0x80) {
      break;
    }
    qsizetype end = first;
    while (end < body.size() && body[end] != '\n' && body[end] != '\r') ++end;
    start = end + (end + 1 < body.size() && body[end] == '\r' && body[end + 1] == '\n' ? 2 : 1);
  }
  // A last line without a line break leaves start one past the size, for instance 6 for the five
  // bytes "#a: 1", and first() must not be asked for more than there is.
  return parseBody(QString::fromUtf8(body.first(std::min(start, body.size()))));
}

std::optional<SubscriptionMeta> SubscriptionMeta::merge(const std::optional<SubscriptionMeta>& headers,
                                                        const std::optional<SubscriptionMeta>& body) {
  if (!headers) return body;
  if (!body) return headers;
  SubscriptionMeta meta;
  meta.announce = either(headers->announce, body->announce);
  meta.profileTitle = either(headers->profileTitle, body->profileTitle);
  meta.supportUrl = either(headers->supportUrl, body->supportUrl);
  meta.webPageUrl = either(headers->webPageUrl, body->webPageUrl);
  meta.filenameTitle = either(headers->filenameTitle, body->filenameTitle);
  meta.updateIntervalHours = either(headers->updateIntervalHours, body->updateIntervalHours);
  // Each field is chosen alone, so the result can hold a new domain from the headers beside a new
  // URL from the body. migratedUrl then takes the URL.
  meta.newUrl = either(headers->newUrl, body->newUrl);
  meta.newDomain = either(headers->newDomain, body->newDomain);
  meta.fallbackDomain = either(headers->fallbackDomain, body->fallbackDomain);
  meta.profileLogo = either(headers->profileLogo, body->profileLogo);
  meta.notifyExpire = headers->notifyExpire || body->notifyExpire;
  meta.collapseLocked = headers->collapseLocked || body->collapseLocked;
  // The profile and the reset flag are taken together from one side. Chosen separately, a profile
  // from the headers could end up beside a reset from the body.
  if (headers->resetColors) {
    meta.colorProfile = std::nullopt;
    meta.resetColors = true;
  } else if (headers->colorProfile) {
    meta.colorProfile = headers->colorProfile;
    meta.resetColors = false;
  } else {
    meta.colorProfile = body->colorProfile;
    meta.resetColors = body->resetColors;
  }
  // Only matters for values not built by parse, which never returns an empty one.
  if (meta.isEmpty()) return std::nullopt;
  return meta;
}

// The result is not compared with currentUrl, so it may be the same address. A new domain gives
// none when currentUrl is not a valid HTTPS address.
std::optional<QString> SubscriptionMeta::migratedUrl(const QString& currentUrl) const {
  if (newUrl && !newUrl->isEmpty()) return newUrl;
  if (newDomain && !newDomain->isEmpty()) return replacedHost(currentUrl, newDomain);
  return std::nullopt;
}

std::optional<QString> SubscriptionMeta::replacedHost(const QString& url, const std::optional<QString>& domain) {
  if (!domain || domain->isEmpty()) return std::nullopt;
  QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme() != QStringLiteral("https") || parsed.host().isEmpty()) return std::nullopt;
  parsed.setHost(*domain);
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toString(QUrl::FullyEncoded);
}

}  // namespace tovik
