/*
 * Pairs a JSON text with its parsed value, from either side, and reports format failures as
 * JsonDiagnostic.
 */
#include "service/shared/share/transfer/configuration_source.h"

#include "core/errors/errors.h"

namespace tovik {

ConfigurationSource ConfigurationSource::parse(std::string_view text) {
  try {
    return ConfigurationSource{std::string(text), parseJson(text)};
  } catch (const JsonDiagnostic&) {
    throw;
  } catch (const FormatError& error) {
    throw JsonDiagnostic(error.message(), error.offset());
  }
}

ConfigurationSource ConfigurationSource::encoded(Json value) {
  // The text has to be written before the value is moved into the result.
  std::string text = writeJsonIndented(value);
  return ConfigurationSource{std::move(text), std::move(value)};
}

}  // namespace tovik
