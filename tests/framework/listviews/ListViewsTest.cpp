// The generic windows of the list, query and picker bases, driven offscreen.
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "framework/FBase1_Page.h"
#include "framework/FindCustomers.h"
#include "framework/FindProviders.h"
#include "framework/GetCustomer.h"
#include "framework/GetBase1.h"
#include "framework/GridLayout.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"
#include "framework/ui/PickerViews.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "../views/Keys.h"

namespace {

// SetUp grants rights on this number, and the list and paged query forms are built with it, so the
// current user's grant applies to them.
constexpr int kModule = 902;

// Shows and activates a window, then drains the event queue once, so that pending show, layout and
// activation events are handled before a test reads cell positions or focus.
void showAndWait(QWidget* w)
{
    w->show();
    w->activateWindow();
    QApplication::processEvents();
}

// Delivers one left-button event to a widget. The point is in that widget's own coordinates, so
// for a table it has to be the viewport, whose coordinates visualRect() uses.
void mouse(QWidget* on, QEvent::Type type, const QPoint& at)
{
    // Qt's button set describes the state after the event: on a press the left button is down, on
    // a release it is already gone, though it is still named as the button that changed.
    QMouseEvent e(type, at, on->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // sendEvent handles the event before it returns, so the event can live on the stack and the
    // result can be checked at once.
    QApplication::sendEvent(on, &e);
}

// The action a key sequence runs in a window (shortcuts need a focused
// window, which an offscreen test does not always have).
QAction* shortcutAction(QWidget* w, const char* keys)
{
    // Looks only at actions added to this widget itself, not to its children, and compares all
    // shortcuts of an action rather than just the first.
    for (QAction* a : w->actions())
        if (a->shortcuts().contains(QKeySequence(QLatin1String(keys))))
            return a;
    // Callers must check for null before they trigger the result.
    return nullptr;
}

// Gives each test a fresh database, a scripted prompter that answers the questions windows ask, a
// user with rights on kModule and six customers.
class ListViews : public ::testing::Test {
protected:
    // The prompter and the global instance are set before any form exists, because the forms built
    // in the tests work through this data module.
    void SetUp() override
    {
        db.dm.prompter = &prompter;
        core::TDM::setInstance(&db.dm);
        // Role 78 joins the two inserts: this row gives the role its rights on the module, the
        // next gives the role to the current user.
        db.conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) "
                                      "VALUES (78, :m, 1, 1, '11111111')"),
                       { { QStringLiteral("m"), kModule } });
        db.conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 78, 1)"),
                       { { QStringLiteral("u"), db.dm.CurrentUserId } });
        // Customers are numbered 1 to 6, so in a query ordered by CustomerNO the customer in row r
        // has number r + 1. The row checks below count on that.
        for (int i = 1; i <= 6; ++i)
            db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll) VALUES (:n, :c, 'K')"),
                           { { QStringLiteral("n"), i }, { QStringLiteral("c"), QStringLiteral("客户%1").arg(i) } });
    }
    // Runs before the fixture's members are destroyed, so the global pointer does not outlive the
    // data module it points to.
    void TearDown() override { core::TDM::setInstance(nullptr); }

    // Declared before db and therefore destroyed after it: db.dm holds a pointer to this prompter.
    testsupport::ScriptedPrompter prompter;
    testsupport::ModuleDb db;
};

// Follows one unsaved row through the window: the buttons change state when it is added, Cancel on
// closing keeps it, and No lets the window go.
TEST_F(ListViews, ListWindowEditsThroughItsToolbarAndAsksOnClose)
{
    auto* form = new framework::TfrmBase1(db.dm, QStringLiteral("类型列表"), kModule);
    // The SQL is set before the view is built and shown. The fresh database has no row of this
    // SystemType, so the window starts with a count of 0.
    form->AdoItem.setSql(QStringLiteral("SELECT * FROM T_System WHERE SystemType = '视图测试'"));
    auto* view = new framework::Base1View(form);
    showAndWait(view);
    EXPECT_EQ(view->statusPanel()->text(), QStringLiteral("  记录数：0"));
    EXPECT_FALSE(view->toolAction(QStringLiteral("bbSave"))->isEnabled());

    EXPECT_TRUE(view->trigger(QStringLiteral("bbAdd")));
    EXPECT_TRUE(view->toolAction(QStringLiteral("bbSave"))->isEnabled());
    // Refresh is off while a row is unsaved; running the query again would compete with the
    // pending edit.
    EXPECT_FALSE(view->toolAction(QStringLiteral("bbRefresh"))->isEnabled());
    EXPECT_EQ(view->grid()->model()->rowCount(), 1);
    framework::DatasetModel* m = view->grid()->model();
    // Writes through the grid's model, as a cell editor does, and finds the column by field name
    // so that column order does not matter.
    EXPECT_TRUE(m->setData(m->index(0, m->columnOf(QStringLiteral("SystemName"))), QStringLiteral("新类型")));

    prompter.expectMessage(QStringLiteral("是否保存对窗口 [类型列表] 的更改？"), core::Cancel);
    // close() returns false when the window refuses. The pending row must survive the Cancel,
    // which the next check confirms.
    EXPECT_FALSE(view->close());
    EXPECT_TRUE(form->AdoItem.hasPendingUpdates());
    prompter.expectMessage(QStringLiteral("是否保存对窗口"), core::No);
    EXPECT_TRUE(view->close());
}

// Checks the key of each toolbar action, then drives add, save and refresh by keyboard with the
// focus in the grid, where the table's own key handling could get in the way.
TEST_F(ListViews, ListWindowKeysSaveAndRefreshAsInTheBillWindows)
{
    auto* form = new framework::TfrmBase1(db.dm, QStringLiteral("类型列表"), kModule);
    form->AdoItem.setSql(QStringLiteral("SELECT * FROM T_System WHERE SystemType = '视图测试'"));
    auto* view = new framework::Base1View(form);
    showAndWait(view);
    const QList<QPair<const char*, const char*>> expected = {
        { "bbAdd", "Ctrl+A" }, { "bbEdit", "F7" }, { "bbDel", "Ctrl+D" }, { "bbSave", "Ctrl+S" },
        { "bbCancel", "Ctrl+Z" }, { "bbRefresh", "F5" }, { "bbFind", "Ctrl+F" }, { "bbSaveAs", "Ctrl+E" },
        { "bbPrintSetup", "F12" }, { "bbPrint", "Ctrl+P" }, { "bbExit", "Alt+X" },
    };
    // The loop compares the first shortcut of each action; the assertion on null comes first
    // because the next line dereferences the pointer.
    for (const auto& k : expected) {
        QAction* a = view->toolAction(QLatin1String(k.first));
        ASSERT_NE(a, nullptr) << k.first;
        EXPECT_EQ(a->shortcut(), QKeySequence(QLatin1String(k.second))) << k.first;
    }

    QTableView* grid = view->grid()->view();
    grid->setFocus();
    // Ctrl+A is also Qt's "select all" in an item view. One record afterwards shows that the key
    // reached the add action instead.
    keys::click(grid, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    // The row needs the SystemType the query filters on, otherwise the refresh further down would
    // not find it again.
    form->AdoItem.setValue(QStringLiteral("SystemType"), QStringLiteral("视图测试"));
    form->AdoItem.setValue(QStringLiteral("SystemName"), QStringLiteral("新类型"));
    grid->setFocus();
    keys::click(grid, Qt::Key_S, Qt::ControlModifier);
    // Two checks for one save: the dataset has nothing pending, and the row can be counted in the
    // database itself.
    EXPECT_FALSE(form->AdoItem.hasPendingUpdates());
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM T_System WHERE SystemType = '视图测试'")).toInt(), 1);

    // Another workstation adds a row; F5 shows it.
    db.conn().exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('视图测试', '2', '别处')"));
    grid->setFocus();
    keys::click(grid, Qt::Key_F5);
    // The row saved with Ctrl+S and the one inserted behind the window's back make 2.
    EXPECT_EQ(form->AdoItem.recordCount(), 2);
    // Nothing is pending, so the window closes without a question and no answer is scripted for
    // one.
    EXPECT_TRUE(view->close());
}

// In a list window as in a bill's lines: Tab from a row's last cell goes to
// the next row's first editable cell; from the last cell of a row just typed
// (and with Down from it) a row is added where 新增 could add one, and what
// the clerk types on goes there, never over the row's last cell.
TEST_F(ListViews, TabFromTheLastCellOfARowJustTypedAddsTheNextRow)
{
    auto* form = new framework::TfrmBase1(db.dm, QStringLiteral("类型列表"), kModule);
    form->AdoItem.setSql(QStringLiteral("SELECT * FROM T_System WHERE SystemType = '视图测试'"));
    auto* view = new framework::Base1View(form);
    showAndWait(view);
    framework::DBGrid* grid = view->grid();
    QTableView* table = grid->view();
    const auto cell = [&](int row, const char* field) { return grid->model()->index(row, grid->model()->columnOf(QLatin1String(field))); };
    // Gives the current position as "row field", for example "0 Memo", so that a failed comparison
    // shows both parts at once.
    const auto at = [&] { return QStringLiteral("%1 %2").arg(table->currentIndex().row()).arg(grid->currentField()).toStdString(); };
    // The first editable column is asked of the grid rather than assumed; the expected positions
    // below are built from its field name.
    const int first = grid->firstEditableColumn();
    ASSERT_GE(first, 0);
    const std::string firstField = grid->model()->fieldName(first).toStdString();
    // Selects a cell, gives the table the focus and types, which opens the editor. It does not
    // commit; the caller ends the entry with Tab or Enter.
    const auto typeInto = [&](int row, const char* field, const QString& text) {
        table->setCurrentIndex(cell(row, field));
        table->setFocus();
        keys::type(table, text);
    };
    // The key goes to whatever has the focus, which is the open editor after typing and the table
    // otherwise. Events are then drained so that any queued move or new row is in place.
    const auto tab = [&] {
        keys::click(QApplication::focusWidget(), Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QApplication::processEvents();
    };

    ASSERT_TRUE(view->trigger(QStringLiteral("bbAdd")));
    typeInto(0, "SystemType", QStringLiteral("x"));
    tab();
    // Memo is the row's last cell, so the Tab that follows has nowhere to go in row 0 and must add
    // row 1.
    typeInto(0, "Memo", QStringLiteral("m"));
    tab();
    EXPECT_EQ(form->AdoItem.recordCount(), 2);
    EXPECT_EQ(at(), "1 " + firstField) << "the next row, added";
    // Types without choosing a cell first. The text can reach the new row only if the Tab also
    // moved the focus there.
    keys::type(QApplication::focusWidget(), QStringLiteral("y"));
    keys::enter(QApplication::focusWidget());
    EXPECT_EQ(form->AdoItem.valueAt(0, QStringLiteral("Memo")).toString(), QStringLiteral("m")) << "the row typed keeps its last cell";
    // The first editable field is not fixed here, so three candidates are joined: "y" means that
    // one of them took the text and the other two are empty.
    EXPECT_EQ(form->AdoItem.valueAt(1, QStringLiteral("SystemType")).toString() + form->AdoItem.valueAt(1, QStringLiteral("SystemNO")).toString()
                  + form->AdoItem.valueAt(1, QStringLiteral("SystemName")).toString(),
              QStringLiteral("y"));

    // Down from a row just typed adds the next too.
    typeInto(1, "Memo", QStringLiteral("n"));
    keys::enter(QApplication::focusWidget());
    // Enter may have moved the current cell, so it is put back on row 1 before Down is pressed.
    // Row 1 is the last row, hence the third record.
    table->setCurrentIndex(cell(1, "Memo"));
    keys::click(table, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(form->AdoItem.recordCount(), 3);
    EXPECT_EQ(table->currentIndex().row(), 2);

    // From a row's last cell to the next row's first editable cell.
    table->setCurrentIndex(cell(0, "Memo"));
    table->setFocus();
    tab();
    EXPECT_EQ(at(), "1 " + firstField);
    // The typed rows were not saved, so closing asks; No drops them.
    prompter.expectMessage(QStringLiteral("是否保存对窗口"), core::No);
    EXPECT_TRUE(view->close());
}

// Both pages take their SQL from the shared PageSQL, so each query must be in place before its
// page runs: the first before the window is shown, the second before the tab is switched.
TEST_F(ListViews, PagedQueryWindowRunsTheSecondPageWhenItIsShown)
{
    auto* form = new framework::TfrmFBase1_Page(db.dm, QStringLiteral("客户跟踪"), kModule);
    // The captions are set before the view is built, which uses them for its tabs; the second also
    // ends up in the report name.
    form->TabSheet1Caption = QStringLiteral("明细查询");
    form->TabSheet2Caption = QStringLiteral("汇总查询");
    auto* view = new framework::FBase1View(form);
    // The derived window builds the first page's SQL in its FormShow, after FormCreate.
    db.dm.form.PageSQL = QStringLiteral("SELECT CustomerNO, Customer FROM Customers ORDER BY CustomerNO");
    // With delete-on-close off, the view's lifetime is left to the explicit delete at the end.
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    showAndWait(view);
    EXPECT_EQ(view->grid()->model()->rowCount(), 6);
    ASSERT_NE(view->pages(), nullptr);
    EXPECT_EQ(view->pages()->tabText(1), QStringLiteral("汇总查询"));

    db.dm.form.PageSQL = QStringLiteral("SELECT COUNT(*) AS N FROM Customers");
    // Switching the tab is all it takes to run the second query. Its COUNT(*) yields one row, so
    // the status reads 1 and not 6.
    view->pages()->setCurrentIndex(1);
    EXPECT_EQ(form->pageIndex(), 1);
    EXPECT_EQ(view->secondGrid()->model()->rowCount(), 1);
    EXPECT_EQ(view->statusPanel()->text(), QStringLiteral("  记录数：1"));
    // The report name is the form's caption, an underscore and the caption of the page in view.
    EXPECT_EQ(db.dm.form.ReportName, QStringLiteral("客户跟踪_汇总查询"));
    EXPECT_FALSE(view->toolAction(QStringLiteral("bbSave")));   // a query window edits nothing
    delete view;
}

TEST_F(ListViews, QueryWindowPaintsTheRowsItsFormColours)
{
    // The colour callback below captures this pointer and is stored in the same form, so the
    // pointer lasts as long as the callback does.
    auto* form = new framework::TfrmFBase1_Page(db.dm, QStringLiteral("客户跟踪"), kModule);
    // Even customer numbers stand out; the others keep the normal colour.
    form->RowColour = [form](int row) {
        // An invalid QColor means "no colour of its own"; the model then returns no background at
        // all for the row.
        return form->AdoItem.valueAt(row, QStringLiteral("CustomerNO")).toInt() % 2 == 0 ? QColor(255, 205, 49) : QColor();
    };
    auto* view = new framework::FBase1View(form);
    db.dm.form.PageSQL = QStringLiteral("SELECT CustomerNO, Customer FROM Customers ORDER BY CustomerNO");
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    showAndWait(view);
    QAbstractItemModel* m = view->grid()->model();
    ASSERT_EQ(m->rowCount(), 6);
    // Row 0 is customer 1, odd and uncoloured; row 1 is customer 2, even and coloured.
    EXPECT_FALSE(m->data(m->index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_EQ(m->data(m->index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(255, 205, 49));
    // The second page keeps its normal colours.
    db.dm.form.PageSQL = QStringLiteral("SELECT CustomerNO FROM Customers WHERE CustomerNO = 2");
    view->pages()->setCurrentIndex(1);
    QAbstractItemModel* m2 = view->secondGrid()->model();
    ASSERT_EQ(m2->rowCount(), 1);
    // The row holds customer 2, whose even number would be coloured by the first page's rule, so
    // the missing background shows that the rule stops at the first grid.
    EXPECT_FALSE(m2->data(m2->index(0, 0), Qt::BackgroundRole).isValid());
    delete view;
}

// Drags upwards over four rows, ticks them with Ctrl+G, and then switches between the ticked rows
// and all rows.
TEST_F(ListViews, PickerDialogTicksAMouseRangeAndFiltersTicked)
{
    // The view works on the picker by reference, so the picker is declared first and destroyed
    // last.
    framework::TfrmGetBase1 picker(db.dm);
    framework::LookupDialogView view(picker);
    showAndWait(&view);
    // The constant 0 AS IsGet supplies the tick column, with each row unticked to begin with.
    db.dm.form.PickerSQL = QStringLiteral("SELECT CustomerNO, Customer, 0 AS IsGet FROM Customers ORDER BY CustomerNO");
    view.find();
    ASSERT_EQ(view.grid()->model()->rowCount(), 6);

    QTableView* table = view.grid()->view();
    const int col = view.grid()->model()->columnOf(QStringLiteral("Customer"));
    const QPoint on5 = table->visualRect(view.grid()->model()->index(4, col)).center();
    const QPoint on2 = table->visualRect(view.grid()->model()->index(1, col)).center();
    mouse(table->viewport(), QEvent::MouseButtonPress, on5);
    mouse(table->viewport(), QEvent::MouseButtonRelease, on2);
    // The press was on record 5 and the release on record 2, yet the range comes out in ascending
    // order. It counts from 1, while model rows count from 0.
    EXPECT_EQ(picker.RangeStart, 2);
    EXPECT_EQ(picker.RangeEnd, 5);
    QAction* ctrlG = shortcutAction(&view, "Ctrl+G");
    ASSERT_NE(ctrlG, nullptr);
    ctrlG->trigger();
    // Records 2 to 5 are rows 1 to 4; rows 0 and 5 must stay unticked.
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(picker.isTicked(r), r >= 1 && r <= 4) << r;

    view.choice(1)->click();   // 已选
    EXPECT_EQ(view.grid()->model()->rowCount(), 4);
    // Tick-all is hidden while the list is narrowed to the ticked rows and returns with the full
    // list.
    EXPECT_FALSE(view.tickAll()->isVisible());
    view.choice(0)->click();
    EXPECT_TRUE(view.tickAll()->isVisible());
    EXPECT_EQ(view.grid()->model()->rowCount(), 6);
}

// 确定 with a row only clicked, not ticked, would take nothing and close
// without a word: the picker says how a row is ticked and stays open; once
// a row is ticked 确定 takes it. An empty list closes as before.
TEST_F(ListViews, PickerOkWithNothingTickedSaysHowToTickAndStaysOpen)
{
    framework::TfrmGetBase1 picker(db.dm);
    framework::LookupDialogView view(picker);
    showAndWait(&view);
    auto* ok = view.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    ASSERT_NE(ok, nullptr);
    db.dm.form.PickerSQL = QStringLiteral("SELECT CustomerNO, Customer, 0 AS IsGet FROM Customers ORDER BY CustomerNO");
    view.find();
    ASSERT_EQ(view.grid()->model()->rowCount(), 6);
    // As every picker leaves them: only the tick is edited.
    picker.AdoGetData.field(QStringLiteral("Customer")).readOnly = true;
    QTableView* table = view.grid()->view();
    const QPoint on3 = table->visualRect(view.grid()->model()->index(2, view.grid()->model()->columnOf(QStringLiteral("Customer")))).center();
    // Press and release at the same point are a plain click: the row becomes current but is not
    // ticked.
    mouse(table->viewport(), QEvent::MouseButtonPress, on3);
    mouse(table->viewport(), QEvent::MouseButtonRelease, on3);

    prompter.expectMessage(QStringLiteral("双击一行可勾取它"));
    ok->click();
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(picker.accepted());
    // No expected message is left over, so the hint did appear.
    EXPECT_EQ(prompter.pending(), 0);

    mouse(table->viewport(), QEvent::MouseButtonPress, on3);
    mouse(table->viewport(), QEvent::MouseButtonRelease, on3);
    // A double click reaches a widget as press, release, double click, release. This event is
    // built by hand because mouse() reports no held button for anything but a press.
    QMouseEvent twice(QEvent::MouseButtonDblClick, on3, table->viewport()->mapToGlobal(on3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &twice);
    mouse(table->viewport(), QEvent::MouseButtonRelease, on3);
    ASSERT_TRUE(picker.isTicked(2));
    ok->click();
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(picker.accepted());
    EXPECT_EQ(view.result(), QDialog::Accepted);

    // This picker has run no query, so it has no rows to tick, and no message is scripted for its
    // OK button.
    framework::TfrmGetBase1 empty(db.dm);
    framework::LookupDialogView emptyView(empty);
    showAndWait(&emptyView);
    emptyView.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    EXPECT_FALSE(emptyView.isVisible());
}

// The layout the user saved for a picker lies on the rows of every 查询:
// the first one, which comes after the dialog is shown, and one whose
// columns differ from the run before.
TEST_F(ListViews, PickerLaysItsSavedLayoutOnEveryQuery)
{
    db.dm.UserConfigFile = db.tdb.dir() + QStringLiteral("/u1.qdx");
    framework::TfrmGetBase1 picker(db.dm);
    // The layout is stored under the picker's caption, before the view is created, as if left from
    // an earlier session: Customer first, 150 wide and visible, CustomerNO 60 wide and hidden.
    framework::GridLayout saved;
    saved.columns = { { QStringLiteral("Customer"), {}, 150, true }, { QStringLiteral("CustomerNO"), {}, 60, false } };
    saved.save(db.dm.UserConfigFile, picker.caption());

    framework::LookupDialogView view(picker);
    showAndWait(&view);
    // The second query brings in Recoll, a column the saved layout does not know, so the layout
    // has to be matched by field name.
    for (const char* sql : { "SELECT CustomerNO, Customer, 0 AS IsGet FROM Customers ORDER BY CustomerNO",
                             "SELECT CustomerNO, Customer, Recoll, 0 AS IsGet FROM Customers ORDER BY CustomerNO" }) {
        SCOPED_TRACE(sql);
        db.dm.form.PickerSQL = QLatin1String(sql);
        view.find();
        ASSERT_EQ(view.grid()->model()->rowCount(), 6);
        QTableView* table = view.grid()->view();
        const int customer = view.grid()->model()->columnOf(QStringLiteral("Customer"));
        const int number = view.grid()->model()->columnOf(QStringLiteral("CustomerNO"));
        // Both queries select CustomerNO ahead of Customer, so visual position 0 must come from
        // the saved layout.
        EXPECT_EQ(table->horizontalHeader()->visualIndex(customer), 0);
        EXPECT_EQ(table->columnWidth(customer), 150);
        EXPECT_TRUE(table->isColumnHidden(number));
    }
}

// A picker that opens with rows has the focus on its grid, not on its first
// button (查询): the arrow keys move through the rows and Enter takes the
// one highlighted.
TEST_F(ListViews, PickerOpenedWithRowsTakesTheHighlightedRowOnEnter)
{
    framework::TfrmGetCustomer picker(db.dm);
    // The query runs before the view exists, so the dialog already has its rows when it opens.
    picker.bbFindExecute();
    ASSERT_EQ(picker.AdoGetData.recordCount(), 6);
    framework::LookupDialogView view(picker);
    showAndWait(&view);
    // Asks the dialog for its own focus child, which does not depend on the window being active.
    ASSERT_EQ(view.focusWidget(), view.grid()->view());
    keys::click(&view, Qt::Key_Down);
    keys::enter(&view);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    // The highlight starts on row 0, Down moves it to row 1, and Enter accepts that one.
    EXPECT_EQ(picker.AdoGetData.currentRow(), 1);
}

// The customer and supplier finders open with the focus in their filter
// box, to be typed into: Enter there takes no row, it goes on to the rows,
// where Enter takes the one highlighted. Each box and button says what it is for.
TEST_F(ListViews, FinderOpensInItsFilterBoxAndEnterThereTakesNoRow)
{
    db.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES "
                                  "(1, '恒通皮革', 'HTPG', 0), (2, '东方皮革', 'DFPG', 0)"));
    framework::TfrmFindCustomers customers(db.dm);
    framework::TfrmFindProviders providers(db.dm);
    customers.openOwnQuery();
    providers.openOwnQuery();
    // The casts give both finders their common base type; without them the braced list would hold
    // two pointer types and the loop could not deduce one.
    for (framework::TfrmFindPartners* finder : { static_cast<framework::TfrmFindPartners*>(&customers),
                                                 static_cast<framework::TfrmFindPartners*>(&providers) }) {
        SCOPED_TRACE(finder->dialogKind().toStdString());
        framework::LookupDialogView view(*finder);
        showAndWait(&view);
        auto* box = view.findChild<QLineEdit*>(QLatin1String(framework::TfrmFindPartners::FilterBox));
        ASSERT_NE(box, nullptr);
        // Uses the application-wide focus, because the keys that follow must start from the widget
        // that really holds it.
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(box->toolTip(), QStringLiteral("助记码、名称的过滤条件"));
        EXPECT_EQ(view.grid()->toolTip(), QStringLiteral("双击或回车选取"));
        const QList<QPair<const char*, const char*>> buttons = { { "BitBtn3", "刷新资料" },
                                                                 { "BitBtn1", "选取当前所选资料" },
                                                                 { "BitBtn2", "关闭当前查找窗口" } };
        for (const auto& [name, hint] : buttons) {
            auto* b = view.findChild<QPushButton*>(QLatin1String(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_EQ(b->toolTip(), QString::fromUtf8(hint)) << name;
        }

        // The first Return is sent to the box itself. It must move the focus to the grid and leave
        // the dialog open with nothing accepted.
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_NE(view.result(), QDialog::Accepted) << "a row the clerk never chose";
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), view.grid()->view()) << "Enter goes on to the rows";
        QTest::keyClick(view.grid()->view(), Qt::Key_Down);
        QTest::keyClick(view.grid()->view(), Qt::Key_Return);
        EXPECT_EQ(view.result(), QDialog::Accepted);
        // Return in the box did not move the highlight, so one Down leads from row 0 to row 1.
        EXPECT_EQ(finder->DataSource1->currentRow(), 1);
    }
}

} // namespace
