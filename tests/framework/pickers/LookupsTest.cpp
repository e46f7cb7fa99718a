// The single-choice lookups: customer and supplier finders, the product
// picker with its price sources, the employee and the customer picker.
#include "PickerFixture.h"

#include "framework/FindCustomers.h"
#include "framework/FindProviders.h"
#include "framework/GetCustomer.h"
#include "framework/GetEmployee.h"
#include "framework/GetProduct.h"

using framework::TfrmGetPrice;

namespace {

// ---- finders ---------------------------------------------------------------------------

class Finders : public pickertest::PickerFixture {
protected:
    // The base SetUp must run first, as addCustomer writes to the database it prepares. Customers
    // 25, 26 and 27 share the character 华, and 26 has State 1, so searches can show whether
    // customers out of use are left out.
    void SetUp() override
    {
        PickerFixture::SetUp();
        addCustomer(25, QStringLiteral("华联商厦"), QStringLiteral("HLSS"), 0, QStringLiteral("华东"));
        addCustomer(26, QStringLiteral("华润百货"), QStringLiteral("HRBH"), 1, QStringLiteral("华南"));
        addCustomer(27, QStringLiteral("大华鞋业"), QStringLiteral("DHXY"), 0, QStringLiteral("华北"));
        addCustomer(28, QStringLiteral("张氏"), QStringLiteral("ZS"), 0);
    }
    // Holds what one FindCustomer call leaves behind: the number it returned and the name and area
    // it was given by reference.
    struct Found {
        int no;
        QString name, area;
    };
    // Calls FindCustomer with the name as typed and a marker in area. If the marker is still there
    // afterwards, the function did not touch the area.
    Found find(int no, const QString& name)
    {
        Found f{ 0, name, QStringLiteral("原区域") };
        f.no = framework::FindCustomer(db.dm, no, f.name, f.area);
        return f;
    }
};

// Looks up single customers without a dialog: by number when one is given, otherwise by name or
// search code. None of the cases has more than one usable match.
TEST_F(Finders, CustomerByNumberOrNameAmongUsableCustomers)
{
    struct Case {
        int no;
        const char* name;
        int found;
        const char* area;
    };
    // Each row lists the number and name passed in, then the number and area expected back. A miss
    // gives 0 and leaves the marker area as it was.
    const Case cases[] = {
        { 25, "", 25, "华东" },
        { 26, "", 0, "原区域" },       // not in use
        { 0, "hlss", 25, "华东" },     // search code typed in lower case
        { 0, "HRBH", 0, "原区域" },    // only a disabled customer's search code matches
        { 0, "%", 0, "原区域" },       // a literal '%', not "everything"
        { 0, "", 0, "原区域" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Found f = find(c.no, QString::fromUtf8(c.name));
        EXPECT_EQ(f.no, c.found);
        EXPECT_EQ(f.area, QString::fromUtf8(c.area));
        // The name is emptied exactly when nothing is found, so typed text such as "HRBH" does not
        // stay behind as if it were a customer.
        EXPECT_EQ(f.name.isEmpty(), c.found == 0);
    }
    // A lookup by number also fills in the name, which was passed in empty.
    EXPECT_EQ(find(25, {}).name, QStringLiteral("华联商厦"));
}

// With more than one usable match FindCustomer leaves the choice to the finder dialog. The test
// narrows the list to one row and accepts it, then repeats the search and cancels.
TEST_F(Finders, SeveralMatchesOpenTheFinderWithJustThose)
{
    // The prompter runs this function in place of the modal dialog; its return value stands for OK
    // (true) or Cancel (false).
    prompter.expectDialog(QStringLiteral("FindCustomers"), [](core::DialogForm& form) {
        // A cast to a reference throws if another kind of form was opened, so the test fails
        // instead of working on the wrong object.
        auto& dlg = dynamic_cast<framework::TfrmFindCustomers&>(form);
        EXPECT_EQ(dlg.caption(), QStringLiteral("查找资料..."));
        EXPECT_EQ(dlg.gridDataset()->recordCount(), 2);   // 华联商厦, 大华鞋业; not 华润百货
        // Typing in the box narrows the rows shown.
        dlg.setFilterText(QLatin1String(framework::TfrmFindPartners::FilterBox), QStringLiteral("dh"));
        // Setting the filter text does not narrow the list by itself; this call reports the edit,
        // as typing would. "dh" matches the search code DHXY, which leaves customer 27.
        dlg.filterEdited(QLatin1String(framework::TfrmFindPartners::FilterBox));
        EXPECT_EQ(dlg.gridDataset()->recordCount(), 1);
        return true;
    });
    // 华 occurs in the names of 25, 26 and 27. Customer 26 is out of use, so two rows reach the
    // dialog, and after the narrowing 27 is the one taken.
    const Found f = find(0, QStringLiteral("华"));
    EXPECT_EQ(f.no, 27);
    EXPECT_EQ(f.name, QStringLiteral("大华鞋业"));
    EXPECT_EQ(f.area, QStringLiteral("华北"));

    prompter.expectDialog(QStringLiteral("FindCustomers"), [](core::DialogForm&) { return false; });
    const Found cancelled = find(0, QStringLiteral("华"));
    // Cancelling gives the same result as finding nothing: number 0, an empty name and an
    // untouched area.
    EXPECT_EQ(cancelled.no, 0);
    EXPECT_TRUE(cancelled.name.isEmpty());
    EXPECT_EQ(cancelled.area, QStringLiteral("原区域"));
}

// Opened directly the customer finder lists every customer, the one whose
// State is not 0 too; the supplier finder only the usable suppliers.
TEST_F(Finders, OpenedDirectlyTheFinderFiltersAsOneTypes)
{
    // The dialog is used here without a view; its methods are called directly and the dataset
    // shows their effect.
    framework::TfrmFindCustomers dlg(db.dm);
    dlg.openOwnQuery();
    EXPECT_EQ(dlg.AdoFindCustomers.recordCount(), 4);
    EXPECT_TRUE(dlg.AdoFindCustomers.locate(QStringLiteral("CustomerNO"), 26));   // State 1
    EXPECT_EQ(dlg.AdoFindCustomers.field(QStringLiteral("CustomerNO")).label(), QStringLiteral("客户编号"));
    EXPECT_FALSE(dlg.AdoFindCustomers.field(QStringLiteral("Recoll")).visible);
    // "zs" matches the search code ZS of customer 28 alone.
    dlg.setFilterText(QLatin1String(framework::TfrmFindPartners::FilterBox), QStringLiteral("zs"));
    dlg.Edit1Change();
    EXPECT_EQ(dlg.AdoFindCustomers.recordCount(), 1);
    // Refreshing also empties the filter box, so the full list of four is back and not the one
    // filtered row.
    dlg.Action1Execute();   // F5
    EXPECT_TRUE(dlg.filterText(QLatin1String(framework::TfrmFindPartners::FilterBox)).isEmpty());
    EXPECT_EQ(dlg.AdoFindCustomers.recordCount(), 4);
    // Customer 26 can be found by its search code here, whereas FindCustomer in the first test
    // refuses the same code.
    dlg.setFilterText(QLatin1String(framework::TfrmFindPartners::FilterBox), QStringLiteral("hrbh"));
    dlg.Edit1Change();
    EXPECT_EQ(dlg.AdoFindCustomers.recordCount(), 1);

    // Supplier 1 has State 0 and supplier 2 has State 1, so the supplier finder is left with one
    // row.
    for (const auto& [no, state] : { std::pair{ 1, 0 }, std::pair{ 2, 1 } })
        db.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (:n, 'P', 'P', :s)"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("s"), state } });
    framework::TfrmFindProviders providers(db.dm);
    providers.openOwnQuery();
    EXPECT_EQ(providers.gridDataset()->recordCount(), 1);
}

// Repeats the customer cases for suppliers: one match by search code, several matches through the
// dialog, and a number that is out of use.
TEST_F(Finders, SupplierTwin)
{
    // All three names begin with 皮 and the third supplier has State 1, so a search for 皮 has two
    // usable matches.
    for (const auto& [no, name, recoll, state] :
         { std::tuple{ 1, "皮革厂", "PGC", 0 }, std::tuple{ 2, "皮件厂", "PJC", 0 }, std::tuple{ 3, "皮停厂", "PTC", 1 } })
        db.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (:n, :p, :r, :s)"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("p"), QString::fromUtf8(name) },
                         { QStringLiteral("r"), QString::fromUtf8(recoll) }, { QStringLiteral("s"), state } });
    // The name goes in as a lower-case search code and comes back as the supplier's full name.
    QString name = QStringLiteral("pgc");
    EXPECT_EQ(framework::FindProvider(db.dm, 0, name), 1);
    EXPECT_EQ(name, QStringLiteral("皮革厂"));

    prompter.expectDialog(QStringLiteral("FindProviders"), [](core::DialogForm& form) {
        auto& dlg = dynamic_cast<framework::TfrmFindProviders&>(form);
        EXPECT_EQ(dlg.gridDataset()->recordCount(), 2);
        EXPECT_EQ(dlg.gridDataset()->field(QStringLiteral("ProviderName")).label(), QStringLiteral("供应商名称"));
        // Moving to the last row before accepting shows that the dialog's current row is taken,
        // not simply the first match: supplier 2 is returned.
        dlg.gridDataset()->last();
        return true;
    });
    // The variable still holds the name found by the previous call, so it is set again before the
    // next search.
    name = QStringLiteral("皮");
    EXPECT_EQ(framework::FindProvider(db.dm, 0, name), 2);
    name.clear();
    // Supplier 3 exists but has State 1, so even its exact number finds nothing.
    EXPECT_EQ(framework::FindProvider(db.dm, 3, name), 0);
    EXPECT_TRUE(name.isEmpty());
}

// ---- product picker --------------------------------------------------------------------

class ProductPicker : public pickertest::PickerFixture {
protected:
    // Builds the three places a price can come from: the product record, delivery lines and
    // settlements. The prices differ from source to source, so a price in a result tells where it
    // was read.
    void SetUp() override
    {
        PickerFixture::SetUp();
        db::Connection& c = db.conn();
        addCustomer(1, QStringLiteral("华联"), QStringLiteral("HL"));
        c.exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName) VALUES ('01', '男鞋')"));
        // The database assigns the TypeID, so it is read back and used to link the products to
        // their category.
        const int type = c.scalar(QStringLiteral("SELECT TypeID FROM ProductType")).toInt();
        // The selling prices differ (50 and 80) while both cost prices are 30, which lets the cost
        // price test tell the two fields apart.
        for (const auto& [no, price] : { std::pair{ "A100", 50.0 }, std::pair{ "B200", 80.0 } })
            c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Recoll, TypeID, Price, CostPrice, Memo, Unit, Create_Date, Customer) "
                                  "VALUES (:p, :r, :t, :pr, 30, 'pm', '双', :d, '华联')"),
                   { { QStringLiteral("p"), QString::fromLatin1(no) }, { QStringLiteral("r"), QString::fromLatin1(no) },
                     { QStringLiteral("t"), type },
                     { QStringLiteral("pr"), price }, { QStringLiteral("d"), QDateTime(QDate(2025, 6, 1), QTime()) } });
        // Kept for the delivery lines below and for checking the P_ID that a pick copies.
        productId = c.scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'A100'")).toInt();
        // Audited bulk deliveries at 10 and 12, a later one at 10 again, an
        // unaudited one and a sample delivery (neither counts).
        struct Bill {
            const char* listNo;
            int state;
            const char* saleType;
            QDate date;
        };
        // L1 and L2 are audited bulk deliveries. L3 fails on its state and L4 on its sale type, so
        // each condition has a bill of its own to reject.
        const Bill bills[] = { { "L1", 1, "大货", QDate(2026, 1, 5) },
                               { "L2", 1, "大货", QDate(2026, 2, 5) },
                               { "L3", 0, "大货", QDate(2026, 3, 5) },
                               { "L4", 1, "样品", QDate(2026, 3, 6) } };
        for (const Bill& b : bills)
            c.exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, State, SaleType, CustomerNO, Customer, Create_Date) "
                                  "VALUES (:l, :s, :t, 1, '华联', :d)"),
                   { { QStringLiteral("l"), QString::fromLatin1(b.listNo) }, { QStringLiteral("s"), b.state },
                     { QStringLiteral("t"), QString::fromUtf8(b.saleType) },
                     { QStringLiteral("d"), QDateTime(b.date, QTime(8, 0)) } });
        // Each entry is list number, FactPrice and Price. FactPrice 10 occurs on both L1 and L2
        // but is offered once; 99 and 77 would show up if L3 or L4 were let in.
        const std::tuple<const char*, double, double> lines[] = {
            { "L1", 10, 11 }, { "L2", 12, 13 }, { "L2", 10, 11 }, { "L3", 99, 99 }, { "L4", 77, 77 } };
        for (const auto& [listNo, fact, price] : lines)
            c.exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, P_ID, ProductID, ProductNO, Type, Unit, FactPrice, Price, Memo1) "
                                  "VALUES (:l, :p, 7, 'A100', '男鞋', '双', :f, :pr, 'im')"),
                   { { QStringLiteral("l"), QString::fromLatin1(listNo) }, { QStringLiteral("p"), productId },
                     { QStringLiteral("f"), fact }, { QStringLiteral("pr"), price } });
        // 12 occurs once among the FactPrice values, so it identifies a single line. That line
        // alone gets a settlement, at 12.5, a price found nowhere else.
        const int settled = c.scalar(QStringLiteral("SELECT ID FROM Sale_Item WHERE FactPrice = 12")).toInt();
        c.exec(QStringLiteral("INSERT INTO Sale_JS (SaleID, Qty, FactPrice) VALUES (:s, 1, 12.5)"),
               { { QStringLiteral("s"), settled } });

        // These are the fields of a document line that a pick can fill. They must all be added
        // before createDataset(), and the appended row gives PickProduct a current row to write
        // to.
        for (const char* f : { "ProductNO", "Customer", "Type", "Spec", "Materials", "CaiJiao", "Unit", "Memo1" })
            lines_.addField(QLatin1String(f), db::FieldType::String, 50);
        lines_.addField(QStringLiteral("P_ID"), db::FieldType::Integer);
        lines_.addField(QStringLiteral("Price"), db::FieldType::Float);
        lines_.createDataset();
        lines_.append();
    }
    // (RecType, Price) of every row the dialog would offer, sorted.
    QStringList offered(const TfrmGetPrice& dlg)
    {
        // Each row becomes text such as "发货单/10". Sorting makes the comparison independent of row
        // order, so a test that cares about order has to look at the dataset itself.
        QStringList out;
        const db::Dataset& ds = dlg.AdoGetData;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, QStringLiteral("RecType")).toString() + QLatin1Char('/')
                    + QString::number(ds.valueAt(r, QStringLiteral("Price")).toDouble());
        out.sort();
        return out;
    }
    int productId = 0;
    // Stands for the lines of the document being edited; PickProduct writes to its current row.
    db::Dataset lines_;
};

// Runs the same search under different settlement switches and sources, and compares the complete
// set of offered prices.
TEST_F(ProductPicker, PriceSourcesAndSettlementSwitches)
{
    // The switches go into the system settings, source into setSource() and rows are the expected
    // offers. Source 0 offers products and deliveries, 1 products alone, 2 deliveries alone.
    struct Case {
        bool fpjs, showFact;
        int source;
        QStringList rows;
    };
    const QString product = QStringLiteral("产品资料/50");
    // With isUseFPJS off, deliveries show their FactPrice: 10 and 12. With it on but
    // isShowFactPrice off, they show Price: 11 and 13. With both on, the settled 12.5 is the one
    // price left. Source 1 gives the product price whatever the switches say.
    const Case cases[] = {
        { false, false, 0, { QStringLiteral("发货单/10"), QStringLiteral("发货单/12"), product } },
        { false, true, 2, { QStringLiteral("发货单/10"), QStringLiteral("发货单/12") } },
        { true, false, 2, { QStringLiteral("发货价格/11"), QStringLiteral("发货价格/13") } },
        { true, true, 0, { QStringLiteral("结算价格/12.5"), product } },
        { true, true, 1, { product } },
    };
    for (const Case& c : cases) {
        // The trace joins the three values as digits: "102" is isUseFPJS on, isShowFactPrice off,
        // source 2.
        SCOPED_TRACE(std::to_string(c.fpjs) + std::to_string(c.showFact) + std::to_string(c.source));
        db.dm.sys.isUseFPJS = c.fpjs;
        db.dm.sys.isShowFactPrice = c.showFact;
        // A new dialog for each case, made after the switches are set, so that no filter or result
        // is carried over.
        TfrmGetPrice dlg(db.dm);
        dlg.setSource(c.source);
        dlg.setFilterText(QLatin1String(TfrmGetPrice::ProductNOFilter), QStringLiteral("a100"));
        dlg.bbFindExecute();
        QStringList want = c.rows;
        // Sorted the same way as offered() sorts its rows, since the two lists are compared
        // element by element.
        want.sort();
        EXPECT_EQ(offered(dlg), want);
        // Product rows (ID 0) come first.
        if (c.rows.contains(product)) {
            // Reads row 0 of the dataset directly, because offered() has lost the original order.
            EXPECT_EQ(dlg.AdoGetData.valueAt(0, QStringLiteral("RecType")).toString(), QStringLiteral("产品资料"));
        }
    }
}

// Uses the delivery source alone, so that each change in the rows is due to the customer or date
// condition.
TEST_F(ProductPicker, CustomerDateAndOrderConditions)
{
    TfrmGetPrice dlg(db.dm);
    dlg.setSource(2);
    // "hl" is the search code of 华联, typed in lower case. Its deliveries give two different
    // prices, 10 and 12.
    dlg.setFilterText(QLatin1String(TfrmGetPrice::CustomerFilter), QStringLiteral("hl"));
    dlg.bbFindExecute();
    EXPECT_EQ(dlg.AdoGetData.recordCount(), 2);
    // Deliveries before the date of the switch are left out.
    db.dm.sys.ShowPLastDate = QStringLiteral("2026-2-1 00:00:00");
    dlg.bbFindExecute();
    // L1 of 5 January is now too early, but L2 of 5 February carries both a 12 and a 10 line, so
    // the offers stay the same.
    EXPECT_EQ(offered(dlg), (QStringList{ QStringLiteral("发货单/10"), QStringLiteral("发货单/12") }));
    db.dm.sys.ShowPLastDate = QStringLiteral("2026-2-6 00:00:00");
    dlg.bbFindExecute();
    // The limit is now one day after L2, the last bill that counts, so nothing is left.
    EXPECT_EQ(dlg.AdoGetData.recordCount(), 0);

    // The server orders by the type column too, the file database does not.
    db.dm.DBType = QStringLiteral("ACCESS");
    // BuildQuery() is called for its text here; the query is not run until the limit has been
    // cleared again.
    EXPECT_FALSE(dlg.BuildQuery().contains(QStringLiteral("Customer, Type")));
    db.dm.DBType = QStringLiteral("MSSQL");
    EXPECT_TRUE(dlg.BuildQuery().contains(QStringLiteral("ORDER BY ID, Customer, Type, ProductNO, Create_Date DESC")));
    // An empty limit means no date condition at all, and the two prices come back.
    db.dm.sys.ShowPLastDate.clear();
    dlg.bbFindExecute();
    EXPECT_EQ(dlg.AdoGetData.recordCount(), 2);
}

// Takes one document line through a series of picks. The steps build on each other: what one pick
// writes is what a later one must overwrite or leave alone.
TEST_F(ProductPicker, SingleRowIsCopiedSeveralOpenTheDialogNoneLeavesTheTypedNumber)
{
    // One product row, threshold 1: copied without the dialog.
    EXPECT_TRUE(framework::PickProduct(db.dm, lines_, QStringLiteral("A100"), {}, 1, 1, false, false, false));
    EXPECT_EQ(lines_.asString(QStringLiteral("ProductNO")), QStringLiteral("A100"));
    // The line's Type receives the category name 男鞋, which the product itself refers to by TypeID.
    EXPECT_EQ(lines_.asString(QStringLiteral("Type")), QStringLiteral("男鞋"));
    EXPECT_EQ(lines_.asInt(QStringLiteral("P_ID")), productId);
    EXPECT_DOUBLE_EQ(lines_.asFloat(QStringLiteral("Price")), 50);
    // Memo1 is filled from the product's Memo, here "pm"; the delivery lines carry "im" instead.
    EXPECT_EQ(lines_.asString(QStringLiteral("Memo1")), QStringLiteral("pm"));

    // Cost price for purchase receipts.
    EXPECT_TRUE(framework::PickProduct(db.dm, lines_, QStringLiteral("A100"), {}, 1, 1, false, true, false));
    // The single changed argument, the eighth, switches the copied price from 50 to the cost price
    // 30.
    EXPECT_DOUBLE_EQ(lines_.asFloat(QStringLiteral("Price")), 30);

    // Both sources for the document's customer: the dialog, the 12 chosen.
    prompter.expectDialog(QStringLiteral("GetPrice"), [](core::DialogForm& form) {
        auto& dlg = dynamic_cast<TfrmGetPrice&>(form);
        // Source 0 offers the product at 50 and the deliveries at 10 and 12. Three rows exceed the
        // threshold of 1, so the dialog opens.
        EXPECT_EQ(dlg.AdoGetData.recordCount(), 3);
        // The document's customer has been placed in the filter before the dialog is shown.
        EXPECT_EQ(dlg.filterText(QLatin1String(TfrmGetPrice::CustomerFilter)), QStringLiteral("华联"));
        // locate() moves the current row, and accepting the dialog copies that row to the line.
        EXPECT_TRUE(dlg.AdoGetData.locate(QStringLiteral("Price"), 12.0));
        return true;
    });
    EXPECT_TRUE(framework::PickProduct(db.dm, lines_, QStringLiteral("A100"), QStringLiteral("华联"), 1, 0, false, false, false));
    EXPECT_DOUBLE_EQ(lines_.asFloat(QStringLiteral("Price")), 12);
    EXPECT_EQ(lines_.asString(QStringLiteral("Customer")), QStringLiteral("华联"));

    // Only the price, from a price button; a read-only target still receives it.
    lines_.field(QStringLiteral("Price")).readOnly = true;
    // Type gets a value that no product supplies, so the check after the pick would notice if more
    // than the price were copied.
    lines_.setValue(QStringLiteral("Type"), QStringLiteral("手写"));
    EXPECT_TRUE(framework::PickProduct(db.dm, lines_, QStringLiteral("B200"), {}, 1, 1, false, false, false,
                                       QStringLiteral("Price")));
    EXPECT_DOUBLE_EQ(lines_.asFloat(QStringLiteral("Price")), 80);
    // The field must still be read-only after the price has been written; the pick may not leave
    // it open for editing.
    EXPECT_TRUE(lines_.field(QStringLiteral("Price")).readOnly);
    EXPECT_EQ(lines_.asString(QStringLiteral("Type")), QStringLiteral("手写"));

    // Nothing matches: the typed number stays, nothing else changes.
    EXPECT_FALSE(framework::PickProduct(db.dm, lines_, QStringLiteral("ZZZ"), {}, 1, 0, false, false, false));
    // Although the pick reports false, the typed number is written to the line, replacing the
    // earlier A100. The price keeps the 80 of the previous pick.
    EXPECT_EQ(lines_.asString(QStringLiteral("ProductNO")), QStringLiteral("ZZZ"));
    EXPECT_DOUBLE_EQ(lines_.asFloat(QStringLiteral("Price")), 80);

    // From the look-up button: empty filters, every row of the source, the dialog always.
    prompter.expectDialog(QStringLiteral("GetPrice"), [](core::DialogForm& form) {
        auto& dlg = dynamic_cast<TfrmGetPrice&>(form);
        // The typed number A100 is passed in but not used as a filter, so both products are
        // listed.
        EXPECT_TRUE(dlg.filterText(QLatin1String(TfrmGetPrice::ProductNOFilter)).isEmpty());
        EXPECT_EQ(dlg.AdoGetData.recordCount(), 2);
        return false;
    });
    // The last argument marks the look-up button. Together with source 1 it lists A100 and B200,
    // and the refused dialog makes the pick return false.
    EXPECT_FALSE(framework::PickProduct(db.dm, lines_, QStringLiteral("A100"), {}, 0, 1, false, false, true));
    // Cancelling leaves the line alone: ZZZ stays and is not replaced by the A100 passed in,
    // unlike a search that matches nothing.
    EXPECT_EQ(lines_.asString(QStringLiteral("ProductNO")), QStringLiteral("ZZZ"));
}

// With variants in use a product number has to match as a whole, unless FuzzyMatch relaxes it.
TEST_F(ProductPicker, ExactNumberWhenVariantsAreUsed)
{
    db.dm.sys.isUsePSpec = true;
    db.dm.sys.isUsePMaterials = true;
    TfrmGetPrice dlg(db.dm);
    dlg.setSource(0);
    // "A10" is the beginning of A100 but not equal to it, so the exact comparison finds no row in
    // either source.
    dlg.setFilterText(QLatin1String(TfrmGetPrice::ProductNOFilter), QStringLiteral("A10"));
    dlg.bbFindExecute();
    EXPECT_EQ(dlg.AdoGetData.recordCount(), 0);
    dlg.FuzzyMatch = true;   // the product part matches by LIKE again
    dlg.bbFindExecute();
    // Just the product row comes back. The deliveries of A100 are still compared exactly and stay
    // out, although source 0 includes them.
    EXPECT_EQ(offered(dlg), QStringList{ QStringLiteral("产品资料/50") });
}

// ---- employee picker ---------------------------------------------------------------------

class EmployeePicker : public pickertest::PickerFixture {
protected:
    // The employees live in a separate wage database, which must be created before its name is
    // stored in the data module and its tables are filled.
    void SetUp() override
    {
        PickerFixture::SetUp();
        db.tdb.createHrDatabase();
        db.dm.HRDatabase = db.tdb.hrDatabase();
        db::Connection& c = db.conn();
        const db::Dialect& d = c.dialect();
        // Returns the table name as the current SQL dialect writes it for the wage database. It is
        // placed in the statement with arg(), because a table name cannot be a bound parameter;
        // the values are bound.
        auto t = [&](const char* table) { return d.hrTable(db.dm.HRDatabase, QLatin1String(table)); };
        c.exec(QStringLiteral("INSERT INTO %1 (DepartmentID, DepartmentName) VALUES (1, '裁断')").arg(t("Department")));
        // The four 张 employees cover WorkState 0 to 3. The two 李 employees have state 0 and differ
        // in their departure dates alone.
        const std::tuple<int, const char*, const char*, const char*, int> people[] = {
            { 1, "001", "张一", "ZY", 0 }, { 2, "002", "张二", "ZE", 1 }, { 3, "003", "张三", "ZS", 2 },
            { 4, "004", "张四", "ZSI", 3 }, { 5, "005", "李五", "LW", 0 }, { 6, "006", "李六", "LL", 0 },
        };
        for (const auto& [id, no, name, recoll, state] : people)
            c.exec(QStringLiteral("INSERT INTO %1 (EmployeeID, EmployeeNo, EmployeeName, Recoll, DepartmentID, WorkState, "
                                  "HeadShipName) VALUES (:i, :n, :m, :r, 1, :w, '车工')")
                       .arg(t("Employee")),
                   { { QStringLiteral("i"), id }, { QStringLiteral("n"), QString::fromLatin1(no) },
                     { QStringLiteral("m"), QString::fromUtf8(name) }, { QStringLiteral("r"), QString::fromLatin1(recoll) },
                     { QStringLiteral("w"), state } });
        // Dates count back from the fixture's clock: 59 and 61 days put the two departures close
        // together on either side of the limit.
        const QDateTime now = db.clock.now();
        for (const auto& [id, days] : { std::pair{ 5, 59 }, std::pair{ 6, 61 } })
            c.exec(QStringLiteral("INSERT INTO %1 (EmployeeID, DimissionDate) VALUES (:i, :d)").arg(t("Dimission")),
                   { { QStringLiteral("i"), id }, { QStringLiteral("d"), now.addDays(-days) } });
    }
    // Calls PickEmployee with one text as both number and name, as if it had been typed into
    // either field. The call may change its arguments, so it works on copies, which are handed out
    // on request; the marker in p shows whether the post was written.
    int pick(const QString& text, QString* name = nullptr, QString* post = nullptr)
    {
        QString no = text, n = text, p = QStringLiteral("原职务");
        const int id = framework::PickEmployee(db.dm, no, n, p, -1);
        if (name)
            *name = n;
        if (post)
            *post = p;
        return id;
    }
};

// Covers who can be picked, by name, number and search code, and then the dialog for several
// matches and the case without a wage database.
TEST_F(EmployeePicker, WorkingEmployeesAndRecentDepartures)
{
    QString name, post;
    EXPECT_EQ(pick(QStringLiteral("李五"), &name, &post), 5);   // left 59 days ago: still offered
    EXPECT_EQ(name, QStringLiteral("李五"));
    EXPECT_EQ(post, QStringLiteral("车工"));
    // One matching name, but past the limit: the result is 0, the name is emptied and the post
    // keeps its marker.
    EXPECT_EQ(pick(QStringLiteral("李六"), &name, &post), 0);   // left 61 days ago
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(post, QStringLiteral("原职务"));
    EXPECT_EQ(pick(QStringLiteral("004")), 0);                 // WorkState 3 never
    EXPECT_EQ(pick(QStringLiteral("zy")), 1);                  // search code in lower case
    // In SQL LIKE an underscore matches any single character, so without escaping it would match
    // far more than an employee with '_' in the name.
    EXPECT_EQ(pick(QStringLiteral("_")), 0);                   // a literal '_'

    prompter.expectDialog(QStringLiteral("GetEmployee"), [](core::DialogForm& form) {
        auto& dlg = dynamic_cast<framework::TfrmGetEmployee&>(form);
        EXPECT_EQ(dlg.caption(), QStringLiteral("选取员工"));
        // 张 matches four people; 张四 has WorkState 3 and is left out, so the dialog lists three.
        EXPECT_EQ(dlg.infoText, QStringLiteral("记录数：3"));
        EXPECT_EQ(dlg.gridDataset()->field(QStringLiteral("EmployeeNo")).label(), QStringLiteral("工号"));
        return false;
    });
    // Refusing the dialog gives the same result as finding nobody: 0 and an empty name.
    EXPECT_EQ(pick(QStringLiteral("张"), &name), 0);
    EXPECT_TRUE(name.isEmpty());

    // Without a wage database nobody is found.
    db.dm.HRDatabase.clear();
    // The same name found employee 5 at the start of the test, so the 0 is due to the missing
    // database name.
    EXPECT_EQ(pick(QStringLiteral("李五"), &name), 0);
    EXPECT_TRUE(name.isEmpty());
}

// ---- customer picker ---------------------------------------------------------------------

class CustomerPicker : public pickertest::PickerFixture {
protected:
    // Customer 2 has State 1, to show that this picker offers it as well. The header dataset
    // stands for the document whose customer fields are filled, and its appended row is the one
    // written to.
    void SetUp() override
    {
        PickerFixture::SetUp();
        addCustomer(1, QStringLiteral("华联"), QStringLiteral("HL"), 0, QStringLiteral("华东"));
        addCustomer(2, QStringLiteral("华润"), QStringLiteral("HR"), 1, QStringLiteral("华南"));
        addCustomer(3, QStringLiteral("大华"), QStringLiteral("DH"), 0, QStringLiteral("华北"));
        // The fields a picked customer can be copied into; CustomerNO is added separately because
        // it is an integer.
        for (const char* f : { "Customer", "Area", "Addr", "Linkman", "Phone1", "MovePhone" })
            header.addField(QLatin1String(f), db::FieldType::String, 50);
        header.addField(QStringLiteral("CustomerNO"), db::FieldType::Integer);
        header.createDataset();
        header.append();
    }
    db::Dataset header;
};

// Writes to the same header in turn: one match by name, one by search code, a choice in the
// dialog, and a name that does not exist.
TEST_F(CustomerPicker, OneMatchIsCopiedDisabledOnesOfferedSeveralOpenTheDialog)
{
    EXPECT_TRUE(framework::PickCustomer(db.dm, header, QStringLiteral("华联"), {}, 1, false));
    EXPECT_EQ(header.asInt(QStringLiteral("CustomerNO")), 1);
    EXPECT_EQ(header.asString(QStringLiteral("Area")), QStringLiteral("华东"));
    // The contact and phone carry the customer's number, 1, so they also show which customer was
    // copied.
    EXPECT_EQ(header.asString(QStringLiteral("Linkman")), QStringLiteral("联系人1"));
    EXPECT_EQ(header.asString(QStringLiteral("Phone1")), QStringLiteral("555-1"));

    // "hr" matches customer 2, which has State 1. FindCustomer would refuse it; this picker copies
    // it without a dialog.
    EXPECT_TRUE(framework::PickCustomer(db.dm, header, QStringLiteral("hr"), {}, 1, false));
    EXPECT_EQ(header.asInt(QStringLiteral("CustomerNO")), 2);

    prompter.expectDialog(QStringLiteral("GetCustomer"), [](core::DialogForm& form) {
        auto& dlg = dynamic_cast<framework::TfrmGetCustomer&>(form);
        // With no text typed all three customers are listed, the one with State 1 included.
        EXPECT_EQ(dlg.AdoGetData.recordCount(), 3);
        // Moves to customer 3, which is not the first row, so the checks below show that the
        // chosen row was copied.
        dlg.AdoGetData.locate(QStringLiteral("CustomerNO"), 3);
        return true;
    });
    // Called with empty texts, threshold 0 and the last argument true, so the dialog opens instead
    // of a row being copied directly.
    EXPECT_TRUE(framework::PickCustomer(db.dm, header, {}, {}, 0, true));
    EXPECT_EQ(header.asString(QStringLiteral("Customer")), QStringLiteral("大华"));
    EXPECT_EQ(header.asString(QStringLiteral("Area")), QStringLiteral("华北"));

    EXPECT_FALSE(framework::PickCustomer(db.dm, header, QStringLiteral("无此客户"), {}, 1, false));
    // The unmatched text stays in the header as typed, replacing the customer chosen before, even
    // though the call returns false.
    EXPECT_EQ(header.asString(QStringLiteral("Customer")), QStringLiteral("无此客户"));
}

} // namespace

// A product of no category, or of one deleted since, is offered like any
// other; the category filter still narrows to the named category.
TEST_F(ProductPicker, ProductsWithoutACategoryAreOffered)
{
    db::Connection& c = db.conn();
    // C300 has TypeID 0 and D400 has 999, which no ProductType row carries. A query that required
    // a matching category would lose both.
    c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Recoll, TypeID, Price, Unit, Customer) VALUES "
                          "('C300', 'C300', 0, 60, '双', '华联'), ('D400', 'D400', 999, 70, '双', '华联')"));
    // Each case pairs the category filter with the product numbers expected. An empty filter must
    // bring all four; 男鞋 just the two from SetUp.
    const struct {
        QString type;
        QStringList models;
    } cases[] = {
        { QString(), { "A100", "B200", "C300", "D400" } },
        { QStringLiteral("男鞋"), { "A100", "B200" } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type.toStdString());
        TfrmGetPrice dlg(db.dm);
        // Source 1 lists products alone, so each product number appears once and the deliveries of
        // A100 add no rows.
        dlg.setSource(1);
        dlg.setFilterText(QLatin1String(TfrmGetPrice::TypeFilter), k.type);
        dlg.bbFindExecute();
        QStringList models;
        for (int r = 0; r < dlg.AdoGetData.recordCount(); ++r)
            models << dlg.AdoGetData.valueAt(r, QStringLiteral("ProductNO")).toString();
        // Sorted because the test is about which products are offered, not about their order.
        models.sort();
        EXPECT_EQ(models, k.models);
    }
}
