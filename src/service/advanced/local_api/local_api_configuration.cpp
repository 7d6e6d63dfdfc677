/*
 * Answers requests to validate or compile a configuration text with a JSON document that holds a
 * status, a stage and diagnostics. Both go through execute: readInput parses the request on a pool
 * thread, then one stage runs inside withFiles. compileStage builds a complete configuration from
 * the caller's options without asking the kernel, while validateStage builds a test configuration
 * and hands it to testXray. The helpers throw on wrong input, and the stages turn these exceptions
 * into result documents, so callers read the outcome from the status.
 */
#include "service/advanced/local_api/local_api_configuration.h"

#include <QString>

#include "core/async/run_in_pool.h"
#include "core/errors/errors.h"
#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"
#include "core/tools/json_document/json_document.h"
#include "service/advanced/local_api/local_api_raw_document.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/compiler/connection_compiler.h"
#include "service/connect/compiler/runtime_options.h"
#include "service/connect/compiler/xray_validation.h"
#include "service/connect/connection_platform.h"
#include "service/connect/connection_settings.h"
#include "service/connect/routing/custom/custom_routing_service.h"
#include "service/connect/routing/region_catalog.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/share/transfer/configuration_transfer_service.h"

namespace tovik {
namespace {

const char* const kCompileLimitations[] = {
    "Compilation is a preview only. The configuration was not validated by the kernel, saved or started.",
    "Paths refer to the running App; ports and network interface availability were not checked.",
};
const char* const kValidateLimitations[] = {
    "Kernel validation constructs and closes an Xray instance; it does not start VPN, check permissions, bind "
    "ports or test connectivity.",
    "App-managed runtime fields are projected for validation; this is not a sandbox and process-level side "
    "effects remain possible.",
    "Only installed local resources are used. Dependencies are not downloaded and App database limits are not "
    "checked.",
};
const char* const kTemplateLimitation =
    "Entry slots use local freedom placeholders. Actual proxy nodes and their combined runtime configuration were "
    "not validated.";

// The two routing kinds are templates whose entry slots are filled from the request's outbounds;
// the other two bring their own content and refuse that member.
enum class Kind { outbound, routing, advancedRouting, raw };

// --- Reading the request's members.

enum class Type { text, integer, boolean, object };

// These words end up in the error messages that the caller of the API reads.
const char* typeWord(Type type) {
  switch (type) {
    case Type::text: return "String";
    case Type::integer: return "int";
    case Type::boolean: return "bool";
    case Type::object: return "object";
  }
  return "";
}

// The integer test goes by how the number is stored: 8080 passes, 8080.0 does not.
bool hasType(const Json& value, Type type) {
  switch (type) {
    case Type::text: return value.is_string();
    case Type::integer: return value.is_number_integer();
    case Type::boolean: return value.is_boolean();
    case Type::object: return value.is_object();
  }
  return false;
}

// Absent, null and wrongly typed members all give the same message. The reference points into map,
// so it must not outlive it.
const Json& required(const Json& map, const char* key, Type type) {
  const auto found = map.find(key);
  if (found == map.end() || !hasType(*found, type)) {
    throw FormatError(std::string(key) + " is required and must be " + typeWord(type));
  }
  return *found;
}

// An explicit null counts as absent, but a value of the wrong type still throws instead of falling
// back to a default.
std::optional<Json> optional(const Json& map, const char* key, Type type) {
  const auto found = map.find(key);
  if (found == map.end() || found->is_null()) return std::nullopt;
  if (!hasType(*found, type)) throw FormatError(std::string(key) + " must be " + typeWord(type));
  return *found;
}

// The fallback stands in only for an absent or null member; an empty string is kept as given.
std::string optionalText(const Json& map, const char* key, const std::string& fallback) {
  const std::optional<Json> value = optional(map, key, Type::text);
  return value ? value->get<std::string>() : fallback;
}

// Empty text is blank too. The unsigned char parameter matters: isspace is undefined for the
// negative values a plain char can have in UTF-8 text.
bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Builds the options from the request and throws at the first member that is missing or wrong, so
// one answer names one problem. Without lanProxyAllowed the LAN proxy members are not even looked
// at, and wrong types in them go unnoticed.
RuntimeOptions runtimeOptions(const Json& options, bool lanProxyAllowed) {
  RuntimeOptions::Fields fields;
  const auto platform = connectionPlatformFromName(required(options, "platform", Type::text).get<std::string>());
  if (!platform) throw FormatError("Unsupported target platform");
  fields.platform = *platform;
  // Mandatory for Windows only. Elsewhere it defaults to exe, but a given value is still checked,
  // so an unknown mode fails on every platform.
  const std::string windowsMode = *platform == ConnectionPlatform::windows
                                      ? required(options, "windowsMode", Type::text).get<std::string>()
                                      : optionalText(options, "windowsMode", "exe");
  if (windowsMode == "exe") {
    fields.windowsMode = WindowsMode::exe;
  } else if (windowsMode == "msix") {
    fields.windowsMode = WindowsMode::msix;
  } else {
    throw FormatError("windowsMode must be exe or msix");
  }
  fields.sessionDirectory = required(options, "sessionDirectory", Type::text).get<std::string>();
  if (isBlank(fields.sessionDirectory)) throw FormatError("sessionDirectory must not be empty");
  // Ports are read as 64-bit numbers and narrowed only after the range check; otherwise a huge
  // value could wrap into a valid port.
  const auto metricsPort = required(options, "metricsPort", Type::integer).get<std::int64_t>();
  const auto socksPort = required(options, "socksPort", Type::integer).get<std::int64_t>();
  const auto inRange = [](std::int64_t port) { return port >= 1 && port <= 65535; };
  if (!inRange(metricsPort) || !inRange(socksPort)) throw FormatError("Preview ports must be within 1–65535");
  fields.metricsPort = static_cast<int>(metricsPort);
  fields.socksPort = static_cast<int>(socksPort);
  if (lanProxyAllowed) {
    const std::optional<Json> lanProxyEnabled = optional(options, "lanProxyEnabled", Type::boolean);
    fields.lanProxyEnabled = lanProxyEnabled && lanProxyEnabled->get<bool>();
    const std::optional<Json> lanProxyPort = optional(options, "lanProxyPort", Type::integer);
    // Both 70000 and -5 become -1, while 80 is passed on unchanged. Without the member the field
    // keeps its default.
    if (lanProxyPort) {
      const auto port = lanProxyPort->get<std::int64_t>();
      // Out of int's range is as wrong as any other port outside 1024 to 65535.
      fields.lanProxyPort = port < 0 || port > 65535 ? -1 : static_cast<int>(port);
    }
  }
  fields.ipv6 = required(options, "ipv6", Type::boolean).get<bool>();
  fields.interfaceName = optionalText(options, "interfaceName", "");
  fields.tunDnsIpv4Address = optionalText(options, "tunDnsIpv4Address", "8.8.8.8");
  fields.tunDnsIpv6Address = optionalText(options, "tunDnsIpv6Address", "2001:4860:4860::8888");
  // The switches differ in what absence means: logEnabled is off unless given as true, while
  // logFilesSupported and dnsLog are on unless given as false.
  const std::optional<Json> logEnabled = optional(options, "logEnabled", Type::boolean);
  fields.logEnabled = logEnabled && logEnabled->get<bool>();
  const std::optional<Json> logFilesSupported = optional(options, "logFilesSupported", Type::boolean);
  fields.logFilesSupported = !logFilesSupported || logFilesSupported->get<bool>();
  fields.logLevel = optionalText(options, "logLevel", "warning");
  const std::optional<Json> dnsLog = optional(options, "dnsLog", Type::boolean);
  fields.dnsLog = !dnsLog || dnsLog->get<bool>();
  fields.maskAddress = optionalText(options, "maskAddress", "");
  return RuntimeOptions(std::move(fields));
}

// --- Result documents.

Json result(const char* status, const char* stage, Json diagnostics, const std::vector<std::string>& limitations,
            const std::optional<std::string>& validationConfig = std::nullopt,
            const std::optional<std::string>& compiledConfig = std::nullopt) {
  // The status is passed, failed or notRun, and the stage is input, compile or kernel. The
  // optional members are left out when there is nothing to report, so clients must test for the
  // key.
  Json document = Json::object({{"apiVersion", 1}, {"status", status}, {"stage", stage}, {"diagnostics", diagnostics}});
  if (validationConfig) document["validationConfig"] = *validationConfig;
  if (compiledConfig) document["compiledConfig"] = *compiledConfig;
  if (!limitations.empty()) document["limitations"] = limitations;
  return document;
}

Json diagnostic(const char* code, const std::string& message) {
  return Json::object({{"code", code}, {"message", message}});
}

Json pathJson(const JsonPath& path) {
  Json list = Json::array();
  for (const JsonPathSegment& segment : path) {
    // Visiting the segment adds each step as the JSON form of its own type instead of turning all
    // into text.
    std::visit([&](const auto& step) { list.push_back(step); }, segment);
  }
  return list;
}

// An exception_ptr shows its type only when thrown again. The pointer must not be null, since
// rethrowing a null one is undefined.
bool isFormatError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const FormatError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Turns an exception into a result document. A FormatError means that the configuration is wrong
// and gives failed; other errors mean that the work could not be done and give notRun. The source
// is needed only for positions and may be null.
Json failure(const std::exception_ptr& error, const char* stage, const JsonDocument* source) {
  const std::optional<JsonDiagnostic> found = JsonDiagnostic::fromError(error);
  const bool format = isFormatError(error);
  Json item = diagnostic(format ? "invalidConfiguration" : "operationUnavailable",
                         found ? found->message() : failureDetails(error));
  if (found && found->path()) item["path"] = pathJson(*found->path());
  if (found && source) {
    if (const std::optional<JsonSourceRange> range = source->rangeForDiagnostic(*found)) {
      const JsonSourcePosition position = source->positionAt(range->start);
      item["offset"] = range->start;
      item["line"] = position.line + 1;
      item["column"] = position.column + 1;
    }
  }
  return result(format ? "failed" : "notRun", stage, Json::array({item}), {});
}

}  // namespace

// parse fills the one member that belongs to the kind. compileStage chooses by kind and
// validateStage by the filled member, so a new kind has to be added to both.
struct LocalApiConfiguration::Parsed {
  Kind kind = Kind::outbound;
  std::optional<Json> outbound;
  std::optional<Json> raw;
  std::shared_ptr<const RoutingConfiguration> routing;
};

// Fills in the real kernel test and the file guard where the caller gave none.
LocalApiConfiguration::LocalApiConfiguration(Dependencies dependencies) : deps_(std::move(dependencies)) {
  if (!deps_.testXray) {
    deps_.testXray = [](std::string text) { return AppHostApi::instance().testXray(std::move(text)); };
  }
  if (!deps_.withFiles) {
    deps_.withFiles = [](std::function<QCoro::Task<Json>()> body) -> QCoro::Task<Json> {
      // Adapts body to the signature withFiles calls; the turn it receives is not needed, as body
      // only has to run while it is held.
      auto run = [body](const FilesTurn&) -> QCoro::Task<Json> { co_return co_await body(); };
      co_return co_await GeoDataService::instance().withFiles(std::move(run));
    };
  }
}

QCoro::Task<Json> LocalApiConfiguration::validate(Json request) { return execute(std::move(request), false); }

QCoro::Task<Json> LocalApiConfiguration::compile(Json request) { return execute(std::move(request), true); }

// Runs on a pool thread and reports every problem by throwing; readInput turns that into the
// answer.
std::shared_ptr<const LocalApiConfiguration::Parsed> LocalApiConfiguration::parse(const Json& request,
                                                                                  const std::string& text) {
  const std::string kind = required(request, "kind", Type::text).get<std::string>();
  const std::optional<Json> nameValue = optional(request, "name", Type::text);
  const std::optional<std::string> name = nameValue ? std::optional(nameValue->get<std::string>()) : std::nullopt;
  auto parsed = std::make_shared<Parsed>();
  if (kind == "outbound") {
    parsed->kind = Kind::outbound;
    const Json value = parseJson(text);
    // The empty path names the root of the document, since the whole value is of the wrong type.
    if (!value.is_object()) throw JsonDiagnostic("An outbound object is required", std::nullopt, JsonPath{});
    parsed->outbound = copyOutboundMap(value, name);
  } else if (kind == "routing" || kind == "advanced-routing") {
    // Both routing kinds share one reader, and the flag selects which format it expects.
    const bool advanced = kind == "advanced-routing";
    parsed->kind = advanced ? Kind::advancedRouting : Kind::routing;
    const ConfigurationContent content = ConfigurationTransferService::read(
        text, advanced ? ConfigurationKind::customAdvanced : ConfigurationKind::custom, name);
    parsed->routing = content.configuration;
  } else if (kind == "raw") {
    parsed->kind = Kind::raw;
    parsed->raw = normalizedRawDocument(text, name);
  } else {
    throw FormatError("kind must be outbound, routing, advanced-routing or raw");
  }
  return parsed;
}

LocalApiConfiguration::Input LocalApiConfiguration::readInput(const Json& request, bool compile) {
  // Declared outside the try block so that the handler can use it to locate an error. It is still
  // null when the request fails before its text was read, and the answer then has no position.
  std::unique_ptr<JsonDocument> source;
  try {
    // Refused rather than ignored, so that nobody takes a passed validation as covering them. Even
    // a null member counts as present here.
    if (!compile && request.is_object() && (request.contains("outbounds") || request.contains("options"))) {
      throw FormatError("validate checks the document only; outbounds and options are accepted only by compile");
    }
    if (!request.is_object()) throw FormatError("text is required and must be String");
    const std::string text = required(request, "text", Type::text).get<std::string>();
    source = std::make_unique<JsonDocument>(QString::fromStdString(text));
    // Syntax is checked first, so parse works on well-formed text only.
    if (const std::optional<JsonDiagnostic>& syntax = source->syntaxError()) throw *syntax;
    return {parse(request, text), std::nullopt};
  } catch (...) {
    return {nullptr, failure(std::current_exception(), "input", source.get())};
  }
}

// Wrong input is answered before withFiles is entered, so it does not wait for the files. The
// stage that follows uses this, so the object must live until the task has ended.
QCoro::Task<Json> LocalApiConfiguration::execute(Json request, bool compile) {
  auto read = [request, compile] { return readInput(request, compile); };
  Input input = co_await runInPool(std::move(read));
  if (input.failed) {
    Json failed = std::move(*input.failed);
    co_return failed;
  }
  std::shared_ptr<const Parsed> parsed = std::move(input.parsed);

  // The captures are copies, so they stay valid while the stage waits for the files and the pool.
  std::function<QCoro::Task<Json>()> stage = [this, parsed, request, compile]() -> QCoro::Task<Json> {
    if (compile) {
      auto build = [parsed, request] { return compileStage(*parsed, request); };
      Json compiled = co_await runInPool(std::move(build));
      co_return compiled;
    }
    co_return co_await validateStage(parsed);
  };
  Json outcome;
  std::exception_ptr guardError;
  try {
    // The stages turn the errors of their own work into documents, so an exception caught here
    // points to the surroundings, such as the files being unavailable. It is reported as notRun
    // with the stage compile, for validation as well.
    outcome = co_await deps_.withFiles(stage);
  } catch (...) {
    guardError = std::current_exception();
  }
  if (guardError) {
    co_return result("notRun", "compile", Json::array({diagnostic("resourcesUnavailable", failureDetails(guardError))}),
                     {});
  }
  co_return outcome;
}

Json LocalApiConfiguration::compileStage(const Parsed& parsed, const Json& request) {
  try {
    const bool isTemplate = parsed.kind == Kind::routing || parsed.kind == Kind::advancedRouting;
    // For a raw document the LAN proxy options are not read.
    const RuntimeOptions options = runtimeOptions(required(request, "options", Type::object), parsed.kind != Kind::raw);

    std::vector<Json> outbounds;
    const auto given = request.find("outbounds");
    if (isTemplate) {
      // The number must match exactly: a template with two entry slots refuses one outbound as
      // well as three. The array must be there even if the count is 0.
      const std::int64_t count = parsed.routing->entryCount();
      if (given == request.end() || !given->is_array() || static_cast<std::int64_t>(given->size()) != count) {
        throw FormatError("Provide exactly " + std::to_string(count) + " explicit outbounds for this template");
      }
      for (const Json& entry : *given) {
        // Null and {} are refused here, before an unusable entry reaches the compiler.
        if (!entry.is_object() || entry.empty()) throw FormatError("Entry outbounds must be non-empty objects");
        outbounds.push_back(copyOutboundMap(entry));
      }
    } else {
      // A null member is accepted like an absent one, while even an empty array is refused.
      if (given != request.end() && !given->is_null()) {
        throw FormatError("outbounds is only accepted for routing templates");
      }
      // A raw document adds nothing here, so the server list below stays empty for it.
      if (parsed.outbound) outbounds.push_back(*parsed.outbound);
    }

    // Raw documents are compiled in expert mode. Templates use custom traffic mode, so that their
    // routing applies; the other kinds send everything through the VPN.
    ConnectionSettings settings;
    settings.expert = parsed.kind == Kind::raw;
    settings.trafficMode = isTemplate ? TrafficMode::custom : TrafficMode::allVpn;

    std::vector<ResolvedServer> servers;
    for (std::size_t i = 0; i < outbounds.size(); ++i) {
      // The ids are the positions counted from 1, so two outbounds become servers 1 and 2 in the
      // order of the request.
      servers.emplace_back(static_cast<std::int64_t>(i + 1), outbounds[i], 0);
    }
    const CompiledConnection compiled = ConnectionCompiler::compile(
        isTemplate ? parsed.routing.get() : nullptr, servers, options, parsed.raw, RegionCatalog::empty(), settings);
    return result("passed", "compile", Json::array(), {std::begin(kCompileLimitations), std::end(kCompileLimitations)},
                  std::nullopt, compiled.configuration);
  } catch (...) {
    // Without the source document the answer has no line or column, as an error here may come from
    // the options or outbounds rather than the text.
    return failure(std::current_exception(), "compile", nullptr);
  }
}

// Works in two steps with separate error handling: building the test configuration can show that
// the input is wrong, whereas a failure of the kernel call says nothing about the input.
QCoro::Task<Json> LocalApiConfiguration::validateStage(std::shared_ptr<const Parsed> parsed) {
  std::string validation;
  std::exception_ptr buildError;
  try {
    // The last branch relies on parse having filled outbound when the other two members are empty.
    // All three must return the same type, because the lambda's return type is deduced.
    auto build = [parsed] {
      if (parsed->routing) return CustomRoutingService::validationJson(*parsed->routing);
      if (parsed->raw) return XrayValidation::full(*parsed->raw);
      return XrayValidation::nodes({*parsed->outbound});
    };
    validation = co_await runInPool(std::move(build));
  } catch (...) {
    buildError = std::current_exception();
  }
  if (buildError) co_return failure(buildError, "compile", nullptr);
  std::vector<std::string> limitations(std::begin(kValidateLimitations), std::end(kValidateLimitations));
  if (parsed->routing) limitations.emplace_back(kTemplateLimitation);

  std::string answer;
  std::exception_ptr testError;
  try {
    answer = co_await deps_.testXray(validation);
  } catch (...) {
    testError = std::current_exception();
  }
  if (testError) {
    // The test could not be carried out, so the status is notRun, not failed. The text that was to
    // be tested is still returned.
    co_return result("notRun", "kernel", Json::array({diagnostic("validationUnavailable", failureDetails(testError))}),
                     limitations, validation);
  }
  // An empty answer means that the kernel accepted the configuration; any other text is its reason
  // for refusing and becomes the diagnostic's message.
  if (answer.empty()) co_return result("passed", "kernel", Json::array(), limitations, validation);
  co_return result("failed", "kernel", Json::array({diagnostic("kernelRejected", answer)}), limitations, validation);
}

}  // namespace tovik
