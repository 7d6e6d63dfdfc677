#pragma once

// The shared normaliser and tester of raw configurations: the root must be an object with a
// non-empty "name" (a given name replaces it), and the core must accept the configuration as
// it would run behind the tunnel.

#include <QCoroTask>
#include <functional>
#include <optional>
#include <string>

#include "service/advanced/xray/geodata/geo_data_file_queue.h"
#include "service/connect/raw_editor/raw_configuration_source.h"

namespace tovik {

struct ParsedRawConfiguration {
  RawConfigurationSource source;
  std::string name;
};

class XrayRawValidator {
 public:
  // The core's configuration test: the core's error text, empty when it accepts the text.
  using TestXray = std::function<QCoro::Task<std::string>(std::string)>;

  // Parses (a syntax error is a JsonDiagnostic), then normalizeParsed.
  static ParsedRawConfiguration normalize(const std::string& text,
                                          const std::optional<std::string>& nameOverride = std::nullopt);
  // A root that is not an object, or no name, fails with a JsonDiagnostic. A name override that
  // differs from the document's "name" is written into a copy, which is re-encoded; otherwise
  // the text stays exactly as typed.
  static ParsedRawConfiguration normalizeParsed(const RawConfigurationSource& source,
                                                const std::optional<std::string>& nameOverride);
  // Tests the configuration with the core on the routing-data file queue (at once with the
  // queue's running turn). A refusal fails with AppFailure "xrayValidation" carrying the core's
  // text. testXray defaults to the core library's test.
  static QCoro::Task<ParsedRawConfiguration> validateParsed(ParsedRawConfiguration configuration,
                                                            TestXray testXray = {}, FilesTurn turn = {});
};

}  // namespace tovik
