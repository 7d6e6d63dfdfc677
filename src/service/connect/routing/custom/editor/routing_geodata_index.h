#pragma once

// The usable codes of the installed routing-data files, one table for domain lists and one for
// IP lists (file name to codes, in file order): the matcher suggestions of the rule editors and
// the regions smart routing can send direct.

#include <QCoroTask>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db/sql_executor.h"
#include "service/connect/routing/region_catalog.h"

namespace tovik {

class RoutingGeodataIndex {
 public:
  using Table = std::vector<std::pair<std::string, std::vector<std::string>>>;

  RoutingGeodataIndex() = default;
  RoutingGeodataIndex(Table domain, Table ip) : domain_(std::move(domain)), ip_(std::move(ip)) {}

  // Without a directory the files are read as one job of the routing-data file queue from the
  // "dat" folder of the VPN data directory; with one they are read directly.
  static QCoro::Task<RoutingGeodataIndex> load(SqlExecutor& database, std::optional<QString> directory = std::nullopt);

  const Table& domainTable() const { return domain_; }
  const Table& ipTable() const { return ip_; }

  // Ranked "geosite:"/"geoip:"/"ext:" labels containing the query (all for an empty one).
  std::vector<std::string> suggestions(const std::string& query, bool site) const;
  // The regions asset with the codes of the two default files.
  RegionCatalog regionCatalog() const;

 private:
  Table domain_;
  Table ip_;
};

}  // namespace tovik
