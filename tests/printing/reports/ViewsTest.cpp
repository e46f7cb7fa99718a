// The two windows driven offscreen: a report run with a typed edit, and a
// control dragged in the designer and saved, another report opened over
// unsaved SQL.

#include "ReportFixture.h"
#include "core/ui/WindowRegistry.h"
#include "framework/printing/reports/ui/ReportViews.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QTableView>
#include <QToolTip>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

using reporttest::Control;
using reporttest::ReportFixture;

namespace {

// The designer as the main window's menu opens it, shown offscreen.
std::unique_ptr<QWidget> openDesigner(core::TDM& dm)
{
    // The registry is needed only to create the window and may go out of scope before it.
    core::WindowRegistry registry;
    printing::ui::registerReportWindows(registry);
    // The entry carries the window's class name, its menu caption and its number. The caption
    // gives the window its name in the question about unsaved changes, there without the "(&E)".
    std::unique_ptr<QWidget> w(registry.createChild(dm, { QStringLiteral("TfrmReportEdit"), QStringLiteral("报表设计(&E)"), 302 }));
    if (w) {
        // The unique_ptr owns the window. If closing it deleted it too, the pointer would delete
        // it a second time.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(900, 700);
        w->show();
    }
    return w;
}

} // namespace

TEST_F(ReportFixture, TheReportWindowRunsAReportWithATypedValue)
{
    salesTable();
    node(1, QStringLiteral("销售"), 0);
    node(2, QStringLiteral("销售单"), 1, QStringLiteral("SELECT BillNO, Customer FROM RptSale a"), QStringLiteral("ORDER BY a.BillNO"));
    grantReport(7, 2);
    control({ 2, 0, QStringLiteral("Label001"), QStringLiteral("客户："), QRect(20, 10, 60, 22) });
    control({ 2, 1, QStringLiteral("Edit001"), QStringLiteral("a.Customer"), QRect(80, 10, 120, 22) });
    core::WindowRegistry registry;
    printing::ui::registerReportWindows(registry);
    ASSERT_TRUE(registry.isRegistered(QStringLiteral("TfrmReport")));
    ASSERT_TRUE(registry.isRegistered(QStringLiteral("TfrmReportEdit")));
    std::unique_ptr<QWidget> w(registry.createChild(db.dm, { QStringLiteral("TfrmReport"), QStringLiteral("报表查询(&Q)"), 301 }));
    // A failed creation gives a null pointer, and the cast keeps it null, so the assertion below
    // covers that case as well as a wrong type.
    auto* view = dynamic_cast<printing::ui::ReportView*>(w.get());
    ASSERT_NE(view, nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(900, 600);
    w->show();
    EXPECT_EQ(view->tree()->topLevelItemCount(), 1);
    auto* edit = qobject_cast<QLineEdit*>(view->parameters()->control(QStringLiteral("Edit001")));
    ASSERT_NE(edit, nullptr);
    // The control stands exactly where its stored rectangle puts it, relative to the parameter
    // area.
    EXPECT_EQ(edit->geometry(), QRect(80, 10, 120, 22));
    // The text goes in as key presses and the focus stays in the edit, so the find below must also
    // pick up a value whose typing was not ended by leaving the field.
    QTest::keyClicks(edit, QStringLiteral("Neil"));
    view->toolAction(QStringLiteral("bbFind"))->trigger();
    ASSERT_TRUE(view->form().AdoItem.active());
    EXPECT_EQ(view->form().AdoItem.recordCount(), 1);
    EXPECT_TRUE(view->form().ReportSQL.contains(QStringLiteral("a.Customer like '%Neil%'")));
    // The grid shows the form's own result dataset, not a copy, so the record count checked above
    // is what the user sees.
    EXPECT_EQ(view->grid()->dataset(), &view->form().AdoItem);
}

TEST_F(ReportFixture, TheDesignerDragsAControlAndSavesItsPlace)
{
    node(1, QStringLiteral("G"), 0);
    node(2, QStringLiteral("R"), 1, QStringLiteral("SELECT 1"));
    control({ 2, 1, QStringLiteral("Edit001"), QStringLiteral("a.X"), QRect(20, 10, 120, 22) });
    const std::unique_ptr<QWidget> w = openDesigner(db.dm);
    auto* view = dynamic_cast<printing::ui::ReportEditView*>(w.get());
    ASSERT_NE(view, nullptr);
    QTreeWidgetItem* report = view->tree()->topLevelItem(0)->child(0);
    ASSERT_NE(report, nullptr);
    // The signal stands in for a real double click; it is what opens a report in the designer,
    // whereas selecting the item does not.
    Q_EMIT view->tree()->itemDoubleClicked(report, 0);
    ASSERT_EQ(view->form().CurrentReportID, 2);
    QWidget* edit = view->designArea()->control(QStringLiteral("Edit001"));
    ASSERT_NE(edit, nullptr);
    // Opening the report already selects its only control, so the handles show before the mouse is
    // used.
    EXPECT_TRUE(view->designArea()->handle(0)->isVisible());

    // Kept in screen coordinates and taken before the drag, because the edit moves under the mouse
    // and its local coordinates move with it. The release maps the end point back through the
    // edit's new place.
    const QPoint start = edit->mapToGlobal(QPoint(5, 5));
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A move with the left button held, as the window system sends it.
    QMouseEvent move(QEvent::MouseMove, QPointF(35, 45), QPointF(start + QPoint(30, 40)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(edit, &move);
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, edit->mapFromGlobal(start + QPoint(30, 40)));
    // The control follows the distance of the mouse, not its position: (20, 10) plus (30, 40) is
    // (50, 50). Where inside the edit it was grabbed makes no difference.
    EXPECT_EQ(edit->geometry().topLeft(), QPoint(50, 50));
    // The first handle sits 5 pixels up and left of the control's corner, and it has to move along
    // with the control.
    EXPECT_EQ(view->designArea()->handle(0)->geometry().topLeft(), QPoint(45, 45));

    view->toolAction(QStringLiteral("Save"))->trigger();
    // Read back from the table, so this checks what was stored and not what the designer still
    // holds in memory.
    const auto rows = conn().rows(QStringLiteral("SELECT KJLeft, KJTop FROM ReportConfig WHERE KJName = 'Edit001'"));
    ASSERT_EQ(rows.size(), 1u);
    // Both coordinates are expected to be 50, so it does not matter which of the two columns the
    // row gives first.
    QList<int> v;
    for (const QVariant& x : rows.front())
        v << x.toInt();
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, QList<int>({ 50, 50 }));
    EXPECT_FALSE(view->form().hasPendingChanges());
}

// A new database has no report group: the empty tree's menu offers the first
// one, and from there a report is made and opened, its grid titled in Chinese.
TEST_F(ReportFixture, TheEmptyDesignerTreeOffersTheFirstGroup)
{
    const std::unique_ptr<QWidget> w = openDesigner(db.dm);
    auto* view = dynamic_cast<printing::ui::ReportEditView*>(w.get());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->tree()->topLevelItemCount(), 0);

    // Stands in for a right click on the empty area of the tree, where there is no item under the
    // mouse.
    Q_EMIT view->tree()->customContextMenuRequested(QPoint(20, 20));
    auto* popup = view->findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible()) << "no menu on the empty tree";
    QAction* addGroup = popup->findChild<QAction*>(QStringLiteral("AddGroup1"));
    ASSERT_NE(addGroup, nullptr);
    EXPECT_TRUE(addGroup->isEnabled());
    // With no group and no report, the other entries have nothing to act on and must be disabled;
    // separators are left out of the check.
    for (QAction* a : popup->actions())
        if (a != addGroup && !a->isSeparator())
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // Hidden first, as choosing an entry would do, since the action is then triggered directly and
    // not through the menu.
    popup->hide();
    // The answer is queued before the trigger because the name is asked for while the action runs.
    prompter.expectInput(QStringLiteral("日常报表"), QStringLiteral("请输入组名"));
    addGroup->trigger();
    ASSERT_EQ(view->tree()->topLevelItemCount(), 1);

    // The new report goes under the current item, so the group has to be chosen before the tool
    // runs.
    view->tree()->setCurrentItem(view->tree()->topLevelItem(0));
    prompter.expectInput(QStringLiteral("发货日报"), QStringLiteral("请输入报表名"));
    view->toolAction(QStringLiteral("NewR"))->trigger();
    QTreeWidgetItem* report = view->tree()->topLevelItem(0)->child(0);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->text(0), QStringLiteral("发货日报"));
    Q_EMIT view->tree()->itemDoubleClicked(report, 0);
    // An id other than 0 means that the new report is now open, not merely listed in the tree.
    ASSERT_NE(view->form().CurrentReportID, 0);
    QStringList titles;
    // Hidden columns are skipped, as the clerk does not see their titles.
    for (int c = 0; c < view->grid()->model()->columnCount(); ++c)
        if (!view->grid()->view()->isColumnHidden(c))
            titles << view->grid()->model()->headerData(c, Qt::Horizontal).toString();
    // One Chinese character is enough to pass. A title of Latin letters alone, such as a bare
    // field name, fails and is printed.
    for (const QString& t : titles)
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("\\p{Han}")))) << t.toStdString();
    // The two name questions are inputs and do not count here; a message on the way would show up
    // with its text.
    EXPECT_EQ(prompter.messages().size(), 0) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
}

// The SQL panes belong to the report opened by a double click, as their
// title says; a single click elsewhere changes neither. Opening another
// report over unsaved SQL asks as closing does: 取消 keeps the open report
// and what was typed, 否 drops it, 是 stores it first.
TEST_F(ReportFixture, OpeningAnotherReportOverUnsavedSqlAsksFirst)
{
    node(1, QStringLiteral("销售"), 0);
    node(2, QStringLiteral("发货明细"), 1, QStringLiteral("SELECT 1"));
    node(3, QStringLiteral("订单明细"), 1, QStringLiteral("SELECT 2"));
    const std::unique_ptr<QWidget> w = openDesigner(db.dm);
    auto* view = dynamic_cast<printing::ui::ReportEditView*>(w.get());
    ASSERT_NE(view, nullptr);
    QTreeWidgetItem* group = view->tree()->topLevelItem(0);
    ASSERT_NE(group, nullptr);
    // The reports are looked up by name, so the test does not depend on the order in which the
    // tree lists them.
    QHash<QString, QTreeWidgetItem*> item;
    for (int i = 0; i < group->childCount(); ++i)
        item.insert(group->child(i)->text(0), group->child(i));
    QTreeWidgetItem* delivery = item.value(QStringLiteral("发货明细"));
    QTreeWidgetItem* order = item.value(QStringLiteral("订单明细"));
    ASSERT_TRUE(delivery && order);
    // Reads the stored SQL from the table, which tells what was saved apart from what the pane
    // shows.
    auto stored = [&](int id) {
        return conn().scalar(QStringLiteral("SELECT frontSQL FROM ReportInfo WHERE ID = :id"), { { QStringLiteral("id"), id } })
            .toString();
    };
    const QString asked = QStringLiteral("是否保存对窗口 [报表设计] 的更改？");

    Q_EMIT view->tree()->itemDoubleClicked(delivery, 0);
    ASSERT_EQ(view->form().CurrentReportID, 2);
    // This moves the selection as a single click would. The open report stays 2, so the text typed
    // below belongs to 发货明细 although 订单明细 is selected.
    view->tree()->setCurrentItem(order);
    EXPECT_EQ(view->form().CurrentReportID, 2);
    EXPECT_TRUE(view->sqlTitle()->text().contains(QStringLiteral("发货明细"))) << view->sqlTitle()->text().toStdString();
    view->memo1()->setPlainText(QStringLiteral("SELECT 11"));

    prompter.expectMessage(asked, core::Cancel);
    Q_EMIT view->tree()->itemDoubleClicked(order, 0);
    // Nothing left in the queue proves that the question was really asked; without this check a
    // silent switch would leave the answer unused.
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(view->form().CurrentReportID, 2);
    EXPECT_EQ(view->memo1()->toPlainText(), QStringLiteral("SELECT 11"));
    // The selection stood on the other report before the question. Cancelling brings it back to
    // the report that stays open, so tree and panes agree again.
    EXPECT_EQ(view->tree()->currentItem(), delivery);
    EXPECT_EQ(stored(2), QStringLiteral("SELECT 1"));

    prompter.expectMessage(asked, core::No);
    Q_EMIT view->tree()->itemDoubleClicked(order, 0);
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(view->form().CurrentReportID, 3);
    EXPECT_EQ(view->memo1()->toPlainText(), QStringLiteral("SELECT 2"));
    EXPECT_TRUE(view->sqlTitle()->text().contains(QStringLiteral("订单明细"))) << view->sqlTitle()->text().toStdString();
    // The typed SELECT 11 is gone from the pane and was not written either.
    EXPECT_EQ(stored(2), QStringLiteral("SELECT 1"));

    // Now report 3 is the open one, so 是 must store this text there and not in the report that was
    // double clicked.
    view->memo1()->setPlainText(QStringLiteral("SELECT 22"));
    prompter.expectMessage(asked, core::Yes);
    Q_EMIT view->tree()->itemDoubleClicked(delivery, 0);
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(view->form().CurrentReportID, 2);
    EXPECT_EQ(stored(3), QStringLiteral("SELECT 22"));
    // Report 2 shows its stored SQL, which also proves that neither the dropped SELECT 11 nor the
    // SELECT 22 just saved ended up in it.
    EXPECT_EQ(view->memo1()->toPlainText(), QStringLiteral("SELECT 1"));

    // Nothing typed: the other report opens without a question.
    const qsizetype shown = prompter.messages().size();
    Q_EMIT view->tree()->itemDoubleClicked(order, 0);
    EXPECT_EQ(view->form().CurrentReportID, 3);
    // An unchanged count of messages shows that no question came up, even though a save took place
    // just before.
    EXPECT_EQ(prompter.messages().size(), shown);
}

// Resting the mouse on the titles of the parameter grid: the columns whose
// values follow a rule say it; the others say nothing, least of all their
// field's name.
TEST_F(ReportFixture, TheDesignersParameterTitlesTellTheirRules)
{
    node(1, QStringLiteral("G"), 0);
    node(2, QStringLiteral("R"), 1, QStringLiteral("SELECT 1"));
    // The control also gives the parameter grid its first row; the scrolling below needs a valid
    // index in row 0 and would do nothing without one.
    control({ 2, 1, QStringLiteral("Edit001"), QStringLiteral("a.X"), QRect(20, 10, 120, 22) });
    const std::unique_ptr<QWidget> w = openDesigner(db.dm);
    auto* view = dynamic_cast<printing::ui::ReportEditView*>(w.get());
    ASSERT_NE(view, nullptr);
    Q_EMIT view->tree()->itemDoubleClicked(view->tree()->topLevelItem(0)->child(0), 0);
    // Lets the pending layout work finish, so that the title positions read below are the ones on
    // screen.
    QApplication::processEvents();
    QHeaderView* header = view->grid()->view()->horizontalHeader();
    // Field names with the hint expected on their title; an empty hint stands for a title that
    // must show none.
    const QList<QPair<const char*, const char*>> titles = {
        { "IsNum", "支持‘数值’字段的逗号分隔连续录入" },
        { "OperSign", "时间字段必选" },
        { "DefaultValue", "Year：当前年份；Month：当前月份" },
        { "KJName", "" },
    };
    for (const auto& [field, hint] : titles) {
        SCOPED_TRACE(field);
        const int logical = view->grid()->model()->columnOf(QLatin1String(field));
        ASSERT_GE(logical, 0);
        // A title beyond the edge of the grid would have a position outside the visible header, so
        // its column is scrolled into view first.
        view->grid()->view()->scrollTo(view->grid()->model()->index(0, logical));
        // The middle of the title, in the coordinates of the header's viewport. With a section
        // starting at 200 and 80 wide, x is 240.
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, header->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
        // Sent to the viewport and not to the header itself, because in Qt's scrolling views that
        // is the widget which receives the mouse and help events.
        QApplication::sendEvent(header->viewport(), &help);
        // A title without a hint shows none (a tip shown before may linger a moment).
        if (*hint)
            EXPECT_EQ(QToolTip::text(), QString::fromUtf8(hint));
        else
            EXPECT_FALSE(view->grid()->model()->headerData(logical, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }
    // The tip belongs to the whole application, so it is hidden here and cannot linger into a
    // later test.
    QToolTip::hideText();
}
