#pragma once
// Declarations of the tables this area writes.

#include "db/Schema.h"

namespace sales {

void registerSalesTables(db::SchemaRegistry& reg);

} // namespace sales
