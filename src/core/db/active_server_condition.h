#pragma once

#include <QString>

#include "core/db/sql_value.h"

namespace tovik {

// A WHERE fragment over "core_config" with its bound values, so ownership and mode tests stay
// parameters.
struct SqlCondition {
  QString sql;
  SqlParams params;
};

// Outbound rows the user can pick: manual, orphaned (their subscription is gone) or of an
// app-managed subscription.
SqlCondition activeOutboundCondition();

// Every row that counts as a server now: the active outbounds plus the provider rows of a
// provider-managed subscription. The server list, its change log and the catalogue share this
// one rule so they never disagree about which rows exist.
SqlCondition activeServerCondition();

}  // namespace tovik
