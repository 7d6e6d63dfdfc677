/*
 * Runs the text through the raw editor's validator and keeps only the parsed document from its
 * normalised result.
 */
#include "service/advanced/local_api/local_api_raw_document.h"

#include "service/connect/raw_editor/xray_raw_validator.h"

namespace tovik {

Json normalizedRawDocument(const std::string& text, const std::optional<std::string>& name) {
  return XrayRawValidator::normalize(text, name).source.parsed;
}

}  // namespace tovik
