#include "service/connect/raw_editor/configuration_source.h"

#include "core/errors/errors.h"

namespace tovik {

ConfigurationSource ConfigurationSource::parse(const std::string& text) {
  try {
    return ConfigurationSource{text, parseJson(text)};
  } catch (const JsonDiagnostic&) {
    throw;
  } catch (const FormatError& e) {
    throw JsonDiagnostic(e.message(), e.offset());
  }
}

ConfigurationSource ConfigurationSource::encoded(const Json& value) {
  return ConfigurationSource{writeJsonIndented(value), value};
}

}  // namespace tovik
