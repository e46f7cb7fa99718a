#include "production/ProductionTables.h"

namespace production {

void registerProductionTables(db::SchemaRegistry& reg)
{
    (void)reg;
}

} // namespace production
