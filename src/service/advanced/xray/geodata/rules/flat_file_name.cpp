/*
 * Decides whether a text is one plain file name by taking its base name under POSIX and Windows
 * rules and requiring both to leave it unchanged. The same name is then refused on either
 * platform.
 */
#include "service/advanced/xray/geodata/rules/flat_file_name.h"

#include "core/errors/errors.h"

namespace tovik {

namespace {

QString posixBaseName(QString path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  const qsizetype slash = path.lastIndexOf('/');
  // A lone "/" counts as its own base name here; the character loop in checkFlatFileName is what
  // refuses it.
  return slash < 0 || path == QStringLiteral("/") ? path : path.mid(slash + 1);
}

QString windowsBaseName(QString path) {
  // "C:a.dat" is cut to "a.dat", which differs from the input and so fails the comparison.
  if (path.size() >= 2 && path[1] == ':' && path[0].isLetter()) path = path.mid(2);
  while (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\'))) path.chop(1);
  const qsizetype separator = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return separator < 0 ? path : path.mid(separator + 1);
}

}  // namespace

bool isOwnBaseName(const QString& name) { return posixBaseName(name) == name && windowsBaseName(name) == name; }

void checkFlatFileName(const QString& name) {
  bool valid = !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") && isOwnBaseName(name);
  for (const QChar c : name) {
    if (c == '\\' || c == '/' || c == ':' || c.unicode() < 0x20 || c.unicode() == 0x7F) valid = false;
  }
  if (!valid) throw FormatError(kInvalidRoutingDataFileName);
}

}  // namespace tovik
