/*
 * Checks the file names and addresses of routing-data references and reports each failure as a
 * FormatError with a fixed message. A reference name is tested by normalising it and requiring
 * that nothing changed.
 */
#include "service/connect/routing/custom/geodata_reference.h"

#include <QString>
#include <QUrl>

#include "core/errors/errors.h"
#include "service/connect/text_tools.h"

namespace tovik::geodata_reference {

namespace {

constexpr const char* kInvalidName = "Invalid custom Geodata filename";

// Windows reserves these names in any letter case. The digit runs from 1 to 9, so "com1" matches,
// while "com0" and the five-character "com10" do not.
bool isDeviceName(const QString& stem) {
  const QString lower = stem.toLower();
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
  if (lower.size() == 4 && (lower.startsWith("com") || lower.startsWith("lpt"))) {
    return lower[3] >= QChar('1') && lower[3] <= QChar('9');
  }
  return false;
}

}  // namespace

std::string canonicalFileName(const std::string& text) {
  QString name = connect_text::toQString(text).trimmed();
  // Only one ending is cut: "List.DAT" becomes "List.dat", and "a.dat.dat" stays as it is.
  if (name.endsWith(".dat", Qt::CaseInsensitive)) name.chop(4);
  const QString stem = name;
  name += ".dat";
  // The length is counted in UTF-16 units with the ending included, so the stem can have at most
  // 251.
  bool valid = name.size() < 256 && !stem.isEmpty() && !name.startsWith('.');
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("\\/:*?\"<>|").contains(c)) valid = false;
  }
  // Taking the last character needs a non-empty stem, which valid guarantees here.
  if (valid) {
    const QChar last = stem.back();
    if (last == '.' || last.isSpace()) valid = false;
  }
  const QString lower = name.toLower();
  if (valid && (isDeviceName(stem) || lower == "geoip.dat" || lower == "geosite.dat")) valid = false;
  if (!valid) throw FormatError(kInvalidName);
  return name.toStdString();
}

std::string referenceFileName(const std::string& file) {
  std::string canonical;
  try {
    canonical = canonicalFileName(file);
  } catch (const FormatError&) {
    throw FormatError(kInvalidName);
  }
  // Surrounding spaces or an ending such as ".DAT" are refused here, not repaired.
  if (canonical != file) throw FormatError(kInvalidName);
  return file;
}

void checkHttpsUrl(const std::string& text) {
  const QString value = connect_text::toQString(text);
  bool valid = !connect_text::containsWhiteSpace(text) && !value.isEmpty();
  if (valid) {
    const QUrl url(value, QUrl::StrictMode);
    valid = url.isValid() && url.scheme() == "https" && !url.host().isEmpty() && url.userInfo().isEmpty() &&
            !url.hasFragment();
  }
  if (!valid) throw FormatError("An HTTPS Geodata URL is required");
}

}  // namespace tovik::geodata_reference
