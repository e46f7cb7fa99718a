#include "materials/LedgerUpgrade.h"

#include "db/Schema.h"

namespace materials {

void ChargeOutsideIssuesByQuantity(db::Connection& c)
{
    // The size columns the charges table holds: those of the size table
    // (checked names) that it has.
    const QStringList have = c.columnsOf(QStringLiteral("GoodsOutAll_Detail"));
    QStringList clear, any;
    for (const QString& s : db::SchemaInstaller(c, db::SchemaRegistry::instance()).currentSizeColumns()) {
        if (!have.contains(s.toLower()))
            continue;
        clear << s + QStringLiteral(" = NULL");
        any << s + QStringLiteral(" IS NOT NULL");
    }
    if (clear.isEmpty())
        return;
    c.exec(QStringLiteral("UPDATE GoodsOutAll_Detail SET %1 WHERE ListNO IN (SELECT ListNO FROM GoodsOutTW_Master) AND (%2)")
               .arg(clear.join(QStringLiteral(", ")), any.join(QStringLiteral(" OR "))));
}

} // namespace materials
