// The administrator's desk through the main window: the report designer keeps
// no SQL typed where it cannot be stored, and asks for names without a
// made-up one; a tick in the rights grids is a change 保存 stores at once;
// the administrator finds a new report in 报表查询 without granting it, and
// a user without a granted report is told where reports are granted; the
// windows carry their captions without the menus' accelerator marks; the
// template designer opened with no window open shows and stores the layout
// of the report it names.

#include "Desktop.h"
#include "SiteData.h"

#include "core/DataModule.h"
#include "core/InitialData.h"
#include "core/ui/Main.h"
#include "framework/printing/ReportDesign.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "system/Role.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Reads straight from the walk's own database connection, past the windows, so a check made with
// it sees what was stored and not what a grid still holds.
QVariant value(qtwalk::Desktop& d, const QString& sql)
{
    return d.db().conn().scalar(sql);
}

// A group 销售报表 holding the report 客户销售.
void addReport(qtwalk::Desktop& d)
{
    // The parent goes by number: the group has FatherId 0 and ID 1, the report has FatherId 1. The
    // designer tests count on both, looking for a new report under FatherId 1 and for the edited
    // SQL in the row with ID 2.
    d.db().conn().exec(QStringLiteral("INSERT INTO ReportInfo (ID, Name, FatherId) VALUES (1, '销售报表', 0)"));
    d.db().conn().exec(QStringLiteral("INSERT INTO ReportInfo (ID, Name, FatherId, frontSQL) "
                                      "VALUES (2, '客户销售', 1, 'SELECT CustNO, CustName FROM Customer')"));
}

// Searches at any depth for the exact text. With several matches the first is returned, with none
// nullptr, so callers check before they use the item, which stays the tree's own.
QTreeWidgetItem* node(QTreeWidget* tree, const QString& text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Clicks the check box of a grid cell where it is drawn.
void tickCell(qtwalk::Desktop& d, framework::DBGrid* g, int row, const QString& field)
{
    // Rows count from 0 in the code and from 1 in the step's text: row 0 is reported as row 1.
    d.step(QStringLiteral("tick %1 of row %2").arg(field).arg(row + 1));
    // A failed ASSERT leaves this helper but not the test that called it, which goes on to its
    // next check without the tick.
    ASSERT_NE(g, nullptr);
    // The column is found through its field definition, without regard to case, so the order of
    // the columns does not matter. Columns without a definition are passed over, and -1 remains
    // when the field is missing.
    int column = -1;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (g->model()->fieldDef(c) && g->model()->fieldDef(c)->name.compare(field, Qt::CaseInsensitive) == 0)
            column = c;
    ASSERT_GE(column, 0) << d.where().toStdString();
    QTableView* v = g->view();
    const QModelIndex at = v->model()->index(row, column);
    // Must come before visualRect: a cell scrolled out of view has its rectangle outside the
    // viewport, and the click would miss it.
    v->scrollTo(at);
    // The style works out where the check box lies from this option. Without HasCheckIndicator it
    // reserves no room for a box, and the rectangle it returns gives no place to click.
    QStyleOptionViewItem option;
    option.initFrom(v->viewport());
    option.rect = v->visualRect(at);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QRect box = v->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, v);
    // The rectangle is in the viewport's coordinates, so the click is sent to the viewport and not
    // to the table view, whose origin also takes in the headers.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, box.center());
    QApplication::processEvents();
}

// The files of PrintSet, each with a digest of its content.
QMap<QString, QByteArray> printSetFiles(qtwalk::Desktop& d)
{
    // Two of these maps are equal when the same file names hold the same bytes; a file rewritten
    // with equal content does not count as changed. Subfolders are not entered, and a file that
    // cannot be opened is left out. AppPath is joined without a separator and so has to end in
    // one.
    QMap<QString, QByteArray> files;
    const QDir dir(d.dm().AppPath + QStringLiteral("PrintSet"));
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return files;
}

// Flattens the layout, pages then bands then objects, into one list of texts in that order, so a
// test can look for a text without knowing where it is placed.
QStringList designTexts(const printing::Report& r)
{
    QStringList texts;
    for (const auto& page : r.pages)
        for (const auto& band : page.bands)
            for (const auto& o : band.objects)
                texts << o.text;
    return texts;
}


} // namespace

// The sales order printed (its template written and its layout the report
// object's), then 产品库存查询 opened and closed: with no window open,
// 报表模板设计 names 产品库存查询 and shows its own layout, and 保存 writes
// 产品库存查询's template only, holding that layout.
TEST(DeskAdmin, TheTemplateDesignerWithNoWindowOpenShowsAndStoresTheNamedReportsLayout)
{
    if (QStandardPaths::findExecutable(QStringLiteral("7zz")).isEmpty())
        GTEST_SKIP() << "the archiver 7zz is not installed";
    qtwalk::Desktop d;
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0)"));
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, Create_Date) "
                          "VALUES ('O1', 'D261213-001', 0, 1, '华南鞋业', 1, '华南鞋业', 0, :d)"),
           { { QStringLiteral("d"), d.db().clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } });
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price) VALUES ('O1', 'A100', '女鞋', '双', 30, 20)"));
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.printPreview();
    // Fatal on purpose: without the sales order's template on disk, the later comparison of the
    // folder could not show that this template was left alone.
    ASSERT_TRUE(printSetFiles(d).contains(QStringLiteral("销售订单管理.fr3"))) << d.where().toStdString();
    EXPECT_TRUE(d.close()) << d.where().toStdString();
    d.open(QStringLiteral("报表(&R)"), QStringLiteral("产品库存查询"));
    EXPECT_TRUE(d.close()) << d.where().toStdString();
    // Taken after both windows are closed, so whatever printing, opening and closing wrote counts
    // as already there, and a later difference comes from the designer.
    const QMap<QString, QByteArray> before = printSetFiles(d);

    d.step(QStringLiteral("工具 / 报表模板设计 with no window open"));
    QAction* designer = qtwalk::menuItem(d.main(), QStringLiteral("工具(&T)"), QStringLiteral("报表模板设计"));
    ASSERT_NE(designer, nullptr) << d.where().toStdString();
    QString title;
    // The handler has to be in place before the action brings the dialog up. It fills title by
    // reference; if no dialog came, title would stay empty and the check of the caption would
    // fail.
    d.expectDialog(QStringLiteral("报表设计"), [&](QDialog& dlg) {
        title = dlg.windowTitle();
        d.screenshotOf(dlg, QStringLiteral("template-designer-no-window"));
        // Announced before the click, because the message comes up as a result of 保存.
        d.expect(QStringLiteral("模板已保存。"), QStringLiteral("OK"));
        // text() returns the caption with its accelerator mark, so the comparison has to include
        // (&S).
        for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("保存(&S)"))
                QTest::mouseClick(b, Qt::LeftButton);
        dlg.reject();
    });
    designer->trigger();
    QApplication::processEvents();
    d.expectNothingPending();
    EXPECT_EQ(title, QStringLiteral("报表设计 - 产品库存查询"));

    // Only 产品库存查询's template is new; the sales order's is as it was.
    QMap<QString, QByteArray> after = printSetFiles(d);
    EXPECT_TRUE(after.contains(QStringLiteral("产品库存查询.fr8"))) << QStringList(after.keys()).join(QLatin1Char(' ')).toStdString();
    // The new template is taken out of the later map only. Equality then shows that no other file
    // was added, altered or lost, and also that 产品库存查询.fr8 was not there beforehand, since before
    // would still hold it.
    after.remove(QStringLiteral("产品库存查询.fr8"));
    EXPECT_EQ(after, before);

    // What it holds is 产品库存查询's layout, nothing of the sales order's.
    d.dm().form.ReportName = QStringLiteral("产品库存查询");
    // openDesign is handed just the data module, so the report name set on the line above has to
    // be in place first. The texts are copied out before the opened design goes away.
    const QStringList texts = designTexts(printing::openDesign(d.dm()).report);
    EXPECT_TRUE(texts.contains(QStringLiteral("产品库存查询"))) << texts.join(QLatin1Char('|')).toStdString();
    // Here a part of a text is enough to fail, while the check above wants one object whose whole
    // text is 产品库存查询.
    for (const QString& t : texts) {
        EXPECT_FALSE(t.contains(QStringLiteral("销售订单")) || t.contains(QStringLiteral("OrderNO")) || t.contains(QStringLiteral("大写")))
            << t.toStdString();
    }
}

// One window is taken through three states: report chosen, report opened, report edited. The memo
// and the tree are looked up once and used up to the close.
TEST(DeskAdmin, TheReportDesignerTakesSqlOnlyForTheReportItOpened)
{
    qtwalk::Desktop d;
    addReport(d);
    QMdiSubWindow* w = d.open(QStringLiteral("工具(&T)"), QStringLiteral("报表设计(&E)"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("报表设计"));
    auto* memo = w->widget()->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    auto* tree = w->widget()->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_TRUE(memo && tree);

    // One click chooses the report; what is typed then has nowhere to go.
    d.clickNode(QStringLiteral("客户销售"));
    d.step(QStringLiteral("type SQL after one click"));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    // The keys are sent to the memo itself, so they arrive wherever the focus is; an empty pane
    // therefore means the memo refused them.
    QTest::keyClicks(memo, QStringLiteral("SELECT 1"));
    QApplication::processEvents();
    EXPECT_TRUE(memo->toPlainText().isEmpty()) << "the pane took " << memo->toPlainText().toStdString();
    EXPECT_FALSE(memo->placeholderText().isEmpty()) << "the pane does not say how to edit";
    EXPECT_FALSE(d.enabled(QStringLiteral("保存")));

    // A double click opens it: its SQL shows, an edit is pending and 退出 asks.
    d.step(QStringLiteral("double-click the report"));
    QTreeWidgetItem* report = node(tree, QStringLiteral("客户销售"));
    ASSERT_NE(report, nullptr);
    // visualItemRect gives viewport coordinates, hence the double click on the tree's viewport.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(report).center());
    QApplication::processEvents();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("SELECT CustNO, CustName FROM Customer"));
    EXPECT_FALSE(memo->isReadOnly());
    d.step(QStringLiteral("add a condition to the SQL"));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    // The click before this puts the cursor where the mouse landed. Moving it to the end makes the
    // condition follow the stored text, giving SELECT CustNO, CustName FROM Customer WHERE CustNO
    // <> '', which is what the last check expects.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral(" WHERE CustNO <> ''"));
    QApplication::processEvents();
    EXPECT_TRUE(d.enabled(QStringLiteral("保存")));
    d.screenshot(QStringLiteral("report-designer-opened"));

    // The answer is arranged before close() because closing raises the question. Here the edit is
    // stored through 是 and not by a click on 保存.
    d.expect(QStringLiteral("是否保存对窗口 [报表设计] 的更改？"), QStringLiteral("是"));
    EXPECT_TRUE(d.close());
    d.expectNothingPending();
    EXPECT_EQ(value(d, QStringLiteral("SELECT frontSQL FROM ReportInfo WHERE ID = 2")).toString(),
              QStringLiteral("SELECT CustNO, CustName FROM Customer WHERE CustNO <> ''"));
}

TEST(DeskAdmin, TheReportDesignerAsksForANameWithoutMakingOneUp)
{
    qtwalk::Desktop d;
    addReport(d);
    d.open(QStringLiteral("工具(&T)"), QStringLiteral("报表设计(&E)"));
    // The group is chosen first because the new report is expected beneath it, with FatherId 1.
    d.clickNode(QStringLiteral("销售报表"));
    // Starts with a text of its own, so a name box that never appeared cannot pass for one that
    // offered no name.
    QString offered = QStringLiteral("(none)");
    d.expectDialog(QString(), [&](QDialog& box) {
        auto* edit = box.findChild<QLineEdit*>();
        // Inside the handler a failed ASSERT leaves the handler alone, with the box not accepted.
        ASSERT_NE(edit, nullptr);
        offered = edit->text();
        edit->setText(QStringLiteral("客户对账"));
        box.accept();
    });
    d.click(QStringLiteral("新增报表"));
    d.expectNothingPending();
    EXPECT_EQ(offered, QString());
    EXPECT_EQ(value(d, QStringLiteral("SELECT COUNT(*) FROM ReportInfo WHERE Name = '客户对账' AND FatherId = 1")).toInt(), 1);
    EXPECT_TRUE(d.close());
}

// A role's tick in 角色管理 and a user's in 用户权限: 保存 comes with the
// tick and stores it; nothing waits for the row to be left.
TEST(DeskAdmin, ATickInTheRightsGridsIsAChangeThatSaveStores)
{
    qtwalk::Desktop d;
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (7, '仓管员')"));
    // Runs after the role is inserted and before the window opens, so that role 7 has its rows of
    // rights to show and to tick.
    admin::SyncRoleRights(c);

    QMdiSubWindow* roles = d.open(QStringLiteral("系统(&S)"), QStringLiteral("角色管理"));
    ASSERT_NE(roles, nullptr);
    d.clickNode(QStringLiteral("仓管员"));
    framework::DBGrid* g = d.grid(QStringLiteral("DBGrid1"));
    ASSERT_NE(g, nullptr);
    ASSERT_GT(g->model()->rowCount(), 0);
    // The module names read whole on opening.
    QTableView* v = g->view();
    int nameColumn = -1;
    for (int col = 0; col < g->model()->columnCount(); ++col)
        if (g->model()->fieldDef(col) && g->model()->fieldDef(col)->name == QLatin1String("ModuleName"))
            nameColumn = col;
    ASSERT_GE(nameColumn, 0);
    int roleRow = -1;
    // The loop runs on after 角色管理 is found, so the width is checked for each module. A name 72 px
    // wide needs a column of at least 78.
    for (int r = 0; r < g->model()->rowCount(); ++r) {
        const QString name = v->model()->index(r, nameColumn).data().toString();
        EXPECT_GE(v->columnWidth(nameColumn), v->fontMetrics().horizontalAdvance(name) + 6) << name.toStdString();
        if (name == QStringLiteral("角色管理"))
            roleRow = r;
    }
    ASSERT_GE(roleRow, 0) << d.where().toStdString();
    // The tick goes by the name 角色管理 and the reading back by this number, so both must mean the
    // same module.
    const int module = 102;
    tickCell(d, g, roleRow, QStringLiteral("IsBrowse"));
    EXPECT_TRUE(d.enabled(QStringLiteral("保存"))) << "the tick is not taken as a change";
    d.screenshot(QStringLiteral("role-admin"));
    // A button that did not come on has been reported by the check above; the click is then left
    // out and the stored values are still examined.
    if (d.enabled(QStringLiteral("保存")))
        d.click(QStringLiteral("保存"));
    const auto stored = c.rows(QStringLiteral("SELECT s.IsBrowse, s.Popedom, m.Operation FROM RolePopedomSet s JOIN Module m "
                                              "ON m.ModuleNO = s.ModuleNO WHERE s.RoleID = 7 AND s.ModuleNO = :m"),
                               { { QStringLiteral("m"), module } });
    ASSERT_EQ(stored.size(), 1u);
    const QVariantMap storedRow = stored.front();
    // Finds a column of the row whatever the case of its key. A missing one gives an invalid
    // QVariant, which reads as 0 or as an empty text.
    auto column = [&](const char* name) {
        for (auto it = storedRow.cbegin(); it != storedRow.cend(); ++it)
            if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    EXPECT_EQ(column("IsBrowse").toInt(), 1);
    // Opening a module lets the role use its operations, as the list's 浏览 does.
    EXPECT_EQ(column("Popedom").toString(), QString(column("Operation").toString().size(), QLatin1Char('1')));
    EXPECT_FALSE(d.enabled(QStringLiteral("保存")));
    EXPECT_TRUE(d.close());

    d.open(QStringLiteral("系统(&S)"), QStringLiteral("用户权限"));
    d.clickNode(QStringLiteral("管理员"));
    framework::DBGrid* links = d.grid(QStringLiteral("DBGrid1"));
    ASSERT_NE(links, nullptr);
    // The role's row is found by its shown text in any column, so the test does not depend on
    // where the grid puts the name.
    int row = -1;
    for (int r = 0; r < links->model()->rowCount(); ++r)
        for (int col = 0; col < links->model()->columnCount(); ++col)
            if (links->model()->index(r, col).data().toString() == QStringLiteral("仓管员"))
                row = r;
    ASSERT_GE(row, 0) << "the new role is not offered to the user";
    tickCell(d, links, row, QStringLiteral("IsHave"));
    EXPECT_TRUE(d.enabled(QStringLiteral("保存"))) << "the tick is not taken as a change";
    if (d.enabled(QStringLiteral("保存")))
        d.click(QStringLiteral("保存"));
    // The tick was made on the node 管理员 and is read back under SystemUserId; the two have to be
    // the same user.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT IsHave FROM Popedom WHERE UserId = :u AND RoleID = 7"),
                       { { QStringLiteral("u"), core::SystemUserId } })
                  .toInt(),
              1);
    EXPECT_TRUE(d.close());
}

// Both halves run on one desktop and one database. What changes between them is the current user,
// so the same stored report is seen first by the administrator and then by the clerk.
TEST(DeskAdmin, TheAdministratorSeesANewReportAndOthersAreToldWhereReportsAreGranted)
{
    qtwalk::Desktop d;
    addReport(d);
    QMdiSubWindow* w = d.open(QStringLiteral("报表(&R)"), QStringLiteral("报表查询(&Q)"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("报表查询"));
    auto* tree = w->widget()->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(node(tree, QStringLiteral("客户销售")), nullptr) << "the administrator does not see the new report";
    EXPECT_TRUE(d.enabled(QStringLiteral("查询")));
    EXPECT_TRUE(d.close());

    // A clerk whose role was granted no report.
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (8, '业务员')"));
    c.exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName) VALUES ('clerk', '小王')"));
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES ('clerk', 8, 1)"));
    admin::SyncRoleRights(c);
    // An UPDATE changes rows that exist and adds none, so SyncRoleRights has to run first to give
    // role 8 its row for module 301.
    c.exec(QStringLiteral("UPDATE RolePopedomSet SET IsBrowse = 1, Popedom = '1' WHERE RoleID = 8 AND ModuleNO = 301"));
    // Set before the window is opened, so that the window fills its tree for the clerk.
    d.dm().CurrentUserId = QStringLiteral("clerk");
    w = d.open(QStringLiteral("报表(&R)"), QStringLiteral("报表查询(&Q)"));
    ASSERT_NE(w, nullptr);
    // Looked up anew, since the earlier pointer belongs to the window closed above.
    tree = w->widget()->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_NE(tree, nullptr);
    // Not even the group 销售报表 may show, although it and its report are still stored.
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    auto* hint = w->widget()->findChild<QLabel*>(QStringLiteral("HintPanel"));
    ASSERT_NE(hint, nullptr);
    // isVisible() is true only if the parents are shown too, so this checks that the clerk can see
    // the hint and not merely that it exists.
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains(QStringLiteral("角色管理"))) << hint->text().toStdString();
    EXPECT_TRUE(hint->text().contains(QStringLiteral("报表查询"))) << hint->text().toStdString();
    EXPECT_TRUE(d.close());
    // The administrator is put back once the clerk's window is closed, so the desktop ends under
    // the user it started with.
    d.dm().CurrentUserId = core::SystemUserId;
}
