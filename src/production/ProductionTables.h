#pragma once
// Declarations of the tables this area writes.

#include "db/Schema.h"

namespace production {

void registerProductionTables(db::SchemaRegistry& reg);

} // namespace production
