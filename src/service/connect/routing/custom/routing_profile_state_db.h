#pragma once

// Converts between custom routing profiles of both kinds and rows of the routing_profile
// table. Plain functions: nothing here touches the database.

#include <QString>
#include <cstdint>
#include <memory>

#include "core/db/routing_profile_row.h"
#include "service/connect/routing/routing_configuration.h"
#include "service/connect/routing/custom/routing_profile_state.h"

namespace tovik::RoutingProfileStateDb {

// The profile of a row: advanced rows as templates, basic rows through `read`.
std::shared_ptr<const RoutingConfiguration> readConfiguration(const RoutingProfileData& row);

// A basic row's profile; an advanced row fails with "Use the advanced JSON editor".
RoutingProfileState read(const RoutingProfileData& row);

// A basic row's text (Base64 of the two-space JSON document) read with the row's id and name.
RoutingProfileState readData(const QString& data, std::int64_t id, const QString& name);

// The row text of a profile; building it validates a basic profile.
QString databaseData(const RoutingConfiguration& configuration);

// The partial row of a new profile (the id is left to the database).
RoutingProfileCompanion insertCompanion(const RoutingConfiguration& configuration);

// A copy of the row with the profile's name, kind and text.
RoutingProfileData updateData(const RoutingConfiguration& configuration, const RoutingProfileData& row);

}  // namespace tovik::RoutingProfileStateDb
