#pragma once

// What the add-servers page is opened with and closed with: the route's extra (the text to
// start with, and whether an application link brought it) and what the flow stored.

#include <QMetaType>

#include "pages/routes/declared_route_extras.h"
#include "service/servers/import/server_import_records.h"

Q_DECLARE_METATYPE(tovik::ServerImportResult)
