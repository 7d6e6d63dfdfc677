/*
 * Parses version texts and orders them. The numbers stay digit strings throughout, so no length
 * can overflow. compareVersions looks at major, minor and patch, then pre-release, then build
 * identifiers, and the first difference decides.
 */
#include "service/launch/update/semantic_version.h"

#include <QRegularExpression>

namespace tovik {

namespace {

// Accepts ASCII digits only; an empty identifier is not numeric.
bool isNumeric(const QString& identifier) {
  for (const QChar c : identifier) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return !identifier.isEmpty();
}

// Decimal digit strings of any length, compared by value.
int compareNumbers(const QString& a, const QString& b) {
  // Drops leading zeros but keeps the last digit: "007" becomes "7" and "000" becomes "0".
  auto significant = [](const QString& digits) {
    qsizetype start = 0;
    while (start + 1 < digits.size() && digits[start] == QLatin1Char('0')) ++start;
    return digits.mid(start);
  };
  const QString x = significant(a);
  const QString y = significant(b);
  // Without leading zeros the longer string is the larger number, so "10" beats "9"; at equal
  // length character order equals numeric order.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return x.compare(y);
}

int compareIdentifiers(const QStringList& a, const QStringList& b) {
  for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
    const bool numericA = isNumeric(a[i]);
    const bool numericB = isNumeric(b[i]);
    int order = 0;
    if (numericA && numericB) {
      order = compareNumbers(a[i], b[i]);
    } else if (numericA != numericB) {
      // A numeric identifier ranks below one with letters: "1" is older than "alpha".
      order = numericA ? -1 : 1;
    } else {
      order = a[i].compare(b[i]);  // by character codes
    }
    if (order != 0) return order < 0 ? -1 : 1;
  }
  // With a common beginning the shorter list is older: "alpha" comes before "alpha.1".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString& raw) {
  QString text = raw.trimmed();
  if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V'))) text.remove(0, 1);
  static const QRegularExpression pattern(QStringLiteral(
      "^([0-9]+)\\.([0-9]+)\\.([0-9]+)(?:-([0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*))?(?:\\+([0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*))?$"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  SemanticVersion version;
  version.major = match.captured(1);
  version.minor = match.captured(2);
  version.patch = match.captured(3);
  // Splitting an uncaptured, empty text would give a list holding one empty string, and the
  // isEmpty tests in compareVersions would then see a pre-release that isn't there.
  if (match.hasCaptured(4)) version.preRelease = match.captured(4).split(QLatin1Char('.'));
  if (match.hasCaptured(5)) version.build = match.captured(5).split(QLatin1Char('.'));
  version.text = text;
  return version;
}

int compareVersions(const SemanticVersion& a, const SemanticVersion& b) {
  for (const auto& [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    const int order = compareNumbers(x, y);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  // Must come before compareIdentifiers, which would rank the empty list as older and put 1.0.0
  // below 1.0.0-rc.1.
  if (a.preRelease.isEmpty() != b.preRelease.isEmpty()) return a.preRelease.isEmpty() ? 1 : -1;
  if (const int order = compareIdentifiers(a.preRelease, b.preRelease); order != 0) return order;
  // Semantic Versioning ignores build metadata for precedence; here it breaks ties, so 1.0.0+2 is
  // newer than 1.0.0+1.
  if (a.build.isEmpty() != b.build.isEmpty()) return a.build.isEmpty() ? -1 : 1;
  return compareIdentifiers(a.build, b.build);
}

}  // namespace tovik
