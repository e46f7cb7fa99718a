/*
 * Describes the tables, indexes and find views of the production documents to a
 * db::SchemaRegistry. Small helpers each append one group of columns to the TableBuilder they are
 * given and return it, so table code can chain them; columns are declared in call order. The usual
 * document is a trio tied together by ListNO: a _Master table keyed on it, an _Item table with one
 * row per line, and a _Detail table of allocations. registerProductionTables runs the groups one
 * after another, and the view SQL has to stay in step with the columns the table functions
 * declare.
 */
#include "production/ProductionTables.h"

#include "production/ProductStock.h"

namespace production {

namespace {

// Handed to each TableBuilder and ViewDef built below, so tables and their views are filed under
// one area.
const QString kArea = QStringLiteral("production");

// The product description repeated on document lines and in MPrice. ColorNO, when asked for, lands
// between Materials and CaiJiao rather than at the end. Only productionLine passes true, so
// Make_Item and MakePlan_Item have the column and the other tables here do not.
db::TableBuilder& productColumns(db::TableBuilder& t, bool withColorNO = false)
{
    t.text(QStringLiteral("ProductNO"), 50)
        .text(QStringLiteral("Type"), 20)
        .text(QStringLiteral("Spec"), 50)
        .text(QStringLiteral("Materials"), 50);
    if (withColorNO)
        t.text(QStringLiteral("ColorNO"), 30);
    return t.text(QStringLiteral("CaiJiao"), 30).text(QStringLiteral("Unit"), 10);
}

// Separate from checkerColumns, which lets a table place a column between the two pairs:
// Complete_Date in Make_Master, State in MPrice.
db::TableBuilder& creatorColumns(db::TableBuilder& t)
{
    return t.text(QStringLiteral("Creator"), 8).dateTime(QStringLiteral("Create_Date"));
}

// Holds who checked and when. Whether a document counts as audited is read from the State flag
// instead, as SectionBookJoin does with y.State = 1.
db::TableBuilder& checkerColumns(db::TableBuilder& t)
{
    return t.text(QStringLiteral("Checker"), 8).dateTime(QStringLiteral("Check_Date"));
}

// notNull() and key() name no column and work by their place in the chain, so they must stay
// directly behind ListNO. Output_Master and ProductWGIn_Master write out the same key themselves,
// because their State comes after BillNO.
db::TableBuilder& sizedHead(db::TableBuilder& t)
{
    return t.text(QStringLiteral("ListNO"), 16)
        .notNull()
        .key()
        .flag(QStringLiteral("State"))
        .text(QStringLiteral("BillNO"), 20);
}

// The choice sits in the header and so holds for a whole document. The line tables get their size
// columns whatever the flag says.
db::TableBuilder& sizeChoice(db::TableBuilder& t)
{
    return t.flag(QStringLiteral("IsUseSize")).text(QStringLiteral("SizeTypeNO"), 2);
}

// Derives the index name from its arguments: "Make_Item" and "ListNO" give IX_Make_Item_ListNO.
// The table name arrives as plain text, so it must equal the name the builder was opened with;
// nothing here compares the two.
db::TableBuilder& addIndex(db::TableBuilder& t, const QString& table, const QString& column)
{
    return t.index(QStringLiteral("IX_%1_%2").arg(table, column), {column});
}

// Start of every _Item table. ID is what other tables point at: a MakeID elsewhere is a
// Make_Item.ID. ListNO has the header's width of 16 and repeats for each line of a document, so it
// cannot be the key.
db::TableBuilder& lineHead(db::TableBuilder& t, const QString& table)
{
    t.identity(QStringLiteral("ID")).key().text(QStringLiteral("ListNO"), 16);
    // The key on ID does not help to find the lines of one document, which is how the find views
    // join lines to their header.
    return addIndex(t, table, QStringLiteral("ListNO"));
}

// Allocation rows: the part of each document line that falls on each sales-order
// line, rebuilt at every save. Open quantities are summed per order line.
void allocationTable(db::SchemaRegistry& reg, const QString& name)
{
    // No identity and no key() here: rows are handled as the set belonging to one ListNO. A
    // document line of 100 that falls on two order lines as 60 and 40 takes two rows.
    db::TableBuilder t(reg, name, kArea);
    t.text(QStringLiteral("ListNO"), 16)
        .integer(QStringLiteral("DetailNO1"))
        .integer(QStringLiteral("ProductID"))
        .flt(QStringLiteral("Qty"))
        .sizes(db::SizeColumns::Numeric);
    addIndex(t, name, QStringLiteral("ListNO"));
    // The second way in, across documents. The ListNO index only helps when the document is
    // already known.
    addIndex(t, name, QStringLiteral("ProductID"));
}

// Production-order and production-plan lines; the plan keeps no price and none
// of the columns other documents write back into production lines.
db::TableBuilder& productionLine(db::TableBuilder& t, const QString& table, bool productionOrder)
{
    // With productionOrder set, six columns join in at their own places: DetailNO, IsGet, Price,
    // isMR, BOM_ListNO and BOM_BillNO. Without it the plan line is the same sequence minus those
    // six.
    lineHead(t, table);
    // A chain cannot skip a link, so the optional columns are separate statements on t. Moving one
    // of these statements moves its columns in the table.
    if (productionOrder)
        t.integer(QStringLiteral("DetailNO"));
    t.integer(QStringLiteral("DetailNO1"))
        .integer(QStringLiteral("ProductID"))
        .memo(QStringLiteral("WhereSQL"));
    if (productionOrder)
        t.flag(QStringLiteral("IsGet"));
    t.text(QStringLiteral("MakeNO"), 20)
        .integer(QStringLiteral("SpecID"))
        .text(QStringLiteral("Order_ListNO"), 16)
        .text(QStringLiteral("Order_BillNO"), 20)
        .dateTime(QStringLiteral("Order_Date"))
        .dateTime(QStringLiteral("Complete_Date"))
        .text(QStringLiteral("Customer"), 50)
        .text(QStringLiteral("Place"), 20)
        .text(QStringLiteral("Area"), 20)
        .integer(QStringLiteral("P_ID"));
    productColumns(t, true)
        .text(QStringLiteral("MachineNO"), 20)
        .integer(QStringLiteral("EmployeeID"))
        .text(QStringLiteral("EmployeeName"), 10)
        .flt(QStringLiteral("OrderQty"))
        .flt(QStringLiteral("Qty"));
    if (productionOrder)
        t.flt(QStringLiteral("Price"));
    t.text(QStringLiteral("Memo1"), 50);
    if (productionOrder)
        // Written back by the material requirement.
        t.flag(QStringLiteral("isMR")).text(QStringLiteral("BOM_ListNO"), 16).text(QStringLiteral("BOM_BillNO"), 16);
    // allocationTable asks for the same Numeric size columns, so a line's quantities per size and
    // their allocation use one column set.
    return t.sizes(db::SizeColumns::Numeric);
}

void productionOrderTables(db::SchemaRegistry& reg)
{
    {
        // Shared by the production order, the production-stock adjustment, the
        // product purchase plan and the order covered from stock (BillType A-D).
        db::TableBuilder t(reg, QStringLiteral("Make_Master"), kArea);
        // ListNO is the key, so a search by the bill number needs an index of its own. It names
        // the column ahead of sizedHead, which declares it; the other masters keep the same order.
        addIndex(t, QStringLiteral("Make_Master"), QStringLiteral("BillNO"));
        // Four kinds of document share this table, so a query meant for one of them has to filter
        // on BillType. V_Make does not filter; it passes the column on.
        sizedHead(t).text(QStringLiteral("BillType"), 1);
        sizeChoice(t)
            .text(QStringLiteral("MakeType"), 10)
            .integer(QStringLiteral("ProviderNO"))
            .text(QStringLiteral("ProviderName"), 50);
        // Make_Item has a Complete_Date too, from productionLine. V_Make therefore leaves this one
        // out and shows the date of the line.
        creatorColumns(t).dateTime(QStringLiteral("Complete_Date"));
        checkerColumns(t).text(QStringLiteral("Memo"), 200);
    }
    {
        db::TableBuilder t(reg, QStringLiteral("Make_Item"), kArea);
        productionLine(t, QStringLiteral("Make_Item"), true);
    }
    allocationTable(reg, QStringLiteral("Make_Detail"));

    {
        db::TableBuilder t(reg, QStringLiteral("MakePlan_Master"), kArea);
        addIndex(t, QStringLiteral("MakePlan_Master"), QStringLiteral("BillNO"));
        sizedHead(t).text(QStringLiteral("BillType"), 1);
        sizeChoice(t).text(QStringLiteral("MakeType"), 10);
        creatorColumns(t);
        checkerColumns(t).text(QStringLiteral("Memo"), 200);
    }
    {
        db::TableBuilder t(reg, QStringLiteral("MakePlan_Item"), kArea);
        productionLine(t, QStringLiteral("MakePlan_Item"), false);
    }
    allocationTable(reg, QStringLiteral("MakePlan_Detail"));
}

// There is no master table in this group: the header of an adjustment is a row of Make_Master.
void adjustmentTables(db::SchemaRegistry& reg)
{
    {
        // Decrease lines of a production-stock adjustment.
        db::TableBuilder t(reg, QStringLiteral("MakeAllot_Item"), kArea);
        // WhereSQL is limited to 1000 characters here, while the other line tables in this file
        // keep it as a memo. A longer text taken over from one of those would not fit.
        lineHead(t, QStringLiteral("MakeAllot_Item"))
            .integer(QStringLiteral("DetailNO"))
            .integer(QStringLiteral("DetailNO1"))
            .text(QStringLiteral("WhereSQL"), 1000)
            .text(QStringLiteral("Order_BillNO"), 20)
            .text(QStringLiteral("Customer"), 50);
        productColumns(t)
            .flt(QStringLiteral("Qty"))
            .text(QStringLiteral("Memo1"), 50)
            .sizes(db::SizeColumns::Numeric);
    }
    {
        // Every reader of net production subtracts these rows per production line.
        db::TableBuilder t(reg, QStringLiteral("MakeAllot_Detail"), kArea);
        // Written out instead of using allocationTable because these rows point at a production
        // line: MakeID takes the place that ProductID has in the other allocation tables.
        t.text(QStringLiteral("ListNO"), 16)
            .integer(QStringLiteral("DetailNO1"))
            .integer(QStringLiteral("MakeID"))
            .flt(QStringLiteral("Qty"))
            .sizes(db::SizeColumns::Numeric);
        addIndex(t, QStringLiteral("MakeAllot_Detail"), QStringLiteral("ListNO"));
        // Serves the subtraction per production line: a line of 100 with rows of 20 and 10 here
        // has a net production of 70.
        addIndex(t, QStringLiteral("MakeAllot_Detail"), QStringLiteral("MakeID"));
    }
}

// A production line can be named in two places, by the header of an output card and by an output
// line. A check before deleting a production line has to look for its ID in both tables.
void outputTables(db::SchemaRegistry& reg)
{
    {
        db::TableBuilder t(reg, QStringLiteral("Output_Master"), kArea);
        addIndex(t, QStringLiteral("Output_Master"), QStringLiteral("BillNO"));
        // Same key as sizedHead, but with BillNO ahead of State.
        t.text(QStringLiteral("ListNO"), 16)
            .notNull()
            .key()
            .text(QStringLiteral("BillNO"), 20)
            .flag(QStringLiteral("State"));
        sizeChoice(t);
        creatorColumns(t);
        checkerColumns(t)
            .integer(QStringLiteral("EmployeeID"))
            .text(QStringLiteral("EmployeeName"), 10)
            .text(QStringLiteral("Memo"), 200)
            // Header of an output card: the production line the card is for.
            .integer(QStringLiteral("MakeID"))
            .text(QStringLiteral("MakeNO"), 20)
            .text(QStringLiteral("Order_BillNO"), 20)
            .text(QStringLiteral("Customer"), 50)
            .text(QStringLiteral("ProductNO"), 50)
            .text(QStringLiteral("Type"), 20)
            .text(QStringLiteral("Spec"), 50)
            .text(QStringLiteral("Materials"), 50)
            .text(QStringLiteral("CaiJiao"), 30)
            .flt(QStringLiteral("OrderQty"))
            .flt(QStringLiteral("Col1"))
            .flt(QStringLiteral("Qty"));
        // A production line a card names may not be deleted: looked up by MakeID.
        addIndex(t, QStringLiteral("Output_Master"), QStringLiteral("MakeID"));
    }
    {
        db::TableBuilder t(reg, QStringLiteral("Output_Item"), kArea);
        // Bill numbers, customer and product texts are stored on the line beside MakeID and
        // ProductID, so a line can be read without joining back to its source. A later change at
        // the source does not reach these columns by itself.
        lineHead(t, QStringLiteral("Output_Item"))
            .integer(QStringLiteral("DetailNO1"))
            .text(QStringLiteral("Make_ListNO"), 16)
            .text(QStringLiteral("Make_BillNO"), 20)
            .integer(QStringLiteral("MakeID"))
            .integer(QStringLiteral("ProductID"))
            .text(QStringLiteral("Customer"), 50);
        // The process key is a source key (up to a model number) + "-" + code.
        productColumns(t)
            .text(QStringLiteral("ProcessID"), 60)
            .text(QStringLiteral("ProcessNo"), 60)
            .text(QStringLiteral("ProcessName"), 20)
            .text(QStringLiteral("Process"), 20)
            .text(QStringLiteral("MachineNO"), 20)
            .integer(QStringLiteral("EmployeeID"))
            .text(QStringLiteral("EmployeeName"), 10)
            .flt(QStringLiteral("Qty"))
            .flt(QStringLiteral("SpoilRate"))
            .flt(QStringLiteral("JJQty"))
            .flt(QStringLiteral("MPrice"))
            .text(QStringLiteral("Memo1"), 50)
            .memo(QStringLiteral("WhereSQL"))
            .sizes(db::SizeColumns::Numeric)
            // Second worker and waste of an output card.
            .text(QStringLiteral("EmployeeNO"), 50)
            .integer(QStringLiteral("EmployeeID1"))
            .text(QStringLiteral("EmployeeNO1"), 50)
            .text(QStringLiteral("EmployeeName1"), 10)
            .flt(QStringLiteral("Qty1"))
            .flt(QStringLiteral("FLQty"))
            .flt(QStringLiteral("FLQty1"));
        // Production lines with output may not be deleted: looked up by MakeID;
        // nor sample delivery lines output took from: by ProductID.
        addIndex(t, QStringLiteral("Output_Item"), QStringLiteral("MakeID"));
        addIndex(t, QStringLiteral("Output_Item"), QStringLiteral("ProductID"));
    }
    allocationTable(reg, QStringLiteral("Output_Detail"));

    {
        // A price list, not a document: it has no ListNO, no allocation table and no size columns.
        // ID is the only key, so the schema does not enforce one row per product and process.
        db::TableBuilder t(reg, QStringLiteral("MPrice"), kArea);
        t.identity(QStringLiteral("ID")).key();
        productColumns(t)
            .text(QStringLiteral("ProcessName"), 20)
            .text(QStringLiteral("ProcessNO"), 10)
            .flt(QStringLiteral("Price"))
            .text(QStringLiteral("Memo1"), 50);
        creatorColumns(t).flag(QStringLiteral("State"));
        checkerColumns(t);
    }
}

// Header of the workshop plan, the workshop completion receipt and the
// re-production order; only the plan has an on-line date.
db::TableBuilder& workshopMaster(db::TableBuilder& t, bool withBeginDate)
{
    sizedHead(t);
    // Only the workshop's code is stored. WorkshopChain.cpp looks up the section number through
    // the Workshop table on each query, so giving a workshop another number moves its existing
    // plans and receipts to that section.
    sizeChoice(t).text(QStringLiteral("WShopNO"), 10);
    // The plan's lines have a BeginDate as well, which is why V_MakeWs renames this one.
    if (withBeginDate)
        t.dateTime(QStringLiteral("BeginDate"));
    creatorColumns(t);
    return checkerColumns(t).text(QStringLiteral("Memo"), 200);
}

// Lines of the workshop plan and of the completion receipt, both taken from
// production lines; only the plan carries its own dates.
db::TableBuilder& workshopLine(db::TableBuilder& t, const QString& table, bool plan)
{
    lineHead(t, table)
        .integer(QStringLiteral("DetailNO1"))
        .integer(QStringLiteral("ProductID"))
        .text(QStringLiteral("Make_ListNO"), 16)
        .text(QStringLiteral("Make_BillNO"), 20)
        .integer(QStringLiteral("MakeID"))
        .text(QStringLiteral("MakeNO"), 20);
    if (plan)
        t.dateTime(QStringLiteral("Order_Date"));
    t.dateTime(QStringLiteral("Make_Date")).text(QStringLiteral("Customer"), 50).integer(QStringLiteral("P_ID"));
    // SectionBookJoin sums Qty and the size columns of these lines; OrderQty plays no part in what
    // a section may still take.
    productColumns(t).flt(QStringLiteral("OrderQty")).flt(QStringLiteral("Qty"));
    if (plan)
        t.dateTime(QStringLiteral("BeginDate")).dateTime(QStringLiteral("EndDate"));
    t.text(QStringLiteral("Memo1"), 50).memo(QStringLiteral("WhereSQL")).sizes(db::SizeColumns::Numeric);
    // SectionBookJoin groups the lines of either table by MakeID and joins the sums to
    // Make_Item.ID.
    return addIndex(t, table, QStringLiteral("MakeID"));
}

void workshopTables(db::SchemaRegistry& reg)
{
    {
        db::TableBuilder t(reg, QStringLiteral("MakeWs_Master"), kArea);
        addIndex(t, QStringLiteral("MakeWs_Master"), QStringLiteral("BillNO"));
        // Must stay true as long as findViews selects b.BeginDate for this stem; with false the
        // view would name a column the header lacks.
        workshopMaster(t, true);
    }
    {
        db::TableBuilder t(reg, QStringLiteral("MakeWs_Item"), kArea);
        workshopLine(t, QStringLiteral("MakeWs_Item"), true);
    }
    allocationTable(reg, QStringLiteral("MakeWs_Detail"));

    {
        db::TableBuilder t(reg, QStringLiteral("MakeWsIn_Master"), kArea);
        addIndex(t, QStringLiteral("MakeWsIn_Master"), QStringLiteral("BillNO"));
        workshopMaster(t, false);
    }
    {
        db::TableBuilder t(reg, QStringLiteral("MakeWsIn_Item"), kArea);
        workshopLine(t, QStringLiteral("MakeWsIn_Item"), false);
    }
    allocationTable(reg, QStringLiteral("MakeWsIn_Detail"));

    {
        db::TableBuilder t(reg, QStringLiteral("MakeTransPlan_Master"), kArea);
        addIndex(t, QStringLiteral("MakeTransPlan_Master"), QStringLiteral("BillNO"));
        workshopMaster(t, false);
    }
    {
        db::TableBuilder t(reg, QStringLiteral("MakeTransPlan_Item"), kArea);
        // These lines refer to a sales order through Order_ListNO and have no MakeID, so
        // workshopLine does not fit and the section sums leave this table out.
        lineHead(t, QStringLiteral("MakeTransPlan_Item"))
            .integer(QStringLiteral("ProductID"))
            .text(QStringLiteral("Order_ListNO"), 16)
            .text(QStringLiteral("Order_BillNO"), 20)
            .dateTime(QStringLiteral("Order_Date"))
            .text(QStringLiteral("Customer"), 50)
            .text(QStringLiteral("Place"), 20)
            .text(QStringLiteral("Area"), 20)
            .integer(QStringLiteral("P_ID"));
        productColumns(t)
            .flt(QStringLiteral("Qty"))
            .text(QStringLiteral("Memo1"), 50)
            .integer(QStringLiteral("DetailNO1"))
            .memo(QStringLiteral("WhereSQL"))
            .sizes(db::SizeColumns::Numeric);
    }
    allocationTable(reg, QStringLiteral("MakeTransPlan_Detail"));
}

// Finished-product receipts: "A" from production, "B" bought in.
void receiptTables(db::SchemaRegistry& reg)
{
    {
        db::TableBuilder t(reg, QStringLiteral("ProductWGIn_Master"), kArea);
        addIndex(t, QStringLiteral("ProductWGIn_Master"), QStringLiteral("BillNO"));
        // Both kinds of receipt are stored here, so a sum meant for one kind has to test BillType
        // through the header; the lines do not repeat it.
        t.text(QStringLiteral("ListNO"), 16)
            .notNull()
            .key()
            .text(QStringLiteral("BillNO"), 20)
            .text(QStringLiteral("BillType"), 1)
            .flag(QStringLiteral("State"))
            .text(QStringLiteral("DepotNO"), 20);
        sizeChoice(t)
            .integer(QStringLiteral("ProviderNO"))
            .text(QStringLiteral("ProviderName"), 50)
            .text(QStringLiteral("PayType"), 20);
        creatorColumns(t);
        checkerColumns(t).text(QStringLiteral("Memo"), 200);
    }
    {
        db::TableBuilder t(reg, QStringLiteral("ProductWGIn_Item"), kArea);
        // Make_BillNO is 50 wide here but 20 in Output_Item and the workshop lines, so a value
        // copied from here to those may be too long.
        lineHead(t, QStringLiteral("ProductWGIn_Item"))
            .integer(QStringLiteral("DetailNO1"))
            .integer(QStringLiteral("P_ID"))
            .integer(QStringLiteral("MakeWGID"))
            .integer(QStringLiteral("ProductID"))
            .text(QStringLiteral("Make_ListNO"), 16)
            .text(QStringLiteral("Make_BillNO"), 50);
        productColumns(t)
            .flt(QStringLiteral("Qty"))
            .flt(QStringLiteral("Price"))
            .text(QStringLiteral("Customer"), 50)
            .text(QStringLiteral("Memo1"), 50)
            .memo(QStringLiteral("WhereSQL"))
            .sizes(db::SizeColumns::Numeric);
        // Received per production or purchase-plan line is summed by MakeWGID.
        addIndex(t, QStringLiteral("ProductWGIn_Item"), QStringLiteral("MakeWGID"));
    }
    allocationTable(reg, QStringLiteral("ProductWGIn_Detail"));
}

// The find views of the production documents and of the plans: every column
// of the lines with the header's columns the lines lack, one row per line.
void findViews(db::SchemaRegistry& reg)
{
    // The inner join shows a document only through its lines: a header without lines gives no row,
    // and one with three lines gives three rows, each repeating the header's columns.
    db::ViewDef make;
    make.name = QStringLiteral("V_Make");
    make.area = kArea;
    // a.* takes in the size columns, so the view's columns change whenever the set of sizes does.
    make.dependsOnSizes = true;
    // The header's columns are listed one by one because b.* would bring in ListNO and
    // Complete_Date a second time. A new line column arrives through a.*, but a new header column
    // has to be added to this list.
    make.sql = QStringLiteral(
        "SELECT b.State, b.BillNO, b.BillType, b.IsUseSize, b.SizeTypeNO, b.MakeType, b.ProviderNO, b.ProviderName,"
        " b.Creator, b.Create_Date, b.Checker, b.Check_Date, b.Memo, a.*"
        " FROM Make_Master b INNER JOIN Make_Item a ON a.ListNO = b.ListNO");
    reg.addView(make);
    db::ViewDef plan;
    plan.name = QStringLiteral("V_MakePlan");
    plan.area = kArea;
    plan.dependsOnSizes = true;
    // As V_Make without ProviderNO and ProviderName, which MakePlan_Master does not have.
    plan.sql = QStringLiteral(
        "SELECT b.State, b.BillNO, b.BillType, b.IsUseSize, b.SizeTypeNO, b.MakeType, b.Creator, b.Create_Date,"
        " b.Checker, b.Check_Date, b.Memo, a.*"
        " FROM MakePlan_Master b INNER JOIN MakePlan_Item a ON a.ListNO = b.ListNO");
    reg.addView(plan);
    // The workshop plan and completion receipt: their headers over their lines.
    for (const bool withBeginDate : { true, false }) {
        // The stem yields all three names: "MakeWsIn" gives V_MakeWsIn over MakeWsIn_Master and
        // MakeWsIn_Item.
        const QString stem = withBeginDate ? QStringLiteral("MakeWs") : QStringLiteral("MakeWsIn");
        db::ViewDef ws;
        ws.name = QStringLiteral("V_") + stem;
        ws.area = kArea;
        ws.dependsOnSizes = true;
        // For the plan, %1 adds the header's BeginDate under another name, since a.* already
        // supplies a BeginDate. For the receipt it becomes empty, and the comma inside the
        // inserted text disappears with it.
        ws.sql = QStringLiteral("SELECT b.State, b.BillNO, b.IsUseSize, b.SizeTypeNO, b.WShopNO,%1 b.Creator, b.Create_Date,"
                                " b.Checker, b.Check_Date, b.Memo, a.*"
                                " FROM %2_Master b INNER JOIN %2_Item a ON a.ListNO = b.ListNO")
                     .arg(withBeginDate ? QStringLiteral(" b.BeginDate AS MasterBeginDate,") : QString(), stem);
        reg.addView(ws);
    }
    db::ViewDef trans;
    trans.name = QStringLiteral("V_MakeTransPlan");
    trans.area = kArea;
    trans.dependsOnSizes = true;
    trans.sql = QStringLiteral("SELECT b.State, b.BillNO, b.IsUseSize, b.SizeTypeNO, b.WShopNO, b.Creator, b.Create_Date,"
                               " b.Checker, b.Check_Date, b.Memo, a.*"
                               " FROM MakeTransPlan_Master b INNER JOIN MakeTransPlan_Item a ON a.ListNO = b.ListNO");
    reg.addView(trans);
    db::ViewDef output;
    output.name = QStringLiteral("V_Output");
    output.area = kArea;
    output.dependsOnSizes = true;
    // MakeNO and Order_BillNO come from the card header because Output_Item has neither. Header
    // columns such as MakeID, Customer and EmployeeID are left out, as a.* already brings in the
    // line's own.
    output.sql = QStringLiteral(
        "SELECT b.State, b.BillNO, b.IsUseSize, b.SizeTypeNO, b.Creator, b.Create_Date, b.Checker, b.Check_Date, b.Memo,"
        " b.MakeNO, b.Order_BillNO, a.*"
        " FROM Output_Master b INNER JOIN Output_Item a ON a.ListNO = b.ListNO");
    reg.addView(output);
}

} // namespace

// The views are handed over first although their SQL names tables registered after them, so at
// that moment reg does not yet hold those tables from here.
void registerProductionTables(db::SchemaRegistry& reg)
{
    findViews(reg);
    productionOrderTables(reg);
    adjustmentTables(reg);
    outputTables(reg);
    workshopTables(reg);
    receiptTables(reg);
    registerProductStockViews(reg);
}

} // namespace production
