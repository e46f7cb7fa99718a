#include "framework/FrameworkTables.h"

namespace framework {

void registerFrameworkTables(db::SchemaRegistry& reg)
{
    (void)reg;
}

} // namespace framework
