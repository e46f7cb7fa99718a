#include "finance/FinanceTables.h"

namespace finance {

void registerFinanceTables(db::SchemaRegistry& reg)
{
    (void)reg;
}

} // namespace finance
