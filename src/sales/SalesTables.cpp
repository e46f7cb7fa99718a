#include "sales/SalesTables.h"

namespace sales {

namespace {

const QString kArea = QStringLiteral("sales");

// The product columns every order, delivery and register line copies from the
// product record, in the widths the whole system uses for them.
db::TableBuilder& productColumns(db::TableBuilder& t, bool withProvider)
{
    t.text(QStringLiteral("ProductNO"), 50)
        .text(QStringLiteral("Type"), 20)
        .text(QStringLiteral("Spec"), 50)
        .text(QStringLiteral("Materials"), 50)
        .text(QStringLiteral("CaiJiao"), 30);
    if (withProvider)
        t.text(QStringLiteral("ProviderName"), 50);
    return t.text(QStringLiteral("Unit"), 10);
}

db::TableBuilder& creatorColumns(db::TableBuilder& t)
{
    return t.text(QStringLiteral("Creator"), 8).dateTime(QStringLiteral("Create_Date"));
}

db::TableBuilder& checkerColumns(db::TableBuilder& t)
{
    return t.text(QStringLiteral("Checker"), 8).dateTime(QStringLiteral("Check_Date"));
}

db::TableBuilder& masterKey(db::TableBuilder& t)
{
    return t.text(QStringLiteral("ListNO"), 16).notNull().key();
}

// Lines are always read per document; the index keeps that a seek.
db::TableBuilder& listIndex(db::TableBuilder& t, const QString& table)
{
    return t.index(QStringLiteral("IX_%1_ListNO").arg(table), {QStringLiteral("ListNO")});
}

// Every save looks its document number up for uniqueness and the bill lists
// are ordered by it; the index keeps both from reading the whole history.
db::TableBuilder& billIndex(db::TableBuilder& t, const QString& table)
{
    return t.index(QStringLiteral("IX_%1_BillNO").arg(table), {QStringLiteral("BillNO")});
}

// What each delivery line delivered of which order line. Every open-quantity
// query sums these rows per order line, hence the second index.
void allocationTable(db::SchemaRegistry& reg, const QString& name)
{
    db::TableBuilder t(reg, name, kArea);
    t.text(QStringLiteral("ListNO"), 16)
        .integer(QStringLiteral("DetailNO1"))
        .integer(QStringLiteral("ProductID"))
        .flt(QStringLiteral("Qty"))
        .sizes(db::SizeColumns::Numeric)
        .index(QStringLiteral("IX_%1_ProductID").arg(name), {QStringLiteral("ProductID")});
    listIndex(t, name);
}

// Header of a delivery document; the stock-out note shares it column for column.
db::TableBuilder& deliveryMaster(db::TableBuilder& t)
{
    masterKey(t)
        .text(QStringLiteral("BillNO"), 20)
        .flag(QStringLiteral("State"))
        .integer(QStringLiteral("CustomerNO"))
        .text(QStringLiteral("Customer"), 30)
        .text(QStringLiteral("Place"), 20)
        .text(QStringLiteral("PayType"), 20)
        .text(QStringLiteral("DepotNO"), 20)
        .text(QStringLiteral("SaleType"), 20)
        .flag(QStringLiteral("IsUseSize"))
        .text(QStringLiteral("SizeTypeNO"), 2);
    creatorColumns(t).text(QStringLiteral("Shipper"), 10);
    return checkerColumns(t).text(QStringLiteral("Memo"), 200);
}

void orderTables(db::SchemaRegistry& reg)
{
    {
        db::TableBuilder t(reg, QStringLiteral("Order_Master"), kArea);
        billIndex(t, QStringLiteral("Order_Master"));
        masterKey(t)
            .flag(QStringLiteral("State"))
            .text(QStringLiteral("BillNO"), 20)
            .integer(QStringLiteral("CustomerNO"))
            .text(QStringLiteral("Customer"), 30)
            .integer(QStringLiteral("PlaceNO"))
            .text(QStringLiteral("Place"), 20)
            .text(QStringLiteral("Area"), 20)
            .text(QStringLiteral("SaleType"), 20)
            .flag(QStringLiteral("IsUseSize"))
            .text(QStringLiteral("SizeTypeNO"), 2)
            .dateTime(QStringLiteral("Complete_Date"));
        creatorColumns(t);
        checkerColumns(t)
            .text(QStringLiteral("Memo"), 200)
            // Process flags of the order variant with process flags.
            .flag(QStringLiteral("isGJZ"))
            .flag(QStringLiteral("isGS"))
            .flag(QStringLiteral("isFSY"))
            .flag(QStringLiteral("isHB"))
            .flag(QStringLiteral("isPY"))
            .flag(QStringLiteral("isQY"));
    }
    {
        db::TableBuilder t(reg, QStringLiteral("Order_Item"), kArea);
        t.identity(QStringLiteral("ProductID"))
            .key()
            .text(QStringLiteral("ListNO"), 16)
            .integer(QStringLiteral("DetailNO"))
            .integer(QStringLiteral("P_ID"));
        productColumns(t, true)
            .text(QStringLiteral("SizeSpec"), 30)
            .flt(QStringLiteral("Piece"))
            .text(QStringLiteral("SizeTag"), 15)
            .flt(QStringLiteral("Qty"))
            .flt(QStringLiteral("Price"))
            .text(QStringLiteral("Memo1"), 50)
            .flag(QStringLiteral("IsGet"))
            .sizes(db::SizeColumns::Numeric);
        listIndex(t, QStringLiteral("Order_Item"));
    }
}

void quotationTables(db::SchemaRegistry& reg)
{
    {
        db::TableBuilder t(reg, QStringLiteral("QuotedPrice_Master"), kArea);
        billIndex(t, QStringLiteral("QuotedPrice_Master"));
        masterKey(t)
            .flag(QStringLiteral("State"))
            .text(QStringLiteral("BillNO"), 20)
            .text(QStringLiteral("Customer"), 50)
            .text(QStringLiteral("ProductNO"), 20)
            .text(QStringLiteral("Type"), 20)
            .flt(QStringLiteral("QuotedPrice"));
        creatorColumns(t).text(QStringLiteral("Memo"), 200);
        checkerColumns(t);
    }
    {
        // Cost lines have no key of their own: they are always rewritten per quotation.
        db::TableBuilder t(reg, QStringLiteral("QuotedPrice_Item"), kArea);
        t.text(QStringLiteral("ListNO"), 16)
            .text(QStringLiteral("Item"), 20)
            .flt(QStringLiteral("Qty"))
            .flt(QStringLiteral("Price"))
            .flt(QStringLiteral("Money"))
            .text(QStringLiteral("Memo1"), 50);
        listIndex(t, QStringLiteral("QuotedPrice_Item"));
    }
}

// The cancellation and closing registers: one row per order line taken out of
// the open work, audited row by row.
db::TableBuilder& registerHead(db::TableBuilder& t)
{
    t.identity(QStringLiteral("ID"))
        .key()
        .integer(QStringLiteral("ProductID"))
        .text(QStringLiteral("Order_BillNO"), 20)
        .integer(QStringLiteral("CustomerNO"))
        .text(QStringLiteral("Customer"), 50)
        .text(QStringLiteral("Place"), 20);
    return t;
}

db::TableBuilder& registerTail(db::TableBuilder& t)
{
    t.text(QStringLiteral("Memo1"), 50);
    creatorColumns(t).flag(QStringLiteral("State"));
    return checkerColumns(t);
}

void registerTables(db::SchemaRegistry& reg)
{
    {
        db::TableBuilder t(reg, QStringLiteral("OrderRepeal"), kArea);
        productColumns(registerHead(t), false)
            .flt(QStringLiteral("Qty"))
            .sizes(db::SizeColumns::Numeric)
            .index(QStringLiteral("IX_OrderRepeal_ProductID"), {QStringLiteral("ProductID")});
        registerTail(t);
    }
    {
        db::TableBuilder t(reg, QStringLiteral("OrderClose"), kArea);
        registerHead(t)
            .text(QStringLiteral("ProductNO"), 50)
            .text(QStringLiteral("Type"), 20)
            .text(QStringLiteral("Spec"), 50)
            .text(QStringLiteral("Materials"), 50)
            .text(QStringLiteral("CaiJiao"), 30)
            .flag(QStringLiteral("isMake"))
            .flag(QStringLiteral("isSale"))
            .index(QStringLiteral("IX_OrderClose_ProductID"), {QStringLiteral("ProductID")});
        registerTail(t);
    }
}

// Delivery and stock-out lines share everything but the order-pick columns
// (order quantity, assortment) that only the delivery note keeps.
db::TableBuilder& deliveryItem(db::TableBuilder& t, bool deliveryNote)
{
    t.identity(QStringLiteral("ID"))
        .key()
        .text(QStringLiteral("ListNO"), 16)
        .integer(QStringLiteral("DetailNO1"))
        .integer(QStringLiteral("P_ID"))
        .integer(QStringLiteral("ProductID"));
    if (deliveryNote)
        t.integer(QStringLiteral("SpecID"));
    t.text(QStringLiteral("Order_BillNO"), 20);
    productColumns(t, true);
    if (deliveryNote)
        t.flt(QStringLiteral("OrderQty"))
            .text(QStringLiteral("SizeSpec"), 30)
            .flt(QStringLiteral("Piece"))
            .text(QStringLiteral("SizeTag"), 15);
    return t.flt(QStringLiteral("Qty"))
        .flt(QStringLiteral("Price"))
        .flt(QStringLiteral("FactPrice"))
        .text(QStringLiteral("Memo1"), 50)
        .memo(QStringLiteral("WhereSQL"))
        .text(QStringLiteral("Customer"), 50)
        .text(QStringLiteral("Place"), 20)
        .sizes(db::SizeColumns::Numeric);
}

// Settlement records of stock-out lines, shaped like those of delivery lines.
void settlementTable(db::SchemaRegistry& reg, const QString& name)
{
    db::TableBuilder t(reg, name, kArea);
    t.identity(QStringLiteral("ID"))
        .key()
        .integer(QStringLiteral("SaleID"))
        .flt(QStringLiteral("Qty"))
        .flt(QStringLiteral("FactPrice"))
        .text(QStringLiteral("Memo"), 50);
    creatorColumns(t).index(QStringLiteral("IX_%1_SaleID").arg(name), {QStringLiteral("SaleID")});
}

void deliveryTables(db::SchemaRegistry& reg)
{
    {
        db::TableBuilder t(reg, QStringLiteral("Sale_Master"), kArea);
        billIndex(t, QStringLiteral("Sale_Master"));
        deliveryMaster(t)
            // Print counter of the bill list; starts at 0 so that counting up works.
            .integer(QStringLiteral("PrintTimes"))
            .def(0)
            // Settlement with the customer.
            .flag(QStringLiteral("IsCheck"))
            .text(QStringLiteral("PayoutPer"), 8)
            .dateTime(QStringLiteral("Payout_Date"))
            // Contact data of the direct delivery note.
            .text(QStringLiteral("Area"), 20)
            .text(QStringLiteral("Linkman"), 10)
            .text(QStringLiteral("MovePhone"), 20)
            .text(QStringLiteral("Phone1"), 15)
            .text(QStringLiteral("Phone2"), 15)
            .text(QStringLiteral("Addr"), 100)
            // Discounts of the direct delivery note.
            .flt(QStringLiteral("RebateTax"))
            .flt(QStringLiteral("Rebate"))
            .flt(QStringLiteral("FactMoney"));
    }
    {
        db::TableBuilder t(reg, QStringLiteral("Sale_Item"), kArea);
        deliveryItem(t, true)
            .flt(QStringLiteral("Weight"))
            .flt(QStringLiteral("Rebate"))
            .flt(QStringLiteral("FactMoney"))
            .text(QStringLiteral("cMemo"), 50);
        listIndex(t, QStringLiteral("Sale_Item"));
    }
    allocationTable(reg, QStringLiteral("Sale_Detail"));

    {
        db::TableBuilder t(reg, QStringLiteral("SaleOut_Master"), kArea);
        billIndex(t, QStringLiteral("SaleOut_Master"));
        deliveryMaster(t);
    }
    {
        db::TableBuilder t(reg, QStringLiteral("SaleOut_Item"), kArea);
        listIndex(deliveryItem(t, false), QStringLiteral("SaleOut_Item"));
    }
    allocationTable(reg, QStringLiteral("SaleOut_Detail"));
    settlementTable(reg, QStringLiteral("SaleOut_JS"));
}

void returnsTable(db::SchemaRegistry& reg)
{
    db::TableBuilder t(reg, QStringLiteral("ReSale"), kArea);
    // The register's own row key, never shown.
    t.identity(QStringLiteral("ID"))
        .key()
        .flag(QStringLiteral("State"))
        .dateTime(QStringLiteral("Create_Date"))
        .integer(QStringLiteral("CustomerNO"))
        .text(QStringLiteral("Customer"), 50)
        .text(QStringLiteral("Place"), 20);
    productColumns(t, false)
        .flt(QStringLiteral("Qty"))
        .flt(QStringLiteral("bfQty"))
        .flt(QStringLiteral("bfQty1"))
        .flt(QStringLiteral("cfQty"))
        .flt(QStringLiteral("cfQty1"))
        .flt(QStringLiteral("cfQty2"))
        .flt(QStringLiteral("kfzrQty"))
        .flt(QStringLiteral("Price"))
        .flt(QStringLiteral("AddPrice"))
        .text(QStringLiteral("Memo1"), 100)
        .text(QStringLiteral("Creator"), 8);
    checkerColumns(t);
}

// Work sent out to and returned from outside workshops. Nothing in the system
// writes them, but the delivery pickers and the allocation read the balance,
// so they must exist (empty tables give a zero balance).
void outsideWorkTables(db::SchemaRegistry& reg)
{
    db::TableBuilder(reg, QStringLiteral("MakeTWOut_Item"), kArea)
        .identity(QStringLiteral("ID"))
        .key()
        .integer(QStringLiteral("ProductID"))
        .flt(QStringLiteral("Qty"))
        .sizes(db::SizeColumns::Numeric);
    db::TableBuilder(reg, QStringLiteral("MakeTWIn_Item"), kArea)
        .integer(QStringLiteral("MakeID"))
        .flt(QStringLiteral("Qty"))
        .sizes(db::SizeColumns::Numeric);
}

} // namespace

// The find views of the order and the quotation: the header's columns with
// every column of the lines, one row per line.
void findViews(db::SchemaRegistry& reg)
{
    db::ViewDef order;
    order.name = QStringLiteral("V_Order");
    order.area = kArea;
    order.dependsOnSizes = true;
    order.sql = QStringLiteral(
        "SELECT b.State, b.BillNO, b.CustomerNO, b.Customer, b.PlaceNO, b.Place, b.Area, b.SaleType, b.IsUseSize,"
        " b.SizeTypeNO, b.Complete_Date, b.Creator, b.Create_Date, b.Checker, b.Check_Date, b.Memo, a.*"
        " FROM Order_Master b INNER JOIN Order_Item a ON a.ListNO = b.ListNO");
    reg.addView(order);
    db::ViewDef quoted;
    quoted.name = QStringLiteral("V_QuotedPrice");
    quoted.area = kArea;
    quoted.sql = QStringLiteral(
        "SELECT b.State, b.BillNO, b.Customer, b.ProductNO, b.Type, b.QuotedPrice, b.Creator, b.Create_Date,"
        " b.Checker, b.Check_Date, b.Memo, a.*"
        " FROM QuotedPrice_Master b INNER JOIN QuotedPrice_Item a ON a.ListNO = b.ListNO");
    reg.addView(quoted);
    // The delivery notes: the header's columns (the direct delivery note's
    // contact and discount columns too) with every column of the lines. The
    // lines carry their order's customer and place under the plain names.
    const QString deliveryHead = QStringLiteral(
        "SELECT b.State, b.BillNO, b.CustomerNO, b.Customer AS NoteCustomer, b.Place AS NotePlace, b.PayType, b.DepotNO, b.SaleType, b.IsUseSize,"
        " b.SizeTypeNO, b.Creator, b.Create_Date, b.Shipper, b.Checker, b.Check_Date, b.Memo, ");
    db::ViewDef sale;
    sale.name = QStringLiteral("V_Sale");
    sale.area = kArea;
    sale.dependsOnSizes = true;
    sale.sql = deliveryHead
        + QStringLiteral("b.IsCheck, b.PayoutPer, b.Payout_Date, b.Area, b.Linkman, b.MovePhone, b.Phone1, b.Phone2, b.Addr,"
                         " b.RebateTax, b.Rebate AS BillRebate, b.FactMoney AS BillFactMoney, a.*"
                         " FROM Sale_Master b INNER JOIN Sale_Item a ON a.ListNO = b.ListNO");
    reg.addView(sale);
    db::ViewDef saleOut;
    saleOut.name = QStringLiteral("V_SaleOut");
    saleOut.area = kArea;
    saleOut.dependsOnSizes = true;
    saleOut.sql = deliveryHead + QStringLiteral("a.* FROM SaleOut_Master b INNER JOIN SaleOut_Item a ON a.ListNO = b.ListNO");
    reg.addView(saleOut);
}

void registerSalesTables(db::SchemaRegistry& reg)
{
    orderTables(reg);
    quotationTables(reg);
    registerTables(reg);
    deliveryTables(reg);
    returnsTable(reg);
    outsideWorkTables(reg);
    findViews(reg);
}

} // namespace sales
