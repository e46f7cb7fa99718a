// The generic bill window over a bill with size columns: titles from the
// size type, unused sizes hidden, sums in the footer, all sizes of the type
// while the bill is edited.
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

using testsupport::SizedBillForm;

namespace {

class BillSizesView : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::installTestBillTables(mdb.conn());
        mdb.setSizes({ { "Size01", "36" }, { "Size02", "37" }, { "Size03", "38" }, { "Size04", "39" } });
        mdb.conn().exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign, Size01, Size02, Size03) "
                                       "VALUES ('01', '女鞋', 1, '三六', '37', '38')"));
        testsupport::grantModuleRights(mdb.conn(), mdb.dm.CurrentUserId, SizedBillForm::ModuleNo, "1111111111");
        mdb.dm.prompter = &prompter;
        mdb.clock.set(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
        // One saved bill with sizes 36 and 38 in its lines.
        mdb.conn().exec(QStringLiteral("INSERT INTO TestBill_Master (ListNO, BillNO, Customer, State, IsUseSize, "
                                       "SizeTypeNO) VALUES ('240115001', 'TB240115-001', '甲', 0, 1, '01')"));
        mdb.conn().exec(QStringLiteral("INSERT INTO TestBill_Item (ListNO, DetailNO, GoodsNO, Qty, Size01, Size02, "
                                       "Size03, Size04) VALUES ('240115001', 1, 'G-01', 5, 2, 0, 3, 0), "
                                       "('240115001', 2, 'G-02', 4, 4, 0, 0, 0)"));
        form = new SizedBillForm(mdb.dm);
        view = std::make_unique<framework::Base2View>(form);
        view->resize(1100, 620);
        view->show();
        view->activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (view && view->isVisible())
            view->close();
    }

    QTableView* lines() const { return view->lineGrid()->view(); }
    int column(const char* field) const { return view->lineGrid()->model()->columnOf(QLatin1String(field)); }
    bool hidden(const char* field) const { return lines()->isColumnHidden(column(field)); }
    QString title(const char* field) const
    {
        return view->lineGrid()->model()->headerData(column(field), Qt::Horizontal, Qt::DisplayRole).toString();
    }

    testsupport::ModuleDb mdb;
    testsupport::ScriptedPrompter prompter;
    SizedBillForm* form = nullptr;
    std::unique_ptr<framework::Base2View> view;
};

} // namespace

TEST_F(BillSizesView, SizeColumnsCarryTheTypesLabelsHideUnusedOnesAndSumInTheFooter)
{
    ASSERT_EQ(form->AdoItem.recordCount(), 2);
    EXPECT_EQ(title("Size01"), QStringLiteral("三六"));
    EXPECT_EQ(title("Size03"), QStringLiteral("38"));
    EXPECT_FALSE(hidden("Size01"));
    EXPECT_FALSE(hidden("Size03"));
    EXPECT_TRUE(hidden("Size02"));   // of the type, but no quantity
    EXPECT_TRUE(hidden("Size04"));   // not of the type
    framework::DBGrid* grid = view->lineGrid();
    EXPECT_EQ(grid->footerText("Size01"), QStringLiteral("6"));
    EXPECT_EQ(grid->footerText("Size03"), QStringLiteral("3"));
    EXPECT_EQ(grid->footerText("Qty"), QStringLiteral("9"));

    // A picture of the window for a look by eye (ERP_SCREENSHOT=file.png).
    if (const QString shot = qEnvironmentVariable("ERP_SCREENSHOT"); !shot.isEmpty()) {
        QApplication::processEvents();
        EXPECT_TRUE(view->grab().save(shot));
    }

    // Editing the bill opens every size of its type for entry; a typed size
    // fills the line quantity and the footers.
    view->toolAction("bbEdit")->trigger();
    ASSERT_TRUE(form->editing());
    EXPECT_FALSE(hidden("Size02"));
    EXPECT_TRUE(hidden("Size04"));
    form->AdoItem.first();
    form->AdoItem.setValue(QStringLiteral("Size02"), 1);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), 6);
    EXPECT_EQ(grid->footerText("Size02"), QStringLiteral("1"));
    EXPECT_EQ(grid->footerText("Qty"), QStringLiteral("10"));

    // Switching the bill to no sizes hides them all.
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
    QApplication::processEvents();
    for (const char* s : { "Size01", "Size02", "Size03", "Size04" })
        EXPECT_TRUE(hidden(s)) << s;
    view->toolAction("bbCancel")->trigger();
    EXPECT_FALSE(hidden("Size01"));
}
