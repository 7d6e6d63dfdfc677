#pragma once

// Small text helpers shared by the connection documents. Trimming and case folding follow
// Unicode white space and case rules, as the documents are edited by people.

#include <QString>
#include <string>
#include <string_view>

namespace tovik::connect_text {

inline QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string trimmed(std::string_view text) { return toQString(text).trimmed().toStdString(); }

inline std::string lowered(std::string_view text) { return toQString(text).toLower().toStdString(); }

inline std::string uppered(std::string_view text) { return toQString(text).toUpper().toStdString(); }

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return toQString(a).compare(toQString(b), Qt::CaseInsensitive) == 0;
}

inline bool containsWhiteSpace(std::string_view text) {
  for (const QChar c : toQString(text)) {
    if (c.isSpace()) return true;
  }
  return false;
}

}  // namespace tovik::connect_text
