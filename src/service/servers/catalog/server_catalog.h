#pragma once

// The one view of which servers exist, in which order and how each is labelled, that every
// server list shares: an immutable snapshot of the server rows, the subscriptions, the manual
// groups and the sort order, with a ready display for every row. Copies share one state, so a
// snapshot can be handed around freely, also between threads.
//
// The snapshot keeps every column of a row except its stored document: the display made from
// the document is kept instead (with a fingerprint of the document, so an unchanged document is
// not decoded again). Holding tens of thousands of documents would cost more memory than
// every list together; code that needs a document reads the row by id.

#include <QHash>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/core_config_slice.h"
#include "core/db/manual_server_group_row.h"
#include "core/db/subscription_row.h"
#include "service/servers/catalog/server_display.h"
#include "service/servers/catalog/server_list.h"
#include "service/servers/catalog/server_rows.h"
#include "service/shared/event_bus/server_sort_order.h"

namespace tovik {

class ServerCatalog {
 public:
  explicit ServerCatalog(std::vector<CoreConfigData> servers = {}, std::vector<SubscriptionData> sources = {},
                         std::vector<ManualServerGroupData> manualGroups = {},
                         ServerSortOrder sortOrder = ServerSortOrder::defaultOrder);

  // What is not given is taken over (displays included); new servers rebuild the displays,
  // reusing those of rows whose type, name and stored document are unchanged.
  ServerCatalog copyWith(std::optional<std::vector<CoreConfigData>> servers = std::nullopt,
                         std::optional<std::vector<SubscriptionData>> sources = std::nullopt,
                         std::optional<std::vector<ManualServerGroupData>> manualGroups = std::nullopt,
                         std::optional<ServerSortOrder> sortOrder = std::nullopt) const;

  // The same snapshot with some rows replaced or added and some removed. Both this snapshot's
  // rows and the changed rows are in id order, and so is the result.
  ServerCatalog withChangedRows(std::vector<CoreConfigData> changed, const std::vector<std::int64_t>& removed) const;

  // The rows of several snapshots, one after the other, with their displays; each snapshot's
  // rows are in id order and follow those of the one before. Sources, groups and order are
  // the defaults.
  static ServerCatalog joined(const std::vector<ServerCatalog>& parts);

  // This snapshot with the rows (and their displays) of another one. When the other's rows were
  // made by withChangedRows from this snapshot's rows, its list order is found from this one's.
  ServerCatalog withServersFrom(const ServerCatalog& other) const;

  // The rows of a packed slice in its order, with their displays made from the slice's documents
  // (each condensed first, as condenseStoredDocument does). Sources, groups and order are the
  // defaults.
  static ServerCatalog fromSlice(const CoreConfigSlice& slice);
  // What fromSlice reads of a row's stored document: its fingerprint and its labels. Provider
  // configurations are kept whole.
  static bool condenseStoredDocument(std::string_view type, std::string_view name, std::string_view data,
                                     std::string& out);

  // Every row given, in the given order, without the stored document.
  const ServerRows& rows() const;
  const std::vector<SubscriptionData>& sources() const;
  const std::vector<ManualServerGroupData>& manualGroups() const;
  ServerSortOrder sortOrder() const;
  const QHash<std::int64_t, SubscriptionData>& sourcesById() const;

  // The display of a known row id, or nothing.
  std::optional<ServerDisplay> displayOf(std::int64_t id) const;
  // The snapshot's display for the row's id, or one made from the row when the id is unknown.
  ServerDisplay display(const CoreConfigData& row) const;

  // Shown under its source's current mode.
  bool active(const CoreConfigData& row) const;
  bool selectable(const CoreConfigData& row) const;
  bool outboundEligible(const CoreConfigData& row) const;
  static bool isManual(const CoreConfigData& row);
  // The same from a row's type and subscription alone, for rows read in place.
  static bool isManualRow(const QString& type, std::int64_t subId);
  std::vector<ManualServerGroupData> orderedManualGroups() const;

  // The active rows in list order; computed on first use and kept.
  const ServerList& servers() const;
  // The active row with this id (one of servers()), found without walking the list.
  std::optional<CoreConfigData> server(std::int64_t id) const;

  // The same state (not merely equal contents).
  bool sameSnapshot(const ServerCatalog& other) const { return state_ == other.state_; }

 private:
  struct State;
  explicit ServerCatalog(std::shared_ptr<const State> state);

  std::shared_ptr<const State> state_;
};

}  // namespace tovik
