#pragma once
// Declarations of the tables this area writes.

#include "db/Schema.h"

namespace core {

void registerCoreTables(db::SchemaRegistry& reg);

} // namespace core
