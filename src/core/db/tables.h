#pragma once

// The six tables of the database, in the order in which they are created.

#include "core/db/connection_config_row.h"
#include "core/db/core_config_row.h"
#include "core/db/geo_data_row.h"
#include "core/db/manual_server_group_row.h"
#include "core/db/routing_profile_row.h"
#include "core/db/subscription_row.h"
