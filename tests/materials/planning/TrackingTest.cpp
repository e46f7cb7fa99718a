// Closing planning lines by hand and following them: what is received,
// returned and issued against purchase and quota lines, and how a closing
// row takes a line out of the pickers and into "已完成".

#include "PlanningFixture.h"
#include "fixtures/Workstations.h"

#include "materials/PlanningClose.h"
#include "materials/PurchasePicker.h"
#include "materials/StockPlanningTrack.h"

using namespace plantest;

namespace {

// Drives closing, picker and tracking windows without showing them, on top of the database and
// data module that Plan supplies. The helpers put orders and outgoing documents straight into the
// tables by SQL, so a test controls the exact quantities, while closing goes through the same
// window calls a user would cause. Each test then compares two views of one line: the figures or
// lists a window shows, and the rows stored in SPClose or MRClose. Query windows and pickers are
// built anew for each look, so a change has to be saved before a helper can see it.
struct Tracking : ::testing::Test, Plan {
    // An audited purchase order line of material 1; returns its ID.
    qint64 purchaseLine(double qty, const QString& listNO = QStringLiteral("P1"))
    {
        // The master row is inserted just once per listNO, so a second call with the same number
        // adds its line to the order already there instead of inserting a second master.
        if (count(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Master WHERE ListNO = '%1'").arg(listNO)) == 0)
            conn().exec(QStringLiteral("INSERT INTO StockPlanning_Master (ListNO, BillNO, BillType, State, ProviderNO, ProviderName, Create_Date)"
                                       " VALUES (:l, :l, '采购订单', 1, 1, '供应商甲', :d)"),
                        { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), QDateTime(QDate(2024, 3, 19), QTime(9, 0)) } });
        conn().exec(QStringLiteral("INSERT INTO StockPlanning_Item (ListNO, DetailNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, SaleOrder, ProductNO)"
                                   " VALUES (:l, 1, 1, 'M001', '牛皮', 'M', :q, 'SC-1', 'A100')"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("q"), qty } });
        // Reads back the line just inserted as the highest ID, which holds as long as IDs grow
        // with each insert and nothing else writes lines in between.
        return conn().scalar(QStringLiteral("SELECT MAX(ID) FROM StockPlanning_Item")).toLongLong();
    }
    // An outgoing document line of a kind naming spID.
    void outgoing(int billType, qint64 spID, double qty, const QString& listNO)
    {
        // The document is written with State 1. In these tests billType 3 is a return to the
        // supplier and 4 an issue to production, and the meaning of spID follows from that: a
        // purchase line for a return, a requirement line for an issue.
        conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, State) VALUES (:l, :l, :t, 'A', 1)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("t"), billType } });
        conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty, spID) VALUES (:l, 1, :q, :s)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("q"), qty }, { QStringLiteral("s"), spID } });
    }
    // Links a receipt to a purchase line in two steps: the shared receipt helper creates the
    // document, then an UPDATE sets spID. The UPDATE reaches every line under listNO, so use a new
    // number per call, or earlier lines would move to the new spID.
    void received(qint64 spID, double qty, const QString& listNO)
    {
        l.receipt(listNO, 1, QStringLiteral("A"), QDate(2024, 3, 20), { { 1, qty, {}, 2.0 } }, 0);
        conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET spID = %1 WHERE ListNO = '%2'").arg(spID).arg(listNO));
    }
    // The ids a query window lists with the state box set.
    template <class Query>
    QList<qint64> listed(const QString& state)
    {
        Query q(dm());
        q.open();
        EXPECT_EQ(q.AdoItem.recordCount(), 0);   // opens empty
        // The box is set by the name each query class gives in StateBox, which lets one template
        // serve both the purchase and the quota tracking windows. The filter has no effect on the
        // rows until the find below runs.
        framework::setFilterValue(q.filters, QLatin1String(Query::StateBox), state);
        q.bbFindClick();
        QList<qint64> ids;
        // valueAt counts rows from 0 and leaves the current row alone, whereas setRecNo in close()
        // counts from 1. With two rows this loop reads 0 and 1, and the one in close() visits 1
        // and 2.
        for (int row = 0; row < q.AdoItem.recordCount(); ++row)
            ids << q.AdoItem.valueAt(row, QStringLiteral("ID")).toLongLong();
        return ids;
    }
    // A closing window with the picker's rows of these lines taken and saved.
    template <class Close, class Picker>
    std::unique_ptr<Close> close(const QList<qint64>& ids)
    {
        // Closes lines the way 新增 does, but without the dialog: the picker is searched, the wanted
        // rows are ticked, TakePick adds them to the open window and the save stores them. The
        // picker lives only inside this call; the closing window is handed to the caller, who can
        // go on editing it.
        auto f = std::make_unique<Close>(dm());
        f->open();
        Picker picker(dm());
        picker.FormShow();
        // The same cbDate setting as in purchasesOffered(), so a line reported there as offered is
        // also found here.
        framework::setFilterValue(picker.filters, QStringLiteral("cbDate"), QStringLiteral("0"));
        picker.bbFindExecute();
        for (int row = 1; row <= picker.AdoGetData.recordCount(); ++row) {
            picker.AdoGetData.setRecNo(row);
            // An ID the picker does not offer is passed over without an error. Callers notice it
            // by the closing rows that are then absent.
            if (ids.contains(picker.AdoGetData.value(QStringLiteral("ID")).toLongLong()))
                picker.DBGridEh1DblClick();
        }
        // Must come after the ticking and before the save: it carries the picked rows into the
        // closing window, and the save has nothing to store without them.
        f->TakePick(picker.AdoGetData);
        f->bbSaveClick();
        return f;
    }
    // Lists what the purchase picker offers at this moment. The picker is created on each call, so
    // the answer reflects the closing rows saved so far and not an earlier search.
    QList<qint64> purchasesOffered()
    {
        materials::TfrmGetData5 picker(dm());
        picker.FormShow();
        framework::setFilterValue(picker.filters, QStringLiteral("cbDate"), QStringLiteral("0"));
        picker.bbFindExecute();
        QList<qint64> ids;
        for (int row = 0; row < picker.AdoGetData.recordCount(); ++row)
            ids << picker.AdoGetData.valueAt(row, QStringLiteral("ID")).toLongLong();
        return ids;
    }
};

} // namespace

TEST_F(Tracking, PurchaseTrackingNetsReturnsButNotIssues)
{
    // Ordered 100, received 60, returned 10: AQty is 60 - 10 = 50 and SQty is 100 - 50 = 50. The
    // issue of 30 carries the same number in spID on purpose; if it were netted as well, AQty
    // would be 20 and SQty 80.
    const qint64 sp = purchaseLine(100);
    received(sp, 60, QStringLiteral("RK1"));
    outgoing(3, sp, 10, QStringLiteral("TH1"));
    outgoing(4, sp, 30, QStringLiteral("CK1"));   // an issue: its spID names a requirement line
    materials::TfrmStockPlanningTrack q(dm());
    q.open();
    EXPECT_EQ(q.AdoItem.recordCount(), 0);
    q.bbFindClick();
    // An ASSERT, because the figures below are read from the current row and mean nothing unless
    // exactly this one line is listed.
    ASSERT_EQ(q.AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("Qty")), 100);
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("AQty")), 50);
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("SQty")), 50);
    // State is the finished mark of the line in this list, and it has to agree with the two
    // filtered lists checked next.
    EXPECT_FALSE(q.AdoItem.asBool(QStringLiteral("State")));
    EXPECT_EQ(listed<materials::TfrmStockPlanningTrack>(QStringLiteral("未完成")), QList<qint64> { sp });
    EXPECT_TRUE(listed<materials::TfrmStockPlanningTrack>(QStringLiteral("已完成")).isEmpty());
}

TEST_F(Tracking, ClosingAPurchaseLineStoresItsFiguresAndTakesItOutOfTheReceipts)
{
    const qint64 sp = purchaseLine(100);
    received(sp, 60, QStringLiteral("RK1"));
    // Shows that the line is on offer while still open; otherwise its absence after the closing
    // would prove nothing.
    ASSERT_TRUE(purchasesOffered().contains(sp));
    auto f = close<materials::TfrmSPClose, materials::TfrmGetData5>({ sp });
    EXPECT_FALSE(f->AdoItem.hasPendingUpdates());
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SPClose")), 1);
    // The closing row keeps its own copy of the figures: 100 ordered, 60 received, and 100 - 60 =
    // 40 outstanding. The line counts as finished from here on although 40 never arrived.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Qty FROM SPClose")), 100);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT AQty FROM SPClose")), 60);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SQty FROM SPClose")), 40);
    EXPECT_EQ(count(QStringLiteral("SELECT isClose FROM SPClose")), 1);
    EXPECT_EQ(text(QStringLiteral("SELECT Creator FROM SPClose")), dm().CurrentUserName);
    // The copied figures are not for editing in the window; the tick isClose is what a user
    // changes.
    EXPECT_TRUE(f->AdoItem.field(QStringLiteral("Qty")).readOnly);
    EXPECT_FALSE(purchasesOffered().contains(sp));
    EXPECT_TRUE(listed<materials::TfrmStockPlanningTrack>(QStringLiteral("未完成")).isEmpty());
    EXPECT_EQ(listed<materials::TfrmStockPlanningTrack>(QStringLiteral("已完成")), QList<qint64> { sp });
    // Clearing the tick reopens the line.
    f->AdoItem.first();
    // The closing row is edited, not deleted: isClose goes to 0 and is posted to the dataset. Only
    // the save brings it to the table, where the new picker of purchasesOffered() reads it.
    f->bbEditClick();
    f->AdoItem.setValue(QStringLiteral("isClose"), 0);
    f->AdoItem.post();
    f->bbSaveClick();
    EXPECT_TRUE(purchasesOffered().contains(sp));
}

// Another workstation audits the closing row this window read open: a
// change of its 备注 and its delete are refused, and the audited row stays
// as audited; the refused edit leaves the window, which shows it audited.
TEST_F(Tracking, AClosingRowAuditedByAnotherWorkstationIsNeitherChangedNorDeleted)
{
    const qint64 sp = purchaseLine(100);
    auto f = close<materials::TfrmSPClose, materials::TfrmGetData5>({ sp });
    ASSERT_EQ(f->AdoItem.recordCount(), 1);
    // Each step changes only what the window holds. The attempt to write comes later with bbSave,
    // so one loop body can check the refusal of both an edit and a delete.
    const std::pair<const char*, std::function<void()>> steps[] = {
        { "备注",
          [&] {
              ASSERT_TRUE(f->runTool(QStringLiteral("bbEdit")));
              f->AdoItem.setValue(QStringLiteral("Memo1"), QStringLiteral("改过"));
              f->AdoItem.post();
          } },
        { "删除", [&] { ASSERT_TRUE(f->runTool(QStringLiteral("bbDel"))); } },
    };
    // Both passes use the same window and the same closing row. The first pass leaves the row
    // audited, so the UPDATE at the start of the loop is what gives the second pass an open row to
    // work on.
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // The window reads the row open; then the other workstation audits it.
        conn().exec(QStringLiteral("UPDATE SPClose SET State = 0, Checker = NULL, Check_Date = NULL"));
        // Without this refresh the window would still show the audited row left by the pass
        // before, and the step would not start from an open one.
        ASSERT_TRUE(f->runTool(QStringLiteral("bbRefresh")));
        {
            // The inner block ends the second workstation and its window before the first one
            // saves, so the refusal has to come from the stored audit and not from a window still
            // open elsewhere.
            testsupport::Workstation w(l.mdb, 1);
            materials::TfrmSPClose b(w.dm);
            b.open();
            ASSERT_EQ(b.AdoItem.recordCount(), 1);
            ASSERT_TRUE(b.runTool(QStringLiteral("bbCheckup")));
        }
        // Takes a copy of every column after the audit, including Checker and Check_Date, so the
        // later comparison also catches a save that altered just one of them.
        const auto audited = conn().rows(QStringLiteral("SELECT * FROM SPClose"));
        ASSERT_EQ(scalar(QStringLiteral("SELECT State FROM SPClose")), 1);

        f->AdoItem.first();
        step();
        // Queued after the step and before the save, which ties the message to the save and not to
        // the edit or delete itself.
        prompter().expectMessage(QStringLiteral("已被其他工作站审核，不能再修改或删除！"));
        // A true result here does not mean that the row was stored: the tool ran, and the refusal
        // shows in the message and in the unchanged table.
        ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
        EXPECT_EQ(prompter().pending(), 0);
        EXPECT_FALSE(f->AdoItem.hasPendingUpdates());
        EXPECT_EQ(conn().rows(QStringLiteral("SELECT * FROM SPClose")), audited);
        // After the refused delete the row has to be back in the list, and after the refused edit
        // it has to show the stored values, with State now set.
        ASSERT_EQ(f->AdoItem.recordCount(), 1);
        EXPECT_TRUE(f->AdoItem.asBool(QStringLiteral("State"))) << "the row as stored";
    }
}

TEST_F(Tracking, AQuotaLineIsInExactlyOneOfTheTwoLists)
{
    // Exactly 0.00001 still to issue.
    const qint64 almost = requirementLine(QStringLiteral("R1"), 1, 0.00001, QStringLiteral("SC-1"));
    const qint64 untouched = requirementLine(QStringLiteral("R1"), 2, 4, QStringLiteral("SC-1"));
    conn().exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, DetailNO, MRID) VALUES ('P1', 1, %1), ('P1', 2, %2)")
                    .arg(almost)
                    .arg(untouched));
    const QList<qint64> open = listed<materials::TfrmOutPlanningTrack>(QStringLiteral("未完成"));
    const QList<qint64> done = listed<materials::TfrmOutPlanningTrack>(QStringLiteral("已完成"));
    // contains() yields 0 or 1 for each list, so a sum of 0 means the line is lost, 2 means it is
    // shown twice, and 1 is the only accepted result.
    EXPECT_EQ(open.contains(almost) + done.contains(almost), 1);
    EXPECT_TRUE(open.contains(untouched));
    EXPECT_FALSE(done.contains(untouched));
    // Closing the untouched line with the quota picker.
    auto f = close<materials::TfrmMRClose, materials::TfrmGetData9>({ untouched });
    // Nothing was issued on this line, so the whole quota of 4 is stored as outstanding.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SQty FROM MRClose")), 4);
    EXPECT_EQ(text(QStringLiteral("SELECT Part FROM MRClose")), QStringLiteral("鞋面"));
    EXPECT_TRUE(listed<materials::TfrmOutPlanningTrack>(QStringLiteral("已完成")).contains(untouched));
    EXPECT_FALSE(listed<materials::TfrmOutPlanningTrack>(QStringLiteral("未完成")).contains(untouched));
}

#include "materials/GoodsStock.h"

// Follows one material through requirement, order, receipt and issue, and expects the tracking
// windows, the available stock window and the deduction of a new order to give matching figures.
// The order of steps matters: each document is audited before the next one builds on it.
TEST_F(Tracking, FromProductionLineToQuotaIssueTheFiguresAgree)
{
    testsupport::grantModuleRights(conn(), dm().CurrentUserId, 924, QStringLiteral("11111111111"));
    // Production line of 10 pairs with bill B1: M001 20, M002 2.5 (the sized line gives 0 without sizes).
    const int make = production(QStringLiteral("M1"), { { QStringLiteral("A100"), 10 } }).first();
    auto req = newRequirement();
    pick(*req, { make });
    ASSERT_TRUE(save(*req));
    // The answer is queued before the click because the audit asks its question during that call.
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    req->bbCheckupClick();
    ASSERT_EQ(count(QStringLiteral("SELECT State FROM MaterielRequirement_Master")), 1);
    // count() serves here to read a single integer, the ID. The filter on material and quantity
    // picks the M001 line from among those the bill produced.
    const qint64 quota = count(QStringLiteral("SELECT ID FROM MaterielRequirement_Item WHERE GoodsNO = 1 AND Qty = 20"));

    auto order = newPlanning<materials::TfrmStockPlanning>();
    QList<qint64> all;
    for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT ID FROM MaterielRequirement_Item")))
        all << r.first().toLongLong();
    pickLines(*order, all);
    // The deduction runs before any receipt of this test exists, so the order keeps the full needs
    // of 20 and 2.5 checked below.
    ASSERT_TRUE(order->runTool(QStringLiteral("bbDeductStock")));
    ASSERT_TRUE(save(*order));
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    order->bbCheckupClick();
    ASSERT_EQ(count(QStringLiteral("SELECT State FROM StockPlanning_Master")), 1);
    const qint64 sp = count(QStringLiteral("SELECT ID FROM StockPlanning_Item WHERE GoodsNO = 1"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Qty FROM StockPlanning_Item WHERE GoodsNO = 1")), 20);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Qty FROM StockPlanning_Item WHERE GoodsNO = 2")), 2.5);

    // 12 received against the order, 3 more without it; 5 issued on the quota.
    received(sp, 12, QStringLiteral("RK1"));
    // This receipt has no spID set, so it raises the stock to 15 but not the quantity received on
    // the order, which stays at 12.
    l.receipt(QStringLiteral("RK2"), 1, QStringLiteral("A"), QDate(2024, 3, 20), { { 1, 3, {}, 2.0 } }, 1);
    conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET State = 1"));
    outgoing(4, quota, 5, QStringLiteral("CK1"));
    // outgoing() writes only the master and item rows; the share of the issue that belongs to the
    // quota line is added here by hand.
    conn().exec(QStringLiteral("INSERT INTO GoodsOut_Detail (ListNO, DetailNO1, spID, Qty) VALUES ('CK1', 1, %1, 5)").arg(quota));

    materials::TfrmStockPlanningTrack purchases(dm());
    purchases.open();
    purchases.bbFindClick();
    // The order also has a line for M002, so the cursor must be moved to the M001 line before its
    // figures are read: 12 received and 20 - 12 = 8 outstanding.
    ASSERT_TRUE(purchases.AdoItem.locate(QStringLiteral("ID"), sp));
    EXPECT_DOUBLE_EQ(purchases.AdoItem.asFloat(QStringLiteral("AQty")), 12);
    EXPECT_DOUBLE_EQ(purchases.AdoItem.asFloat(QStringLiteral("SQty")), 8);

    materials::TfrmOutPlanningTrack quotas(dm());
    quotas.open();
    quotas.bbFindClick();
    ASSERT_TRUE(quotas.AdoItem.locate(QStringLiteral("ID"), quota));
    // The quota of 20 less the 5 issued leaves 15. The receipts do not enter into this figure.
    EXPECT_DOUBLE_EQ(quotas.AdoItem.asFloat(QStringLiteral("AQty")), 5);
    EXPECT_DOUBLE_EQ(quotas.AdoItem.asFloat(QStringLiteral("SQty")), 15);

    // Available: 15 in - 5 out in stock, 8 on order, 15 still to issue.
    materials::TfrmGoodsStockKY available(dm());
    // The form events are called by hand in the order create, show, activate, and the search comes
    // after them.
    available.FormCreate();
    available.FormShow();
    available.FormActivate();
    available.bbFindClick();
    ASSERT_TRUE(available.AdoItem.locate(QStringLiteral("GoodsNO"), 1));
    EXPECT_DOUBLE_EQ(available.AdoItem.asFloat(QStringLiteral("KQty")), 10);
    EXPECT_DOUBLE_EQ(available.AdoItem.asFloat(QStringLiteral("IQty")), 8);
    EXPECT_DOUBLE_EQ(available.AdoItem.asFloat(QStringLiteral("OQty")), 15);
    // Stock plus on order less still to issue: 10 + 8 - 15 = 3.
    EXPECT_DOUBLE_EQ(available.AdoItem.asFloat(QStringLiteral("SQty")), 3);
    // The deduction of a new order sees the same figures.
    EXPECT_DOUBLE_EQ(materials::TfrmStockPlanning::StockQtyOf(dm(), 1), 10);
    // X is not the number of a list in this test, so the 8 on order and the 15 awaiting issue come
    // back in full.
    EXPECT_DOUBLE_EQ(materials::TfrmStockPlanning::OnOrderQtyOf(dm(), 1, QStringLiteral("X")), 8);
    EXPECT_DOUBLE_EQ(materials::TfrmStockPlanning::AwaitingIssueQtyOf(dm(), 1, QStringLiteral("X")), 15);
}

// 新增 in 采购订单关闭 reads the list again before it adds the rows picked:
// rows picked before and not saved are never dropped without asking. 取消
// keeps them and opens no picker; 否 drops them and picks; 是 saves them
// first, then picks.
TEST_F(Tracking, APickInAClosingListAsksBeforeItDropsRowsNotSaved)
{
    const qint64 first = purchaseLine(100), second = purchaseLine(50, QStringLiteral("P2"));
    // Each case starts with one unsaved row for the first line. 取消 leaves it: 1 listed, 0 stored.
    // 否 drops it and adds the second line: again 1 and 0. 是 stores it, reads it back and adds the
    // second line unsaved: 2 listed, 1 stored.
    const struct Case {
        const char* name;
        int answer;
        bool pickerOpens;
        int rowsAfter;      // listed afterwards
        int storedAfter;    // closing rows stored
    } cases[] = {
        { "取消", core::Cancel, false, 1, 0 },
        { "否", core::No, true, 1, 0 },
        { "是", core::Yes, true, 2, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 否 case ends by saving a closing row for the second line. Left in place, it would
        // keep that line out of the picker when the 是 case wants to pick it.
        conn().exec(QStringLiteral("DELETE FROM SPClose"));
        materials::TfrmSPClose f(dm());
        f.open();
        // Only queues the handling of the next GetData5 dialog; the inner function runs later,
        // inside bbAdd. It therefore copies id and the pointer, and the bool behind opened must
        // live until bbAdd has returned.
        auto pickWith = [&](qint64 id, bool* opened) {
            prompter().expectDialog(QStringLiteral("GetData5"), [id, opened](core::DialogForm& form) {
                // A cast to a reference throws if the dialog is of another class, so a wrong
                // picker fails the test here.
                auto& p = dynamic_cast<framework::TfrmGetBase1&>(form);
                framework::setFilterValue(p.filters, QStringLiteral("cbDate"), QStringLiteral("0"));
                p.find();
                for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                    if (p.AdoGetData.value(QStringLiteral("ID")).toLongLong() == id)
                        p.DBGridEh1DblClick();
                if (opened)
                    *opened = true;
                p.bbOKExecute();
                return true;
            });
        };
        pickWith(first, nullptr);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        ASSERT_TRUE(f.AdoItem.hasPendingUpdates());

        bool opened = false;
        prompter().expectMessage(QStringLiteral("是否保存对窗口 [采购订单关闭] 的更改？"), c.answer);
        // For 取消 no picker is queued, and opened stays false. For the others the pending() check
        // below shows that both the question and the picker were used up.
        if (c.pickerOpens)
            pickWith(second, &opened);
        f.runTool(QStringLiteral("bbAdd"));
        EXPECT_EQ(opened, c.pickerOpens);
        EXPECT_EQ(prompter().pending(), 0);
        EXPECT_EQ(f.AdoItem.recordCount(), c.rowsAfter);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SPClose")), c.storedAfter);
        // Each case settles its unsaved rows before the window goes out of scope: after 取消 the
        // kept row is dropped, otherwise the newly picked one is saved.
        if (!c.pickerOpens)
            f.bbCancelClick();
        else
            f.bbSaveClick();
    }
}
