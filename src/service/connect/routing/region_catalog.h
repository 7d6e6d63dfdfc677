#pragma once

// Which codes of the installed routing-data files describe each region (ISO 3166 code), so
// that smart routing can send chosen regions direct without ever naming a code the installed
// files cannot satisfy.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

class RegionCatalog {
 public:
  using CodeMap = std::vector<std::pair<std::string, std::vector<std::string>>>;

  RegionCatalog() = default;  // the empty catalog
  static const RegionCatalog& empty();

  // The application's regions asset (geodata/regions.json), embedded in the program.
  static Json loadAsset();

  // Builds the catalog from the asset and the usable codes of the installed geoip and
  // geosite files. A missing or wrongly typed "geosite" or "geoip" member is a type error.
  static RegionCatalog fromJson(const Json& asset, const std::vector<std::string>& geoipCodes,
                                const std::vector<std::string>& geositeCodes);

  // Region codes with at least one usable code, each once, in code-unit order.
  std::vector<std::string> regionCodes() const;
  std::vector<std::string> domainRules(const std::vector<std::string>& regions) const;
  std::vector<std::string> ipRules(const std::vector<std::string>& regions) const;

  const CodeMap& domainMap() const { return domainMap_; }
  const CodeMap& ipMap() const { return ipMap_; }

  // The codes of a routing-data index whose rule count is above 0, in index order.
  static std::vector<std::string> codesFromIndex(const Json& index);

  // Ranked matcher suggestions for a typed text over the installed files of one kind
  // (file name to usable codes).
  static std::vector<std::string> suggestions(const std::string& query, bool site,
                                              const std::map<std::string, std::vector<std::string>>& tables);

 private:
  CodeMap domainMap_;
  CodeMap ipMap_;
};

}  // namespace tovik
