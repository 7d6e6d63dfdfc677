/*
 * Settles the name of a raw configuration and has the core test it. normalize parses the text and
 * hands it to normalizeParsed, which yields the source and name that validateParsed takes. The
 * test runs on an expanded text made from the parsed document, inside a turn of the routing-data
 * file queue. That expanded text is used for the test alone: the caller gets back the
 * configuration it passed in.
 */
#include "service/connect/raw_editor/xray_raw_validator.h"

#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/compiler/xray_validation.h"
#include "service/settings/app_localizations_no_context.h"

namespace tovik {

namespace {

std::string trimmedAscii(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string::npos) return {};
  // Cannot fail once a first character was found. For " ab " begin is 1 and end is 2, so 2
  // characters are kept.
  const auto end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

ParsedRawConfiguration XrayRawValidator::normalize(const std::string& text,
                                                   const std::optional<std::string>& nameOverride) {
  return normalizeParsed(ConfigurationSource::parse(text), nameOverride);
}

ParsedRawConfiguration XrayRawValidator::normalizeParsed(const ConfigurationSource& source,
                                                         const std::optional<std::string>& nameOverride) {
  if (!source.parsed.is_object()) throw JsonDiagnostic("Xray config root must be an object", std::nullopt, JsonPath{});
  ConfigurationSource result = source;
  // A blank override counts as none: "  " trims to "" and the document's own name stays.
  const std::string override = trimmedAscii(nameOverride.value_or(""));
  const auto current = source.parsed.find("name");
  // Only the override is trimmed before comparing. " home " against a stored "home" is the same
  // and leaves the text untouched; a stored "home " differs and is rewritten.
  const bool same = current != source.parsed.end() && current->is_string() && current->get<std::string>() == override;
  if (!override.empty() && !same) {
    Json copy = source.parsed;
    copy["name"] = override;  // an existing member keeps its place
    result = ConfigurationSource::encoded(copy);
  }
  // Looked up again because the override may have just supplied it: a document whose name is
  // missing or a number passes when an override was given.
  const auto name = result.parsed.find("name");
  if (name == result.parsed.end() || !name->is_string() || name->get<std::string>().empty()) {
    const QString message = appLocalizationsNoContext()->validationNameRequired();
    throw JsonDiagnostic(message.toStdString(), std::nullopt, JsonPath{std::string("name")});
  }
  return ParsedRawConfiguration{result, name->get<std::string>()};
}

QCoro::Task<ParsedRawConfiguration> XrayRawValidator::validateParsed(ParsedRawConfiguration configuration,
                                                                     TestXray testXray, FilesTurn turn) {
  if (!testXray) {
    testXray = [](std::string text) -> QCoro::Task<std::string> {
      co_return co_await AppHostApi::instance().testXray(std::move(text));
    };
  }
  const std::string text = XrayValidation::full(configuration.source.parsed);
  auto body = [testXray, text](const FilesTurn&) -> QCoro::Task<std::string> { co_return co_await testXray(text); };
  const std::string answer = co_await GeoDataService::instance().withFiles(std::move(body), std::move(turn));
  if (!answer.empty()) throw AppFailure(FailureCategory::configuration, "xrayValidation", answer);
  co_return configuration;
}

}  // namespace tovik
