#pragma once
// Declarations of the tables this area writes.

#include "db/Schema.h"

namespace framework {

void registerFrameworkTables(db::SchemaRegistry& reg);

} // namespace framework
