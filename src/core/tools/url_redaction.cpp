/*
 * Hides user information and queries in URLs, whether found in free text or given as a QUrl; both
 * ways end in redactOne, which rewrites the authority and what follows it separately.
 */
#include "core/tools/url_redaction.h"

#include <QRegularExpression>

namespace tovik {

namespace {

const QString kRedacted = QStringLiteral("[redacted]");

QString redactOne(const QString& url) {
  const qsizetype authorityStart = url.indexOf(QLatin1String("://")) + 3;
  qsizetype authorityEnd = authorityStart;
  while (authorityEnd < url.size() && !QStringLiteral("/?#").contains(url[authorityEnd])) ++authorityEnd;

  QString authority = url.mid(authorityStart, authorityEnd - authorityStart);
  // The last '@' counts, so a password holding one is hidden whole: "u:a@b@host" becomes
  // "[redacted]@host".
  const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
  if (at >= 0) authority = kRedacted + authority.mid(at);

  QString rest = url.mid(authorityEnd);
  const qsizetype hash = rest.indexOf(QLatin1Char('#'));
  const qsizetype question = rest.indexOf(QLatin1Char('?'));
  // A '?' after the '#' belongs to the fragment and starts no query; "/a?k=1#f" becomes
  // "/a?[redacted]#f".
  if (question >= 0 && (hash < 0 || question < hash)) {
    rest = rest.left(question + 1) + kRedacted + (hash >= 0 ? rest.mid(hash) : QString());
  }
  return url.left(authorityStart) + authority + rest;
}

}  // namespace

QString redactUrlsInText(const QString& text) {
  static const QRegularExpression urlPattern(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"));
  QString result;
  qsizetype last = 0;
  auto matches = urlPattern.globalMatch(text);
  while (matches.hasNext()) {
    const auto match = matches.next();
    // Text between matches is copied unchanged; `last` marks the end of the previous match.
    result += text.mid(last, match.capturedStart() - last);
    result += redactOne(match.captured());
    last = match.capturedEnd();
  }
  result += text.mid(last);
  return result;
}

QString redactedUrl(const QUrl& url) { return redactOne(url.toString(QUrl::FullyEncoded)); }

}  // namespace tovik
