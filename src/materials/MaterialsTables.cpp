#include "materials/MaterialsTables.h"

#include "materials/MaterielRequirement.h"
#include "materials/StockProcedures.h"
#include "materials/StockViews.h"

#include <utility>

namespace materials {

namespace {

const QString kArea = QStringLiteral("materials");

// The header every movement and planning document shares: its internal key,
// the visible number, the audit stamps and the size switch of its lines.
void documentHeader(db::TableBuilder& t)
{
    t.text("ListNO", 16).notNull().key()
        .text("BillNO", 20)
        .flag("State")
        .text("Creator", 8)
        .dateTime("Create_Date")
        .text("Checker", 8)
        .dateTime("Check_Date")
        .text("Memo", 200)
        .flag("IsUseSize")
        .text("SizeTypeNO", 2);
}

// The material a line names, copied from Goods when the line is entered.
void lineMaterial(db::TableBuilder& t)
{
    t.integer("GoodsNO")
        .text("GoodsNO_BM", 20)
        .text("GoodsName", 100)
        .text("Unit", 20);
}

// A row that charges part of a line to something else (a batch, a quota
// line): which line, what it is charged to, how much, and the sizes.
void chargeRow(db::TableBuilder& t, const QString& lineNo, const QString& target)
{
    t.text("ListNO", 16)
        .integer(lineNo)
        .integer(target)
        .flt("Qty")
        .sizes(db::SizeColumns::Numeric);
}

void registerMovementTables(db::SchemaRegistry& reg)
{
    {
        db::TableBuilder t(reg, "GoodsIN_Master", kArea);
        documentHeader(t);
        t.integer("BillType")
            .text("DepotNO", 20)
            .integer("ProviderNO")
            .text("ProviderName", 50)
            .integer("ProviderNO1")
            .text("ProviderName1", 50)
            .text("PayType", 20)
            .text("HaveTax", 20)
            .text("Consignee", 20)
            .text("DeptName", 30)
            .integer("PrintTimes")
            // Supplier settlement.
            .flag("IsCheck")
            .text("PayoutPer", 8)
            .dateTime("Payout_Date")
            .index("IX_GoodsIN_Master_BillNO", {"BillNO"})
            .index("IX_GoodsIN_Master_Depot", {"DepotNO", "Create_Date"});
    }
    {
        db::TableBuilder t(reg, "GoodsIN_Item", kArea);
        t.identity("ID").key()
            .text("ListNO", 16)
            .integer("DetailNO")
            .integer("spID")
            .text("outListNO", 16);
        lineMaterial(t);
        t.text("Processing", 50)
            .text("PieceText", 20)
            .flt("Qty")
            .flt("Qty1")
            .flt("Price")
            .flt("Price1")
            .flt("JGPrice")
            .flt("FactPrice")
            .flag("ControlPrice")
            .flag("ControlQty")
            .text("SaleOrder", 300)
            .text("ProductNO", 300)
            .text("Memo1", 50)
            // Tick column of the receipt-line pickers; never set in stored rows.
            .flag("IsGet")
            .sizes(db::SizeColumns::Numeric)
            .index("IX_GoodsIN_Item_ListNO", {"ListNO"})
            .index("IX_GoodsIN_Item_spID", {"spID"})
            .index("IX_GoodsIN_Item_GoodsNO", {"GoodsNO"});
    }
    {
        db::TableBuilder t(reg, "GoodsINTW_Detail", kArea);
        t.identity("ID").key()
            .text("ListNO", 16)
            .integer("DetailNO")
            .integer("outID")
            .flt("Qty")
            .index("IX_GoodsINTW_Detail_ListNO", {"ListNO"})
            .index("IX_GoodsINTW_Detail_outID", {"outID"});
    }
    {
        db::TableBuilder t(reg, "GoodsOut_Master", kArea);
        documentHeader(t);
        t.integer("BillType")
            .text("DepotNO", 20)
            .integer("ProviderNO")
            .text("ProviderName", 50)
            .text("PayType", 20)
            .text("HaveTax", 20)
            .text("DeptName", 30)
            .text("Receiptor", 20)
            .index("IX_GoodsOut_Master_BillNO", {"BillNO"})
            .index("IX_GoodsOut_Master_Depot", {"DepotNO", "Create_Date"});
    }
    {
        db::TableBuilder t(reg, "GoodsOut_Item", kArea);
        t.identity("ID").key()
            .text("ListNO", 16)
            .integer("GIN_ID")
            .integer("DetailNO2")
            .integer("DetailNO1")
            .integer("spID")
            .memo("WhereSQL");
        lineMaterial(t);
        t.flt("StockQty")
            .flt("Qty")
            .flt("Price")
            .text("SaleOrder", 300)
            .text("ProductNO", 300)
            .text("Memo1", 50)
            .integer("MakeID")
            .sizes(db::SizeColumns::Numeric)
            .index("IX_GoodsOut_Item_ListNO", {"ListNO"})
            // A charge row finds its line by both keys (the ledger reads every
            // charge of a material with its line). The line number leads, so a
            // bill's lines are still read by ListNO alone, in the order written.
            .index("IX_GoodsOut_Item_Line", {"DetailNO2", "ListNO"})
            .index("IX_GoodsOut_Item_spID", {"spID"})
            .index("IX_GoodsOut_Item_GoodsNO", {"GoodsNO"});
    }
    {
        db::TableBuilder t(reg, "GoodsOut_Detail", kArea);
        chargeRow(t, "DetailNO1", "spID");
        t.index("IX_GoodsOut_Detail_ListNO", {"ListNO"})
            .index("IX_GoodsOut_Detail_spID", {"spID"});
    }
    {
        db::TableBuilder t(reg, "GoodsOutAll_Detail", kArea);
        chargeRow(t, "DetailNO2", "GIN_ID");
        t.index("IX_GoodsOutAll_Detail_ListNO", {"ListNO"})
            .index("IX_GoodsOutAll_Detail_GIN_ID", {"GIN_ID"})
            .index("IX_GoodsOutAll_Detail_Line", {"ListNO", "DetailNO2"})
            // One charge per line and batch: a move landing on a batch its
            // line has adds to that row (an older database gets the index
            // once its rows are merged, materials/LedgerUpgrade.h).
            .index("UX_GoodsOutAll_Detail_Charge", {"ListNO", "DetailNO2", "GIN_ID"}, true);
    }
    {
        db::TableBuilder t(reg, "GoodsMove_Master", kArea);
        documentHeader(t);
        t.text("FromDepotNO", 20)
            .text("ToDepotNO", 20)
            .index("IX_GoodsMove_Master_BillNO", {"BillNO"})
            .index("IX_GoodsMove_Master_From", {"FromDepotNO", "Create_Date"})
            .index("IX_GoodsMove_Master_To", {"ToDepotNO", "Create_Date"});
    }
    {
        db::TableBuilder t(reg, "GoodsMove_Item", kArea);
        t.identity("ID").key()
            .text("ListNO", 16)
            .integer("GIN_ID")
            .integer("DetailNO2");
        lineMaterial(t);
        t.flt("StockQty")
            .flt("Qty")
            .flt("Price")
            // Carried like the other outgoing lines; the transfer window leaves them empty.
            .text("SaleOrder", 300)
            .text("ProductNO", 300)
            .text("Memo1", 50)
            .memo("WhereSQL")
            .sizes(db::SizeColumns::Numeric)
            .index("IX_GoodsMove_Item_ListNO", {"ListNO"})
            .index("IX_GoodsMove_Item_Line", {"DetailNO2", "ListNO"})
            .index("IX_GoodsMove_Item_GoodsNO", {"GoodsNO"});
    }
    {
        db::TableBuilder t(reg, "GoodsOutTW_Master", kArea);
        documentHeader(t);
        t.integer("ProviderNO")
            .text("ProviderName", 50)
            .text("DepotNO", 20)
            .index("IX_GoodsOutTW_Master_BillNO", {"BillNO"})
            .index("IX_GoodsOutTW_Master_Depot", {"DepotNO", "Create_Date"});
    }
    {
        db::TableBuilder t(reg, "GoodsOutTW_Item", kArea);
        t.identity("ID").key()
            .text("ListNO", 16)
            .integer("GIN_ID")
            .integer("DetailNO2");
        lineMaterial(t);
        t.flt("StockQty")
            .flt("Qty")
            .flt("Price")
            .integer("GoodsNO1")
            .text("GoodsNO_BM1", 20)
            .text("GoodsName1", 100)
            .flt("Qty1")
            .text("SaleOrder", 300)
            .text("ProductNO", 300)
            .text("Memo1", 50)
            .memo("WhereSQL")
            // Tick column of the outside-issue picker; never set in stored rows.
            .flag("IsGet")
            .sizes(db::SizeColumns::Numeric)
            .index("IX_GoodsOutTW_Item_ListNO", {"ListNO"})
            .index("IX_GoodsOutTW_Item_Line", {"DetailNO2", "ListNO"})
            .index("IX_GoodsOutTW_Item_GoodsNO", {"GoodsNO"});
    }
    {
        db::TableBuilder t(reg, "GoodsCheck_Master", kArea);
        documentHeader(t);
        t.text("DepotNO", 20)
            .index("IX_GoodsCheck_Master_BillNO", {"BillNO"})
            .index("IX_GoodsCheck_Master_Depot", {"DepotNO", "Create_Date"});
    }
    {
        db::TableBuilder t(reg, "GoodsCheck_Item", kArea);
        t.identity("ID").key()
            .text("ListNO", 16)
            .integer("DetailNO");
        lineMaterial(t);
        t.flt("OriginalQty")
            .flt("OriginalPrice")
            .money("OriginalMoney")
            .flt("FactQty")
            .flt("Price")
            .flt("PLQty")
            // The price the audit valued the difference at (the book price
            // it worked out, or the counted price where nothing was on the
            // book); empty on sheets audited before it was kept, which stay
            // valued at their counted price.
            .flt("PLPrice")
            // The difference's money as the audit booked it: a gain at
            // PLPrice less what the loss took off the batches of the day at
            // their prices (its charges, GoodsOutAll_Detail rows of the
            // sheet's ListNO with DetailNO2 = the line's ID). Empty on lines
            // audited before a loss was charged to batches and not placed
            // since: their loss stays a batch of its own at PLPrice.
            .flt("PLAmount")
            .text("Memo1", 50)
            .sizes(db::SizeColumns::Numeric)
            .index("IX_GoodsCheck_Item_ListNO", {"ListNO"})
            .index("IX_GoodsCheck_Item_GoodsNO", {"GoodsNO"});
    }
    {
        db::TableBuilder t(reg, "GoodsCheck_Detail", kArea);
        t.text("ListNO", 16)
            .integer("DetailNO")
            .integer("GoodsNO")
            .flt("Qty")
            .sizes(db::SizeColumns::Numeric)
            .index("IX_GoodsCheck_Detail_ListNO", {"ListNO"})
            .index("IX_GoodsCheck_Detail_Line", {"ListNO", "DetailNO"});
    }
    {
        // The book by size each material of a stock-taking was counted
        // against: read with its book quantity (生成盘点单, a typed
        // material), written by the save and again by the audit with the
        // book it booked. The audit asks before it books a book that moved
        // since, by size as by quantity. Never counted as stock.
        db::TableBuilder t(reg, "GoodsCheck_Book", kArea);
        t.text("ListNO", 16)
            .integer("GoodsNO")
            .flt("Qty")
            .sizes(db::SizeColumns::Numeric)
            .index("IX_GoodsCheck_Book_ListNO", {"ListNO", "GoodsNO"});
    }
}

void registerPlanningTables(db::SchemaRegistry& reg)
{
    {
        db::TableBuilder t(reg, "MaterielRequirement_Master", kArea);
        documentHeader(t);
        t.text("BillType", 20)
            .text("SaleOrder", 20)
            .text("ProductNO", 300)
            .text("P_Qty", 100)
            // Every production line the bill took, kept whole however many.
            .memo("sOrderID")
            // The production line the bill belongs to, read by the product cost analysis.
            .integer("MakeID");
    }
    {
        db::TableBuilder t(reg, "MaterielRequirement_Item", kArea);
        t.identity("ID").key()
            .text("ListNO", 16)
            .integer("B_ID")
            .integer("MakeID")
            .integer("GoodsNO")
            .text("GoodsNO_BM", 20)
            .text("GoodsName", 100)
            .text("Unit", 20)
            .text("Part", 30)
            .text("UseDept", 30)
            .text("Processing", 50)
            .integer("ProviderNO")
            .text("ProviderName", 50)
            .flt("B_Qty")
            .flt("P_Qty")
            .flt("Qty")
            .flt("Price")
            .text("SaleOrder", 50)
            // As wide as the production line's product number and colour they copy.
            .text("ProductNO", 50)
            .text("Color", 30)
            .text("Memo1", 50)
            .flag("IsGet")
            .sizes(db::SizeColumns::Numeric)
            .index("IX_MaterielRequirement_Item_ListNO", {"ListNO"})
            .index("IX_MaterielRequirement_Item_MakeID", {"MakeID"});
    }
    {
        db::TableBuilder t(reg, "MaterielRequirement_Detail", kArea);
        t.identity("ID").key()
            .text("ListNO", 16)
            .integer("MakeID")
            .text("SaleOrder", 20)
            .text("ProductNO", 50)
            .text("Color", 30)
            .flt("P_Qty")
            .index("IX_MaterielRequirement_Detail_ListNO", {"ListNO"});
    }
    {
        db::TableBuilder t(reg, "StockPlanning_Master", kArea);
        documentHeader(t);
        t.text("BillType", 20)
            .integer("ProviderNO")
            .text("ProviderName", 50)
            .dateTime("Complete_Date")
            .text("Complete_Time", 20);
    }
    {
        db::TableBuilder t(reg, "StockPlanning_Item", kArea);
        t.identity("ID").key()
            .text("ListNO", 16)
            .integer("DetailNO")
            .integer("GoodsNO")
            .text("GoodsNO_BM", 20)
            .text("GoodsName", 100)
            .text("Processing", 50)
            .text("Unit", 20)
            .flt("MRQty")
            .flt("KCQty")
            .flt("InPQty")
            .flt("OutPQty")
            .flt("Qty")
            .flt("Price")
            .flag("ControlPrice")
            .flag("ControlQty")
            .text("SaleOrder", 300)
            .text("ProductNO", 300)
            .text("Color", 30)
            .flt("P_Qty")
            .text("Memo1", 50)
            // Tick column of the purchase-line picker; never set in stored rows.
            .flag("IsGet")
            .sizes(db::SizeColumns::Numeric)
            .index("IX_StockPlanning_Item_ListNO", {"ListNO"});
    }
    // Which requirement lines a purchase order (StockPlanning_Detail) or an
    // issue plan (OutPlanning_Detail) has taken.
    for (const char* name : {"StockPlanning_Detail", "OutPlanning_Detail"}) {
        const QString table = QString::fromLatin1(name);
        db::TableBuilder(reg, table, kArea)
            .text("ListNO", 16)
            .integer("DetailNO")
            .integer("MRID")
            .index("IX_" + table + "_ListNO", {"ListNO"})
            .index("IX_" + table + "_MRID", {"MRID"});
    }
}

void registerClosingTables(db::SchemaRegistry& reg)
{
    // MRClose closes requirement (quota) lines, SPClose purchase-order lines;
    // the two share their shape except for a few widths. A closing row copies
    // its line's texts, so SPClose takes the widths of the purchase line: a
    // merged order or product list must not make the closing fail to save.
    struct Widths { int saleOrder; int productNO; int unit; int color; };
    const std::pair<const char*, Widths> tables[] = {
        {"MRClose", {50, 50, 10, 30}},
        {"SPClose", {300, 300, 20, 20}},
    };
    for (const auto& [name, w] : tables) {
        const QString table = QString::fromLatin1(name);
        db::TableBuilder t(reg, table, kArea);
        t.identity("ID").key()
            .integer("spID")
            .text("BillNO", 20)
            .text("SaleOrder", w.saleOrder)
            .text("ProductNO", w.productNO)
            .text("Color", w.color);
        if (table == QLatin1String("MRClose"))
            t.text("Part", 30);
        t.integer("GoodsNO").notNull()
            .text("GoodsNO_BM", 20)
            .text("GoodsName", 100)
            .text("Unit", w.unit)
            .flt("Qty")
            .flt("AQty")
            .flt("SQty")
            .flag("isClose");
        if (table == QLatin1String("MRClose"))
            t.text("Processing", 50).text("UseDept", 30);
        t.text("Memo1", 50)
            .text("Creator", 8)
            .dateTime("Create_Date")
            .flag("State")
            .text("Checker", 8)
            .dateTime("Check_Date")
            .index("IX_" + table + "_spID", {"spID"});
    }
}

} // namespace

void registerMaterialsTables(db::SchemaRegistry& reg)
{
    registerMovementTables(reg);
    registerPlanningTables(reg);
    registerClosingTables(reg);
    registerStockViews(reg);
    registerPlanningViews(reg);
    // The stock procedures read these views; they are registered with them,
    // so every program and test that has the schema has the procedures too.
    registerStockProcedures(db::ProcedureRegistry::instance());
    registerPlanningProcedures(db::ProcedureRegistry::instance());
}

} // namespace materials
