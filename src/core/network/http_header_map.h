#pragma once

// Response headers: several values per name, names compared without regard to case.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace tovik {

class HttpHeaderMap {
 public:
  HttpHeaderMap() = default;
  explicit HttpHeaderMap(const QList<std::pair<QByteArray, QByteArray>>& rawPairs);

  void add(const QString& name, const QString& value);

  // Every value sent under the name, in arrival order.
  QStringList values(const QString& name) const;
  // The first value, or nothing.
  std::optional<QString> value(const QString& name) const;
  bool contains(const QString& name) const { return !values(name).isEmpty(); }

  // Lower-case names with their values, in arrival order.
  const QList<std::pair<QString, QString>>& entries() const { return entries_; }

 private:
  QList<std::pair<QString, QString>> entries_;
};

}  // namespace tovik
