#include "core/db/dao_support.h"

#include <QStringList>

namespace tovik {

QString idArray(const std::vector<std::int64_t>& ids) {
  QStringList parts;
  parts.reserve(static_cast<qsizetype>(ids.size()));
  for (const std::int64_t id : ids) parts << QString::number(id);
  return QStringLiteral("[") + parts.join(QLatin1Char(',')) + QStringLiteral("]");
}

}  // namespace tovik
