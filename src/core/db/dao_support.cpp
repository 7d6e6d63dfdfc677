#include "core/db/dao_support.h"

#include <QStringList>

#include <charconv>
#include <string>

namespace tovik {

QString idArray(const std::vector<std::int64_t>& ids) {
  // Written into one buffer: a refresh passes a hundred thousand ids, and a text per id cost more
  // than the statement that reads them.
  std::string text;
  text.reserve(ids.size() * 8 + 2);
  text += '[';
  char digits[24];
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ',';
    const auto written = std::to_chars(digits, digits + sizeof digits, ids[i]);
    text.append(digits, written.ptr);
  }
  text += ']';
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tovik
