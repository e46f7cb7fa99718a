#pragma once
// Declarations of the tables this area writes.

#include "db/Schema.h"

namespace materials {

void registerMaterialsTables(db::SchemaRegistry& reg);

} // namespace materials
