/*
 * Normalises and checks what a user enters for a custom source. File names are brought to one form
 * ending in ".dat", and that form is what gets checked; addresses are checked but not rewritten.
 * Each refusal is a FormatError.
 */
#include "service/advanced/xray/geodata/rules/geo_data_input.h"

#include <QRegularExpression>

#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/rules/flat_file_name.h"

namespace tovik {

namespace {

bool hasForbiddenCharacter(const QString& name) {
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("\\/:*?\"<>|").contains(c)) return true;
  }
  return false;
}

// The dot is part of the pattern, so "con.dat" and "CON.x.dat" match while "console.dat" does not.
bool isDeviceName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])\\."),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(name).hasMatch();
}

}  // namespace

std::string GeoDataInput::name() const {
  const std::string canonical = canonicalFileName(file);
  // The canonical name ends in ".dat", so removing four characters leaves the stem.
  return canonical.substr(0, canonical.size() - 4);
}

std::string GeoDataInput::canonicalFileName(const std::string& text) {
  const QString trimmed = QString::fromStdString(text).trimmed();
  QString stem = trimmed;
  // "List.DAT" becomes "List.dat", and "List" gives the same result; only the extension's case is
  // changed.
  if (stem.endsWith(QStringLiteral(".dat"), Qt::CaseInsensitive)) stem.chop(4);
  const QString result = stem + QStringLiteral(".dat");
  const QString lower = result.toLower();
  const bool invalid = trimmed.isEmpty() || result.size() > 255 || !isOwnBaseName(result) ||
                       hasForbiddenCharacter(result) || result.startsWith('.') ||
                       (!stem.isEmpty() && (stem.back() == '.' || stem.back() == ' ')) || isDeviceName(result) ||
                       lower == QStringLiteral("geoip.dat") || lower == QStringLiteral("geosite.dat");
  if (invalid) throw FormatError(kInvalidCustomGeoDataFileName);
  return result.toStdString();
}

std::string GeoDataInput::referenceFileName(const std::string& text) {
  std::string canonical;
  try {
    canonical = canonicalFileName(text);
  } catch (const FormatError&) {
    throw FormatError(kInvalidCustomGeoDataFileName);
  }
  // A reference must already be canonical: "custom.dat" passes, while "custom", "custom.DAT" or a
  // name with outer spaces is refused rather than corrected.
  if (canonical != text) throw FormatError(kInvalidCustomGeoDataFileName);
  return canonical;
}

QUrl GeoDataInput::httpsUri(const std::string& text) {
  const QString value = QString::fromStdString(text);
  bool valid = !value.isEmpty();
  for (const QChar c : value) {
    if (c.isSpace()) valid = false;
  }
  QUrl url;
  if (valid) {
    url = QUrl(value, QUrl::StrictMode);
    valid = url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty() &&
            !url.authority(QUrl::FullyEncoded).contains('@') && !url.hasFragment();
  }
  if (!valid) throw FormatError(kHttpsGeoDataUrlRequired);
  return url;
}

}  // namespace tovik
