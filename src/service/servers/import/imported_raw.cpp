/*
 * Runs imported raw configurations through the raw editor's validator, once to get the name and
 * text to store and again before the core tests them.
 */
#include "service/servers/import/imported_raw.h"

#include <QString>

#include "service/connect/raw_editor/raw_editor_exception.h"
#include "service/connect/raw_editor/xray_raw_validator.h"

namespace tovik {

namespace {
constexpr qsizetype kMaxRawNameCodePoints = 32;
}

ImportedRawConfiguration normalizeImportedRaw(const std::string& text, const std::string& name) {
  const QString trimmed = QString::fromStdString(name).trimmed();
  // Counted in code points after trimming, so a character that takes two UTF-16 units counts once;
  // 32 pass, 33 throw.
  if (trimmed.toUcs4().size() > kMaxRawNameCodePoints) throw RawEditorException("name");
  const std::string trimmedName = trimmed.toStdString();
  ParsedRawConfiguration parsed = XrayRawValidator::normalize(text, trimmedName);
  return ImportedRawConfiguration{trimmedName, parsed.source.text};
}

QCoro::Task<void> validateImportedRaw(ImportedRawConfiguration raw,
                                      std::function<QCoro::Task<std::string>(std::string)> testXray, FilesTurn turn) {
  // Parsed again because the stored form carries only name and text, while the test needs the
  // parsed configuration.
  ParsedRawConfiguration parsed = XrayRawValidator::normalize(raw.text, raw.name);
  co_await XrayRawValidator::validateParsed(std::move(parsed), std::move(testXray), std::move(turn));
}

}  // namespace tovik
