/*
 * Passes one registry through each area's register function in turn, gathering the declarations
 * from which installDatabase later creates the schema.
 */
#include "app/AllTables.h"

#include "core/CoreTables.h"
#include "finance/FinanceTables.h"
#include "framework/FrameworkTables.h"
#include "masterdata/MasterdataTables.h"
#include "materials/MaterialsTables.h"
#include "production/ProductionTables.h"
#include "sales/SalesTables.h"

namespace app {

// Doesn't check for an earlier call: installDatabase looks for SysParam in the registry before
// calling it.
void registerAllTables(db::SchemaRegistry& reg)
{
    core::registerCoreTables(reg);
    framework::registerFrameworkTables(reg);
    masterdata::registerMasterdataTables(reg);
    sales::registerSalesTables(reg);
    production::registerProductionTables(reg);
    materials::registerMaterialsTables(reg);
    finance::registerFinanceTables(reg);
}

} // namespace app
