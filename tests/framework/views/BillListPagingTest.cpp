// A bill window over 100,000 bills, offscreen on both back ends: it opens on
// the first screen of its list, the grid scrolls to the last bill, and a
// filter looks at every bill.
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

using testsupport::TestBillForm;

namespace {

constexpr int kBills = 100000;

class BillListPaging : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::installTestBillTables(mdb.conn());
        testsupport::grantModuleRights(mdb.conn(), mdb.dm.CurrentUserId, TestBillForm::ModuleNo, "1111111111");
        mdb.dm.prompter = &prompter;
        mdb.clock.set(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
        // Open bills TB1000000.. in one statement; customers 客户0..客户6 in turn.
        mdb.conn().exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO TestBill_Master (ListNO, BillNO, Customer, State, Creator) "
            "SELECT 'L' || (1000000 + i), 'TB' || (1000000 + i), '客户' || (i % 7), 0, '张三' FROM n").arg(kBills - 1));
        form = new TestBillForm(mdb.dm);
        view = std::make_unique<framework::Base2View>(form);
        view->resize(1100, 620);
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (view && view->isVisible())
            view->close();
    }
    QTableView* list() const { return view->listGrid()->view(); }

    testsupport::ModuleDb mdb{ false };
    testsupport::ScriptedPrompter prompter;
    TestBillForm* form = nullptr;
    std::unique_ptr<framework::Base2View> view;
};

} // namespace

TEST_F(BillListPaging, OpensOnTheFirstScreenAndScrollsToTheLastBill)
{
    db::Dataset& bills = form->AdoMaster;
    ASSERT_TRUE(bills.active());
    EXPECT_LT(bills.fetchedCount(), 1000);
    EXPECT_TRUE(bills.canFetchMore());
    EXPECT_EQ(bills.asString("BillNO"), "TB1000000");
    EXPECT_EQ(form->statusText(0), QStringLiteral("  单据数：%1+").arg(bills.fetchedCount()));

    // The user drags the scroll bar to the bottom until the list ends.
    for (int i = 0; i < 1000 && list()->model()->canFetchMore({}); ++i) {
        list()->scrollToBottom();
        QApplication::processEvents();
    }
    EXPECT_FALSE(bills.canFetchMore());
    ASSERT_EQ(list()->model()->rowCount(), kBills);
    const QModelIndex lastCell = list()->model()->index(kBills - 1, bills.fieldIndex("BillNO"));
    EXPECT_EQ(lastCell.data().toString(), "TB1099999");

    // Clicking the last bill makes it the window's bill.
    list()->setCurrentIndex(lastCell);
    QApplication::processEvents();
    EXPECT_EQ(bills.asString("BillNO"), "TB1099999");
    EXPECT_EQ(form->statusText(0), QStringLiteral("  单据数：%1").arg(kBills));

    // 首张 / 末张 go to the ends.
    form->bbFirstClick();
    EXPECT_EQ(bills.asString("BillNO"), "TB1000000");
    form->bbLastClick();
    EXPECT_EQ(bills.asString("BillNO"), "TB1099999");
}

TEST_F(BillListPaging, FilterAndLastLookAtEveryBill)
{
    db::Dataset& bills = form->AdoMaster;
    ASSERT_TRUE(bills.canFetchMore());
    form->bbLastClick();
    EXPECT_EQ(bills.asString("BillNO"), "TB1099999");
    EXPECT_EQ(list()->model()->rowCount(), kBills);

    // A fresh window: the filter reads every bill before it chooses.
    view->close();
    view.reset();
    form = new TestBillForm(mdb.dm);
    view = std::make_unique<framework::Base2View>(form);
    view->show();
    QApplication::processEvents();
    ASSERT_TRUE(form->AdoMaster.canFetchMore());
    form->AdoMaster.setFilter("Customer = '客户3'");
    int expected = 0;
    for (int i = 0; i < kBills; ++i)
        expected += i % 7 == 3;
    EXPECT_EQ(list()->model()->rowCount(), expected);
    EXPECT_EQ(form->AdoMaster.recordCount(), expected);
    EXPECT_EQ(form->AdoMaster.asString("BillNO"), "TB1000003");
    form->bbLastClick();
    EXPECT_EQ(form->AdoMaster.asString("BillNO"), "TB1099998");   // 99998 % 7 == 3
}
