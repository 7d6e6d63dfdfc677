#include "service/connect/raw_editor/raw_configuration_source.h"

#include "core/errors/errors.h"

namespace tovik {

RawConfigurationSource RawConfigurationSource::parse(const std::string& text) {
  try {
    return RawConfigurationSource{text, parseJson(text)};
  } catch (const JsonDiagnostic&) {
    throw;
  } catch (const FormatError& e) {
    throw JsonDiagnostic(e.message(), e.offset());
  }
}

RawConfigurationSource RawConfigurationSource::encoded(const Json& value) {
  return RawConfigurationSource{writeJsonIndented(value), value};
}

}  // namespace tovik
