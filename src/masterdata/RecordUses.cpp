/*
 * Holds, for each kind of master record, the table columns that store its number or code, and the
 * two walks over those lists. FirstUseKind stops at the first entry that has a row for a given
 * key, so the order of a list decides which document a refusal names. RetireNumbersOfGoneRecords
 * goes through every entry of the lists it takes, so order means nothing to it. Table, column and
 * condition are pasted into the SQL text, so they must be fixed literals, and a condition must
 * begin with " AND " because it follows a finished comparison.
 */
#include "masterdata/RecordUses.h"

#include "db/Connection.h"
#include "masterdata/GivenNumbers.h"

namespace masterdata {

// Order_Master stands here twice because one order can name two customers, its buyer and its
// delivery point. Each entry tests one column, so a table needs one entry per naming column.
const QList<RecordUse>& CustomerUses()
{
    static const QList<RecordUse> uses = {
        { "Order_Master", "CustomerNO", "", "销售订单" },
        { "Sale_Master", "CustomerNO", "", "销售发货" },
        { "SaleOut_Master", "CustomerNO", "", "销售出库单" },
        { "ReSale", "CustomerNO", "", "销售退货" },
        { "Receive", "CustomerNO", "", "收款单" },
        { "Receive_Else", "CustomerNO", "", "其他应收款" },
        // A material sale keeps its customer's number where the other material bills keep the supplier's.
        { "GoodsOut_Master", "ProviderNO", " AND BillType = 7", "物料销售" },
        // The order's delivery point (交货点) is a customer too.
        { "Order_Master", "PlaceNO", "", "销售订单" },
        { "OrderRepeal", "CustomerNO", "", "订单撤消登记" },
        { "OrderClose", "CustomerNO", "", "订单关闭登记" },
    };
    return uses;
}

// GoodsOut_Master keeps a supplier or a customer in the same ProviderNO column, and BillType tells
// which. Without the condition, a material sale (BillType 7) to customer 12 would also count as a
// use of supplier 12 and block that supplier's delete.
const QList<RecordUse>& ProviderUses()
{
    static const QList<RecordUse> uses = {
        { "GoodsIN_Master", "ProviderNO", "", "物料入库" },
        { "GoodsOut_Master", "ProviderNO", " AND BillType = 3", "厂商退货" },
        { "StockPlanning_Master", "ProviderNO", "", "采购订单" },
        { "Payment", "ProviderNO", "", "付款单" },
        { "Make_Master", "ProviderNO", "", "产品采购计划单" },
        { "ProductWGIn_Master", "ProviderNO", "", "产品采购入库单" },
        { "GoodsOutTW_Master", "ProviderNO", "", "托外出库" },
        // A receipt's paint shop (喷漆厂), read by the supplier reconciliation.
        { "GoodsIN_Master", "ProviderNO1", "", "物料入库" },
        { "MaterielRequirement_Item", "ProviderNO", "", "物料需求分析" },
        { "BOM_Item", "ProviderNO", "", "产品BOM" },
    };
    return uses;
}

// The two StockPlanning_Item entries depend on their order. The first takes purchase lines; the
// second has no condition and is reached in FirstUseKind only when the first found nothing, so
// what it then finds belongs to a 领料计划. Swapped, a purchase line would be reported as 领料计划单. The
// IS NULL test is needed because NULL NOT IN (...) is not true in SQL and would drop hand-typed
// lines from the first entry.
const QList<RecordUse>& MaterialUses()
{
    static const QList<RecordUse> uses = {
        { "GoodsIN_Item", "GoodsNO", "", "入库单" },
        { "GoodsOut_Item", "GoodsNO", "", "出库单" },
        // Also as the material an outside-processing issue expects back.
        { "GoodsOutTW_Item", "GoodsNO", "", "托外出库单" },
        { "GoodsOutTW_Item", "GoodsNO1", "", "托外出库单" },
        // The material's delete has always worded a material bill of
        // materials "村料BOM"; clerks know it by these words.
        { "GoodsBOM_Item", "GoodsNO", "", "村料BOM" },
        { "BOM_Item", "GoodsNO", "", "产品BOM" },
        { "GoodsMove_Item", "GoodsNO", "", "调拨单" },
        { "GoodsCheck_Item", "GoodsNO", "", "盘点表" },
        { "GoodsCheck_Detail", "GoodsNO", "", "盘点表" },
        { "GoodsCheck_Book", "GoodsNO", "", "盘点表" },
        // The material a material bill of materials makes.
        { "GoodsBOM_Master", "MaterialNO", "", "村料BOM" },
        // A purchase line, or an issue plan's line; one under no bill is a purchase line typed by hand.
        { "StockPlanning_Item", "GoodsNO",
          " AND (ListNO IS NULL OR ListNO NOT IN (SELECT ListNO FROM StockPlanning_Master WHERE BillType = '领料计划'))",
          "采购订单" },
        { "StockPlanning_Item", "GoodsNO", "", "领料计划单" },
        { "MaterielRequirement_Item", "GoodsNO", "", "物料需求分析" },
        { "MRClose", "GoodsNO", "", "定额单关闭" },
        { "SPClose", "GoodsNO", "", "采购订单关闭" },
    };
    return uses;
}

// Only this list is left out of RetireNumbersOfGoneRecords, whose table has no row for products.
const QList<RecordUse>& ProductUses()
{
    static const QList<RecordUse> uses = {
        { "ProductWGIn_Item", "P_ID", "", "入库单" },
        { "Sale_Item", "P_ID", "", "发货单" },
        { "Order_Item", "P_ID", "", "销售订单" },
        { "SaleOut_Item", "P_ID", "", "销售出库单" },
        { "Make_Item", "P_ID", "", "生产指令单" },
        { "MakePlan_Item", "P_ID", "", "生产计划单" },
        { "MakeWs_Item", "P_ID", "", "车间生产计划" },
        { "MakeWsIn_Item", "P_ID", "", "车间完工入库" },
        { "MakeTransPlan_Item", "P_ID", "", "半成品再产指令" },
        { "BOM_Master", "P_ID", "", "产品BOM" },
    };
    return uses;
}

const QList<RecordUse>& DepotUses()
{
    // In the words of the material's delete, the order of the warehouse's bills.
    static const QList<RecordUse> uses = {
        { "GoodsIN_Master", "DepotNO", "", "入库单" },
        { "GoodsOut_Master", "DepotNO", "", "出库单" },
        { "GoodsOutTW_Master", "DepotNO", "", "托外出库单" },
        { "GoodsMove_Master", "FromDepotNO", "", "调拨单" },
        { "GoodsMove_Master", "ToDepotNO", "", "调拨单" },
        { "GoodsCheck_Master", "DepotNO", "", "盘点表" },
        { "ProductWGIn_Master", "DepotNO", "", "成品入库单" },
        { "Sale_Master", "DepotNO", "", "销售发货" },
        { "SaleOut_Master", "DepotNO", "", "销售出库单" },
    };
    return uses;
}

// Kept apart from DepotUses so that a caller can count the bills without the rights rows. The
// retiring pass joins both lists: a code left in a rights row alone must not go to a new depot
// either, or that depot would take over the old rights.
const QList<RecordUse>& DepotLinks()
{
    static const QList<RecordUse> links = {
        { "Popedom", "DepotNO", "", "用户权限" },
    };
    return links;
}

const QList<RecordUse>& WorkshopUses()
{
    static const QList<RecordUse> uses = {
        { "MakeWs_Master", "WShopNO", "", "车间生产计划" },
        { "MakeWsIn_Master", "WShopNO", "", "车间完工入库" },
        { "MakeTransPlan_Master", "WShopNO", "", "半成品再产指令" },
    };
    return uses;
}

const QList<RecordUse>& WorkshopLinks()
{
    static const QList<RecordUse> links = {
        { "Popedom", "WShopNO", "", "用户权限" },
    };
    return links;
}

// The using row here is a supplier's own record, not a bill.
const QList<RecordUse>& ProviderTypeUses()
{
    static const QList<RecordUse> uses = {
        { "Providers", "TypeNO", "", "供应商资料" },
    };
    return uses;
}

// StockPlanning_Master is split into two entries whose conditions exclude each other, so their
// order does not matter, unlike the pair in MaterialUses. A null BillType counts as 采购订单; the bare
// <> test would match it in neither entry.
const QList<RecordUse>& SizeTypeUses()
{
    // Every bill that keeps its sizes keeps the type that names them.
    static const QList<RecordUse> uses = {
        { "Order_Master", "SizeTypeNO", "", "销售订单" },
        { "Sale_Master", "SizeTypeNO", "", "销售发货" },
        { "SaleOut_Master", "SizeTypeNO", "", "销售出库单" },
        { "Make_Master", "SizeTypeNO", "", "生产指令单" },
        { "MakePlan_Master", "SizeTypeNO", "", "生产计划单" },
        { "MakeWs_Master", "SizeTypeNO", "", "车间生产计划" },
        { "MakeWsIn_Master", "SizeTypeNO", "", "车间完工入库" },
        { "MakeTransPlan_Master", "SizeTypeNO", "", "半成品再产指令" },
        { "Output_Master", "SizeTypeNO", "", "产量录入" },
        { "ProductWGIn_Master", "SizeTypeNO", "", "成品入库单" },
        { "BOM_Master", "SizeTypeNO", "", "产品BOM" },
        { "GoodsBOM_Master", "SizeTypeNO", "", "材料BOM" },
        { "MaterielRequirement_Master", "SizeTypeNO", "", "物料需求分析" },
        { "StockPlanning_Master", "SizeTypeNO", " AND (BillType IS NULL OR BillType <> '领料计划')", "采购订单" },
        { "StockPlanning_Master", "SizeTypeNO", " AND BillType = '领料计划'", "领料计划单" },
        { "GoodsIN_Master", "SizeTypeNO", "", "入库单" },
        { "GoodsOut_Master", "SizeTypeNO", "", "出库单" },
        { "GoodsOutTW_Master", "SizeTypeNO", "", "托外出库单" },
        { "GoodsMove_Master", "SizeTypeNO", "", "调拨单" },
        { "GoodsCheck_Master", "SizeTypeNO", "", "盘点表" },
    };
    return uses;
}

// Runs one count per entry until one is above zero. For customer 12 the first statement is SELECT
// COUNT(*) AS Num FROM Order_Master WHERE CustomerNO = :n with 12 bound to n; if it finds rows,
// the result is 销售订单 and no later table is read.
QString FirstUseKind(db::Connection& c, const QList<RecordUse>& uses, const QVariant& key)
{
    for (const RecordUse& u : uses) {
        const QString sql = QStringLiteral("SELECT COUNT(*) AS Num FROM %1 WHERE %2 = :n%3")
                                .arg(QLatin1String(u.table), QLatin1String(u.column), QString::fromUtf8(u.condition));
        if (c.scalar(sql, { { QStringLiteral("n"), key } }).toInt() > 0)
            return QString::fromUtf8(u.kind);
    }
    return {};
}

// Walks master kind by master kind and column by column, and only reads the using tables: rows
// that name a gone record stay as they are.
void RetireNumbersOfGoneRecords(db::Connection& c)
{
    const struct {
        const char* table;
        const char* key;
        // A reference is enough even for the joined lists below: a temporary bound in this brace
        // initialisation lives as long as the array. Building the array any other way, such as
        // through a constructor, would lose that.
        const QList<RecordUse>& uses;
        // True when the key is text. It picks both the test for an unfilled column and the retire
        // function.
        bool code;
    } kinds[] = {
        { "Customers", "CustomerNO", CustomerUses(), false },
        { "Providers", "ProviderNO", ProviderUses(), false },
        { "Goods", "GoodsNO", MaterialUses(), false },
        { "Depot", "DepotNO", DepotUses() + DepotLinks(), true },
        { "Workshop", "WShopNO", WorkshopUses() + WorkshopLinks(), true },
        { "ProvidersType", "TypeNO", ProviderTypeUses(), true },
        { "SizeDefine", "TypeNO", SizeTypeUses(), true },
    };
    for (const auto& k : kinds) {
        const QString table = QLatin1String(k.table);
        for (const RecordUse& u : k.uses) {
            // One statement per column: the numbers it names that no record
            // holds and none retired yet (the uses' conditions read the using
            // table's columns, which stand unqualified here).
            const QString column = QStringLiteral("u.%1").arg(QLatin1String(u.column));
            // An unfilled column names no record and must not be retired: null or 0 for a number,
            // null or blanks for a code.
            const QString given = k.code ? QStringLiteral("%1 IS NOT NULL AND TRIM(%1) <> ''").arg(column)
                                         : QStringLiteral("%1 IS NOT NULL AND %1 <> 0").arg(column);
            // For Customers and GoodsOut_Master this gives SELECT DISTINCT u.ProviderNO AS n FROM
            // GoodsOut_Master u WHERE u.ProviderNO IS NOT NULL AND u.ProviderNO <> 0 AND BillType
            // = 7 AND NOT EXISTS (SELECT 1 FROM Customers m WHERE m.CustomerNO = u.ProviderNO).
            // DISTINCT works within one column only, so a number found in two columns is passed on
            // twice.
            const QString sql =
                QStringLiteral("SELECT DISTINCT %1 AS n FROM %2 u WHERE %3%4 "
                               "AND NOT EXISTS (SELECT 1 FROM %5 m WHERE m.%6 = %1)")
                    .arg(column, QLatin1String(u.table), given, QString::fromUtf8(u.condition), table, QLatin1String(k.key));
            for (const QVariantMap& r : c.rows(sql)) {
                // The row has the single column n, so the map's first value is the number or code.
                const QVariant n = r.first();
                if (k.code)
                    RetireCode(c, table, n.toString());
                else
                    RetireNumber(c, table, n.toLongLong());
            }
        }
    }
}

} // namespace masterdata
