// A line picked from a batch (选取库存明细...) is that batch's material, in
// every window with the batch pick: its material typed over at the cell goes
// back with a word (its quantity untouched), the material picker does not
// open for it, and what is stored still names the batch of its material. A
// typed line beside it takes any material. The line's own material typed
// again leaves any line as it is, in every window and from every pick.

#include "ReturnsFixture.h"

#include "materials/GoodsOutTW.h"
#include "materials/QuotaPicker.h"
#include "materials/StockModel.h"
#include "materials/StockPickers.h"

#include <functional>
#include <memory>

using namespace returnstest;

namespace {

struct BatchWindow {
    const char* name;
    QString lineTable;
    std::function<std::unique_ptr<materials::TfrmOutgoingBill>(Returns&)> make;
};

const QList<BatchWindow>& batchWindows()
{
    static const QList<BatchWindow> windows = {
        { "领料出库", QStringLiteral("GoodsOut_Item"),
          [](Returns& t) { return std::unique_ptr<materials::TfrmOutgoingBill>(t.newBill<materials::TfrmGoodsOut>()); } },
        { "物料调拨", QStringLiteral("GoodsMove_Item"),
          [](Returns& t) {
              return std::unique_ptr<materials::TfrmOutgoingBill>(t.newTransfer(QStringLiteral("A"), QStringLiteral("B")));
          } },
        { "托外出库", QStringLiteral("GoodsOutTW_Item"),
          [](Returns& t) { return std::unique_ptr<materials::TfrmOutgoingBill>(t.newBill<materials::TfrmGoodsOutTW>()); } },
    };
    return windows;
}

struct BatchLines : Returns {
    BatchLines()
    {
        testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, materials::TfrmGoodsOutTW::ModuleNo,
                                       QStringLiteral("11111111111"));
        l.dm().sys.isGetGInID = true;
    }

    // 选取库存明细... with the batch of the code ticked (it has one).
    void pickBatches(framework::TfrmBase2& f, const QString& code)
    {
        pickOne(f, QStringLiteral("bbGetMX"), QStringLiteral("GetDataGInID"), ofCode(code), [](const db::Dataset&) { return true; });
    }
    // A batch picker's filters: every day, materials whose code holds code.
    static std::function<void(framework::TfrmGetBase1&)> ofCode(const QString& code)
    {
        return [code](framework::TfrmGetBase1& p) {
            p.setFilterText(QStringLiteral("cbDate"), QStringLiteral("0"));
            p.setFilterText(QStringLiteral("edCode"), code);
        };
    }

    // What an outside issue needs besides: the material expected back.
    static void expectBack(framework::TfrmBase2& f)
    {
        db::Dataset& i = f.AdoItem;
        if (!i.hasField(QStringLiteral("GoodsNO1")) || i.asInt(QStringLiteral("GoodsNO1")) != 0)
            return;
        i.edit();
        i.setValue(QStringLiteral("GoodsNO1"), 1);
        i.setValue(QStringLiteral("Qty1"), i.asFloat(QStringLiteral("Qty")));
        i.post();
    }

    // One pick through the window's tool: the picker (dialog) is shown, prepare
    // sets its filters, the rows wanted are ticked (one is expected).
    void pickOne(framework::TfrmBase2& f, const QString& tool, const QString& dialog,
                 const std::function<void(framework::TfrmGetBase1&)>& prepare, const std::function<bool(const db::Dataset&)>& wanted)
    {
        prompter().expectDialog(dialog, [&](core::DialogForm& form) {
            auto& p = dynamic_cast<framework::TfrmGetBase1&>(form);
            if (prepare)
                prepare(p);
            p.bbFindExecute();
            int ticked = 0;
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (wanted(p.AdoGetData)) {
                    p.AdoGetData.edit();
                    p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
                    p.AdoGetData.post();
                    ++ticked;
                }
            EXPECT_EQ(ticked, 1);
            p.bbOKExecute();
            return true;
        });
        ASSERT_TRUE(f.runTool(tool));
        EXPECT_EQ(prompter().pending(), 0);
    }

    void clearBills()
    {
        for (const char* t : { "GoodsOut_Master", "GoodsOut_Item", "GoodsOut_Detail", "GoodsOutAll_Detail", "GoodsMove_Master",
                               "GoodsMove_Item", "GoodsOutTW_Master", "GoodsOutTW_Item" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }

    // Stored lines naming a batch that is not there, or not of their material.
    int linesOffTheirBatch(const QString& table)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 i WHERE COALESCE(i.GIN_ID, 0) <> 0 AND NOT EXISTS"
                                    " (SELECT 1 FROM V_GoodsInAll b WHERE b.GIN_ID = i.GIN_ID AND b.GoodsNO = i.GoodsNO)")
                         .arg(table));
    }
    // Charge rows whose line is not stored.
    int chargesWithoutLine()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail c WHERE NOT EXISTS (SELECT 1 FROM GoodsOut_Item i"
                                    " WHERE i.ListNO = c.ListNO AND i.DetailNO2 = c.DetailNO2) AND NOT EXISTS (SELECT 1 FROM GoodsMove_Item i"
                                    " WHERE i.ListNO = c.ListNO AND i.DetailNO2 = c.DetailNO2) AND NOT EXISTS (SELECT 1 FROM GoodsOutTW_Item i"
                                    " WHERE i.ListNO = c.ListNO AND i.DetailNO2 = c.DetailNO2)"));
    }
};

} // namespace

// A batch of M002 10 picked; M001 (of which the depot holds 1.5) typed into
// its code, its name or its number: the line stays M002 10 and the clerk is
// told; its ellipsis opens no picker. Saved, edited again, it still keeps
// the batch's material; a typed line takes M001 and the depot's 1.5.
TEST_F(BatchLines, ABatchLineKeepsItsBatchsMaterialAtTheCellInEveryWindowWithTheBatchPick)
{
    struct Typed {
        const char* field;
        QVariant value;
    };
    const QList<Typed> typedOver { { "GoodsNO_BM", QStringLiteral("M001") }, { "GoodsName", QStringLiteral("牛皮") }, { "GoodsNO", 1 } };
    const QString word = QStringLiteral("选取的库存明细行不能修改[物料]！");
    const QList<qint64> r1 = l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 2, 10, {}, 3.0 }, { 1, 1.5, {}, 2.0 } });
    const qint64 batch = materials::batchId(materials::BatchSource::GoodsIn, r1.first());
    for (const BatchWindow& w : batchWindows()) {
        SCOPED_TRACE(w.name);
        auto f = w.make(*this);
        db::Dataset& i = f->AdoItem;
        pickBatches(*f, QStringLiteral("M002"));
        ASSERT_EQ(i.recordCount(), 1);
        ASSERT_EQ(i.value(QStringLiteral("GIN_ID")).toLongLong(), batch);
        auto expectBatchLine = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(i.value(QStringLiteral("GIN_ID")).toLongLong(), batch);
            EXPECT_EQ(i.asInt(QStringLiteral("GoodsNO")), 2);
            EXPECT_EQ(i.asString(QStringLiteral("GoodsNO_BM")), QStringLiteral("M002"));
            EXPECT_EQ(i.asString(QStringLiteral("GoodsName")), QStringLiteral("布料"));
            EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Qty")), 10);
        };
        for (const Typed& c : typedOver) {
            SCOPED_TRACE(c.field);
            prompter().expectMessage(word);
            i.edit();
            i.setValue(QLatin1String(c.field), c.value);
            i.post();
            EXPECT_EQ(prompter().pending(), 0);
            expectBatchLine("new line, typed over");
        }
        prompter().expectMessage(word);
        i.edit();
        f->GoodsButtonClick();
        i.post();
        EXPECT_EQ(prompter().pending(), 0);
        expectBatchLine("the ellipsis");

        // A typed line beside it takes M001, proposing the depot's stock of it.
        i.append();
        i.setValue(QStringLiteral("ListNO"), listNO(*f));
        i.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M001"));
        EXPECT_EQ(i.asInt(QStringLiteral("GoodsNO")), 1);
        EXPECT_EQ(i.asString(QStringLiteral("GoodsName")), QStringLiteral("牛皮"));
        i.setValue(QStringLiteral("Qty"), 1.5);
        i.post();
        for (i.first(); !i.eof(); i.next())
            expectBack(*f);
        ASSERT_TRUE(saved(*f)) << prompter().messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = '%2' AND GoodsNO = 2 AND GIN_ID = %3")
                            .arg(w.lineTable, listNO(*f))
                            .arg(batch)),
                  1);
        EXPECT_EQ(charges(listNO(*f)).value(batch), 10);

        // Stored and edited again, it keeps the material as read.
        f->bbEditClick();
        ASSERT_TRUE(i.locate(QStringLiteral("GIN_ID"), batch));
        prompter().expectMessage(word);
        i.edit();
        i.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M001"));
        i.post();
        expectBatchLine("stored, typed over");
        EXPECT_TRUE(saved(*f));
        EXPECT_EQ(prompter().pending(), 0);
        EXPECT_EQ(linesOffTheirBatch(w.lineTable), 0);
        EXPECT_EQ(chargesWithoutLine(), 0);
        // The next window picks the batch whole again.
        clearBills();
    }
}

// The line's own material typed again - its code with a space after it, its
// name, its number - leaves the line as it is: the quantity the pick gave it,
// or the one the clerk typed since, is not replaced by the depot's stock (15
// of M002), nor its price by the material's cost price, and the save stores
// it (the stock test off). Every pick form of the windows that have one; a
// stock total picked and a typed line, which name no source, alike.
TEST_F(BatchLines, ALinesOwnMaterialTypedAgainLeavesTheLineAsItIsWhateverPickMadeIt)
{
    // Depot A holds 15 of M002: R1 10 received on a purchase line, R2 5.
    const qint64 sp = purchaseLine(30, 3.0, false, false, 2);
    const qint64 r1 = l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 2, 10, {}, 3.0 } }).first();
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 2), { { 2, 5, {}, 3.0 } });
    conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET spID = %1, GoodsNO_BM = 'M002', GoodsName = '布料', Unit = 'M' WHERE ID = %2")
                    .arg(sp)
                    .arg(r1));
    const qint64 batch = materials::batchId(materials::BatchSource::GoodsIn, r1);
    // A requirement line of 6 M002 to issue against.
    conn().exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, Qty, SaleOrder, ProductNO) VALUES ('MR1', 2, 6, 'SO1', 'P100')"));
    conn().exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, DetailNO, MRID) VALUES ('P1', 1, %1)")
                    .arg(conn().scalar(QStringLiteral("SELECT MAX(ID) FROM MaterielRequirement_Item")).toLongLong()));
    // A material taken again would bring this price.
    conn().exec(QStringLiteral("UPDATE Goods SET CostPrice = 7 WHERE GoodsNO = 2"));

    using Make = std::function<std::unique_ptr<materials::TfrmOutgoingBill>(BatchLines&)>;
    const Make issue = [](BatchLines& t) { return std::unique_ptr<materials::TfrmOutgoingBill>(t.newBill<materials::TfrmGoodsOut>()); };
    const Make transfer = [](BatchLines& t) {
        return std::unique_ptr<materials::TfrmOutgoingBill>(t.newTransfer(QStringLiteral("A"), QStringLiteral("B")));
    };
    const Make outside = [](BatchLines& t) { return std::unique_ptr<materials::TfrmOutgoingBill>(t.newBill<materials::TfrmGoodsOutTW>()); };
    const Make toSupplier = [](BatchLines& t) { return std::unique_ptr<materials::TfrmOutgoingBill>(t.newBill<materials::TfrmGoodsReIN>()); };
    const Make sale = [](BatchLines& t) { return std::unique_ptr<materials::TfrmOutgoingBill>(t.newSale()); };
    auto noDate = [](framework::TfrmGetBase1& p) { p.setFilterText(QStringLiteral("cbDate"), QStringLiteral("0")); };
    const auto ofM002 = ofCode(QStringLiteral("M002"));
    auto isBatch = [batch](const db::Dataset& r) { return r.value(QStringLiteral("GIN_ID")).toLongLong() == batch; };
    auto isM002 = [](const db::Dataset& r) { return r.asInt(QStringLiteral("GoodsNO")) == 2; };
    auto isR1 = [r1](const db::Dataset& r) { return r.value(QStringLiteral("ID")).toLongLong() == r1; };

    struct Case {
        const char* window;
        const char* pick;              // the tool; empty: a typed line
        QString dialog;
        Make make;
        std::function<void(framework::TfrmGetBase1&)> prepare;
        std::function<bool(const db::Dataset&)> wanted;
        QString lineTable;
        double picked;                 // the quantity the pick (or the typed material) gives
        bool quotas = false;           // isUseGoodsRation
    };
    const QList<Case> cases {
        { "领料出库 选取库存明细", "bbGetMX", QStringLiteral("GetDataGInID"), issue, ofM002, isBatch, QStringLiteral("GoodsOut_Item"), 10 },
        { "领料出库 选取定额单", "bbSelect", QStringLiteral("GetData7"), issue, {}, isM002, QStringLiteral("GoodsOut_Item"), 6, true },
        { "领料出库 选取库存", "bbGetHZ", QStringLiteral("GetDataStockPD"), issue, {}, isM002, QStringLiteral("GoodsOut_Item"), 15 },
        { "物料调拨 选取库存明细", "bbGetMX", QStringLiteral("GetDataGInID"), transfer, ofM002, isBatch, QStringLiteral("GoodsMove_Item"), 10 },
        { "托外出库 选取库存明细", "bbGetMX", QStringLiteral("GetDataGInID"), outside, ofM002, isBatch, QStringLiteral("GoodsOutTW_Item"), 10 },
        { "厂商退货 选取采购入库单", "bbSelect", QStringLiteral("GetDataGIn"), toSupplier, noDate, isR1, QStringLiteral("GoodsOut_Item"), 10 },
        { "物料销售 typed", "", {}, sale, {}, {}, QStringLiteral("GoodsOut_Item"), 15 },
    };
    struct Typed {
        const char* field;
        QVariant value;
    };
    const QList<Typed> ownMaterial { { "GoodsNO_BM", QStringLiteral("M002 ") }, { "GoodsName", QStringLiteral("布料 ") }, { "GoodsNO", 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        l.dm().sys.isUseGoodsRation = c.quotas;
        auto f = c.make(*this);
        db::Dataset& i = f->AdoItem;
        if (*c.pick) {
            pickOne(*f, QString::fromLatin1(c.pick), c.dialog, c.prepare, c.wanted);
        } else {
            i.append();
            i.setValue(QStringLiteral("ListNO"), listNO(*f));
            i.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M002"));
            i.post();
        }
        ASSERT_EQ(i.recordCount(), 1);
        const QVariant link = i.value(QStringLiteral("GIN_ID"));
        const double price = i.asFloat(QStringLiteral("Price"));
        // A line tied to nothing takes its material through the look-up,
        // which finds it in its code in small letters too.
        auto names = [&i](const char* field) {
            return i.hasField(QLatin1String(field)) && !i.asString(QLatin1String(field)).trimmed().isEmpty()
                   && i.asString(QLatin1String(field)) != QLatin1String("0");
        };
        QList<Typed> typedAgain = ownMaterial;
        if (!names("GIN_ID") && !names("spID") && !names("WhereSQL"))
            typedAgain << Typed { "GoodsNO_BM", QStringLiteral("m002") };
        auto typeOwn = [&](double qty, const char* when) {
            SCOPED_TRACE(when);
            for (const Typed& t : typedAgain) {
                SCOPED_TRACE(t.field);
                i.edit();
                i.setValue(QLatin1String(t.field), t.value);
                i.post();
                EXPECT_EQ(prompter().pending(), 0);
                EXPECT_EQ(i.asInt(QStringLiteral("GoodsNO")), 2);
                EXPECT_EQ(i.asString(QStringLiteral("GoodsNO_BM")), QStringLiteral("M002"));
                EXPECT_EQ(i.asString(QStringLiteral("GoodsName")), QStringLiteral("布料"));
                EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Qty")), qty);
                EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Price")), price);
                EXPECT_EQ(i.value(QStringLiteral("GIN_ID")), link);
            }
        };
        typeOwn(c.picked, "as picked");
        i.edit();
        i.setValue(QStringLiteral("Qty"), 4.0);
        i.post();
        typeOwn(4, "the clerk's quantity");
        expectBack(*f);
        ASSERT_TRUE(saved(*f)) << prompter().messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(Qty) FROM %1 WHERE ListNO = '%2'").arg(c.lineTable, listNO(*f))), 4);
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE ListNO = '%1'").arg(listNO(*f))), 4);
        if (!link.isNull() && link.toLongLong() != 0)
            EXPECT_EQ(charges(listNO(*f)), (QMap<qint64, double> { { batch, 4 } }));
        clearBills();
    }
}
