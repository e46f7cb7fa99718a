#include "materials/MaterialsTables.h"

namespace materials {

void registerMaterialsTables(db::SchemaRegistry& reg)
{
    (void)reg;
}

} // namespace materials
