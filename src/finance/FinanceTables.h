#pragma once
// Declarations of the tables this area writes.

#include "db/Schema.h"

namespace finance {

void registerFinanceTables(db::SchemaRegistry& reg);

} // namespace finance
