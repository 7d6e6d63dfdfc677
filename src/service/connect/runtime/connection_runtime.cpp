/*
 * Packs a started connection into JSON metadata inside its start request and rebuilds the
 * connection from such a request. create writes the members that fromRequest checks and reads, so
 * a change to a key or its type has to be made in both. The Xray text is not part of the metadata:
 * fromRequest takes it from the request's invoke text. The remaining methods derive their answers
 * from the stored fields.
 */
#include "service/connect/runtime/connection_runtime.h"

#include "core/bridge/libxray/xray_run_records.h"
#include "core/errors/errors.h"

namespace tovik {
namespace {

// Compared with the byte size before parsing; a text of exactly 65,536 bytes is still accepted.
constexpr std::size_t kMaxMetadataBytes = 65'536;

// The result points into the given JSON, so it is valid only while that value lives unchanged.
const Json* memberOf(const Json& json, const char* key) {
  const auto it = json.find(key);
  return it == json.end() ? nullptr : &*it;
}

// Absent and null both mean "none": create writes a missing final exit as null but leaves out a
// missing profile, raw name or fallback.
bool absentNullOr(const Json* value, bool (Json::*kind)() const noexcept) {
  return value == nullptr || value->is_null() || (value->*kind)();
}

}  // namespace

ConnectionRuntime::ConnectionRuntime(Fields fields) : f_(std::move(fields)) {}

ConnectionRuntime ConnectionRuntime::create(const CompiledConnection& compiled,
                                            const ConnectionConfiguration& configuration,
                                            std::optional<std::string> issue, ConnectionPlatform platform,
                                            std::optional<std::string> rawName, const StartVpnRequest& request,
                                            std::optional<RuntimeSelectionFallback> selectionFallback,
                                            RuntimeTime now) {
  Fields f;
  f.configuration = configuration;
  f.platform = platform;
  f.xrayJson = compiled.configuration;
  for (const ResolvedServer& entry : compiled.entries) f.entries.push_back(RuntimeNode::fromServer(entry));
  if (compiled.finalExit) f.finalExit = RuntimeNode::fromServer(*compiled.finalExit);
  if (compiled.profile) f.profile = RuntimeProfile::fromProfile(*compiled.profile);
  f.rawName = std::move(rawName);
  f.issue = std::move(issue);
  f.selectionFallback = std::move(selectionFallback);
  f.startedAt = now;

  Json metadata = Json::object();
  // fromRequest accepts only this number, so a format that it cannot read needs a new one in both
  // places.
  metadata["version"] = 1;
  // The count is in microseconds since the epoch: one second after it is stored as 1000000 and
  // read back as the same time.
  metadata["startedAt"] = f.startedAt.time_since_epoch().count();
  metadata["platform"] = std::string(connectionPlatformName(platform));
  metadata["configuration"] = configuration.toJson();
  Json entries = Json::array();
  for (const RuntimeNode& node : f.entries) entries.push_back(node.toJson());
  metadata["entries"] = entries;
  metadata["finalExit"] = f.finalExit ? f.finalExit->toJson() : Json();
  if (f.profile) metadata["profile"] = f.profile->toJson();
  if (f.rawName) metadata["rawName"] = *f.rawName;
  if (f.selectionFallback) metadata["selectionFallback"] = f.selectionFallback->toJson();

  // The caller's request is copied first and only the copy receives the metadata text.
  f.request = request;
  f.request.metadataJson = writeJsonCompact(metadata);
  return ConnectionRuntime(std::move(f));
}

ConnectionRuntime ConnectionRuntime::fromRequest(const StartVpnRequest& request) {
  if (!request.metadataJson || request.metadataJson->size() > kMaxMetadataBytes || !request.coreInvokeText) {
    throw FormatError("Runtime metadata is unavailable");
  }
  Json metadata;
  try {
    metadata = parseJson(*request.metadataJson);
  } catch (const FormatError&) {
    throw FormatError("Invalid runtime metadata");
  }
  // This throws and never returns, which is why the lines after each check may dereference the
  // pointers without testing them again.
  const auto invalid = [] { throw FormatError("Invalid runtime metadata"); };
  if (!metadata.is_object()) invalid();
  const Json* version = memberOf(metadata, "version");
  const Json* startedAt = memberOf(metadata, "startedAt");
  const Json* platform = memberOf(metadata, "platform");
  const Json* configuration = memberOf(metadata, "configuration");
  const Json* entries = memberOf(metadata, "entries");
  const Json* finalExit = memberOf(metadata, "finalExit");
  const Json* profile = memberOf(metadata, "profile");
  const Json* rawName = memberOf(metadata, "rawName");
  const Json* fallback = memberOf(metadata, "selectionFallback");
  // The integer test comes first, so a version written as 1.0 is refused although it equals 1.
  if (!version || !version->is_number_integer() || version->get<std::int64_t>() != 1) invalid();
  if (!startedAt || !startedAt->is_number_integer() || !platform || !platform->is_string()) invalid();
  if (!configuration || !configuration->is_object() || !entries || !entries->is_array()) invalid();
  for (const Json& entry : *entries) {
    if (!entry.is_object()) invalid();
  }
  if (!absentNullOr(finalExit, &Json::is_object) || !absentNullOr(profile, &Json::is_object) ||
      !absentNullOr(rawName, &Json::is_string) || !absentNullOr(fallback, &Json::is_object)) {
    invalid();
  }

  // Reached only once the metadata has the right shape, so broken metadata is reported before a
  // broken invoke text.
  const LibXrayRunConfig run = LibXrayRunConfig::fromInvokeText(*request.coreInvokeText);
  if (!run.request.xrayJson) throw FormatError("Invalid runtime request");

  Fields f;
  f.configuration = ConnectionConfiguration::fromJson(*configuration);
  const std::string platformName = platform->get<std::string>();
  const auto parsedPlatform = connectionPlatformFromName(platformName);
  if (!parsedPlatform) throw ArgumentError("Unknown platform: " + platformName, "platform");
  f.platform = *parsedPlatform;
  f.startedAt = RuntimeTime(std::chrono::microseconds(startedAt->get<std::int64_t>()));
  for (const Json& entry : *entries) f.entries.push_back(RuntimeNode::fromJson(entry));
  if (finalExit && finalExit->is_object()) f.finalExit = RuntimeNode::fromJson(*finalExit);
  if (profile && profile->is_object()) f.profile = RuntimeProfile::fromJson(*profile);
  if (rawName && rawName->is_string()) f.rawName = rawName->get<std::string>();
  if (fallback && fallback->is_object()) f.selectionFallback = RuntimeSelectionFallback::fromJson(*fallback);
  f.xrayJson = *run.request.xrayJson;
  f.request = request;
  return ConnectionRuntime(std::move(f));
}

// A start at 1000000 microseconds with metrics port 9000 gives "1000000:9000"; without a port it
// gives "1000000:null".
std::string ConnectionRuntime::identity() const {
  return std::to_string(startedAtMicroseconds()) + ":" + f_.request.metricsPort.value_or("null");
}

// The set merges repeats: entries 3 and 5 with final exit 5 give {3, 5}.
std::set<std::int64_t> ConnectionRuntime::nodeIds() const {
  std::set<std::int64_t> ids;
  for (const RuntimeNode& entry : f_.entries) ids.insert(entry.id);
  if (f_.finalExit) ids.insert(f_.finalExit->id);
  if (f_.profile) ids.insert(f_.profile->id);
  return ids;
}

// An unset paths_ means not computed yet, while an empty list is a finished answer, so expert mode
// and profiles are not worked out again. The cache is filled from a const method without a lock,
// so calls on one object belong on one thread. The returned reference lives as long as the
// runtime.
const std::vector<RuntimeObservationPath>& ConnectionRuntime::observationPaths() const {
  if (!paths_) {
    if (f_.configuration.connection.expert || f_.profile) {
      paths_.emplace();
    } else {
      std::vector<std::string> names;
      for (const RuntimeNode& entry : f_.entries) names.push_back(entry.name);
      paths_ = RuntimeObservationPath::fromConfiguration(
          names, f_.finalExit ? std::optional(f_.finalExit->name) : std::nullopt, f_.xrayJson);
    }
  }
  return *paths_;
}

// Copies the fields but not the cached paths, which the new object computes on demand. Its
// identity changes along with the time.
ConnectionRuntime ConnectionRuntime::withStartedAt(RuntimeTime time) const {
  Fields f = f_;
  f.startedAt = time;
  return ConnectionRuntime(std::move(f));
}

}  // namespace tovik
