#pragma once
// The whole database: every area's tables in one registry.

#include "db/Schema.h"

namespace app {

// Fills the registry with every table and view of the system (once).
void registerAllTables(db::SchemaRegistry& reg = db::SchemaRegistry::instance());

} // namespace app
