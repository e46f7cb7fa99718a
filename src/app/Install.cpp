#include "app/Install.h"

#include "app/AllTables.h"
#include "core/InitialData.h"
#include "db/Schema.h"

namespace app {

void installDatabase(db::Connection& c, const QString& textKey)
{
    db::SchemaRegistry& reg = db::SchemaRegistry::instance();
    // A test may have declared a table of its own first; the full declaration
    // is what counts, so only its presence spares registering again.
    if (!reg.table(QStringLiteral("SysParam")))
        registerAllTables(reg);
    db::SchemaInstaller(c, reg).install();
    core::installInitialData(c, textKey);
}

} // namespace app
