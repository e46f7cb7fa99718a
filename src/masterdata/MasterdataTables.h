#pragma once
// Declarations of the tables this area writes.

#include "db/Schema.h"

namespace masterdata {

void registerMasterdataTables(db::SchemaRegistry& reg);

} // namespace masterdata
