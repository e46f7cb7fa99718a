// A line picked from a source line - a production line, a purchase plan's
// line, an order line - is that source line's product: it keeps the source
// line's P_ID whatever its 类型, 规格 or 材料 are typed to, on the pick and
// on 修改 of the stored line, and a copy (复制单据来新建, Ctrl+R) takes its
// source line's model and product together as the source line reads now.
// The sources carry their product, the products a category the list
// 产品类型 holds, and A100 is the model of two products (标准, 加宽). After
// each case every stored line shows its source line's product, the books
// of the sources hold, and 产品库存查询 counts by product.

#include "ModelFixture.h"
#include "fixtures/SourceBooks.h"
#include "production/GetOrderToProduce.h"
#include "sales/GetOrder.h"

namespace {

class SourceProductTest : public modeltest::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        grantModules(340, { 810, 911 });
        dm().sys.isGetHZ = true;
        db::Connection& c = conn();
        c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '鞋材厂', 'XCC', 0)"));
        // A second product of the model A100.
        c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit, Price, CostPrice, TypeID) "
                              "SELECT 'A100', '加宽', '双', 26, 20, TypeID FROM ProductType WHERE TypeNO = '01'"));
        a100 = product("A100", "标准");
        a100wide = product("A100", "加宽");
        b200 = product("B200", "加宽");
    }

public:   // case tables call these through the test object
    using modeltest::ModelTest::newBill;

    // Order O5 (audited): L5 of 100 pairs and L6 of 50, both A100 标准 of
    // product a100; production order M1 (audited) of 20 of L5; purchase
    // plan P1 (audited, 鞋材厂) of 20 of L6. No other bill.
    void sources(const char* model = "A100")
    {
        for (const char* t : { "Order_Master", "Order_Item", "Make_Master", "Make_Item", "Make_Detail", "MakePlan_Master",
                               "MakePlan_Item", "MakePlan_Detail", "ProductWGIn_Master", "ProductWGIn_Item", "ProductWGIn_Detail",
                               "Sale_Master", "Sale_Item", "Sale_Detail", "SaleOut_Master", "SaleOut_Item", "SaleOut_Detail" })
            conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        const QList<int> lines =
            insertOrder(QStringLiteral("O5"), QStringLiteral("D240305-005"), 1, { { model, 100, 25 }, { model, 50, 25 } }, 1);
        L5 = lines.at(0);
        L6 = lines.at(1);
        M1 = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L5, 20 } }).first();
        P1 = insertMake(QStringLiteral("P1"), QStringLiteral("PW240305-01"), QStringLiteral("C"), { { L6, 20 } }).first();
        conn().exec(QStringLiteral("UPDATE Make_Master SET State = 1, IsUseSize = 0"));
        conn().exec(QStringLiteral("UPDATE Make_Master SET ProviderNO = 1, ProviderName = '鞋材厂' WHERE ListNO = 'P1'"));
        for (const char* t : { "Order_Item", "Make_Item" })
            conn().exec(QStringLiteral("UPDATE %1 SET ProductNO = :m, Spec = '标准', P_ID = :p").arg(QLatin1String(t)),
                        { { QStringLiteral("m"), QString::fromUtf8(model) }, { QStringLiteral("p"), a100 } });
    }

    // Gives a source line another model and product, as a workstation
    // changing the order after production would (or an older version stored).
    void sourceReads(const QString& table, const QString& key, int id, const QString& model, int product)
    {
        conn().exec(QStringLiteral("UPDATE %1 SET ProductNO = :m, Spec = '加宽', P_ID = :p WHERE %2 = :i").arg(table, key),
                    { { QStringLiteral("m"), model }, { QStringLiteral("p"), product }, { QStringLiteral("i"), id } });
    }

    // The next pick ticks the rows of its picker whose column names id, over every date.
    void pickRows(const QString& column, int id)
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [column, id](core::DialogForm& d) {
            auto& p = dynamic_cast<framework::TfrmGetBase1&>(d);
            p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (p.AdoGetData.asInt(column) == id)
                    p.DBGridEh1DblClick();
            return true;
        });
    }

    // What must hold after every case, whatever the window. twin: lines
    // may read 'A100-窄' with a100, as the order line does (the model rule
    // takes the twin text of its source line; the check weighs each line
    // on its own product).
    // moved: a source line was given another product of its model under
    // the lines stored before (which keep what they took), so those lines
    // are off it by design; the lines of the case are checked by the case.
    void expectBooksHold(const char* item, const char* detail, bool twin = false, bool moved = false)
    {
        const auto text = [](const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); };
        if (!moved)
            EXPECT_EQ(text(testsupport::LinesOffTheirSourceProduct(conn())), "");
        QStringList disagree = testsupport::LinesWhoseProductAndModelDisagree(conn());
        if (twin)
            disagree.removeIf([this](const QString& l) { return l.endsWith(QStringLiteral(": A100-窄 ≠ A100 (P_ID %1)").arg(a100)); });
        EXPECT_EQ(text(disagree), "");
        EXPECT_EQ(text(testsupport::RowsNamingMissingSources(conn())), "");
        EXPECT_EQ(text(testsupport::OpenSizesOffTheirQuantity(conn())), "");
        expectSharesAddUp(QLatin1String(item), QLatin1String(detail));
    }

    // Stored lines of table: model -> (P_ID, pairs).
    QMap<QString, QMap<int, double>> storedLines(const char* table, const QString& where = {})
    {
        QMap<QString, QMap<int, double>> out;
        for (const auto& r : conn().rows(QStringLiteral("SELECT ProductNO AS m, COALESCE(P_ID, 0) AS p, Qty AS q FROM %1%2")
                                             .arg(QLatin1String(table), where)))
            out[r.value(QStringLiteral("m")).toString()][r.value(QStringLiteral("p")).toInt()] += r.value(QStringLiteral("q")).toDouble();
        return out;
    }

    int a100 = 0, a100wide = 0, b200 = 0;
    int L5 = 0, L6 = 0, M1 = 0, P1 = 0;
};

using Lines = QMap<QString, QMap<int, double>>;
using StockRows = QList<std::tuple<QString, int, double>>;

// A window that picks lines tied to a source line whose model they keep.
struct PickingBill {
    const char* name;
    std::function<framework::TfrmBase2*(core::TDM&)> make;
    const char* pick;
    const char* key;                      // the picker's column naming the source line
    int SourceProductTest::*source;       // that source line
    const char* sourceTable;              // its table and key there
    const char* sourceKey;
    const char* noun;                     // the source bill as the refusals name it
    const char* item;
    const char* detail;
    double stock;                         // +1 a receipt, -1 a delivery, 0 no stock
};

const PickingBill kBills[] = {
    { "产品入库单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmProductIn(d); }, "bbGet", "MakeWGID",
      &SourceProductTest::M1, "Make_Item", "ID", "生产指令单", "ProductWGIn_Item", "ProductWGIn_Detail", 1 },
    { "产品采购入库单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmProductInWG(d); }, "bbGet", "MakeWGID",
      &SourceProductTest::P1, "Make_Item", "ID", "采购计划", "ProductWGIn_Item", "ProductWGIn_Detail", 1 },
    { "销售发货", [](core::TDM& d) -> framework::TfrmBase2* { return new sales::TfrmSale(d); }, "bbGetMX", "ProductID",
      &SourceProductTest::L5, "Order_Item", "ProductID", "订单", "Sale_Item", "Sale_Detail", -1 },
    { "销售出库", [](core::TDM& d) -> framework::TfrmBase2* { return new sales::TfrmSaleOut(d); }, "bbGetMX", "ProductID",
      &SourceProductTest::L5, "Order_Item", "ProductID", "订单", "SaleOut_Item", "SaleOut_Detail", -1 },
    { "生产指令单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMake(d); }, "bbGetMX", "ProductID",
      &SourceProductTest::L5, "Order_Item", "ProductID", "订单", "Make_Item", "Make_Detail", 0 },
    { "生产计划单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMakePlan(d); }, "bbGetMX", "ProductID",
      &SourceProductTest::L5, "Order_Item", "ProductID", "订单", "MakePlan_Item", "MakePlan_Detail", 0 },
    { "订单扣库存", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmOrderDeductStock(d); }, "bbGetMX",
      "ProductID", &SourceProductTest::L5, "Order_Item", "ProductID", "订单", "Make_Item", "Make_Detail", 0 },
};

// What a bill needs besides its lines, where a pick does not bring it: the
// receiving depot, the supplier, the customer.
void fillHeader(framework::TfrmBase2& bill)
{
    if (bill.AdoMaster.hasField(QStringLiteral("DepotNO")) && dynamic_cast<production::TfrmProductInBill*>(&bill))
        bill.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("1"));
    if (dynamic_cast<production::TfrmProductInWG*>(&bill)) {
        bill.AdoMaster.setValue(QStringLiteral("ProviderNO"), 1);
        bill.AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("鞋材厂"));
    }
    if (dynamic_cast<sales::TfrmSale*>(&bill) && bill.AdoMaster.asString(QStringLiteral("Customer")).isEmpty())
        bill.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("HNXY"));
    if (bill.AdoMaster.asString(QStringLiteral("BillNO")).isEmpty())
        bill.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F%1").arg(bill.AdoMaster.asString(QStringLiteral("ListNO"))));
}

// A new bill of b with its source line picked: one line, tied to it.
std::unique_ptr<framework::TfrmBase2> pickedBill(SourceProductTest& t, const PickingBill& b)
{
    std::unique_ptr<framework::TfrmBase2> bill = t.newBill(b.make);
    if (!bill)
        return bill;
    fillHeader(*bill);
    t.pickRows(QLatin1String(b.key), t.*b.source);
    if (!bill->runTool(QLatin1String(b.pick)) || bill->AdoItem.recordCount() != 1)
        bill.reset();
    return bill;
}

// Each bill picks its source line (A100 标准, product a100) four times, with
// 必须调用产品资料中的产品型号 on: left as picked; only 类型 typed 女鞋 (the
// category of no A100); only 规格 typed 加宽 (the other product of A100);
// picked, saved, and on 修改 only 类型 typed. Every line is stored with
// a100, and 产品库存查询 shows A100 alone, with the 11 pairs received or
// delivered.
TEST_F(SourceProductTest, APickedLineKeepsItsSourceLinesProductWhateverItsTextsSay)
{
    dm().sys.isMustUseProduct = true;
    const struct {
        const char* what;
        const char* field;
        const char* typed;
        double qty;
        bool onEdit;
    } typings[] = {
        { "as picked", nullptr, nullptr, 5, false },
        { "类型 typed", "Type", "女鞋", 3, false },
        { "规格 typed", "Spec", "加宽", 2, false },
        { "类型 typed on 修改", "Type", "女鞋", 1, true },
    };
    for (const PickingBill& b : kBills) {
        SCOPED_TRACE(b.name);
        sources();
        for (const auto& t : typings) {
            SCOPED_TRACE(t.what);
            const std::unique_ptr<framework::TfrmBase2> bill = pickedBill(*this, b);
            ASSERT_TRUE(bill);
            ASSERT_EQ(bill->AdoItem.asInt(QStringLiteral("P_ID")), a100);
            bill->AdoItem.edit();
            bill->AdoItem.setValue(QStringLiteral("Qty"), t.qty);
            if (t.field && !t.onEdit)
                bill->AdoItem.setValue(QLatin1String(t.field), QString::fromUtf8(t.typed));
            bill->AdoItem.post();
            if (t.onEdit) {
                ASSERT_TRUE(bill->runTool(QStringLiteral("bbSave")));
                ASSERT_FALSE(bill->editing()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
                ASSERT_TRUE(bill->runTool(QStringLiteral("bbEdit")));
                bill->AdoItem.first();
                bill->AdoItem.edit();
                bill->AdoItem.setValue(QLatin1String(t.field), QString::fromUtf8(t.typed));
                bill->AdoItem.post();
            }
            EXPECT_EQ(bill->AdoItem.asInt(QStringLiteral("P_ID")), a100);
            saveAndAudit(*bill, b.name);
        }
        const QString mine = QStringLiteral(" WHERE ListNO NOT IN ('M1', 'P1')");
        EXPECT_EQ(storedLines(b.item, mine), (Lines{ { QStringLiteral("A100"), { { a100, 11 } } } }));
        expectBooksHold(b.item, b.detail);
        EXPECT_EQ(stockRows(), b.stock == 0 ? StockRows() : (StockRows{ { QStringLiteral("A100"), a100, 11 * b.stock } }));
        EXPECT_EQ(prompter.pending(), 0);
    }
}

// Each bill of the source line's A100 标准 (product a100) stored; the source
// line then reads B200 加宽 (product b200), or A100 加宽 (a100wide, the
// other product of the same model). 复制单据来新建 of the stored bill takes
// the source line's model and product with its texts (规格 加宽, never the
// 标准 copied), 7 pairs, saved and audited; the stored line keeps A100 标准
// with a100, and 产品库存查询 counts the copy's pairs under its product.
TEST_F(SourceProductTest, ACopyTakesItsSourceLinesModelAndProductTogether)
{
    const struct {
        const char* what;
        const char* model;
        int SourceProductTest::*product;
    } changes[] = {
        { "another model", "B200", &SourceProductTest::b200 },
        { "the model's other product", "A100", &SourceProductTest::a100wide },
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        const QString model = QLatin1String(change.model);
        const int product = this->*change.product;
        for (const PickingBill& b : kBills) {
            SCOPED_TRACE(b.name);
            sources();
            QString stored;
            {
                const std::unique_ptr<framework::TfrmBase2> bill = pickedBill(*this, b);
                ASSERT_TRUE(bill);
                bill->AdoItem.edit();
                bill->AdoItem.setValue(QStringLiteral("Qty"), 5.0);
                bill->AdoItem.post();
                saveAndAudit(*bill, b.name);
                stored = bill->AdoMaster.asString(QStringLiteral("BillNO"));
            }
            sourceReads(QLatin1String(b.sourceTable), QLatin1String(b.sourceKey), this->*b.source, model, product);
            {
                const std::unique_ptr<framework::TfrmBase2> bill(b.make(dm()));
                openBill(*bill);
                prompter.expectInput(stored, QStringLiteral("被复制"));
                ASSERT_TRUE(bill->runTool(QStringLiteral("Add_2")));
                fillHeader(*bill);
                ASSERT_EQ(bill->AdoItem.recordCount(), 1);
                EXPECT_EQ(bill->AdoItem.asString(QStringLiteral("ProductNO")), model);
                EXPECT_EQ(bill->AdoItem.asInt(QStringLiteral("P_ID")), product);
                EXPECT_EQ(bill->AdoItem.asString(QStringLiteral("Spec")), QStringLiteral("加宽"));
                bill->AdoItem.edit();
                bill->AdoItem.setValue(QStringLiteral("Qty"), 7.0);
                bill->AdoItem.post();
                saveAndAudit(*bill, b.name);
            }
            const QString mine = QStringLiteral(" WHERE ListNO NOT IN ('M1', 'P1')");
            Lines expected{ { QStringLiteral("A100"), { { a100, 5 } } } };
            expected[model][product] += 7;
            EXPECT_EQ(storedLines(b.item, mine), expected);
            EXPECT_EQ(conn().scalar(QStringLiteral("SELECT Spec FROM %1 WHERE P_ID = :p AND ListNO NOT IN ('M1', 'P1')")
                                        .arg(QLatin1String(b.item)),
                                    { { QStringLiteral("p"), product } })
                          .toString(),
                      QStringLiteral("加宽"));
            expectBooksHold(b.item, b.detail, false, model == QStringLiteral("A100"));
            if (b.stock != 0) {
                StockRows rows{ { QStringLiteral("A100"), a100, 5 * b.stock }, { model, product, 7 * b.stock } };
                std::sort(rows.begin(), rows.end());
                EXPECT_EQ(stockRows(), rows);
            }
            EXPECT_EQ(prompter.pending(), 0);
        }
    }
}

// The production bills' Ctrl+R, of a line picked one to one and of a line
// picked as a total: of a line whose order line reads 'A100-窄' of product
// a100 (the twin text the model rule accepts), the copy keeps a100, and
// 复制单据来新建 of the bill saved carries it on; of a stored line whose
// order line reads B200 since, the copy takes B200 with b200.
TEST_F(SourceProductTest, ACtrlRCopyKeepsTheProductOfItsLine)
{
    const struct {
        const char* name;
        std::function<framework::TfrmBase2*(core::TDM&)> make;
        const char* pick;
        const char* item;
        const char* detail;
    } bills[] = {
        { "生产指令单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMake(d); }, "bbGetMX", "Make_Item",
          "Make_Detail" },
        { "生产指令单 汇总", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMake(d); }, "bbGetHZ", "Make_Item",
          "Make_Detail" },
        { "生产计划单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMakePlan(d); }, "bbGetMX",
          "MakePlan_Item", "MakePlan_Detail" },
        { "订单扣库存", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmOrderDeductStock(d); }, "bbGetMX",
          "Make_Item", "Make_Detail" },
    };
    const QString mine = QStringLiteral(" WHERE ListNO NOT IN ('M1', 'P1')");
    for (const auto& b : bills) {
        SCOPED_TRACE(b.name);
        const bool total = QLatin1String(b.pick) == QLatin1String("bbGetHZ");
        sources("A100-窄");
        conn().exec(QStringLiteral("DELETE FROM Order_Item WHERE ProductID = :l"), { { QStringLiteral("l"), L6 } });
        conn().exec(QStringLiteral("DELETE FROM Make_Item WHERE ListNO = 'P1'"));
        conn().exec(QStringLiteral("DELETE FROM Make_Detail WHERE ListNO = 'P1'"));
        QString stored;
        {
            const std::unique_ptr<framework::TfrmBase2> bill = newBill(b.make);
            ASSERT_TRUE(bill);
            if (total)
                pickEverything(production::TfrmGetOrderToProduce::DateBox);
            else
                pickRows(QStringLiteral("ProductID"), L5);
            ASSERT_TRUE(bill->runTool(QLatin1String(b.pick)));
            ASSERT_EQ(bill->AdoItem.recordCount(), 1);
            ASSERT_EQ(bill->AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("A100-窄"));
            bill->AdoItem.edit();
            bill->AdoItem.setValue(QStringLiteral("Qty"), 5.0);
            bill->AdoItem.post();
            ASSERT_TRUE(bill->runTool(QStringLiteral("bbRedo")));
            ASSERT_EQ(bill->AdoItem.recordCount(), 2);
            EXPECT_EQ(bill->AdoItem.asInt(QStringLiteral("P_ID")), a100);
            saveAndAudit(*bill, b.name);
            stored = bill->AdoMaster.asString(QStringLiteral("BillNO"));
        }
        EXPECT_EQ(storedLines(b.item, mine), (Lines{ { QStringLiteral("A100-窄"), { { a100, 10 } } } }));
        expectBooksHold(b.item, b.detail, true);
        {
            const std::unique_ptr<framework::TfrmBase2> bill(b.make(dm()));
            openBill(*bill);
            prompter.expectInput(stored, QStringLiteral("被复制"));
            ASSERT_TRUE(bill->runTool(QStringLiteral("Add_2")));
            ASSERT_EQ(bill->AdoItem.recordCount(), 2);
            saveAndAudit(*bill, b.name);
        }
        EXPECT_EQ(storedLines(b.item, mine), (Lines{ { QStringLiteral("A100-窄"), { { a100, 20 } } } }));
        expectBooksHold(b.item, b.detail, true);
        if (total)
            continue;   // a total's line keeps no order line to read from
        // The order line reads B200 since: Ctrl+R of a stored line of the
        // first bill takes B200 and its product.
        sourceReads(QStringLiteral("Order_Item"), QStringLiteral("ProductID"), L5, QStringLiteral("B200"), b200);
        {
            const std::unique_ptr<framework::TfrmBase2> bill(b.make(dm()));
            openBill(*bill);
            ASSERT_TRUE(bill->AdoMaster.locate(QStringLiteral("BillNO"), stored));
            prompter.expectMessage(QStringLiteral("真的要反审"), core::Ok);
            ASSERT_TRUE(bill->runTool(QStringLiteral("bbReCheckup")));
            ASSERT_TRUE(bill->runTool(QStringLiteral("bbEdit")));
            bill->AdoItem.first();
            ASSERT_TRUE(bill->runTool(QStringLiteral("bbRedo")));
            EXPECT_EQ(bill->AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("B200"));
            EXPECT_EQ(bill->AdoItem.asInt(QStringLiteral("P_ID")), b200);
            EXPECT_EQ(bill->AdoItem.asString(QStringLiteral("Spec")), QStringLiteral("加宽")) << "the order line's texts";
            saveAndAudit(*bill, b.name);
        }
        EXPECT_EQ(storedLines(b.item, mine),
                  (Lines{ { QStringLiteral("A100-窄"), { { a100, 20 } } }, { QStringLiteral("B200"), { { b200, 5 } } } }));
        expectBooksHold(b.item, b.detail, true);
        EXPECT_EQ(prompter.pending(), 0);
    }
}

// A line picked on one workstation whose order line (or production line)
// another workstation gives another model, or another product of the same
// model, before the save: the save is refused in words saying so, nothing is
// written; the source line's texts typed into the cell, the line saves with
// its product.
TEST_F(SourceProductTest, ASourceLineChangedBeforeTheSaveIsNamedAsSuch)
{
    const struct {
        const char* model;
        int SourceProductTest::*product;
        const char* words;    // %1 the source bill
        const char* typed;    // the field the clerk types then, with the source line's text
        const char* text;
    } cases[] = {
        { "B200", &SourceProductTest::b200, "选取的%1明细行的[型号]已改为“B200”，本行仍为“A100”，请重新选取后再保存！", "ProductNO", "B200" },
        { "A100", &SourceProductTest::a100wide, "选取的%1明细行已改为另一产品（[型号]“A100”），请重新选取后再保存！", "Spec", "加宽" },
    };
    const PickingBill* bills[] = { &kBills[0], &kBills[2] };
    for (const auto& c : cases)
        for (const PickingBill* b : bills) {
            SCOPED_TRACE(std::string(b->name) + " " + c.model);
            sources();
            const std::unique_ptr<framework::TfrmBase2> bill = pickedBill(*this, *b);
            ASSERT_TRUE(bill);
            bill->AdoItem.edit();
            bill->AdoItem.setValue(QStringLiteral("Qty"), 5.0);
            bill->AdoItem.post();
            sourceReads(QLatin1String(b->sourceTable), QLatin1String(b->sourceKey), this->*b->source, QLatin1String(c.model), this->*c.product);
            // Another product of the same model: the order line's 规格 changed, and
            // the production line made of it follows.
            if (qstrcmp(c.model, "A100") == 0) {
                sourceReads(QStringLiteral("Order_Item"), QStringLiteral("ProductID"), L5, QLatin1String(c.model), this->*c.product);
                sourceReads(QStringLiteral("Make_Item"), QStringLiteral("ID"), M1, QLatin1String(c.model), this->*c.product);
            }
            prompter.expectMessage(QString::fromUtf8(c.words).arg(QString::fromUtf8(b->noun)));
            ASSERT_TRUE(bill->runTool(QStringLiteral("bbSave")));
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_TRUE(bill->editing());
            EXPECT_EQ(storedLines(b->item, QStringLiteral(" WHERE ListNO NOT IN ('M1', 'P1')")), Lines());
            bill->AdoItem.edit();
            bill->AdoItem.setValue(QLatin1String(c.typed), QString::fromUtf8(c.text));
            bill->AdoItem.post();
            saveAndAudit(*bill, b->name);
            EXPECT_EQ(storedLines(b->item, QStringLiteral(" WHERE ListNO NOT IN ('M1', 'P1')")),
                      (Lines{ { QLatin1String(c.model), { { this->*c.product, 5 } } } }));
            expectBooksHold(b->item, b->detail);
            EXPECT_EQ(prompter.pending(), 0);
        }
}

// Source lines stored without a product (before lines were linked), A100
// the model of two products, 必须调用产品资料中的产品型号 on: a picked line
// whose source line's texts name one of them (规格 标准) takes it; one whose
// texts name both is refused at the save in words saying so, nothing
// written, and saves once its 规格 says which.
TEST_F(SourceProductTest, APickedLineOfASourceWithoutAProductSaysTheModelNamesTwo)
{
    dm().sys.isMustUseProduct = true;
    const struct {
        const char* what;
        const char* sourceSpec;   // the source line's 规格; null: none
        const char* refusal;      // empty: saved as picked
    } cases[] = {
        { "规格 names one", "标准", "" },
        { "model names two", nullptr, "[型号]“A100”对应2个产品，请在[规格]等栏中注明是哪一个后再保存！" },
    };
    for (const auto& c : cases)
        for (const PickingBill& b : kBills) {
            if (b.stock == 0)
                continue;   // the production bills do not ask for a product
            SCOPED_TRACE(std::string(b.name) + " " + c.what);
            sources();
            for (const char* t : { "Order_Item", "Make_Item" })
                conn().exec(QStringLiteral("UPDATE %1 SET P_ID = NULL, Spec = :s").arg(QLatin1String(t)),
                            { { QStringLiteral("s"), c.sourceSpec ? QVariant(QString::fromUtf8(c.sourceSpec)) : QVariant() } });
            const std::unique_ptr<framework::TfrmBase2> bill = pickedBill(*this, b);
            ASSERT_TRUE(bill);
            bill->AdoItem.edit();
            bill->AdoItem.setValue(QStringLiteral("Qty"), 5.0);
            bill->AdoItem.post();
            if (*c.refusal) {
                prompter.expectMessage(QString::fromUtf8(c.refusal));
                ASSERT_TRUE(bill->runTool(QStringLiteral("bbSave")));
                EXPECT_EQ(prompter.pending(), 0);
                EXPECT_TRUE(bill->editing());
                EXPECT_EQ(storedLines(b.item, QStringLiteral(" WHERE ListNO NOT IN ('M1', 'P1')")), Lines());
                bill->AdoItem.edit();
                bill->AdoItem.setValue(QStringLiteral("Spec"), QStringLiteral("加宽"));
                bill->AdoItem.post();
            }
            saveAndAudit(*bill, b.name);
            const int product = *c.refusal ? a100wide : a100;
            EXPECT_EQ(storedLines(b.item, QStringLiteral(" WHERE ListNO NOT IN ('M1', 'P1')")),
                      (Lines{ { QStringLiteral("A100"), { { product, 5 } } } }));
            EXPECT_EQ(prompter.pending(), 0);
        }
}

} // namespace
