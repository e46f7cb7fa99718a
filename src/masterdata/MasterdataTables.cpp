#include "masterdata/MasterdataTables.h"

namespace masterdata {

void registerMasterdataTables(db::SchemaRegistry& reg)
{
    (void)reg;
}

} // namespace masterdata
