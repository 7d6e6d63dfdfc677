#pragma once

// Raw configurations of an import: normalised under their trimmed name and tested by the core.

#include <QCoroTask>
#include <functional>
#include <string>

#include "service/advanced/xray/geodata/geo_data_file_queue.h"

namespace tovik {

// A raw configuration ready to store: its trimmed name and the source text as given.
struct ImportedRawConfiguration {
  std::string name;
  std::string text;
};

// The raw editor's name failure for a name over 32 code points; the source keeps its text unless
// its "name" differs.
ImportedRawConfiguration normalizeImportedRaw(const std::string& text, const std::string& name);
// AppFailure configuration "xrayValidation" when the core refuses it. A held turn runs it at once.
QCoro::Task<void> validateImportedRaw(ImportedRawConfiguration raw,
                                      std::function<QCoro::Task<std::string>(std::string)> testXray,
                                      FilesTurn turn = {});

}  // namespace tovik
