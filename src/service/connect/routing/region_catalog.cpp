/*
 * Turns region codes into geosite and geoip rule strings and offers rule suggestions for a typed
 * query. The regions asset is narrowed to the codes that are installed, giving one map for domains
 * and one for addresses, both keyed by uppercased region. Lookups uppercase their input the same
 * way, so case does not matter. Suggestions work from the code tables passed in and do not use
 * these maps.
 */
#include "service/connect/routing/region_catalog.h"

#include <QFile>
#include <algorithm>
#include <set>
#include <unordered_map>

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"
#include "service/connect/text_tools.h"

namespace tovik {
namespace {

// Matches the asset's codes to the installed ones without regard to case and keeps the installed
// spelling: "CN" in the asset with "cn" installed yields "cn". A wrongly shaped asset raises an
// error, while a code that is not installed is just skipped.
RegionCatalog::CodeMap buildMap(const Json& asset, const char* member, const std::vector<std::string>& installed) {
  const Json* regions = json_fields::member(asset, member);
  if (!regions || !regions->is_object()) json_fields::wrongType(member, "an object");
  std::unordered_map<std::string, std::string> byUpper;
  // emplace keeps the first entry, so of two installed codes that differ only in case the earlier
  // one is used.
  for (const auto& code : installed) byUpper.emplace(connect_text::uppered(code), code);

  RegionCatalog::CodeMap map;
  for (const auto& [region, codes] : regions->items()) {
    if (!codes.is_array()) json_fields::wrongType(member, "an object of code lists");
    const std::string key = connect_text::uppered(region);
    auto entry = std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == key; });
    // Region names that differ only in case share one entry, so a later one starts from the codes
    // already kept and adds to them.
    std::vector<std::string> kept = entry == map.end() ? std::vector<std::string>{} : entry->second;
    for (const Json& code : codes) {
      if (!code.is_string()) json_fields::wrongType(member, "an object of code lists");
      const auto found = byUpper.find(connect_text::uppered(code.get_ref<const std::string&>()));
      if (found == byUpper.end()) continue;
      if (std::find(kept.begin(), kept.end(), found->second) == kept.end()) kept.push_back(found->second);
    }
    // A region with no installed code gets no entry, and so regionCodes() does not list it on
    // account of this map.
    if (kept.empty()) continue;
    if (entry == map.end()) {
      map.emplace_back(key, std::move(kept));
    } else {
      entry->second = std::move(kept);
    }
  }
  return map;
}

// Rules follow the order of the requested regions, then that of each region's codes. Unknown
// regions are skipped, and a code shared by several regions appears once.
std::vector<std::string> rulesOf(const RegionCatalog::CodeMap& map, const std::vector<std::string>& regions,
                                 const std::string& prefix) {
  std::vector<std::string> rules;
  for (const auto& region : regions) {
    const std::string key = connect_text::uppered(region);
    const auto entry = std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == key; });
    if (entry == map.end()) continue;
    for (const auto& code : entry->second) {
      std::string rule = prefix + code;
      if (std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(std::move(rule));
    }
  }
  return rules;
}

// QString compares UTF-16 code units, which differs from the byte order of std::string for
// characters beyond the basic plane.
bool codeUnitLess(const std::string& a, const std::string& b) {
  return connect_text::toQString(a) < connect_text::toQString(b);
}

}  // namespace

const RegionCatalog& RegionCatalog::empty() {
  static const RegionCatalog catalog;
  return catalog;
}

Json RegionCatalog::loadAsset() {
  QFile file(QStringLiteral(":/assets/geodata/regions.json"));
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemError("Cannot read the regions asset", "geodata/regions.json");
  const QByteArray bytes = file.readAll();
  // The view borrows the buffer, so bytes must stay alive until parsing is done.
  return parseJsonObject(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                         "Regions asset must be a JSON object");
}

RegionCatalog RegionCatalog::fromJson(const Json& asset, const std::vector<std::string>& geoipCodes,
                                      const std::vector<std::string>& geositeCodes) {
  RegionCatalog catalog;
  catalog.domainMap_ = buildMap(asset, "geosite", geositeCodes);
  catalog.ipMap_ = buildMap(asset, "geoip", geoipCodes);
  return catalog;
}

std::vector<std::string> RegionCatalog::regionCodes() const {
  std::set<std::string> codes;
  for (const auto& entry : domainMap_) codes.insert(entry.first);
  for (const auto& entry : ipMap_) codes.insert(entry.first);
  std::vector<std::string> sorted(codes.begin(), codes.end());
  // The set has removed duplicates but sorted by bytes, hence the second sort.
  std::sort(sorted.begin(), sorted.end(), codeUnitLess);
  return sorted;
}

std::vector<std::string> RegionCatalog::domainRules(const std::vector<std::string>& regions) const {
  return rulesOf(domainMap_, regions, "geosite:");
}

std::vector<std::string> RegionCatalog::ipRules(const std::vector<std::string>& regions) const {
  return rulesOf(ipMap_, regions, "geoip:");
}

std::vector<std::string> RegionCatalog::codesFromIndex(const Json& index) {
  std::vector<std::string> codes;
  const auto entries = json_fields::optArray(index, "codes");
  if (!entries) return codes;
  // Unusable entries are skipped one by one, so a single bad entry does not cost the rest of the
  // index.
  for (const Json& entry : *entries) {
    if (!entry.is_object()) continue;
    const auto code = entry.find("code");
    if (code == entry.end() || !code->is_string() || code->get_ref<const std::string&>().empty()) continue;
    const auto count = entry.find("ruleCount");
    // A missing, non-numeric or zero count leaves the code out.
    const bool usable = count != entry.end() && count->is_number() && count->get<double>() > 0;
    if (usable) codes.push_back(code->get<std::string>());
  }
  return codes;
}

std::vector<std::string> RegionCatalog::suggestions(const std::string& query, bool site,
                                                    const std::map<std::string, std::vector<std::string>>& tables) {
  const QString needle = connect_text::toQString(query).trimmed().toLower();
  const QString builtIn = site ? QStringLiteral("geosite.dat") : QStringLiteral("geoip.dat");
  const QString prefix = site ? QStringLiteral("geosite:") : QStringLiteral("geoip:");
  std::vector<std::pair<int, QString>> ranked;
  std::set<QString> offered;
  for (const auto& [file, codes] : tables) {
    const QString fileName = connect_text::toQString(file);
    for (const auto& code : codes) {
      // The built-in file gets the short form, such as "geosite:cn"; a file named my.dat gives
      // "ext:my.dat:cn".
      const QString label = fileName == builtIn
                                ? prefix + connect_text::toQString(code)
                                : QStringLiteral("ext:") + fileName + QLatin1Char(':') + connect_text::toQString(code);
      const QString lower = label.toLower();
      // The match is tested before the insertion, so only labels that are offered are recorded. An
      // empty query matches every label.
      if (!lower.contains(needle) || !offered.insert(label).second) continue;
      const QString last = lower.mid(lower.lastIndexOf(QLatin1Char(':')) + 1);
      // Exact matches come first, then codes that begin with the query, then other matches. For
      // "cn", "geosite:cn" ranks 0, "geosite:cnx" 1 and "geosite:a-cn" 2.
      const int rank = (lower == needle || last == needle) ? 0 : last.startsWith(needle) ? 1 : 2;
      ranked.emplace_back(rank, label);
    }
  }
  // Pairs compare by rank first and by label within a rank.
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> result;
  result.reserve(ranked.size());
  for (const auto& entry : ranked) result.push_back(entry.second.toStdString());
  return result;
}

}  // namespace tovik
