#include "sales/SalesTables.h"

namespace sales {

void registerSalesTables(db::SchemaRegistry& reg)
{
    (void)reg;
}

} // namespace sales
