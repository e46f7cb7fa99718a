/*
 * Describes the tables and views of the masterdata area to the schema registry: partners, depots
 * and workshops, sizes and pick lists, products, materials, bills of materials and process sheets.
 * No row is read or written here. registerMasterdataTables passes one registry and one area name
 * to the group functions, which describe their tables with TableBuilder chains. Two helpers append
 * a block of columns to a builder the caller holds open, so the block stays the same in the tables
 * that share it. Each view is added after the tables it selects from.
 */
#include "masterdata/MasterdataTables.h"

#include "masterdata/GivenNumbers.h"

namespace masterdata {

using db::TableBuilder;

namespace {

// Name, contact and bank columns shared by customers and suppliers.
void contactColumns(TableBuilder& t)
{
    // Appends to the caller's builder, so the block stands where the call stands: after Area in
    // Customers and after TypeNO in Providers. A width changed here changes in both tables, and
    // the windows that edit either one have to agree with it.
    t.text(QStringLiteral("Addr"), 100)
        .text(QStringLiteral("Manager"), 10)
        .text(QStringLiteral("Linkman"), 10)
        .text(QStringLiteral("MovePhone"), 20)
        .text(QStringLiteral("Phone1"), 15)
        .text(QStringLiteral("Phone2"), 15)
        .text(QStringLiteral("Fax"), 15)
        .text(QStringLiteral("Web"), 30)
        .text(QStringLiteral("EMail"), 30)
        .text(QStringLiteral("Bank"), 50)
        .text(QStringLiteral("Accounts"), 30)
        .text(QStringLiteral("TaxNO"), 15)
        .text(QStringLiteral("Memo"), 500);
}

// Creator, checker and their dates, as every document carries them.
void auditColumns(TableBuilder& t)
{
    // Used by the three master tables BOM_Master, GoodsBOM_Master and Craft_Master. Request names
    // its own Creator and Checker instead, because there they are 20 wide and not 8.
    t.text(QStringLiteral("Creator"), 8)
        .dateTime(QStringLiteral("Create_Date"))
        .text(QStringLiteral("Checker"), 8)
        .dateTime(QStringLiteral("Check_Date"));
}

// Customers and Providers are built through a named builder because a helper adds columns in the
// middle of the chain. The braces end that builder's life before the next table starts. The tables
// without a shared block are one chain on a temporary, which ends with its statement.
void registerPartners(db::SchemaRegistry& reg, const QString& area)
{
    // The finders offer only rows whose State is 0, so new rows start at 0.
    {
        TableBuilder t(reg, QStringLiteral("Customers"), area);
        // The key is a plain integer and not an identity, so the number has to be supplied with
        // the new row. Providers does the same with ProviderNO.
        t.integer(QStringLiteral("CustomerNO")).notNull().key()
            .text(QStringLiteral("Customer"), 50).notNull()
            .text(QStringLiteral("Recoll"), 50)
            .text(QStringLiteral("Operator"), 10)
            .text(QStringLiteral("Area"), 20);
        contactColumns(t);
        t.flag(QStringLiteral("isPlace")).integer(QStringLiteral("State")).def(0);
    }
    // TypeNO is the code a supplier keeps. Providers.TypeNO has the same width of 4, and the two
    // have to be widened together or a longer code would not fit the supplier's row.
    TableBuilder(reg, QStringLiteral("ProvidersType"), area)
        .text(QStringLiteral("TypeNO"), 4).notNull().key()
        .text(QStringLiteral("TypeName"), 20)
        .text(QStringLiteral("Memo"), 50);
    {
        TableBuilder t(reg, QStringLiteral("Providers"), area);
        t.integer(QStringLiteral("ProviderNO")).notNull().key()
            .text(QStringLiteral("ProviderName"), 50).notNull()
            .text(QStringLiteral("Recoll"), 50)
            .text(QStringLiteral("TypeNO"), 4);
        contactColumns(t);
        t.integer(QStringLiteral("State")).def(0);
    }
    // Keyed by the code itself and not by a number, so changing DepotNO changes the identity of
    // the row. Rows elsewhere that name a depot by its code would no longer find it.
    TableBuilder(reg, QStringLiteral("Depot"), area)
        .text(QStringLiteral("DepotNO"), 20).notNull().key()
        .text(QStringLiteral("Depot"), 20)
        .text(QStringLiteral("DepotType"), 20)
        .text(QStringLiteral("Memo"), 50);
    // The key is the identity ID, unlike Depot, whose key is its code. WShopNO is therefore an
    // ordinary column here: the table itself demands neither that it is filled nor that it is
    // unique, and such rules have to be kept by the code that writes the rows.
    TableBuilder(reg, QStringLiteral("Workshop"), area)
        .identity(QStringLiteral("ID")).key()
        .integer(QStringLiteral("WShopID"))
        .text(QStringLiteral("WShopNO"), 10)
        .text(QStringLiteral("WShopName"), 20)
        .text(QStringLiteral("WSAllName"), 20)
        .flag(QStringLiteral("isUseTop"))
        .text(QStringLiteral("Memo"), 50);
}

void registerSizesAndLists(db::SchemaRegistry& reg, const QString& area)
{
    // The key is the text SizeNO. NO is a separate required integer which the key does not make
    // unique.
    TableBuilder(reg, QStringLiteral("Size"), area)
        .integer(QStringLiteral("NO")).notNull()
        .text(QStringLiteral("SizeNO"), 6).notNull().key()
        .text(QStringLiteral("Size"), 8).notNull();
    // One label column per size is added by the installer.
    TableBuilder(reg, QStringLiteral("SizeDefine"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("TypeNO"), 2).notNull()
        .text(QStringLiteral("TypeName"), 20).notNull()
        .flag(QStringLiteral("IsSign"))
        .sizes(db::SizeColumns::Text);
    // One table holds many pick lists, told apart by the text in SystemType. The identity ID is
    // the key because the same SystemNO or SystemName may occur in several lists, so neither could
    // identify a row.
    TableBuilder(reg, QStringLiteral("T_System"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("SystemType"), 50)
        .text(QStringLiteral("SystemNO"), 50)
        .text(QStringLiteral("SystemName"), 100)
        .text(QStringLiteral("Memo"), 50);
}

// Stores the view under the same area as the tables, so both belong to one group in the registry.
// The SQL is kept as given; its table and column names have to match the builders in this file,
// and the compiler cannot notice when they drift apart.
void addView(db::SchemaRegistry& reg, const QString& area, const QString& name, const QString& sql)
{
    db::ViewDef v;
    v.name = name;
    v.area = area;
    v.sql = sql;
    reg.addView(v);
}

void registerProducts(db::SchemaRegistry& reg, const QString& area)
{
    // ParentID refers to another row's TypeID and starts at 0. Identity numbers normally start at
    // 1, so 0 matches no category and marks a row without a parent.
    TableBuilder(reg, QStringLiteral("ProductType"), area)
        .identity(QStringLiteral("TypeID")).key()
        .text(QStringLiteral("TypeNO"), 6)
        .text(QStringLiteral("TypeName"), 20)
        .integer(QStringLiteral("ParentID")).def(0)
        .text(QStringLiteral("Memo"), 50)
        .blob(QStringLiteral("Pic"));
    // User-defined columns ("Col" + FieldDefine.ID) are added at start-up.
    TableBuilder(reg, QStringLiteral("Product"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("ListNO"), 16)
        .text(QStringLiteral("Customer"), 50)
        .text(QStringLiteral("ProductNO"), 50).notNull()
        .integer(QStringLiteral("TypeID")).def(0)
        .text(QStringLiteral("Spec"), 50)
        .text(QStringLiteral("Materials"), 50)
        .text(QStringLiteral("CaiJiao"), 30)
        .text(QStringLiteral("Unit"), 10)
        .flt(QStringLiteral("CostPrice"))
        .flt(QStringLiteral("Price"))
        .dateTime(QStringLiteral("Check_Date"))
        .flt(QStringLiteral("Weight"))
        .text(QStringLiteral("ProviderName"), 50)
        .text(QStringLiteral("Memo"), 500)
        .integer(QStringLiteral("State")).def(0)
        .blob(QStringLiteral("Pic"))
        .dateTime(QStringLiteral("Create_Date"))
        .text(QStringLiteral("Recoll"), 30);
    // Pictures kept in rows of their own, tied to a ListNO of the same width as Product.ListNO.
    // The link is not the key, so one ListNO can have several pictures.
    TableBuilder(reg, QStringLiteral("Product_Pic"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("ListNO"), 16)
        .blob(QStringLiteral("Pic"));
    // The combined find over products: every product column and the
    // category's number and name beside the product's TypeID.
    addView(reg, area, QStringLiteral("V_Product"),
            QStringLiteral("SELECT p.*, t.TypeNO, t.TypeName, t.ParentID FROM Product p "
                           "LEFT JOIN ProductType t ON t.TypeID = p.TypeID"));
}

void registerMaterials(db::SchemaRegistry& reg, const QString& area)
{
    // Same tree layout as ProductType: TypeID identifies the category and ParentID names the one
    // above it. Goods.TypeID holds this TypeID and not the TypeNO text, so a category can be
    // renumbered without touching its materials.
    TableBuilder(reg, QStringLiteral("GoodsType"), area)
        .identity(QStringLiteral("TypeID")).key()
        .text(QStringLiteral("TypeNO"), 4)
        .text(QStringLiteral("TypeName"), 20)
        .integer(QStringLiteral("ParentID")).def(0)
        .text(QStringLiteral("Memo"), 50)
        .flag(QStringLiteral("AutoCaluSizeQty"))
        .flag(QStringLiteral("MustOrder"));
    // The material picker offers only rows whose State is 0.
    TableBuilder(reg, QStringLiteral("Goods"), area)
        .integer(QStringLiteral("GoodsNO")).notNull().key()
        .text(QStringLiteral("GoodsNO_BM"), 20).notNull()
        .text(QStringLiteral("GoodsName"), 100).notNull()
        .text(QStringLiteral("Recoll"), 50)
        .integer(QStringLiteral("TypeID")).def(0)
        .text(QStringLiteral("Unit"), 10)
        .flt(QStringLiteral("Rate1"))
        .text(QStringLiteral("Unit1"), 10)
        .flt(QStringLiteral("CostPrice")).def(0)
        .text(QStringLiteral("Memo"), 500)
        .integer(QStringLiteral("State")).def(0)
        .blob(QStringLiteral("Pic"))
        .flag(QStringLiteral("MustOrder"));
}

// Bills of materials and process sheets. Their lines carry no id of their own
// in older layouts; an identity ID is added so that one line can be changed
// or deleted without touching an identical neighbour.
void registerBoms(db::SchemaRegistry& reg, const QString& area)
{
    {
        // ListNO is the key that ties a bill to its lines, and BillNO is a separate text that the
        // table does not force to be unique. The product's details are columns of the bill itself,
        // so a bill can be shown without joining Product.
        TableBuilder t(reg, QStringLiteral("BOM_Master"), area);
        t.text(QStringLiteral("ListNO"), 16).notNull().key()
            .text(QStringLiteral("BillNO"), 20)
            .flag(QStringLiteral("State"))
            .integer(QStringLiteral("P_ID"))
            // As wide as Product.ProductNO, which the product pick copies.
            .text(QStringLiteral("ProductNO"), 50)
            .text(QStringLiteral("Type"), 20)
            .text(QStringLiteral("Spec"), 50)
            .text(QStringLiteral("Materials"), 50)
            .text(QStringLiteral("CaiJiao"), 30)
            .text(QStringLiteral("LastNO"), 50)
            .text(QStringLiteral("Unit"), 10)
            .text(QStringLiteral("Customer"), 50);
        auditColumns(t);
        // The master's own Memo is the reason the lines call theirs Memo1: V_BOM takes m.* and
        // i.Memo1 side by side without two columns of one name.
        t.text(QStringLiteral("Memo"), 200)
            .flag(QStringLiteral("IsUseSize"))
            .text(QStringLiteral("SizeTypeNO"), 2);
    }
    // Lines belong to a bill through ListNO alone, which is not unique here and is indexed because
    // the views and the bills look lines up by it. GoodsNO_BM, GoodsName and ProviderName are as
    // wide as in Goods and Providers, so a copied value fits. Widening one of those columns in its
    // own table means widening it here and in GoodsBOM_Item where it appears.
    TableBuilder(reg, QStringLiteral("BOM_Item"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("ListNO"), 16).notNull()
        .integer(QStringLiteral("OrderNO"))
        .text(QStringLiteral("UseDept"), 30)
        .text(QStringLiteral("Part"), 30)
        .integer(QStringLiteral("GoodsNO"))
        .text(QStringLiteral("GoodsNO_BM"), 20)
        .text(QStringLiteral("GoodsName"), 100)
        .text(QStringLiteral("Processing"), 50)
        .text(QStringLiteral("DaoMDP"), 80)
        .integer(QStringLiteral("ProviderNO"))
        .text(QStringLiteral("ProviderName"), 50)
        .flag(QStringLiteral("Sign"))
        .text(QStringLiteral("Unit"), 20)
        .flt(QStringLiteral("Qty"))
        .flt(QStringLiteral("Price"))
        .text(QStringLiteral("Memo1"), 50)
        .flag(QStringLiteral("IsSize"))
        .index(QStringLiteral("BOM_Item_ListNO"), { QStringLiteral("ListNO") })
        .sizes(db::SizeColumns::Numeric);
    // Un-audit requests; the answerer edits one row, hence its id.
    TableBuilder(reg, QStringLiteral("Request"), area)
        .identity(QStringLiteral("ID")).key()
        .integer(QStringLiteral("ModuleNO"))
        .text(QStringLiteral("ListNO"), 16)
        .text(QStringLiteral("BillNO"), 20)
        .text(QStringLiteral("OpType"), 10)
        .text(QStringLiteral("DeptName"), 20)
        .text(QStringLiteral("UserName"), 20)
        .text(QStringLiteral("Creator"), 20)
        .dateTime(QStringLiteral("Create_Date"))
        .text(QStringLiteral("Memo"), 500)
        .integer(QStringLiteral("State"))
        .integer(QStringLiteral("Reply"))
        .text(QStringLiteral("Checker"), 20)
        .dateTime(QStringLiteral("Check_Date"))
        .integer(QStringLiteral("Used"));
    {
        // The bill of a material that is itself made from other materials: MaterialNO stands in
        // the master, and the parts stand as GoodsNO in GoodsBOM_Item. The unit is called MUnit
        // here, which leaves the name Unit free for the lines in V_GoodsBOM.
        TableBuilder t(reg, QStringLiteral("GoodsBOM_Master"), area);
        t.text(QStringLiteral("ListNO"), 16).notNull().key()
            .flag(QStringLiteral("State"))
            .text(QStringLiteral("BillNO"), 20)
            .integer(QStringLiteral("MaterialNO")).def(0)
            .text(QStringLiteral("MaterialName"), 100)
            .text(QStringLiteral("MUnit"), 10);
        auditColumns(t);
        t.text(QStringLiteral("Memo"), 200)
            .flag(QStringLiteral("IsUseSize"))
            .text(QStringLiteral("SizeTypeNO"), 2);
    }
    // A shorter line than BOM_Item, without part, supplier or price, but with the same ListNO
    // link, index and numeric size columns.
    TableBuilder(reg, QStringLiteral("GoodsBOM_Item"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("ListNO"), 16).notNull()
        .integer(QStringLiteral("GoodsNO"))
        .text(QStringLiteral("GoodsNO_BM"), 20)
        .text(QStringLiteral("GoodsName"), 100)
        .text(QStringLiteral("UseDept"), 30)
        .flag(QStringLiteral("Sign"))
        .text(QStringLiteral("Unit"), 20)
        .flt(QStringLiteral("Qty"))
        .text(QStringLiteral("Memo1"), 50)
        .flag(QStringLiteral("IsSize"))
        .index(QStringLiteral("GoodsBOM_Item_ListNO"), { QStringLiteral("ListNO") })
        .sizes(db::SizeColumns::Numeric);
    {
        TableBuilder t(reg, QStringLiteral("Craft_Master"), area);
        t.text(QStringLiteral("ListNO"), 16).notNull().key()
            .flag(QStringLiteral("State"))
            .text(QStringLiteral("BillNO"), 20)
            .text(QStringLiteral("ProductNO"), 50)
            .text(QStringLiteral("LastNO"), 50);
        auditColumns(t);
        t.text(QStringLiteral("Memo"), 200);
    }
    // OrderNO holds the position of a step within its sheet. It may be empty and nothing here
    // keeps it unique, so the identity ID is what tells two steps apart.
    TableBuilder(reg, QStringLiteral("Craft_Item"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("ListNO"), 16).notNull()
        .integer(QStringLiteral("OrderNO"))
        .text(QStringLiteral("Type"), 16)
        .text(QStringLiteral("Item"), 200);
    // Pictures hang on the sheet's ListNO and not on a step. V_Craft leaves them out, so a sheet
    // with two pictures is not listed twice for each step.
    TableBuilder(reg, QStringLiteral("Craft_Pic"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("ListNO"), 16)
        .text(QStringLiteral("PicName"), 20)
        .blob(QStringLiteral("Pic"));

    // The combined finds of the bills: every master column and the line
    // columns (one row per line; a bill without lines keeps one row). Line
    // columns whose names the master already uses are left to the master.
    addView(reg, area, QStringLiteral("V_BOM"),
            QStringLiteral("SELECT m.*, i.OrderNO, i.UseDept, i.Part, i.GoodsNO, i.GoodsNO_BM, i.GoodsName, i.Processing, "
                           "i.DaoMDP, i.ProviderNO, i.ProviderName, i.Sign, i.Qty, i.Price, i.Memo1, i.IsSize "
                           "FROM BOM_Master m LEFT JOIN BOM_Item i ON i.ListNO = m.ListNO"));
    // Unlike V_BOM this view can show the line's Unit, since the master has only MUnit. A bill
    // with three lines gives three rows; one without lines gives a single row whose line columns
    // are null. A count of rows is therefore not a count of bills.
    addView(reg, area, QStringLiteral("V_GoodsBOM"),
            QStringLiteral("SELECT m.*, i.GoodsNO, i.GoodsNO_BM, i.GoodsName, i.UseDept, i.Sign, i.Unit, i.Qty, i.Memo1, "
                           "i.IsSize FROM GoodsBOM_Master m LEFT JOIN GoodsBOM_Item i ON i.ListNO = m.ListNO"));
    // LEFT JOIN keeps a sheet that has no steps yet. Type and Item can be taken under their own
    // names because Craft_Master has neither.
    addView(reg, area, QStringLiteral("V_Craft"),
            QStringLiteral("SELECT m.*, i.OrderNO, i.Type, i.Item FROM Craft_Master m "
                           "LEFT JOIN Craft_Item i ON i.ListNO = m.ListNO"));
}

} // namespace

// The one function to call from outside. The area name is written once here and passed on, so that
// all tables and views carry the same one, the given-number tables included; a new group of tables
// needs its call added here.
void registerMasterdataTables(db::SchemaRegistry& reg)
{
    const QString area = QStringLiteral("masterdata");
    registerPartners(reg, area);
    registerSizesAndLists(reg, area);
    registerProducts(reg, area);
    registerMaterials(reg, area);
    registerBoms(reg, area);
    registerGivenNumberTables(reg, area);
}

} // namespace masterdata
