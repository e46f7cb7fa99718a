// Stock-taking: the load from the book, the period checks, the audit's book
// values and book rows, the second audit, the lock between stock-takings,
// and the guard of a charged batch.

#include "OutsideFixture.h"

#include "core/StockChecks.h"
#include "db/ProcedureRegistry.h"
#include "materials/StockModel.h"

using namespace outsidetest;
using materials::TfrmGoodsCheck;

namespace {

struct StockTaking : ::testing::Test, Outside {
    double audited(int goodsNO, const QString& depot = QStringLiteral("A"))
    {
        return conn()
            .scalar(QStringLiteral("SELECT SUM(Sign * Qty) FROM V_GoodsStockMX WHERE State = 1 AND DepotNO = :d AND GoodsNO = :g"),
                    { { QStringLiteral("d"), depot }, { QStringLiteral("g"), goodsNO } })
            .toDouble();
    }
    // An open document of another kind holding material 1, at 09:00 of date.
    void openDocument(const QString& kind, const QString& depot, const QDate& date)
    {
        const QString master = kind + QStringLiteral("_Master");
        const QString depotField = kind == QLatin1String("GoodsMove") ? QStringLiteral("FromDepotNO") : QStringLiteral("DepotNO");
        conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, BillNO, State, %2, Create_Date) VALUES ('OPEN', 'OPEN', 0, :d, :t)")
                        .arg(master, depotField),
                    { { QStringLiteral("d"), depot }, { QStringLiteral("t"), at(date) } });
        conn().exec(QStringLiteral("INSERT INTO %1_Item (ListNO, GoodsNO) VALUES ('OPEN', 1)").arg(kind));
    }
    void dropDocument(const QString& kind, const QString& listNO)
    {
        for (const QString& t : { kind + QStringLiteral("_Item"), kind + QStringLiteral("_Master"), QStringLiteral("GoodsCheck_Detail") })
            conn().exec(QStringLiteral("DELETE FROM %1 WHERE ListNO = :l").arg(t), { { QStringLiteral("l"), listNO } });
    }
};

} // namespace

TEST_F(StockTaking, TheLoadTakesAuditedBookStockOfTheDepotUpToTheDayEnd)
{
    const QDate day(2024, 3, 20);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 }, { 2, 5, {}, 3.0 }, { 3, 4, {}, 5.0 } });
    l.outgoing(materials::OutgoingKind::Issue, QStringLiteral("A"), QDate(2024, 3, 2), { { 2, 5, {}, 1.0 }, { 3, 4, {}, 5.0 } }, false, {}, 1);
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), day, { { 1, 100, {}, 2.0 } }, 0);        // unaudited
    l.receipt(QStringLiteral("R3"), 1, QStringLiteral("A"), day.addDays(1), { { 1, 100, {}, 2.0 } }); // after the day
    l.receipt(QStringLiteral("R4"), 1, QStringLiteral("B"), day.addDays(1), { { 1, 7, {}, 2.0 } });

    auto f = newBill<TfrmGoodsCheck>(day);
    EXPECT_TRUE(f->toolState(QStringLiteral("BitBtn1")).enabled);
    // A new sheet keeps to the first category; a category no material has
    // loads nothing, and says so.
    EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("GoodsType")), QStringLiteral("皮料"));
    f->AdoMaster.setValue(QStringLiteral("GoodsType"), QStringLiteral("鞋%"));
    prompter().expectMessage(QStringLiteral("仓库[A]到2024-03-20为止没有物料类别“鞋%”的库存，没有生成盘点明细。"));
    f->BitBtn1Click();
    EXPECT_EQ(prompter().pending(), 0);
    EXPECT_EQ(f->AdoItem.recordCount(), 0);
    f->AdoMaster.setValue(QStringLiteral("GoodsType"), QStringLiteral("皮"));
    f->BitBtn1Click();
    db::Dataset& i = f->AdoItem;
    // 布料 is at 0 but worth 10 at the movements' prices; 成品鞋面 is at 0 and worth 0.
    ASSERT_EQ(i.recordCount(), 2);
    struct Want { const char* name; double qty; double price; double money; };
    const Want want[] = { { "布料", 0, 3, 0 }, { "牛皮", 10, 2, 20 } };
    for (int row = 1; row <= 2; ++row) {
        i.setRecNo(row);
        const Want& w = want[row - 1];
        EXPECT_EQ(i.asString(QStringLiteral("GoodsName")), QString::fromUtf8(w.name));
        EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("OriginalQty")), w.qty) << w.name;
        EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("OriginalPrice")), w.price) << w.name;
        EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Price")), w.price) << w.name;
        EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("OriginalMoney")), w.money) << w.name;
        EXPECT_TRUE(i.value(QStringLiteral("FactQty")).isNull());
    }
    i.setRecNo(2);
    i.setValue(QStringLiteral("FactQty"), 8.0);
    i.post();
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("PLQty")), -2);
    EXPECT_TRUE(saved(*f));
    EXPECT_FALSE(f->toolState(QStringLiteral("BitBtn1")).enabled);
    EXPECT_EQ(f->AdoMaster.asDateTime(QStringLiteral("Create_Date")), QDateTime(day, QTime(23, 59, 59)));

    // Nothing in the book of depot B at the day: the sheet stays as it was, and says so.
    auto g = newBill<TfrmGoodsCheck>(day, QStringLiteral("B"));
    countLine(*g, 1, 3.0);
    prompter().expectMessage(QStringLiteral("仓库[B]到2024-03-20为止没有物料类别“皮料”的库存"));
    g->BitBtn1Click();
    EXPECT_EQ(prompter().pending(), 0);
    ASSERT_EQ(g->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(g->AdoItem.asFloat(QStringLiteral("FactQty")), 3);
}

// A line typed into the sheet carries its book value as a loaded line does
// (the depot's stock at the book price, here R1's 2.00), shown and saved; the
// category chosen in the header still shows after 保存 and 审核.
TEST_F(StockTaking, ATypedLineIsValuedAsALoadedOneAndTheCategoryOutlastsTheAudit)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    auto f = newBill<TfrmGoodsCheck>(QDate(2024, 3, 20));
    f->AdoMaster.setValue(QStringLiteral("GoodsType"), QStringLiteral("皮"));
    countLine(*f, 1, 8.0);
    db::Dataset& i = f->AdoItem;
    i.first();
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("OriginalQty")), 10);
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("OriginalPrice")), 2);
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("OriginalMoney")), 20);
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("PLMoney")), 8 * 2 - 20);
    ASSERT_TRUE(saved(*f));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT OriginalPrice FROM GoodsCheck_Item")), 2);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT OriginalMoney FROM GoodsCheck_Item")), 20);
    EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("GoodsType")), QStringLiteral("皮"));
    audit(*f);
    ASSERT_EQ(f->AdoMaster.asInt(QStringLiteral("State")), 1);
    EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("GoodsType")), QStringLiteral("皮"));
}

// The sheet starts on the first category, a top category whose materials
// are kept in its sub-categories: the load counts them.
TEST_F(StockTaking, TheTopCategoryASheetStartsOnCountsItsSubCategories)
{
    conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('00', '原材料', 0)"));
    conn().exec(QStringLiteral("UPDATE GoodsType SET ParentID = (SELECT TypeID FROM GoodsType WHERE TypeNO = '00') WHERE TypeNO = '01'"));
    conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('02', '辅料', 0)"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });

    auto f = newBill<TfrmGoodsCheck>(QDate(2024, 3, 20));
    ASSERT_EQ(f->AdoMaster.asString(QStringLiteral("GoodsType")), QStringLiteral("原材料"));
    f->BitBtn1Click();
    ASSERT_EQ(f->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("OriginalQty")), 10);

    f->AdoMaster.setValue(QStringLiteral("GoodsType"), QStringLiteral("辅料"));
    prompter().expectMessage(QStringLiteral("没有物料类别“辅料”的库存"));
    f->BitBtn1Click();
    EXPECT_EQ(prompter().pending(), 0);
    EXPECT_EQ(f->AdoItem.recordCount(), 1) << "the sheet stays as it was";
}

TEST_F(StockTaking, EarlierOpenDocumentsOfItsMaterialsHoldTheAudit)
{
    const QDate day(2024, 3, 20);
    struct Case {
        const char* kind;
        const char* depot;
        int daysAfter;        // the open document's day relative to the stock-taking
        const char* refusal;  // empty: the audit goes through
    };
    const Case cases[] = {
        { "GoodsIN", "A", 0, "物料入库单在2024-3-20之前有未审核的单据，请先将其审核！" },
        { "GoodsIN", "A", 1, "" },
        { "GoodsIN", "B", 0, "" },
        { "GoodsOut", "A", 0, "物料出库单在2024-3-20之前有未审核的单据" },
        { "GoodsOutTW", "A", -3, "托外出库单在2024-3-20之前有未审核的单据" },
        { "GoodsMove", "B", 0, "物料调拨单在2024-3-20之前有未审核的单据" },
        { "GoodsCheck", "A", 0, "" },
        { "GoodsCheck", "A", -1, "物料盘点单在2024-3-19之前有未审核的单据" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(c.kind), QLatin1String(c.depot)).arg(c.daysAfter).toStdString());
        // Each case a day later than the last, so audited sheets of earlier cases never lock it.
        const QDate d = day.addDays(10 * n++);
        openDocument(QLatin1String(c.kind), QLatin1String(c.depot), d.addDays(c.daysAfter));
        auto f = stockTaking(d, { { 1, 5 } });
        const QString refusal = QString::fromUtf8(c.refusal).replace(QStringLiteral("2024-3-20"), d.toString(QStringLiteral("yyyy-M-d")))
                                    .replace(QStringLiteral("2024-3-19"), d.addDays(-1).toString(QStringLiteral("yyyy-M-d")));
        prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
        if (!refusal.isEmpty())
            prompter().expectMessage(refusal);
        f->bbCheckupClick();
        const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));
        EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), listNO), refusal.isEmpty() ? 1 : 0);
        dropDocument(QLatin1String(c.kind), QStringLiteral("OPEN"));
        if (!refusal.isEmpty())
            dropDocument(QStringLiteral("GoodsCheck"), listNO);
    }
}

TEST_F(StockTaking, TheAuditReadsTheBookAtTheDateAndASecondAuditChangesNothing)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 5), { { 1, 10, {}, 4.0 } });
    auto f = stockTaking(QDate(2024, 3, 20), { { 1, 18 }, { 2, 1 }, { 1, 3 } });
    const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));

    // The same material twice passes the save and is refused at audit.
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok)
        .expectMessage(QStringLiteral("物料[M001] 牛皮\r\n在盘点表中出现了多次，不允许重复输入！"));
    f->bbCheckupClick();
    EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), listNO), 0);
    f->AdoItem.setRecNo(3);
    f->bbDelClick();
    ASSERT_TRUE(saved(*f));
    TfrmGoodsCheck other(l.dm());
    other.open();
    ASSERT_TRUE(other.AdoMaster.locate(QStringLiteral("ListNO"), listNO));

    f->FormActivate();
    audit(*f);
    ASSERT_EQ(state(QStringLiteral("GoodsCheck_Master"), listNO), 1);
    auto line = [&](int goodsNO, const char* field) {
        return conn().scalar(QStringLiteral("SELECT %1 FROM GoodsCheck_Item WHERE ListNO = :l AND GoodsNO = :g").arg(QLatin1String(field)),
                             { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), goodsNO } });
    };
    // Value-weighted book price; a material without movement books 0 at price 0.
    EXPECT_DOUBLE_EQ(line(1, "OriginalQty").toDouble(), 20);
    EXPECT_DOUBLE_EQ(line(1, "OriginalPrice").toDouble(), 3);
    EXPECT_DOUBLE_EQ(line(1, "OriginalMoney").toDouble(), 60);
    EXPECT_DOUBLE_EQ(line(1, "PLQty").toDouble(), -2);
    EXPECT_EQ(line(1, "DetailNO").toInt(), 1);
    EXPECT_DOUBLE_EQ(line(2, "OriginalQty").toDouble(), 0);
    EXPECT_DOUBLE_EQ(line(2, "OriginalPrice").toDouble(), 0);
    EXPECT_DOUBLE_EQ(line(2, "PLQty").toDouble(), 1);
    EXPECT_EQ(line(2, "DetailNO").toInt(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Detail WHERE ListNO = '") + listNO + QStringLiteral("'")), 2);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Qty FROM GoodsCheck_Detail WHERE GoodsNO = 2")), 0);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Qty FROM GoodsCheck_Detail WHERE GoodsNO = 1")), 20);
    EXPECT_DOUBLE_EQ(audited(1), 18);
    EXPECT_DOUBLE_EQ(audited(2), 1);
    // No operation-log row for this audit.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE Operation LIKE '审核%'")), 0);

    // A second workstation that still shows the sheet open is refused, and
    // the sheet's own difference never enters its book.
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok).expectMessage(QStringLiteral("该单据已经审核，不能重复审核！"));
    other.FormActivate();
    other.bbCheckupClick();
    EXPECT_DOUBLE_EQ(line(1, "PLQty").toDouble(), -2);
    EXPECT_DOUBLE_EQ(audited(1), 18);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Detail")), 2);

    // Un-audit drops the book rows; a re-audit at an earlier date recomputes.
    f->FormActivate();
    unaudit(*f);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Detail")), 0);
    EXPECT_DOUBLE_EQ(line(1, "PLQty").toDouble(), -2);
    f->AdoMaster.edit();
    f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 3)));
    ASSERT_TRUE(saved(*f));
    // The sheet still shows the book of 03-20: the clerk is asked first.
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok)
        .expectMessage(QStringLiteral("物料[M001] 牛皮：盘点单上账面数量 20，现在账面数量 10；实盘数量 18，盈亏数量由 -2 变为 8"), core::Yes);
    f->bbCheckupClick();
    EXPECT_DOUBLE_EQ(line(1, "OriginalQty").toDouble(), 10);
    EXPECT_DOUBLE_EQ(line(1, "OriginalPrice").toDouble(), 2);
    EXPECT_DOUBLE_EQ(line(1, "PLQty").toDouble(), 8);
    EXPECT_DOUBLE_EQ(line(1, "FactQty").toDouble(), 18);
    EXPECT_DOUBLE_EQ(audited(1), 28);
}

TEST_F(StockTaking, AnAuditedStockTakingClosesItsDayForAnotherAndCannotThenBeUnaudited)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 }, { 2, 10, {}, 3.0 } });
    auto first = stockTaking(QDate(2024, 3, 20), { { 1, 9 } });
    audit(*first);
    auto second = stockTaking(QDate(2024, 3, 20), { { 2, 9 }, { 1, 9 } });
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok)
        .expectMessage(QStringLiteral("物料“牛皮(M001)”已盘点结存！\r\n盘点日期之前不允许再开单入账"));
    second->bbCheckupClick();
    EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), second->AdoMaster.asString(QStringLiteral("ListNO"))), 0);

    // Counted on the next day, the second goes through; the first is closed.
    second->AdoMaster.edit();
    second->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 21)));
    ASSERT_TRUE(saved(*second));
    audit(*second);
    EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), second->AdoMaster.asString(QStringLiteral("ListNO"))), 1);
    prompter().expectMessage(QStringLiteral("物料“牛皮(M001)”已盘点结存！\r\n不允许反审单据"));
    first->bbReCheckupClick();
    EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), first->AdoMaster.asString(QStringLiteral("ListNO"))), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Detail")), 3);
}

TEST_F(StockTaking, ALineWhoseBatchIsChargedKeepsItsLineAndItsSheet)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    auto f = stockTaking(QDate(2024, 3, 20), { { 1, 15 } });
    audit(*f);
    const qint64 id = f->AdoItem.value(QStringLiteral("ID")).toLongLong();
    l.outgoing(materials::OutgoingKind::Issue, QStringLiteral("A"), QDate(2024, 3, 22),
               { { 1, 2, {}, 2.0, materials::batchId(materials::BatchSource::GoodsCheck, id) } });
    f->FormActivate();
    // Un-audited, the sheet's batch would go: refused.
    prompter().expectMessage(QStringLiteral("真的要反审"), core::Ok)
        .expectMessage(QStringLiteral("物料“牛皮(M001)”的盘点盈余已被单据“OUT-1”领料出库，不可反审此单据！"));
    f->bbReCheckupClick();
    EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), f->AdoMaster.asString(QStringLiteral("ListNO"))), 1);
    // A sheet un-audited before that guard held keeps its charged line and itself.
    conn().exec(QStringLiteral("UPDATE GoodsCheck_Master SET State = 0"));
    f->AdoMaster.refresh();
    f->LoadBillDetail();
    f->FormActivate();
    prompter().expectMessage(materials::kBatchChargedMessage);
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(f->AdoItem.recordCount(), 1);
    if (f->editing())
        f->bbCancelClick();
    prompter().expectMessage(materials::kBatchChargedMessage);
    f->bbAlldelClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Item")), 1);

    // Once nothing is charged, the delete takes the sheet with its book rows.
    conn().exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail"));
    conn().exec(QStringLiteral("INSERT INTO GoodsCheck_Detail (ListNO, DetailNO, GoodsNO, Qty) VALUES (:l, 1, 1, 10)"),
                { { QStringLiteral("l"), f->AdoMaster.asString(QStringLiteral("ListNO")) } });
    prompter().expectMessage(QStringLiteral("真的要删除"), core::Yes);
    f->bbAlldelClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Item")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Detail")), 0);
}

TEST(StockTakingFlow, ReceiptIssueReturnTransferAndACountedSheetAddUpPerDepotBatchAndSize)
{
    Outside o(true);   // sizes S38 and S39
    using materials::OutgoingKind;
    const auto day = [](int d) { return QDate(2024, 3, d); };
    o.l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), day(1), { { 1, 10, { { "S38", 4 }, { "S39", 6 } }, 2.0 } });
    o.l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), day(2), { { 1, 6, { { "S38", 6 } }, 2.5 } });
    o.l.outgoing(OutgoingKind::Transfer, QStringLiteral("A"), day(3), { { 1, 3, { { "S39", 3 } }, 2.0 } }, true, QStringLiteral("B"), 1);
    o.l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), day(4), { { 1, 5, { { "S38", 5 } }, 2.0 } }, true, {}, 1);
    o.l.outgoing(OutgoingKind::ReturnToSupplier, QStringLiteral("A"), day(6), { { 1, 2, { { "S38", 2 } }, 2.0 } }, true, {}, 1);

    auto f = o.newBill<TfrmGoodsCheck>(day(7));
    f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    Outside::countLine(*f, 1, QVariant(), { { QStringLiteral("S38"), 3 }, { QStringLiteral("S39"), 2 } });
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("FactQty")), 5);   // the size total
    ASSERT_TRUE(o.saved(*f));
    const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));
    o.audit(*f);
    ASSERT_EQ(o.state(QStringLiteral("GoodsCheck_Master"), listNO), 1);

    // The book: 16 in, 3 moved, 5 issued, 2 returned; worth what the batches
    // hold (R1 39:3 at 2.00, R2 38:3 at 2.50), as 物料库存查询 values it: the
    // issue priced at 2.00 took one of R2 at 2.50.
    EXPECT_DOUBLE_EQ(o.scalar(QStringLiteral("SELECT OriginalQty FROM GoodsCheck_Item")), 6);
    EXPECT_DOUBLE_EQ(o.scalar(QStringLiteral("SELECT OriginalPrice FROM GoodsCheck_Item")), 2.25);
    EXPECT_DOUBLE_EQ(o.scalar(QStringLiteral("SELECT PLQty FROM GoodsCheck_Item")), -1);
    EXPECT_DOUBLE_EQ(o.scalar(QStringLiteral("SELECT S38 FROM GoodsCheck_Detail")), 3);
    EXPECT_DOUBLE_EQ(o.scalar(QStringLiteral("SELECT S39 FROM GoodsCheck_Detail")), 3);

    struct Row { const char* depot; const char* column; double want; };
    for (const Row& r : { Row { "A", "Qty", 5 }, Row { "A", "S38", 3 }, Row { "A", "S39", 2 }, Row { "B", "Qty", 3 },
                          Row { "B", "S39", 3 } })
        EXPECT_DOUBLE_EQ(o.conn()
                             .scalar(QStringLiteral("SELECT SUM(Sign * %1) FROM V_GoodsStockMX WHERE State = 1 AND DepotNO = :d")
                                         .arg(QLatin1String(r.column)),
                                     { { QStringLiteral("d"), QLatin1String(r.depot) } })
                             .toDouble(),
                         r.want)
            << r.depot << " " << r.column;
    // The loss (39 one short) left R1, which held 39 at 2.00: the sheet has
    // no batch of its own, and its difference is worth what it took.
    const qint64 id = o.conn().scalar(QStringLiteral("SELECT ID FROM GoodsCheck_Item")).toLongLong();
    EXPECT_DOUBLE_EQ(o.l.remainder(materials::batchId(materials::BatchSource::GoodsCheck, id)), 0);
    EXPECT_DOUBLE_EQ(o.scalar(QStringLiteral("SELECT PLAmount FROM GoodsCheck_Item")), -2.0);

    auto rows = db::ProcedureRegistry::instance().run(
        o.conn(), QStringLiteral("JXC"),
        { { QStringLiteral("@DepotNO"), QStringLiteral("A") }, { QStringLiteral("@StartDate"), day(3) }, { QStringLiteral("@EndDate"), day(7) } });
    ASSERT_EQ(rows->recordCount(), 1);
    rows->first();
    EXPECT_DOUBLE_EQ(rows->asFloat(QStringLiteral("SCQty")), -1);
    EXPECT_DOUBLE_EQ(rows->asFloat(QStringLiteral("SCMoney")), -2.0);   // at the price of the batch it took
    EXPECT_DOUBLE_EQ(rows->asFloat(QStringLiteral("EMoney")), 2 * 2.0 + 3 * 2.5);
    EXPECT_DOUBLE_EQ(rows->asFloat(QStringLiteral("EQty")), 5);
}

TEST(StockTakingFlow, ALineCountedInTotalOnlyKeepsTheBookSizes)
{
    // Soles received by size; one sheet counts them in total only (as many
    // as booked, then one short), another counts none left.
    struct Case {
        const char* what;
        QVariant counted;
        double qty, s38, s39;   // the stock after the audit
    };
    const Case cases[] = {
        { "as booked", 10.0, 10, 4, 6 },
        { "one short", 9.0, 9, 4, 6 },   // which size is short is not known: the sizes stay
        { "none left", 0.0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        Outside o(true);   // sizes S38 and S39
        o.l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, { { "S38", 4 }, { "S39", 6 } }, 2.0 } });
        auto f = o.newBill<TfrmGoodsCheck>(QDate(2024, 3, 7));
        f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        Outside::countLine(*f, 1, c.counted);
        ASSERT_TRUE(o.saved(*f)) << c.what;
        o.audit(*f);
        ASSERT_EQ(o.count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Master WHERE State = 1")), 1) << c.what;
        const auto stock = [&](const char* column, const char* view) {
            return o.scalar(QStringLiteral("SELECT SUM(%1) FROM %2 WHERE State = 1")
                                .arg(QLatin1String(column), QLatin1String(view)));
        };
        EXPECT_DOUBLE_EQ(stock("Sign * Qty", "V_GoodsStockMX"), c.qty) << c.what;
        EXPECT_DOUBLE_EQ(stock("Sign * S38", "V_GoodsStockMX"), c.s38) << c.what;
        EXPECT_DOUBLE_EQ(stock("Sign * S39", "V_GoodsStockMX"), c.s39) << c.what;
        // The batches (the receipt and the sheet's own) hold the same sizes,
        // less what the loss took off them.
        const auto taken = [&](const char* column) {
            return o.scalar(QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM GoodsOutAll_Detail").arg(QLatin1String(column)));
        };
        EXPECT_DOUBLE_EQ(stock("S38", "V_GoodsInAll") - taken("S38"), c.s38) << c.what;
        EXPECT_DOUBLE_EQ(stock("S39", "V_GoodsInAll") - taken("S39"), c.s39) << c.what;
        EXPECT_DOUBLE_EQ(stock("Qty", "V_GoodsInAll") - taken("Qty"), c.qty) << c.what;
    }
}

// R1 of 03-01: M001 20 as 38:10 39:10. A sheet of 03-20 (loaded by 生成盘点单,
// or typed) counts M001 as its book stood, and is saved. Then an issue of
// 38:5 and a receipt of 39:5, both of 03-15, are audited: the book is still
// 20, but 38:5 39:15 by size. A sheet counting by size would book 38 +5 and
// 39 -5 the clerk never saw: the audit asks first, naming the sizes; 否 books
// nothing, 是 books the count at the book now. A sheet counting the total
// only books no size: nothing to ask. The sheet keeps the book it booked:
// un-audited, and the book moved by size once more, it is asked again.
TEST(StockTakingFlow, TheAuditAsksWhenTheBookMovedInItsSizesOnly)
{
    const Sizes counted { { QStringLiteral("S38"), 10 }, { QStringLiteral("S39"), 10 } };
    const QString moved = QStringLiteral("物料[M001] 牛皮：盘点单上账面数量 20，现在账面数量 20；实盘数量 20，盈亏数量由 0 变为 0；"
                                         "38码账面数量由 10 变为 5，盈亏由 0 变为 5；39码账面数量由 10 变为 15，盈亏由 0 变为 -5\n");
    const struct Case {
        const char* what;
        bool load;      // 生成盘点单, else typed
        bool bySizes;   // counted 38:10 39:10, else 20 in total
        int answer;     // to the question (0: none asked)
        double s38, s39;   // the audited stock after the audit
    } cases[] = {
        { "生成盘点单，否", true, true, core::No, 5, 15 },
        { "手工录入，是", false, true, core::Yes, 10, 10 },
        { "只盘总数", true, false, 0, 5, 15 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outside o(true);
        o.l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 20, counted, 2.0 } });
        auto f = o.newBill<TfrmGoodsCheck>(QDate(2024, 3, 20));
        f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        if (c.load) {
            f->BitBtn1Click();
            ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("GoodsNO"), 1));
            f->AdoItem.edit();
            if (c.bySizes)
                for (auto it = counted.cbegin(); it != counted.cend(); ++it)
                    f->AdoItem.setValue(it.key(), it.value());
            f->AdoItem.setValue(QStringLiteral("FactQty"), 20.0);
            f->AdoItem.post();
        } else {
            Outside::countLine(*f, 1, 20.0, c.bySizes ? counted : Sizes {});
        }
        ASSERT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("OriginalQty")), 20);
        ASSERT_TRUE(o.saved(*f));
        o.l.outgoing(materials::OutgoingKind::Issue, QStringLiteral("A"), QDate(2024, 3, 15), { { 1, 5, { { QStringLiteral("S38"), 5 } }, 2.0 } },
                     true, {}, 1);
        o.l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 15), { { 1, 5, { { QStringLiteral("S39"), 5 } }, 2.0 } });

        o.prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
        if (c.answer != 0)
            o.prompter().expectMessage(moved, c.answer);
        f->bbCheckupClick();
        EXPECT_EQ(o.prompter().pending(), 0);
        const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));
        EXPECT_EQ(o.state(QStringLiteral("GoodsCheck_Master"), listNO), c.answer == core::No ? 0 : 1);
        const auto audited = [&](const char* field) {
            return o.scalar(QStringLiteral("SELECT SUM(Sign * %1) FROM V_GoodsStockMX WHERE State = 1 AND DepotNO = 'A' AND GoodsNO = 1")
                                .arg(QLatin1String(field)));
        };
        EXPECT_DOUBLE_EQ(audited("Qty"), 20);
        EXPECT_DOUBLE_EQ(audited("S38"), c.s38);
        EXPECT_DOUBLE_EQ(audited("S39"), c.s39);
        if (c.answer != core::Yes)
            continue;

        // Un-audited, the sheet still shows the book it booked: 38:5 39:15.
        o.unaudit(*f);
        o.l.outgoing(materials::OutgoingKind::Issue, QStringLiteral("A"), QDate(2024, 3, 16), { { 1, 2, { { QStringLiteral("S38"), 2 } }, 2.0 } },
                     true, {}, 1);
        o.l.receipt(QStringLiteral("R3"), 1, QStringLiteral("A"), QDate(2024, 3, 16), { { 1, 2, { { QStringLiteral("S39"), 2 } }, 2.0 } });
        o.prompter()
            .expectMessage(QStringLiteral("真的要审核"), core::Ok)
            .expectMessage(QStringLiteral("38码账面数量由 5 变为 3，盈亏由 5 变为 7；39码账面数量由 15 变为 17，盈亏由 -5 变为 -7\n"), core::Yes);
        f->bbCheckupClick();
        EXPECT_EQ(o.prompter().pending(), 0);
        EXPECT_EQ(o.state(QStringLiteral("GoodsCheck_Master"), listNO), 1);
        EXPECT_DOUBLE_EQ(audited("S38"), 10);
        EXPECT_DOUBLE_EQ(audited("S39"), 10);
    }
}
