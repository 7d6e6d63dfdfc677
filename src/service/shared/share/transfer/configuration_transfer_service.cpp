/*
 * Turns a configuration into a transfer document and back. Reading collects the file references
 * and matches the manifest against them, so that each source gets its type from the position that
 * uses it; a raw configuration then keeps its JSON text, while a route goes through its own
 * document parser. Exporting resolves the references to URLs, first from the caller's known
 * sources and then from the stored rows, and writes them as the manifest. The static methods need
 * no store; the coroutines use the two functions given to the constructor.
 */
#include "service/shared/share/transfer/configuration_transfer_service.h"

#include <QSet>
#include <map>
#include <unordered_map>

#include "core/async/run_in_pool.h"
#include "core/db/geo_data_dao.h"
#include "core/db/sql_executor.h"
#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/routing/custom/advanced_routing_profile.h"
#include "service/connect/routing/custom/routing_profile_document.h"
#include "service/connect/text_tools.h"
#include "service/shared/share/transfer/configuration_references.h"

namespace tovik {

namespace {

using configuration_transfer::GeoDataReferences;
// The type of each referenced file, looked up by name: a document may name very many files.
using ReferenceTypes = std::unordered_map<std::string, GeoDataType>;

ReferenceTypes referenceTypes(const GeoDataReferences& references) {
  ReferenceTypes types;
  types.reserve(references.size());
  for (const auto& [file, type] : references) types.emplace(file, type);
  return types;
}

// The pointer goes into the map and is valid while the map lives; null means that the
// configuration does not refer to the file.
const GeoDataType* referenceType(const ReferenceTypes& references, const std::string& file) {
  const auto found = references.find(file);
  return found == references.end() ? nullptr : &found->second;
}

// Empty text counts as blank, since the loop has nothing to stop at. The first byte that is not
// ASCII white space hands the decision to trimmed.
bool blank(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
      // Unicode white space is rare in a document; a text of it alone is no JSON either.
      return connect_text::trimmed(text).empty();
    }
  }
  return true;
}

// A missing or null manifest gives no inputs even when the configuration has references. The
// reverse, a listed file without a reference, is an error.
std::vector<GeoDataInput> rawManifest(const Json& object, const ReferenceTypes& references) {
  std::vector<GeoDataInput> inputs;
  const auto geodata = object.find("geodata");
  if (geodata == object.end() || geodata->is_null()) return inputs;
  if (!geodata->is_object() || !geodata->contains("assets") || !geodata->at("assets").is_array()) {
    throw FormatError("Invalid Geodata manifest");
  }
  const Json& assets = geodata->at("assets");
  // The shape of all entries is checked before any is used, so a malformed last entry is reported
  // as an invalid manifest even when an earlier file is unused.
  for (const Json& asset : assets) {
    if (!asset.is_object() || !asset.contains("file") || !asset.contains("url") || !asset.at("file").is_string() ||
        !asset.at("url").is_string()) {
      throw FormatError("Invalid Geodata manifest");
    }
  }
  QSet<QString> listed;
  for (const Json& asset : assets) {
    const std::string file = asset.at("file").get<std::string>();
    const std::string url = asset.at("url").get<std::string>();
    const GeoDataType* type = referenceType(references, file);
    const QString key = QString::fromStdString(file);
    // A file listed twice gets the same message as one without a reference: for a.dat, a.dat the
    // second entry fails.
    if (!type || listed.contains(key)) throw FormatError("Geodata manifest contains an unused file");
    listed.insert(key);
    GeoDataInput::referenceFileName(file);
    GeoDataInput::httpsUri(url);
    inputs.push_back(GeoDataInput{file, *type, url});
  }
  return inputs;
}

}  // namespace

// Both functions hold references, so the store and the database must outlive the service. The
// store must also outlive the drafts, as each carries a copy of the prepare function.
ConfigurationTransferService::ConfigurationTransferService(GeoDataService& routingData, SqlExecutor& database)
    : ConfigurationTransferService(
          [&routingData](std::vector<GeoDataInput> inputs) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
            co_return co_await routingData.prepareImports(std::move(inputs));
          },
          [&database](QString name) -> QCoro::Task<std::optional<GeoDataData>> {
            co_return co_await GeoDataDao(database).searchRowByName(std::move(name));
          }) {}

ConfigurationTransferService::ConfigurationTransferService(PrepareGeoDataImports prepareImports, RowReader rowReader)
    : prepareImports_(std::move(prepareImports)), rowReader_(std::move(rowReader)) {
  // An empty std::function would fail only when called, long after the construction that caused
  // it.
  if (!prepareImports_ || !rowReader_) throw ArgumentError("The transfer service needs its routing-data reads");
}

ConfigurationContent ConfigurationTransferService::read(std::string_view text, ConfigurationKind kind,
                                                        const std::optional<std::string>& nameOverride) {
  // The size is tested first, so an oversized text is neither scanned nor parsed. Exactly 16777216
  // bytes are still accepted.
  if (text.size() > kMaxTransferDocumentBytes || blank(text)) throw FormatError("Invalid configuration size");
  return readSource(ConfigurationSource::parse(text), kind, nameOverride);
}

ConfigurationContent ConfigurationTransferService::readSource(const ConfigurationSource& source, ConfigurationKind kind,
                                                              const std::optional<std::string>& nameOverride) {
  const Json& object = source.parsed;
  if (!object.is_object()) throw FormatError("Configuration must be an object");
  std::string name;
  // An override wins even when it is empty. A "name" that is not a string counts here as no name.
  if (nameOverride) {
    name = *nameOverride;
  } else if (const auto member = object.find("name"); member != object.end() && member->is_string()) {
    name = member->get<std::string>();
  }
  // Collected before the kinds part, so a file used with two types is refused for every kind, with
  // or without a manifest.
  const ReferenceTypes references = referenceTypes(configuration_transfer::geoDataReferences(object));

  ConfigurationContent content;
  content.kind = kind;
  if (kind == ConfigurationKind::raw) {
    content.source = source;
    // Without these two members the source text is kept byte for byte. With either of them both
    // are removed from a copy, and the text is written anew with indentation.
    if (object.contains("name") || object.contains("geodata")) {
      content.inputs = rawManifest(object, references);
      Json copy = object;
      copy.erase("name");
      copy.erase("geodata");
      content.source = ConfigurationSource::encoded(std::move(copy));
    }
    content.name = name;
    content.text = content.source.text;
    return content;
  }

  // An empty name from the document is passed on as no name, but an empty override goes to the
  // parser as given.
  const std::optional<std::string> parserName =
      nameOverride ? nameOverride : (name.empty() ? std::nullopt : std::optional<std::string>(name));
  RoutingDocumentResult document = routingDocumentFromJson(object, kind, parserName);
  // Reached with an empty override too: the name then comes from the parsed route.
  if (name.empty()) name = document.configuration->name();
  for (const Json& asset : document.assets) {
    // at() and get() throw the JSON library's own exceptions on a missing or non-text member, so
    // this relies on the parser handing over entries with both texts.
    const std::string file = asset.at("file").get<std::string>();
    const GeoDataType* type = referenceType(references, file);
    if (!type) throw FormatError("Geodata manifest contains an unused file");
    content.inputs.push_back(GeoDataInput{file, *type, asset.at("url").get<std::string>()});
  }
  content.name = name;
  content.configuration = document.configuration;
  // The text is the route encoded again, while source stays the document as received, manifest
  // included.
  content.text = document.configuration->encode();
  content.source = source;
  return content;
}

RoutingDocumentResult ConfigurationTransferService::routingDocumentFromJson(const Json& json, ConfigurationKind kind,
                                                                            const std::optional<std::string>& name,
                                                                            bool allowMetadata) {
  if (kind == ConfigurationKind::custom) {
    RoutingProfileDocument document = RoutingProfileDocument::fromJson(json, allowMetadata, name);
    return {std::make_shared<RoutingProfileState>(std::move(document.profile)), std::move(document.assets)};
  }
  if (kind == ConfigurationKind::customAdvanced) {
    AdvancedRoutingDocument document = AdvancedRoutingDocument::fromJson(json, allowMetadata, name);
    return {std::make_shared<AdvancedRoutingProfile>(std::move(document.profile)), std::move(document.assets)};
  }
  // The one kind left is raw, which is not a route.
  throw FormatError("Expected Custom routing");
}

RoutingDocumentResult ConfigurationTransferService::routingDocument(std::string_view text, ConfigurationKind kind,
                                                                    const std::optional<std::string>& name) {
  return routingDocumentFromJson(ConfigurationSource::parse(text).parsed, kind, name);
}

QCoro::Task<std::vector<GeoDataInput>> ConfigurationTransferService::dependencies(Json configuration,
                                                                                  std::vector<GeoDataInput> known) {
  co_return co_await resolve(configuration_transfer::geoDataReferences(configuration), std::move(known));
}

QCoro::Task<std::vector<GeoDataInput>> ConfigurationTransferService::resolve(
    configuration_transfer::GeoDataReferences references, std::vector<GeoDataInput> known) {
  // The last known input of each file and type.
  std::map<std::pair<std::string, GeoDataType>, const GeoDataInput*> lastKnown;
  // A later entry replaces an earlier one, so of two sources for a.dat as ip the second is used.
  // The type is part of the key: a known domain source does not serve an ip reference. The
  // pointers go into known, which the coroutine owns and leaves unchanged.
  for (const GeoDataInput& input : known) lastKnown[{input.file, input.type}] = &input;
  std::vector<GeoDataInput> out;
  for (const auto& [file, type] : references) {
    if (const auto last = lastKnown.find({file, type}); last != lastKnown.end()) {
      // A known source is taken as given, without a look at the stored rows.
      out.push_back(*last->second);
      continue;
    }
    // Cuts ".dat": "my.dat" has six characters, so the first two remain. The reference walk has
    // already made sure of the suffix and of at least one character before it.
    const QString stem = QString::fromStdString(file.substr(0, file.size() - 4));
    const std::optional<GeoDataData> row = co_await rowReader_(stem);
    // A row of the other type counts as absent. The manifest records no type, so a reader of the
    // document could not notice the mismatch.
    if (!row || row->type != QString::fromLatin1(geoDataTypeCode(type))) {
      throw FormatError("Referenced Geodata is unavailable");
    }
    // The same two checks that rawManifest applies, so a bad stored value stops the export and not
    // a later import.
    GeoDataInput::referenceFileName(file);
    GeoDataInput::httpsUri(row->url.toStdString());
    out.push_back(GeoDataInput{file, type, row->url.toStdString()});
  }
  co_return out;
}

QCoro::Task<std::string> ConfigurationTransferService::exportJson(std::vector<GeoDataInput> known,
                                                                  ConfigurationKind kind, std::string name,
                                                                  std::string text) {
  Json object;
  if (kind == ConfigurationKind::raw) {
    object = ConfigurationSource::parse(text).parsed;
    // JSON that is not an object has no place for a name or a manifest and goes out as it came.
    if (!object.is_object()) co_return text;
  } else {
    object = routingDocument(text, kind, name).configuration->toJson();
  }
  const std::vector<GeoDataInput> inputs = co_await dependencies(object, std::move(known));
  const std::string trimmedName = connect_text::trimmed(name);
  // A raw configuration keeps its exact text when nothing would change. With the name " Home " and
  // a member "Home" the trimmed name is equal and the text is returned; an absent member matches
  // only a name that trims to nothing.
  if (kind == ConfigurationKind::raw && inputs.empty()) {
    const auto member = object.find("name");
    const bool unchanged =
        member == object.end() ? trimmedName.empty() : member->is_string() && member->get<std::string>() == trimmedName;
    if (unchanged) co_return text;
  }
  object["name"] = trimmedName;
  if (!inputs.empty()) {
    Json assets = Json::array();
    for (const GeoDataInput& input : inputs) assets.push_back(Json{{"file", input.file}, {"url", input.url}});
    object["geodata"] = Json{{"assets", std::move(assets)}};
  }
  const std::string document = writeJsonIndented(object);
  co_return document;
}

QCoro::Task<std::size_t> ConfigurationTransferService::sharingDataCount(std::string text,
                                                                        std::vector<GeoDataInput> known) {
  // The editor asks after each change, and a configuration of megabytes takes tens of
  // milliseconds to read and as long to free: both happen off the UI thread.
  configuration_transfer::GeoDataReferences references = co_await runInPool([text = std::move(text)] {
    const Json object = ConfigurationSource::parse(text).parsed;
    if (!object.is_object()) throw FormatError("Configuration must be an object");
    return configuration_transfer::geoDataReferences(object);
  });
  // The sources are resolved and not just counted, so a reference without a usable source fails
  // here as it would in the export.
  const std::vector<GeoDataInput> inputs = co_await resolve(std::move(references), std::move(known));
  co_return inputs.size();
}

QCoro::Task<std::shared_ptr<ConfigurationImportDraft>> ConfigurationTransferService::prepare(
    ConfigurationContent content) {
  co_return std::make_shared<ConfigurationImportDraft>(std::move(content), prepareImports_);
}

QCoro::Task<std::shared_ptr<GeoDataImport>> ConfigurationTransferService::prepareAssets(
    std::vector<GeoDataInput> inputs) {
  // The caller gets a null pointer and has to test for it before saving.
  if (inputs.empty()) {
    std::shared_ptr<GeoDataImport> none;
    co_return none;
  }
  co_return co_await prepareImports_(std::move(inputs));
}

}  // namespace tovik
