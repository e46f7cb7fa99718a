// The generic bill window driven offscreen on the test bill form: toolbar,
// header editors, line grid and status bar over a real database.
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"
#include "framework/Base3.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include "Keys.h"

#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using testsupport::SubLineForm;
using testsupport::TestBillForm;

namespace {

// Each test gets a new database, form and visible window. Members are destroyed in reverse order,
// so the view goes before the prompter and the database it works with.
class BillViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::installTestBillTables(mdb.conn());
        testsupport::grantModuleRights(mdb.conn(), mdb.dm.CurrentUserId, TestBillForm::ModuleNo, "1111111111");
        mdb.dm.prompter = &prompter;
        // Keeps the user's settings file in the test database's directory.
        mdb.dm.UserConfigFile = mdb.tdb.dir() + QStringLiteral("/u1.qdx");
        // The fixed date is what makes proposed bill numbers predictable: 15 January 2024 gives
        // the prefix TB240115.
        mdb.clock.set(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
        form = new TestBillForm(mdb.dm);
        view = std::make_unique<framework::Base2View>(form);
        view->resize(1100, 620);
        view->show();
        // The tests type, click and use a shortcut, which depend on the window having keyboard
        // focus.
        view->activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // A test may have closed the window itself. One that leaves a bill in editing would meet
        // the save question here, so the tests save, cancel or close first.
        if (view && view->isVisible())
            view->close();
    }

    // Types into a cell as the user does: the key opens the editor, Enter writes.
    void typeCell(const QString& field, const QString& text)
    {
        framework::DBGrid* grid = view->lineGrid();
        grid->view()->setFocus();
        grid->setCurrentField(field);
        keys::type(grid->view(), text);
        // If typing opened no editor, the focus is still on the grid and no Enter is sent.
        if (QWidget* editor = QApplication::focusWidget(); editor && editor != grid->view())
            keys::enter(editor);
    }

    testsupport::ModuleDb mdb{ false };
    testsupport::ScriptedPrompter prompter;
    TestBillForm* form = nullptr;
    std::unique_ptr<framework::Base2View> view;
};

} // namespace

// Follows one bill from the toolbar through header and line entry to the stored rows, checking at
// each stage which parts of the window are enabled. Save and the bill list swap: while editing,
// save is on and the list is off; after saving, the reverse.
TEST_F(BillViewTest, NewBillTypedIntoTheWindowIsSavedToTheDatabase)
{
    QAction* add = view->toolAction("bbAddList");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), QStringLiteral("新建"));
    EXPECT_EQ(add->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_NE(add->menu(), nullptr);   // 新建单据 / 复制单据来新建
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(view->toolAction("bbSave")->isEnabled());
    EXPECT_FALSE(view->headerPanel()->isEnabled());   // nothing listed yet

    add->trigger();
    ASSERT_TRUE(form->editing());
    EXPECT_TRUE(view->toolAction("bbSave")->isEnabled());
    EXPECT_FALSE(view->listGrid()->isEnabled());
    EXPECT_TRUE(view->headerPanel()->isEnabled());
    auto* billNo = qobject_cast<QLineEdit*>(view->headerEditor("BillNO"));
    ASSERT_NE(billNo, nullptr);
    // Just the prefix is checked here; the stored number is later compared with whatever this box
    // shows.
    EXPECT_TRUE(billNo->text().startsWith(QStringLiteral("TB240115")));

    auto* customer = qobject_cast<QLineEdit*>(view->headerEditor("Customer"));
    ASSERT_NE(customer, nullptr);
    customer->setFocus();
    keys::type(customer, QStringLiteral("华南鞋业"));

    view->toolAction("bbAdd")->trigger();
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    // 货号 comes only from the picker: typing is dropped.
    typeCell("GoodsNO", "X1");
    // Null, not an empty string: the dropped keys must leave the field untouched.
    EXPECT_TRUE(form->AdoItem.isNull("GoodsNO"));
    // Set on the dataset directly, since the cell takes no typing.
    form->AdoItem.setValue("GoodsNO", "G-01");
    typeCell("DetailNO", "1");
    typeCell("Qty", "5");
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Qty"), 5.0);
    EXPECT_EQ(view->lineGrid()->footerText("Qty"), QStringLiteral("5"));

    // 保存 through its shortcut.
    keys::click(view->lineGrid()->view(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(form->editing());
    // Exactly one save: the shortcut must not trigger the action twice.
    EXPECT_EQ(form->saveCalls, 1);
    db::Connection& c = mdb.conn();
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM TestBill_Master").toInt(), 1);
    EXPECT_EQ(c.scalar("SELECT Customer FROM TestBill_Master").toString(), QStringLiteral("华南鞋业"));
    EXPECT_EQ(c.scalar("SELECT BillNO FROM TestBill_Master").toString(), billNo->text());
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM TestBill_Item").toInt(), 1);
    EXPECT_EQ(c.scalar("SELECT GoodsNO FROM TestBill_Item").toString(), QStringLiteral("G-01"));
    EXPECT_DOUBLE_EQ(c.scalar("SELECT Qty FROM TestBill_Item").toDouble(), 5.0);

    EXPECT_FALSE(view->toolAction("bbSave")->isEnabled());
    EXPECT_TRUE(view->listGrid()->isEnabled());
    EXPECT_EQ(view->statusPanel(0)->text(), QStringLiteral("  单据数：1"));
    EXPECT_EQ(view->statusPanel(1)->text(), QStringLiteral("  记录数：1"));
    // The list shows the declared columns in their order.
    const framework::GridLayout list = view->listGrid()->currentLayout();
    EXPECT_EQ(list.columns.value(0).field, QStringLiteral("BillNO"));
    EXPECT_FALSE(list.columns.value(list.indexOf("ListNO")).visible);

    // A picture of the window for a look by eye (ERP_SCREENSHOT=file.png).
    if (const QString shot = qEnvironmentVariable("ERP_SCREENSHOT"); !shot.isEmpty()) {
        QApplication::processEvents();
        EXPECT_TRUE(view->grab().save(shot));
    }

    // The first key in a header editor of a saved bill starts editing; 取消 undoes it.
    auto* memo = qobject_cast<QLineEdit*>(view->headerEditor("Memo"));
    memo->setFocus();
    keys::type(memo, QStringLiteral("x"));
    EXPECT_TRUE(form->editing());
    EXPECT_TRUE(view->toolAction("bbSave")->isEnabled());
    // Cancelling must put the stored, empty memo back into the box as well as end the editing.
    view->toolAction("bbCancel")->trigger();
    EXPECT_FALSE(form->editing());
    EXPECT_TRUE(memo->text().isEmpty());
}

// The number 新建 proposes is selected when its box is clicked (or tabbed)
// into, so the number typed replaces it; the bill is stored under it.
TEST_F(BillViewTest, TheProposedBillNumberIsReplacedByTheOneTyped)
{
    view->toolAction("bbAddList")->trigger();
    auto* billNo = qobject_cast<QLineEdit*>(view->headerEditor("BillNO"));
    ASSERT_NE(billNo, nullptr);
    const QString proposed = billNo->text();
    ASSERT_TRUE(proposed.startsWith(QStringLiteral("TB240115")));
    // The click lands 4 pixels inside the right edge, away from the start of the text. With the
    // whole number selected on entry, typing TB7 replaces it; without the selection the keys would
    // be added to the proposed number.
    QTest::mouseClick(billNo, Qt::LeftButton, {}, QPoint(billNo->width() - 4, billNo->height() / 2));
    QApplication::processEvents();
    ASSERT_TRUE(billNo->hasFocus());
    EXPECT_EQ(billNo->selectedText(), proposed);
    keys::type(billNo, QStringLiteral("TB7"));
    EXPECT_EQ(billNo->text(), QStringLiteral("TB7"));
    auto* customer = qobject_cast<QLineEdit*>(view->headerEditor("Customer"));
    customer->setFocus();
    keys::type(customer, QStringLiteral("华南鞋业"));
    // Typed there, the number is the clerk's: a click leaves the cursor where it lands.
    QTest::mouseClick(billNo, Qt::LeftButton, {}, QPoint(billNo->width() - 4, billNo->height() / 2));
    QApplication::processEvents();
    EXPECT_TRUE(billNo->selectedText().isEmpty());
    keys::type(billNo, QStringLiteral("1"));
    customer->setFocus();
    view->toolAction("bbSave")->trigger();
    EXPECT_FALSE(form->editing());
    // The second click selected nothing, so the 1 was added to TB7 and the bill is stored as TB71.
    // Had the click selected the text again, the result would be just 1.
    EXPECT_EQ(mdb.conn().scalar("SELECT BillNO FROM TestBill_Master").toString(), QStringLiteral("TB71"));

    // The next new bill's number is proposed again: Tab selects it.
    view->toolAction("bbAddList")->trigger();
    // Guards the next check: the box must hold a new proposal, not the number typed for the last
    // bill.
    ASSERT_NE(billNo->text(), QStringLiteral("TB71"));
    customer->setFocus();
    // The focus reason matters: this one tells the box it was entered from the keyboard, as with
    // Shift+Tab, which a plain setFocus() does not.
    billNo->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(billNo->selectedText(), billNo->text());
    view->toolAction("bbCancel")->trigger();
}

// Covers two answers to the save question on closing. Cancel makes close() return false with the
// edit intact; No lets it close and discards the bill.
TEST_F(BillViewTest, ClosingWithUnsavedLinesAsksAndCancelKeepsTheWindowAndTheEdits)
{
    view->toolAction("bbAddList")->trigger();
    view->toolAction("bbAdd")->trigger();
    form->AdoItem.setValue("Qty", 3.0);
    // The answer is scripted before close(), because the question is asked while that call runs.
    prompter.expectMessage(QStringLiteral("是否保存对单据"), core::Cancel);
    EXPECT_FALSE(view->close());
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(form->editing());
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Qty"), 3.0);

    // No: the key goes back and the window closes.
    prompter.expectMessage(QStringLiteral("是否保存对单据"), core::No);
    EXPECT_TRUE(view->close());
    // The dropped bill's key is kept as one row in this table, while the master table stays empty.
    EXPECT_EQ(mdb.conn().scalar("SELECT COUNT(*) FROM UntappedListNO").toInt(), 1);
    EXPECT_EQ(mdb.conn().scalar("SELECT COUNT(*) FROM TestBill_Master").toInt(), 0);
}

// Uses its own window with two pages; the fixture's window stays open but idle. Two lines and one
// sub-line for each are entered, then moving to a line must tint the matching sub-line.
TEST_F(BillViewTest, SubLineWindowShowsItsPagesAndMarksTheSubLinesOfTheCurrentLine)
{
    auto* sub = new SubLineForm(mdb.dm);
    framework::Base2View w(sub);
    w.show();
    ASSERT_NE(w.pages(), nullptr);
    EXPECT_EQ(w.pages()->tabText(0), QStringLiteral("单据明细"));
    EXPECT_EQ(w.pages()->tabText(1), QStringLiteral("耗用原料明细"));

    w.toolAction("bbAddList")->trigger();
    sub->AdoMaster.setValue("BillNO", "S-1");
    for (int d : { 1, 2 }) {
        w.toolAction("bbAdd")->trigger();
        sub->AdoItem.setValue("DetailNO", d);
    }
    // The current page decides what the add button appends to and which report name is set: here
    // the page's title in brackets after the bill's name.
    w.pages()->setCurrentIndex(1);   // the user picks the page
    EXPECT_EQ(mdb.dm.form.ReportName, QStringLiteral("测试子单(耗用原料明细)"));
    for (int d : { 1, 2 }) {
        w.toolAction("bbAdd")->trigger();   // 增行 on page 1 adds a sub-line
        sub->ADODetail.setValue("ListNO", sub->AdoMaster.value("ListNO"));
        sub->ADODetail.setValue("DetailNO", d);
    }
    ASSERT_EQ(sub->ADODetail.recordCount(), 2);
    w.pages()->setCurrentIndex(0);
    ASSERT_TRUE(sub->AdoItem.locate("DetailNO", 2));
    framework::DatasetModel* subModel = w.subLineGrid()->model();
    const int col = subModel->columnOf("DetailNO");
    // Model rows count from 0, so row 1 is the sub-line with DetailNO 2, matching the located
    // line. Row 0 has DetailNO 1 and must return no background at all.
    EXPECT_EQ(subModel->data(subModel->index(1, col), Qt::BackgroundRole).value<QColor>(), QColor(255, 210, 210));
    EXPECT_FALSE(subModel->data(subModel->index(0, col), Qt::BackgroundRole).isValid());

    w.toolAction("bbSave")->trigger();
    // One save writes the sub-lines too, both of them.
    EXPECT_EQ(mdb.conn().scalar("SELECT COUNT(*) FROM TestBill_Sub").toInt(), 2);
}
