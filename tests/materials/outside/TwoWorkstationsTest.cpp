// Two workstations on one material ledger, each on its own connection:
// an incoming line (a batch) deleted in one window while the other
// workstation charges that batch, and a stock-taking audited after another
// workstation added a line to it. What is stored decides, inside the
// transaction of the delete or the audit: no charge is left on a batch that
// is gone, and every line of an audited stock-taking is booked at its day.

#include "OutsideFixture.h"
#include "fixtures/WhileAsked.h"
#include "fixtures/Workstations.h"
#include "materials/GoodsMove.h"
#include "materials/StockModel.h"

#include <functional>
#include <memory>
#include <utility>

using namespace outsidetest;
using materials::BatchSource;

namespace {

using testsupport::WhileAsked;

struct TwoWorkstations : ::testing::Test, Outside {
    TwoWorkstations()
    {
        conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (2, '加工厂乙', 'JGCY', 0)"));
        testsupport::grantModuleRights(l.conn(), l.dm().CurrentUserId, materials::TfrmGoodsMove::ModuleNo, QStringLiteral("11111111111"));
    }

    // On another workstation: an issue from depot A of qty of the batch
    // ginId (its material goodsNO; 0: spread over the batches), saved and,
    // when asked, audited; its ListNO.
    QString chargeElsewhere(int goodsNO, qint64 ginId, double qty, bool audited = false)
    {
        testsupport::Workstation w(l.mdb, 1);
        testsupport::ScriptedPrompter other;
        w.dm.prompter = &other;
        materials::TfrmGoodsOut f(w.dm);
        f.open();
        f.bbAddListClick();
        f.AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 20)));
        f.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        f.AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
        addLine(f, goodsNO, qty, 1.0);
        if (ginId != 0) {
            f.AdoItem.edit();
            f.AdoItem.setValue(QStringLiteral("GIN_ID"), ginId);
            f.AdoItem.post();
        }
        f.bbSaveClick();
        EXPECT_FALSE(f.editing());
        if (ginId != 0) {
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail WHERE GIN_ID = %1").arg(ginId)), 1);
        }
        if (audited) {
            other.expectMessage(QStringLiteral("真的要审核"), core::Ok);
            f.bbCheckupClick();
            EXPECT_EQ(state(QStringLiteral("GoodsOut_Master"), f.AdoMaster.asString(QStringLiteral("ListNO"))), 1);
        }
        return f.AdoMaster.asString(QStringLiteral("ListNO"));
    }

    QString issueBillNO(const QString& listNO)
    {
        return conn().scalar(QStringLiteral("SELECT BillNO FROM GoodsOut_Master WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } }).toString();
    }

    // A batch as stored: material, depot and quantity ("" when gone).
    QString batch(qint64 ginId)
    {
        const auto rows = conn().rows(QStringLiteral("SELECT GoodsNO, DepotNO, Qty FROM V_GoodsInAll WHERE GIN_ID = :g"),
                                      { { QStringLiteral("g"), ginId } });
        if (rows.empty())
            return {};
        const QVariantMap& r = rows.front();
        return QStringLiteral("%1/%2/%3")
            .arg(materials::ColumnValue(r, QStringLiteral("GoodsNO")).toInt())
            .arg(materials::ColumnValue(r, QStringLiteral("DepotNO")).toString().trimmed())
            .arg(materials::ColumnValue(r, QStringLiteral("Qty")).toDouble());
    }

    // What holds after every step: each charge is on a batch still there,
    // of the material and in the depot of the line charged to it; no batch
    // is charged beyond it and no depot holds less than nothing.
    void expectCovered()
    {
        const QString charges = QStringLiteral(
            "SELECT c.GIN_ID, i.GoodsNO, m.DepotNO FROM GoodsOutAll_Detail c INNER JOIN GoodsOut_Item i ON i.ListNO = c.ListNO"
            " AND i.DetailNO2 = c.DetailNO2 INNER JOIN GoodsOut_Master m ON m.ListNO = c.ListNO"
            " UNION ALL SELECT c.GIN_ID, i.GoodsNO, m.FromDepotNO FROM GoodsOutAll_Detail c INNER JOIN GoodsMove_Item i ON i.ListNO = c.ListNO"
            " AND i.DetailNO2 = c.DetailNO2 INNER JOIN GoodsMove_Master m ON m.ListNO = c.ListNO"
            " UNION ALL SELECT c.GIN_ID, i.GoodsNO, m.DepotNO FROM GoodsOutAll_Detail c INNER JOIN GoodsOutTW_Item i ON i.ListNO = c.ListNO"
            " AND i.DetailNO2 = c.DetailNO2 INNER JOIN GoodsOutTW_Master m ON m.ListNO = c.ListNO");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (") + charges
                        + QStringLiteral(") c WHERE NOT EXISTS (SELECT 1 FROM V_GoodsInAll a WHERE a.GIN_ID = c.GIN_ID AND a.GoodsNO = c.GoodsNO"
                                         " AND a.DepotNO = c.DepotNO)")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail")),
                  count(QStringLiteral("SELECT COUNT(*) FROM (") + charges + QStringLiteral(") c")));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM V_GoodsInAll a WHERE a.Qty < (SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c"
                                       " WHERE c.GIN_ID = a.GIN_ID) - 0.001")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT DepotNO, GoodsNO FROM V_GoodsStockMX GROUP BY DepotNO, GoodsNO"
                                       " HAVING SUM(Sign * Qty) < -0.001) s")),
                  0);
    }

    // On another workstation: the stock-taking listNO in 修改, changed and saved.
    void changeSheetElsewhere(const QString& listNO, const std::function<void(materials::TfrmGoodsCheck&)>& change)
    {
        testsupport::Workstation w(l.mdb, 1);
        testsupport::ScriptedPrompter other;
        w.dm.prompter = &other;
        materials::TfrmGoodsCheck f(w.dm);
        f.open();
        ASSERT_TRUE(f.AdoMaster.locate(QStringLiteral("ListNO"), listNO));
        f.bbEditClick();
        change(f);
        f.bbSaveClick();
        ASSERT_FALSE(f.editing());
    }

    void dropIssue(const QString& listNO)
    {
        for (const char* t : { "GoodsOutAll_Detail", "GoodsOut_Item", "GoodsOut_Master" })
            conn().exec(QStringLiteral("DELETE FROM %1 WHERE ListNO = :l").arg(QLatin1String(t)), { { QStringLiteral("l"), listNO } });
    }

    // Charge rows on a batch whose incoming line is gone.
    int chargesWithoutBatch()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail d WHERE d.GIN_ID > 0 AND d.GIN_ID NOT IN"
                                    " (SELECT ID + %1 FROM GoodsIN_Item UNION SELECT ID + %2 FROM GoodsMove_Item"
                                    " UNION SELECT ID + %3 FROM GoodsCheck_Item)")
                         .arg(materials::kGoodsInBatchOffset)
                         .arg(materials::kGoodsMoveBatchOffset)
                         .arg(materials::kGoodsCheckBatchOffset));
    }

    // Picks every row the outside-processing receipt's picker offers.
    void pickAll(materials::TfrmGoodsINTW& f) { pickAll(f, prompter()); }
    static void pickAll(materials::TfrmGoodsINTW& f, testsupport::ScriptedPrompter& asked)
    {
        asked.expectDialog(QStringLiteral("GetData6"), [](core::DialogForm& form) {
            auto& p = dynamic_cast<materials::TfrmGetData6&>(form);
            p.bbFindExecute();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next()) {
                p.AdoGetData.edit();
                p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
                p.AdoGetData.post();
            }
            p.bbOKExecute();
            return true;
        });
        f.bbSelectExecute();
    }

    // The issue's M001 line issues qty.
    static void setIssued(materials::TfrmGoodsOutTW& f, double qty)
    {
        ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("GoodsNO"), 1));
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("Qty"), qty);
        f.AdoItem.post();
    }

    // An incoming bill whose line of material `goodsNO` is a batch in depot A.
    struct Kind {
        const char* name;
        BatchSource source;
        int goodsNO;
        std::function<std::unique_ptr<framework::TfrmBase2>()> make;   // saved, not editing
    };
    QList<Kind> kinds()
    {
        const auto typed = [this](auto made) {
            for (const auto& [goodsNO, qty] : { std::pair { 1, 50.0 }, std::pair { 2, 10.0 } }) {
                addLine(*made, goodsNO, qty, 2.0);
                if (made->Tag() == materials::TfrmGoodsMachining::ModuleNo) {   // what was handed out, and how
                    made->AdoItem.edit();
                    made->AdoItem.setValue(QStringLiteral("Qty1"), qty);
                    made->AdoItem.setValue(QStringLiteral("Processing"), QStringLiteral("冲孔"));
                    made->AdoItem.post();
                }
            }
            EXPECT_TRUE(saved(*made));
            return std::unique_ptr<framework::TfrmBase2>(std::move(made));
        };
        return {
            { "物料入库", BatchSource::GoodsIn, 1,
              [this, typed] { return typed(newBill<materials::TfrmGoodsIN>(QDate(2024, 3, 15))); } },
            { "车间退料", BatchSource::GoodsIn, 1,
              [this, typed] { return typed(newBill<materials::TfrmGoodsReOut>(QDate(2024, 3, 15))); } },
            { "材料外加工", BatchSource::GoodsIn, 1,
              [this, typed] { return typed(newBill<materials::TfrmGoodsMachining>(QDate(2024, 3, 15))); } },
            { "托外入库", BatchSource::GoodsIn, 3,
              [this] {
                  // One outside issue open at a time: the picker offers its line only.
                  conn().exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO IN (SELECT ListNO FROM GoodsOutTW_Master)"));
                  for (const char* t : { "GoodsINTW_Detail", "GoodsOutTW_Item", "GoodsOutTW_Master" })
                      conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
                  outsideIssue(QDate(2024, 3, 14), { { 1, 10, 2.0, 3, 6 } });
                  auto r = newBill<materials::TfrmGoodsINTW>(QDate(2024, 3, 15));
                  pickAll(*r);
                  EXPECT_EQ(r->AdoItem.recordCount(), 1);
                  EXPECT_TRUE(saved(*r));
                  return std::unique_ptr<framework::TfrmBase2>(std::move(r));
              } },
            { "物料调拨", BatchSource::GoodsMove, 1,
              [this] {
                  auto f = std::make_unique<materials::TfrmGoodsMove>(l.dm());
                  f->open();
                  f->bbAddListClick();
                  f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 15)));
                  f->AdoMaster.setValue(QStringLiteral("FromDepotNO"), QStringLiteral("B"));
                  f->AdoMaster.setValue(QStringLiteral("ToDepotNO"), QStringLiteral("A"));
                  addLine(*f, 1, 50, 2.0);
                  addLine(*f, 2, 10, 3.0);
                  EXPECT_TRUE(saved(*f));
                  return std::unique_ptr<framework::TfrmBase2>(std::move(f));
              } },
        };
    }
};

} // namespace

// A deletes the line of a batch nothing charges yet (the window lets it go),
// or presses 删除 on the whole bill and leaves the question open; B then
// saves an issue charged to that batch. A's save or delete is refused with
// the guard's words, and the line stays; once B's issue is gone, the same
// save or delete goes through.
TEST_F(TwoWorkstations, ABatchChargedMeanwhileStopsTheDeleteOfItsLine)
{
    l.receipt(QStringLiteral("R0"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 }, { 2, 100, {}, 3.0 } });
    l.receipt(QStringLiteral("R0B"), 1, QStringLiteral("B"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 }, { 2, 100, {}, 3.0 } });
    for (const Kind& kind : kinds()) {
        for (const bool wholeBill : { false, true }) {
            SCOPED_TRACE(std::string(kind.name) + (wholeBill ? " 删除" : " 删行"));
            const auto f = kind.make();
            ASSERT_FALSE(f->editing());
            const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));
            const int lines = f->AdoItem.recordCount();
            ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("GoodsNO"), kind.goodsNO));
            const qint64 line = f->AdoItem.value(QStringLiteral("ID")).toLongLong();
            const QString lineTable = kind.source == BatchSource::GoodsMove ? QStringLiteral("GoodsMove_Item") : QStringLiteral("GoodsIN_Item");
            const QString stored = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = %2").arg(lineTable).arg(line);
            QString issue;
            if (wholeBill) {
                WhileAsked asking(prompter(), QStringLiteral("真的要删除"),
                                  [&] { issue = chargeElsewhere(kind.goodsNO, materials::batchId(kind.source, line), 30); });
                l.dm().prompter = &asking;
                prompter().expectMessage(QStringLiteral("真的要删除"), core::Yes).expectMessage(materials::kBatchChargedMessage);
                f->bbAlldelClick();
                l.dm().prompter = &prompter();
                EXPECT_TRUE(asking.acted());
            } else {
                f->bbEditClick();
                ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("GoodsNO"), kind.goodsNO));
                f->AdoItem.remove();
                issue = chargeElsewhere(kind.goodsNO, materials::batchId(kind.source, line), 30);
                prompter().expectMessage(materials::kBatchChargedMessage);
                f->bbSaveClick();
                EXPECT_TRUE(f->editing());
                EXPECT_FALSE(f->AdoItem.locate(QStringLiteral("GoodsNO"), kind.goodsNO));
            }
            EXPECT_EQ(count(stored), 1);
            EXPECT_EQ(chargesWithoutBatch(), 0);

            // Nothing charged any more: the same step goes through.
            dropIssue(issue);
            if (wholeBill) {
                prompter().expectMessage(QStringLiteral("真的要删除"), core::Yes);
                f->bbAlldelClick();
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = '%2'").arg(lineTable, listNO)), 0);
            } else {
                f->bbSaveClick();
                EXPECT_FALSE(f->editing());
                EXPECT_EQ(count(stored), 0);
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = '%2'").arg(lineTable, listNO)), lines - 1);
            }
            EXPECT_EQ(chargesWithoutBatch(), 0);
        }
    }
}

// Each incoming kind's saved bill holds a batch of M001 (托外入库: of M003)
// in depot A; an issue of 03-20 saved on another workstation names it for
// all but 4 of it. The bill in 修改: its line lowered below the charge, its
// material changed, its (to-)depot changed to C, or its day moved past the
// issue's, is refused in words naming the issue, nothing stored, the edits
// kept; lowered to the charge, raised, or moved to the issue's day, it
// saves. Afterwards every charge is covered by a batch of its material in
// its depot, and no batch or depot is below 0.
TEST_F(TwoWorkstations, AChangeThatTakesFromAChargedBatchIsRefused)
{
    l.depot(QStringLiteral("C"));
    // Enough in depot B for every case's transfer to A.
    l.receipt(QStringLiteral("R0B"), 1, QStringLiteral("B"), QDate(2024, 3, 1), { { 1, 1000, {}, 2.0 }, { 2, 1000, {}, 3.0 } });
    enum class Op { LowerBelow, LowerToCharge, Raise, Material, Depot, DayPast, DayOfCharge };
    const struct Case {
        Op op;
        const char* name;
        bool refused;
    } cases[] = {
        { Op::LowerBelow, "数量少于已出库", true }, { Op::LowerToCharge, "数量等于已出库", false }, { Op::Raise, "数量增加", false },
        { Op::Material, "换物料", true },           { Op::Depot, "换仓库", true },
        { Op::DayPast, "日期晚于出库", true },      { Op::DayOfCharge, "日期等于出库", false },
    };
    for (const Kind& kind : kinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            const auto f = kind.make();
            ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("GoodsNO"), kind.goodsNO));
            const qint64 gin = materials::batchId(kind.source, f->AdoItem.value(QStringLiteral("ID")).toLongLong());
            const QString was = batch(gin);
            const double qty = f->AdoItem.asFloat(QStringLiteral("Qty"));
            ASSERT_EQ(was, QStringLiteral("%1/A/%2").arg(kind.goodsNO).arg(qty));
            const double charge = qty - 4;
            const QString issue = chargeElsewhere(kind.goodsNO, gin, charge);
            const QString material = kind.goodsNO == 1 ? QStringLiteral("物料“牛皮(M001)”") : QStringLiteral("物料“成品鞋面(M003)”");

            f->bbEditClick();
            ASSERT_TRUE(f->editing());
            ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("GoodsNO"), kind.goodsNO));
            const auto setLine = [&](const char* field, const QVariant& v) {
                f->AdoItem.edit();
                f->AdoItem.setValue(QLatin1String(field), v);
                f->AdoItem.post();
            };
            QString words = material + QStringLiteral("已被单据“") + issueBillNO(issue)
                            + QStringLiteral("”领料出库，不可修改此条记录的物料或仓库！");
            switch (c.op) {
            case Op::LowerBelow:
                setLine("Qty", charge - 1);
                words = material + QStringLiteral("已被单据“%1”领料出库%2，数量不能少于%2，不可修改此条记录！").arg(issueBillNO(issue)).arg(charge);
                break;
            case Op::LowerToCharge:
                setLine("Qty", charge);
                break;
            case Op::Raise:
                setLine("Qty", qty + 5);
                break;
            case Op::Material:
                setLine("GoodsNO", kind.goodsNO == 1 ? 2 : 1);
                break;
            case Op::Depot:
                f->AdoMaster.setValue(kind.source == BatchSource::GoodsMove ? QStringLiteral("ToDepotNO") : QStringLiteral("DepotNO"),
                                      QStringLiteral("C"));
                break;
            case Op::DayPast:
                f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 21)));
                words = material + QStringLiteral("已被单据“") + issueBillNO(issue)
                        + QStringLiteral("”于2024-3-20领料出库，日期不能晚于2024-3-20，不可修改此单据的日期！");
                break;
            case Op::DayOfCharge:
                f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 20)));
                break;
            }
            if (c.refused) {
                prompter().expectMessage(words);
                f->bbSaveClick();
                EXPECT_TRUE(!prompter().messages().isEmpty() && prompter().messages().back().icon == core::Icon::Warning);
                EXPECT_TRUE(f->editing());
                EXPECT_EQ(batch(gin), was);
                f->bbCancelClick();
            } else {
                f->bbSaveClick();
                EXPECT_FALSE(f->editing());
            }
            EXPECT_EQ(prompter().pending(), 0);
            expectCovered();
            dropIssue(issue);
        }
    }
}

// Depot A holds a receipt of M001 50 (not audited), nothing else of it; the
// stock test on. At the same moment one workstation corrects the receipt to
// 10 while another saves an issue of 30 spread over the depot's batches.
// Several rounds, whichever goes first: one of them is refused (the receipt
// in words naming the issue, the issue with the 10 left), and the batch and
// the depot are never below 0.
TEST_F(TwoWorkstations, AReceiptCorrectedWhileItsBatchIsIssuedNeverLeavesItBelowZero)
{
    l.dm().sys.isCheckGStockQty = true;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        for (const char* t : { "GoodsOutAll_Detail", "GoodsOut_Item", "GoodsOut_Master", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        const qint64 line = l.receipt(QStringLiteral("R9"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 50, {}, 2.0 } }, 0).first();
        const qint64 gin = materials::batchId(BatchSource::GoodsIn, line);
        bool saved[2] = { false, false };
        QStringList said[2];
        const QStringList errors = testsupport::RunTogether(l.mdb, 2, [&](testsupport::Workstation& w, int i,
                                                                          const std::function<void()>& release) {
            std::unique_ptr<framework::TfrmBase2> f;
            if (i == 0) {
                auto r = std::make_unique<materials::TfrmGoodsIN>(w.dm);
                r->open();
                if (!r->AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("R9")))
                    throw std::runtime_error("no R9");
                r->bbEditClick();
                r->AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
                r->AdoItem.locate(QStringLiteral("ID"), line);
                r->AdoItem.edit();
                r->AdoItem.setValue(QStringLiteral("Qty"), 10.0);
                r->AdoItem.post();
                f = std::move(r);
            } else {
                auto o = std::make_unique<materials::TfrmGoodsOut>(w.dm);
                o->open();
                o->bbAddListClick();
                o->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("CK-%1").arg(round));
                o->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 20)));
                o->AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
                o->AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
                addLine(*o, 1, 30, 2.0);
                f = std::move(o);
            }
            release();
            f->bbSaveClick();
            saved[i] = !f->editing();
            said[i] = w.prompter.texts;
        });
        ASSERT_EQ(errors, QStringList({ QString(), QString() }));
        ASSERT_NE(saved[0], saved[1]);
        if (saved[0]) {
            EXPECT_EQ(said[1], QStringList { QStringLiteral("库存不足，只剩余10M，请核对后再出库！") });
            EXPECT_EQ(batch(gin), QStringLiteral("1/A/10"));
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail")), 0);
        } else {
            EXPECT_EQ(said[0], QStringList { QStringLiteral("物料“牛皮(M001)”已被单据“CK-%1”领料出库30，数量不能少于30，不可修改此条记录！").arg(round) });
            EXPECT_EQ(batch(gin), QStringLiteral("1/A/50"));
            EXPECT_DOUBLE_EQ(l.remainder(gin), 20);
        }
        expectCovered();
    }
}

// Depot A holds M001 100 (R1 of 03-01); a stock-taking of 03-20 counts 110
// and is audited: a gain batch of 10. An issue saved on another workstation
// names that batch for 5, or takes 105 spread over the batches (R1's 100 and
// 5 of the gain), before 反审 is pressed or while its question is open. The
// 反审 is refused naming the issue: the sheet stays audited, no charge is
// left on a missing batch, depot A keeps 5 (or 105). Once the issue is
// gone, the 反审 goes through.
TEST_F(TwoWorkstations, AStockTakingWhoseGainIsChargedIsNotUnaudited)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 } });
    const struct Case {
        const char* name;
        bool named;
        bool whileAsked;
        double stockLeft;
    } cases[] = {
        { "选取盘盈批次 5", true, false, 105 },
        { "分摊 105", false, false, 5 },
        { "反审询问时选取盘盈批次 5", true, true, 105 },
        { "反审询问时分摊 105", false, true, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = stockTaking(QDate(2024, 3, 20), { { 1, 110 } });
        const QString sheetNO = sheet->AdoMaster.asString(QStringLiteral("ListNO"));
        audit(*sheet);
        ASSERT_EQ(state(QStringLiteral("GoodsCheck_Master"), sheetNO), 1);
        const qint64 gain = materials::batchId(BatchSource::GoodsCheck, sheet->AdoItem.value(QStringLiteral("ID")).toLongLong());
        ASSERT_EQ(batch(gain), QStringLiteral("1/A/10"));
        QString issue;
        const auto charge = [&] { issue = chargeElsewhere(1, c.named ? gain : 0, c.named ? 5 : 105); };
        if (!c.whileAsked)
            charge();
        sheet->FormActivate();
        WhileAsked asking(prompter(), QStringLiteral("真的要反审"), c.whileAsked ? std::function<void()>(charge) : std::function<void()>());
        l.dm().prompter = &asking;
        prompter().expectMessage(QStringLiteral("真的要反审"), core::Ok).expectMessage(QStringLiteral("的盘点盈余已被单据"));
        sheet->bbReCheckupClick();
        l.dm().prompter = &prompter();
        ASSERT_FALSE(issue.isEmpty());
        EXPECT_EQ(prompter().messages().back().text,
                  QStringLiteral("物料“牛皮(M001)”的盘点盈余已被单据“%1”领料出库，不可反审此单据！").arg(issueBillNO(issue)));
        EXPECT_EQ(prompter().messages().back().icon, core::Icon::Warning);
        EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), sheetNO), 1);
        EXPECT_EQ(batch(gain), QStringLiteral("1/A/10"));
        EXPECT_EQ(chargesWithoutBatch(), 0);
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(Sign * Qty) FROM V_GoodsStockMX WHERE DepotNO = 'A' AND GoodsNO = 1")), c.stockLeft);
        expectCovered();

        dropIssue(issue);
        unaudit(*sheet);
        EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), sheetNO), 0);
        EXPECT_EQ(batch(gain), QString());
        for (const char* t : { "GoodsCheck_Detail", "GoodsCheck_Item", "GoodsCheck_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }
}

// A's window shows the sheet of depot A on 03-20 (m1 counted 95); another
// workstation moves it to depot B, or to 03-21, or both, and saves. A's
// audit books what is stored and says which depot and day it booked at.
TEST_F(TwoWorkstations, TheAuditOfASheetMovedElsewhereNamesItsDepotAndDay)
{
    const QDate day(2024, 3, 20);
    for (const char* d : { "A", "B" })
        l.receipt(QStringLiteral("R%1").arg(QLatin1String(d)), 1, QLatin1String(d), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 } });
    const struct Case {
        const char* depot;
        QDate day;
        QString told;
    } cases[] = {
        { "B", day, QStringLiteral("盘点仓库：B仓（本窗口显示 A仓）\n") },
        { "A", day.addDays(1), QStringLiteral("盘点日期：2024-3-21（本窗口显示 2024-3-20）\n") },
        { "B", day.addDays(1), QStringLiteral("盘点仓库：B仓（本窗口显示 A仓）\n盘点日期：2024-3-21（本窗口显示 2024-3-20）\n") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        auto a = stockTaking(day, { { 1, 95 } });
        const QString listNO = a->AdoMaster.asString(QStringLiteral("ListNO"));
        changeSheetElsewhere(listNO, [&](materials::TfrmGoodsCheck& b) {
            b.AdoMaster.setValue(QStringLiteral("DepotNO"), QLatin1String(c.depot));
            b.AdoMaster.setValue(QStringLiteral("Create_Date"), at(c.day));
        });
        ASSERT_EQ(a->AdoMaster.asString(QStringLiteral("DepotNO")), QStringLiteral("A"));
        prompter()
            .expectMessage(QStringLiteral("真的要审核"), core::Ok)
            .expectMessage(QStringLiteral("该盘点单已被其他工作站修改，审核按保存的盘点数据记账：\n") + c.told + QStringLiteral("窗口已显示审核后的盘点数据。"),
                           core::Ok);
        a->bbCheckupClick();
        EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), listNO), 1);
        EXPECT_EQ(a->AdoMaster.asString(QStringLiteral("DepotNO")), QLatin1String(c.depot));
        // Booked in the stored depot: 100 there, 5 short.
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT PLQty FROM GoodsCheck_Item WHERE ListNO = '%1'").arg(listNO)), -5);
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(Sign * Qty) FROM V_GoodsStockMX WHERE State = 1 AND DepotNO = '%1' AND GoodsNO = 1")
                                    .arg(QLatin1String(c.depot))),
                         95);
        EXPECT_EQ(prompter().pending(), 0);
        for (const char* t : { "GoodsCheck_Detail", "GoodsCheck_Item", "GoodsCheck_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }
}

// A saved the sheet with m1 counted 95; B added m2 counted 90 on its own
// workstation; an issue of 20 of each, dated before the sheet's day, was
// audited since. A's audit books both lines as stored, at the sheet's day.
TEST_F(TwoWorkstations, TheAuditBooksTheSheetsLinesAsStoredAtItsDay)
{
    const QDate day(2024, 3, 20);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 }, { 2, 100, {}, 3.0 } });
    auto a = stockTaking(day, { { 1, 95 } });
    const QString listNO = a->AdoMaster.asString(QStringLiteral("ListNO"));
    changeSheetElsewhere(listNO, [](materials::TfrmGoodsCheck& b) { countLine(b, 2, 90.0); });
    l.outgoing(materials::OutgoingKind::Issue, QStringLiteral("A"), QDate(2024, 3, 10), { { 1, 20, {}, 2.0 }, { 2, 20, {}, 3.0 } },
               false, {}, 1);
    ASSERT_EQ(a->AdoItem.recordCount(), 1);   // A never read m2
    // A is asked about the books that moved, and told, with the figures
    // booked, of the line it never saw.
    prompter()
        .expectMessage(QStringLiteral("真的要审核"), core::Ok)
        .expectMessage(QStringLiteral("物料[M001] 牛皮：盘点单上账面数量 100，现在账面数量 80；实盘数量 95，盈亏数量由 -5 变为 15\n"
                                      "物料[M002] 布料：盘点单上账面数量 100，现在账面数量 80；实盘数量 90，盈亏数量由 -10 变为 10\n"),
                       core::Yes)
        .expectMessage(QStringLiteral("该盘点单已被其他工作站修改，审核按保存的盘点数据记账：\n"
                                      "物料[M002] 布料：实盘数量 90（本窗口没有这一行），账面数量 80，盈亏数量 10\n"
                                      "窗口已显示审核后的盘点数据。"));
    a->bbCheckupClick();
    EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), listNO), 1);
    struct Want { int goodsNO; double book, difference, stock; };
    for (const Want& w : { Want { 1, 80, 15, 95 }, Want { 2, 80, 10, 90 } }) {
        SCOPED_TRACE(w.goodsNO);
        const QVariantMap line = conn().rows(QStringLiteral("SELECT * FROM GoodsCheck_Item WHERE ListNO = :l AND GoodsNO = :g"),
                                             { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), w.goodsNO } })
                                     .front();
        EXPECT_DOUBLE_EQ(materials::ColumnValue(line, QStringLiteral("OriginalQty")).toDouble(), w.book);
        EXPECT_DOUBLE_EQ(materials::ColumnValue(line, QStringLiteral("PLQty")).toDouble(), w.difference);
        EXPECT_DOUBLE_EQ(conn()
                             .scalar(QStringLiteral("SELECT SUM(Sign * Qty) FROM V_GoodsStockMX WHERE State = 1 AND DepotNO = 'A' AND GoodsNO = :g"),
                                     { { QStringLiteral("g"), w.goodsNO } })
                             .toDouble(),
                         w.stock);
    }
    // Every line numbered and booked: one book row each, of the day's book.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Item i WHERE i.DetailNO IS NULL OR NOT EXISTS"
                                   " (SELECT 1 FROM GoodsCheck_Detail d WHERE d.ListNO = i.ListNO AND d.DetailNO = i.DetailNO"
                                   " AND ABS(d.Qty - i.OriginalQty) < 0.001)")),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Detail")), 2);
    EXPECT_EQ(a->AdoItem.recordCount(), 2);
}

// B's window shows m1 counted 90; A changed it to 95 on its workstation
// meanwhile. B's audit books the 95 stored, says so with the figures booked,
// and B's window shows them; a sheet as shown is audited without a word.
// B's filter row shows m1 only: m2 (counted as shown, its book since raised
// by 10) is asked about as any line whose book moved, booked all the same,
// and not told of as changed elsewhere.
TEST_F(TwoWorkstations, TheAuditOfASheetChangedElsewhereSaysWhatItBooked)
{
    const QDate day(2024, 3, 20);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 }, { 2, 100, {}, 3.0 } });
    auto b = stockTaking(day, { { 1, 90 }, { 2, 100 } });
    const QString listNO = b->AdoMaster.asString(QStringLiteral("ListNO"));
    changeSheetElsewhere(listNO, [](materials::TfrmGoodsCheck& a) {
        ASSERT_TRUE(a.AdoItem.locate(QStringLiteral("GoodsNO"), 1));
        a.AdoItem.setValue(QStringLiteral("FactQty"), 95.0);
        a.AdoItem.post();
    });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 15), { { 2, 10, {}, 3.0 } });
    b->AdoItem.setGridFilter([](const db::Dataset& ds, int) { return ds.asInt(QStringLiteral("GoodsNO")) == 1; });
    ASSERT_EQ(b->AdoItem.recordCount(), 1);
    ASSERT_TRUE(b->AdoItem.locate(QStringLiteral("GoodsNO"), 1));
    ASSERT_DOUBLE_EQ(b->AdoItem.asFloat(QStringLiteral("FactQty")), 90);
    prompter()
        .expectMessage(QStringLiteral("真的要审核"), core::Ok)
        .expectMessage(QStringLiteral("计算：\n物料[M002] 布料：盘点单上账面数量 100，现在账面数量 110；实盘数量 100，盈亏数量由 0 变为 -10\n要按"),
                       core::Yes)
        .expectMessage(QStringLiteral("该盘点单已被其他工作站修改，审核按保存的盘点数据记账：\n"
                                      "物料[M001] 牛皮：实盘数量 95（本窗口显示 90），账面数量 100，盈亏数量 -5\n"
                                      "窗口已显示审核后的盘点数据。"),
                       core::Ok);
    b->bbCheckupClick();
    EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), listNO), 1);
    ASSERT_TRUE(b->AdoItem.locate(QStringLiteral("GoodsNO"), 1));
    EXPECT_DOUBLE_EQ(b->AdoItem.asFloat(QStringLiteral("FactQty")), 95);
    EXPECT_DOUBLE_EQ(b->AdoItem.asFloat(QStringLiteral("PLQty")), -5);
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("SELECT PLQty FROM GoodsCheck_Item WHERE ListNO = :l AND GoodsNO = 2"),
                                   { { QStringLiteral("l"), listNO } })
                         .toDouble(),
                     -10);

    auto c = stockTaking(day.addDays(1), { { 2, 98 } });
    audit(*c);   // as shown: only the question
    EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), c->AdoMaster.asString(QStringLiteral("ListNO"))), 1);
    EXPECT_EQ(prompter().pending(), 0);
}

// A saved the sheet of 03-20 showing M001 book 200, counted 198 (盈亏 -2),
// and M002 as its book, 50. Another workstation then issued 145 of M001 and
// audited it. A's audit asks first, naming the material and both books; 否
// books nothing. While the question is open the book may move once more (5
// more issued): the clerk is asked again with the book that will be booked.
TEST_F(TwoWorkstations, TheAuditAsksBeforeItBooksABookThatMovedSinceTheSheet)
{
    const QDate day(2024, 3, 20);
    const QString asked = QStringLiteral("下列物料现在的账面数量与盘点单上的不同，审核按实盘数量记账，盈亏按现在的账面数量计算：\n"
                                         "物料[M001] 牛皮：盘点单上账面数量 200，现在账面数量 %1；实盘数量 198，盈亏数量由 -2 变为 %2\n"
                                         "要按现在的账面数量审核吗？");
    const struct Case {
        const char* name;
        bool yes;             // the answer to the last question
        bool movedWhileAsked; // 5 more issued while the first question is open
        double book;          // the book booked, when booked
    } cases[] = {
        { "否：不记账", false, false, 0 },
        { "是：按现在的账面记账", true, false, 55 },
        { "询问时账面又变：再问一次", true, true, 50 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 200, {}, 2.0 }, { 2, 50, {}, 3.0 } });
        auto a = newBill<materials::TfrmGoodsCheck>(day);
        a->BitBtn1Click();
        ASSERT_EQ(a->AdoItem.recordCount(), 2);
        ASSERT_TRUE(a->AdoItem.locate(QStringLiteral("GoodsNO"), 1));
        ASSERT_DOUBLE_EQ(a->AdoItem.asFloat(QStringLiteral("OriginalQty")), 200);
        a->AdoItem.setValue(QStringLiteral("FactQty"), 198.0);
        a->AdoItem.post();
        ASSERT_TRUE(a->AdoItem.locate(QStringLiteral("GoodsNO"), 2));
        a->AdoItem.setValue(QStringLiteral("FactQty"), 50.0);
        a->AdoItem.post();
        ASSERT_TRUE(saved(*a));
        const QString listNO = a->AdoMaster.asString(QStringLiteral("ListNO"));
        const QString issue = chargeElsewhere(1, 0, 145, true);
        QString more;
        WhileAsked asking(prompter(), QStringLiteral("要按现在的账面数量审核吗"),
                          c.movedWhileAsked ? std::function<void()>([&] { more = chargeElsewhere(1, 0, 5, true); }) : std::function<void()>());
        l.dm().prompter = &asking;
        prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
        if (c.movedWhileAsked)
            prompter().expectMessage(asked.arg(55).arg(143), core::Yes);
        prompter().expectMessage(asked.arg(c.movedWhileAsked ? 50 : 55).arg(c.movedWhileAsked ? 148 : 143), c.yes ? core::Yes : core::No);
        a->FormActivate();
        a->bbCheckupClick();
        l.dm().prompter = &prompter();
        EXPECT_EQ(prompter().pending(), 0);
        EXPECT_EQ(prompter().messages().back().icon, core::Icon::Question);
        EXPECT_EQ(prompter().messages().back().caption, QStringLiteral("审核单据"));
        EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), listNO), c.yes ? 1 : 0);
        const auto line = [&](const char* field) {
            return scalar(QStringLiteral("SELECT %1 FROM GoodsCheck_Item WHERE ListNO = '%2' AND GoodsNO = 1").arg(QLatin1String(field), listNO));
        };
        // Booked: the count at the book now. Not booked: the sheet as saved.
        EXPECT_DOUBLE_EQ(line("OriginalQty"), c.yes ? c.book : 200);
        EXPECT_DOUBLE_EQ(line("PLQty"), c.yes ? 198 - c.book : -2);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Detail")), c.yes ? 2 : 0);
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(Sign * Qty) FROM V_GoodsStockMX WHERE State = 1 AND DepotNO = 'A' AND GoodsNO = 1")),
                         c.yes ? 198 : 200 - 145);
        ASSERT_TRUE(a->AdoItem.locate(QStringLiteral("GoodsNO"), 1));
        EXPECT_DOUBLE_EQ(a->AdoItem.asFloat(QStringLiteral("PLQty")), c.yes ? 198 - c.book : -2);

        for (const QString& bill : { issue, more })
            if (!bill.isEmpty())
                dropIssue(bill);
        for (const char* t : { "GoodsCheck_Detail", "GoodsCheck_Item", "GoodsCheck_Master", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }
}

// A receipt of the day of a stock-taking of its material and depot: one
// workstation un-audits the receipt while the other audits the stock-taking,
// each pressing while the other's question is open. Whichever answers last
// is refused in the lock's words, so no stock-taking stands audited over a
// bill of its period that is open again.
TEST_F(TwoWorkstations, AStockTakingAndAnUnauditOfItsPeriodNeverBothGoThrough)
{
    const QDate day(2024, 3, 20);
    for (const bool sheetFirst : { true, false }) {
        SCOPED_TRACE(sheetFirst ? "the stock-taking audited while the un-audit's question is open"
                                : "the receipt un-audited while the stock-taking's question is open");
        auto sheet = stockTaking(day, { { 1, 95 } });
        const QString sheetNO = sheet->AdoMaster.asString(QStringLiteral("ListNO"));
        auto receipt = newBill<materials::TfrmGoodsIN>(day);   // the list shows a bill audited today
        addLine(*receipt, 1, 50, 2.0);
        ASSERT_TRUE(saved(*receipt));
        audit(*receipt);
        const QString receiptNO = receipt->AdoMaster.asString(QStringLiteral("ListNO"));
        ASSERT_EQ(state(QStringLiteral("GoodsIN_Master"), receiptNO), 1);

        // The other workstation's step, answered there with 确定.
        const auto elsewhere = [&] {
            testsupport::Workstation w(l.mdb, 1);
            testsupport::ScriptedPrompter other;
            w.dm.prompter = &other;
            if (sheetFirst) {
                materials::TfrmGoodsCheck b(w.dm);
                b.open();
                ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), sheetNO));
                // The receipt was audited after the sheet was saved: its book moved.
                other.expectMessage(QStringLiteral("真的要审核"), core::Ok).expectMessage(QStringLiteral("要按现在的账面数量审核吗"), core::Yes);
                b.bbCheckupClick();
            } else {
                materials::TfrmGoodsIN b(w.dm);
                b.open();
                ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), receiptNO));
                other.expectMessage(QStringLiteral("真的要反审"), core::Ok);
                b.bbReCheckupClick();
            }
        };
        framework::TfrmBase2& mine = sheetFirst ? static_cast<framework::TfrmBase2&>(*receipt) : *sheet;
        mine.FormActivate();
        WhileAsked asking(prompter(), sheetFirst ? QStringLiteral("真的要反审") : QStringLiteral("真的要审核"), elsewhere);
        l.dm().prompter = &asking;
        if (sheetFirst) {
            prompter().expectMessage(QStringLiteral("真的要反审"), core::Ok).expectMessage(QStringLiteral("已盘点结存！\r\n不允许反审单据"));
            receipt->bbReCheckupClick();
        } else {
            prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok).expectMessage(QStringLiteral("物料入库单在2024-3-20之前有未审核的单据"));
            sheet->bbCheckupClick();
        }
        l.dm().prompter = &prompter();
        EXPECT_TRUE(asking.acted());
        EXPECT_EQ(state(QStringLiteral("GoodsCheck_Master"), sheetNO), sheetFirst ? 1 : 0);
        EXPECT_EQ(state(QStringLiteral("GoodsIN_Master"), receiptNO), sheetFirst ? 1 : 0);

        for (const char* t : { "GoodsCheck_Detail", "GoodsCheck_Item", "GoodsCheck_Master", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }
}

// An audited outside issue T sends M001 10 (to come back as M003 6) and
// M002 4 (M003 2) from depot A; workstation B's outside receipt picks both
// lines. A un-audits T and deletes the M001 line and saves, deletes T, or
// lowers M001 to 4, or changes its material or the material to come back,
// and saves. After B saved its receipt each is refused inside A's save or
// delete (the line delete already in the window) and T keeps its lines.
// While A's change stands unsaved (the bill delete: while its question is
// open), or once A's lowering is saved, T is no longer audited: B's receipt
// is refused naming T, writes nothing and stays in editing, and A's change
// then goes through. No used-up row is ever left naming a missing line or
// using more than a line issues.
TEST_F(TwoWorkstations, AnOutsideIssueLineAReceiptUsedKeepsItsMaterialsAndWhatWasUsedOfIt)
{
    l.receipt(QStringLiteral("R0"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 }, { 2, 100, {}, 3.0 } });
    enum class Op { DeleteLine, DeleteBill, Lower, LowerSavedFirst, Material, Result };
    const struct Case {
        Op op;
        bool receiptFirst;
        const char* name;
    } cases[] = {
        { Op::DeleteLine, true, "入库后删行" },       { Op::DeleteLine, false, "删行未存时入库" },
        { Op::DeleteBill, true, "入库后删除" },       { Op::DeleteBill, false, "删除询问时入库" },
        { Op::Lower, true, "入库后减少数量" },        { Op::Lower, false, "减少未存时入库" },
        { Op::LowerSavedFirst, false, "减少保存后入库" },
        { Op::Material, true, "入库后换物料" },       { Op::Result, false, "换加工成物料未存时入库" },
    };
    const QString used = QStringLiteral("该物料已托外入库，不能删除此条托外出库记录！");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn().exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO IN (SELECT ListNO FROM GoodsOutTW_Master)"));
        for (const char* t : { "GoodsINTW_Detail", "GoodsOutTW_Item", "GoodsOutTW_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        conn().exec(QStringLiteral("DELETE FROM GoodsIN_Item WHERE ListNO IN (SELECT ListNO FROM GoodsIN_Master WHERE BillType = 2)"));
        conn().exec(QStringLiteral("DELETE FROM GoodsIN_Master WHERE BillType = 2"));
        // Of today: the issue window lists it while audited.
        const QString issue = outsideIssue(QDate(2024, 3, 20), { { 1, 10, 2.0, 3, 6 }, { 2, 4, 3.0, 3, 2 } });
        const qint64 m001 = conn().scalar(QStringLiteral("SELECT ID FROM GoodsOutTW_Item WHERE ListNO = '%1' AND GoodsNO = 1").arg(issue)).toLongLong();

        // B's receipt, both lines picked (10 and 4 used up).
        testsupport::Workstation w(l.mdb, 1);
        testsupport::ScriptedPrompter other;
        w.dm.prompter = &other;
        materials::TfrmGoodsINTW receipt(w.dm);
        receipt.open();
        receipt.bbAddListClick();
        receipt.AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 20)));
        receipt.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        receipt.AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
        pickAll(receipt, other);
        ASSERT_EQ(receipt.ADODetail.recordCount(), 2);
        const auto saveReceipt = [&] {
            receipt.bbSaveClick();
            ASSERT_FALSE(receipt.editing());
        };
        if (c.receiptFirst)
            saveReceipt();

        materials::TfrmGoodsOutTW f(l.dm());
        f.open();
        ASSERT_TRUE(f.AdoMaster.locate(QStringLiteral("ListNO"), issue));
        unaudit(f);
        ASSERT_EQ(state(QStringLiteral("GoodsOutTW_Master"), issue), 0);
        const QString receiptNO = receipt.AdoMaster.asString(QStringLiteral("BillNO"));
        const QString lowered = QStringLiteral("物料“牛皮(M001)”已被托外入库单“%1”耗用10，数量不能少于10，不可修改此条记录！").arg(receiptNO);
        // B's receipt after the un-audit: refused, nothing written, still in editing.
        const QString notAudited = QStringLiteral("托外出库单“%1”没有审核，不能托外入库！\n请先在托外出库管理中审核该单，再保存。")
                                       .arg(f.AdoMaster.asString(QStringLiteral("BillNO")));
        const auto refuseReceipt = [&] {
            other.expectMessage(notAudited);
            receipt.bbSaveClick();
            EXPECT_TRUE(receipt.editing());
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsINTW_Detail")), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master WHERE BillType = 2")), 0);
        };
        // A's change, once B's receipt is refused: it goes through.
        const auto changeLands = [&] {
            EXPECT_TRUE(saved(f));
        };
        switch (c.op) {
        case Op::DeleteLine:
            f.bbEditClick();
            ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("GoodsNO"), 1));
            if (c.receiptFirst) {
                prompter().expectMessage(used);
                EXPECT_THROW(f.AdoItem.remove(), db::Abort);
                EXPECT_TRUE(f.editing());
                f.bbCancelClick();
            } else {
                f.AdoItem.remove();
                refuseReceipt();
                changeLands();
            }
            break;
        case Op::DeleteBill: {
            WhileAsked asking(prompter(), QStringLiteral("真的要删除"), c.receiptFirst ? std::function<void()>() : std::function<void()>(refuseReceipt));
            l.dm().prompter = &asking;
            prompter().expectMessage(QStringLiteral("真的要删除"), core::Yes);
            if (c.receiptFirst)
                prompter().expectMessage(used);
            f.bbAlldelClick();
            l.dm().prompter = &prompter();
            break;
        }
        case Op::Lower:
            f.bbEditClick();
            setIssued(f, 4);
            if (!c.receiptFirst) {
                refuseReceipt();
                changeLands();
                break;
            }
            prompter().expectMessage(lowered);
            EXPECT_FALSE(saved(f));
            EXPECT_TRUE(f.editing());
            f.bbCancelClick();
            break;
        case Op::Material:
        case Op::Result:
            f.bbEditClick();
            ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("GoodsNO"), 1));
            f.AdoItem.edit();
            f.AdoItem.setValue(c.op == Op::Material ? QStringLiteral("GoodsNO") : QStringLiteral("GoodsNO1"), 2);
            f.AdoItem.post();
            if (!c.receiptFirst) {
                refuseReceipt();
                changeLands();
                break;
            }
            prompter().expectMessage(QStringLiteral("物料“牛皮(M001)”已被托外入库单“%1”耗用10，不可修改此条记录的物料或加工成物料！").arg(receiptNO));
            EXPECT_FALSE(saved(f));
            EXPECT_TRUE(f.editing());
            f.bbCancelClick();
            break;
        case Op::LowerSavedFirst:
            f.bbEditClick();
            setIssued(f, 4);
            ASSERT_TRUE(saved(f));
            refuseReceipt();
            break;
        }
        EXPECT_EQ(prompter().pending(), 0);
        EXPECT_EQ(other.pending(), 0);
        // T as stored: its lines, then M001's material, material back and quantity.
        QString stored = QString::number(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutTW_Item WHERE ListNO = '%1'").arg(issue)))
            + QLatin1Char(':');
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT GoodsNO, GoodsNO1, Qty FROM GoodsOutTW_Item WHERE ID = %1").arg(m001)))
            stored += QStringLiteral("%1/%2/%3")
                          .arg(materials::ColumnValue(r, QStringLiteral("GoodsNO")).toInt())
                          .arg(materials::ColumnValue(r, QStringLiteral("GoodsNO1")).toInt())
                          .arg(materials::ColumnValue(r, QStringLiteral("Qty")).toDouble());
        QString kept = QStringLiteral("2:1/3/10");
        if (!c.receiptFirst)
            kept = c.op == Op::DeleteLine ? QStringLiteral("1:")
                 : c.op == Op::DeleteBill ? QStringLiteral("0:")
                 : c.op == Op::Result     ? QStringLiteral("2:1/2/10")
                                          : QStringLiteral("2:1/3/4");
        EXPECT_EQ(stored, kept);
        // No used-up row without its line, none beyond what its line issues.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsINTW_Detail x WHERE NOT EXISTS (SELECT 1 FROM GoodsOutTW_Item a WHERE a.ID = x.outID)")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutTW_Item a WHERE a.Qty < (SELECT SUM(x.Qty) FROM GoodsINTW_Detail x"
                                       " WHERE x.outID = a.ID) - 0.001")),
                  0);
        expectCovered();
    }
}

// B's outside receipt used 6 of the M001 line (10) of T and was saved while
// T was audited; A then un-audits T. B's receipt, its remark changed or its
// use lowered, saves as before; raising the use takes from T again and is
// refused while T is not audited, nothing written and the receipt still in
// editing.
TEST_F(TwoWorkstations, AReceiptTakesNoMoreFromAnOutsideIssueUnauditedSince)
{
    l.receipt(QStringLiteral("R0"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 } });
    const QString issue = outsideIssue(QDate(2024, 3, 20), { { 1, 10, 2.0, 3, 6 } });
    testsupport::Workstation w(l.mdb, 1);
    testsupport::ScriptedPrompter other;
    w.dm.prompter = &other;
    materials::TfrmGoodsINTW receipt(w.dm);
    receipt.open();
    receipt.bbAddListClick();
    receipt.AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 20)));
    receipt.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
    receipt.AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
    pickAll(receipt, other);
    ASSERT_EQ(receipt.ADODetail.recordCount(), 1);
    const auto use = [&](double qty) {
        receipt.ADODetail.edit();
        receipt.ADODetail.setValue(QStringLiteral("Qty"), qty);
        receipt.ADODetail.post();
    };
    const auto used = [this] { return scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsINTW_Detail")); };
    use(6);
    receipt.bbSaveClick();
    ASSERT_FALSE(receipt.editing());

    materials::TfrmGoodsOutTW f(l.dm());
    f.open();
    ASSERT_TRUE(f.AdoMaster.locate(QStringLiteral("ListNO"), issue));
    unaudit(f);
    ASSERT_EQ(state(QStringLiteral("GoodsOutTW_Master"), issue), 0);

    receipt.bbEditClick();
    receipt.AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("补记"));
    receipt.bbSaveClick();
    EXPECT_FALSE(receipt.editing());
    receipt.bbEditClick();
    use(5);
    receipt.bbSaveClick();
    EXPECT_FALSE(receipt.editing());
    EXPECT_DOUBLE_EQ(used(), 5);

    receipt.bbEditClick();
    use(8);
    other.expectMessage(QStringLiteral("托外出库单“%1”没有审核，不能托外入库！\n请先在托外出库管理中审核该单，再保存。")
                            .arg(f.AdoMaster.asString(QStringLiteral("BillNO"))));
    receipt.bbSaveClick();
    EXPECT_EQ(other.pending(), 0);
    EXPECT_TRUE(receipt.editing());
    EXPECT_DOUBLE_EQ(used(), 5);
    EXPECT_DOUBLE_EQ(receipt.ADODetail.asFloat(QStringLiteral("Qty")), 8);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master WHERE BillType = 2 AND Memo = '补记'")), 1);
    receipt.bbCancelClick();
}
