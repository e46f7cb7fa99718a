#include "core/CoreTables.h"

namespace core {

void registerCoreTables(db::SchemaRegistry& reg)
{
    (void)reg;
}

} // namespace core
