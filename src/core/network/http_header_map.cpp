/*
 * Keeps headers as a flat list of name and value pairs in arrival order, which each lookup scans
 * from the start.
 */
#include "core/network/http_header_map.h"

namespace tovik {

HttpHeaderMap::HttpHeaderMap(const QList<std::pair<QByteArray, QByteArray>>& rawPairs) {
  for (const auto& [name, value] : rawPairs) add(QString::fromLatin1(name), QString::fromUtf8(value));
}

// Names are lowered here because values() lowers only its key and then compares exactly.
void HttpHeaderMap::add(const QString& name, const QString& value) { entries_.append({name.toLower(), value}); }

QStringList HttpHeaderMap::values(const QString& name) const {
  const QString key = name.toLower();
  QStringList found;
  for (const auto& [entryName, entryValue] : entries_) {
    if (entryName == key) found.append(entryValue);
  }
  return found;
}

// A header sent with an empty value yields an empty string, not nothing.
std::optional<QString> HttpHeaderMap::value(const QString& name) const {
  const QStringList found = values(name);
  if (found.isEmpty()) return std::nullopt;
  return found.first();
}

}  // namespace tovik
