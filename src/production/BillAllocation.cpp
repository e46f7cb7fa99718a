/*
 * Fills a bill's detail table. The first function packs its arguments into one
 * sales::OrderAllocation and lets sales::AllocateOrderLines do the spreading. The second replaces
 * the table's rows with plain SQL and then writes out the detail dataset; its delete and insert
 * open no transaction themselves.
 */
#include "production/BillAllocation.h"

#include "core/DataModule.h"
#include "core/SizeSql.h"
#include "db/Dataset.h"

namespace production {

void AllocateBillLines(core::TDM& dm, db::Dataset& items, db::Dataset& detail, const QString& detailTable, const QString& listNO,
                       bool sizes, decltype(sales::OrderAllocation::candidates) candidates,
                       const std::function<void(int, int)>& progress, const QString& groupField, bool refuseUnallocated)
{
    sales::OrderAllocation a;
    a.detailTable = detailTable;
    a.listNO = listNO;
    a.sizes = sizes;
    a.candidates = std::move(candidates);
    a.progress = progress;
    a.groupField = groupField;
    a.refuseUnallocated = refuseUnallocated;
    sales::AllocateOrderLines(dm, items, detail, a);
}

void WriteBillAllocation(core::TDM& dm, db::Dataset& detail, const QString& detailTable, const QString& itemTable,
                         const QString& listNO, const QString& lineCondition)
{
    const QString key = db::quoted(listNO);
    const QString sizes = core::SizeFieldList(dm, {});
    const QString also = lineCondition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(lineCondition);
    dm.conn().exec(QStringLiteral("DELETE FROM %1 WHERE ListNO = %2").arg(detailTable, key));
    // One arg call fills all five places, so a percent sign in the bill number isn't read as a
    // placeholder.
    dm.conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, DetailNO1, ProductID, Qty%2) SELECT ListNO, DetailNO1, ProductID, Qty%2"
                                  " FROM %3 WHERE ListNO = %4 AND COALESCE(ProductID, 0) <> 0%5")
                       .arg(detailTable, sizes, itemTable, key, also));
    // Must follow the delete, which would otherwise remove the rows written here.
    if (detail.active())
        detail.applyUpdates(detailTable);
}

} // namespace production
