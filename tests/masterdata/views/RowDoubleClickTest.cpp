// A double click on a row of the master-data lists, with the mouse on the
// windows the main window opens: 客户档案, 供应商资料 and 物料资料 open the row
// on the record page as 修改 does (where 物料资料's search code tells its
// rule); 产品资料 opens the product's bill of materials from a list that
// takes no typing, and says so to the clerk.
#include "masterdata/MasterFixture.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/SideListView.h"
#include "masterdata/ui/RegisterWindows.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

namespace {

class RowDoubleClick : public mastertest::MasterFixture {
protected:
    // The window of className as the main window opens it, shown.
    std::unique_ptr<framework::SideListView> openWindow(const char* className, int module)
    {
        grant(module, QStringLiteral("111111"));
        core::WindowRegistry registry;
        masterdata::ui::registerWindows(registry);
        core::WindowRequest request;
        request.className = QLatin1String(className);
        std::unique_ptr<framework::SideListView> view(
            qobject_cast<framework::SideListView*>(registry.createChild(db.dm, request)));
        if (view) {
            view->resize(900, 600);
            view->show();
            view->activateWindow();
            QApplication::processEvents();
        }
        return view;
    }
    // Selects the tree node whose text holds part, as a click on it does.
    static void selectNode(framework::SideListView& view, const QString& part)
    {
        if (!view.tree())
            return;
        const auto found = view.tree()->findItems(part, Qt::MatchContains | Qt::MatchRecursive);
        if (!found.isEmpty())
            view.tree()->setCurrentItem(found.first());
        QApplication::processEvents();
    }
    // A double click as the window system sends it: press, release, double click, release.
    static void doubleClick(QWidget* viewport, const QPoint& at)
    {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    // A cell is open for typing: its editor shows in the grid.
    static bool cellOpen(QTableView* v)
    {
        for (QWidget* w : v->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                return true;
        return false;
    }
    // The centre of a shown cell of row (its column named field).
    static QPoint cellOf(framework::DBGrid* grid, int row, const QString& field)
    {
        return grid->view()->visualRect(grid->model()->index(row, grid->model()->columnOf(field))).center();
    }
};

struct OpenCase {
    const char* className;
    int module;
    const char* seed;        // statements, ";"-separated
    const char* node;        // the tree node to select first; empty: none
    const char* nameField;   // the column double-clicked and the editor that shows it
    const char* second;      // the name of the second row
    const char* hintField;   // an editor of the record page that tells its rule, and the rule
    const char* hint;
};

TEST_F(RowDoubleClick, ADoubleClickOpensTheRowOnTheRecordPageAsEditDoes)
{
    const OpenCase cases[] = {
        { "TfrmCustomers", 501,
          "INSERT INTO Customers (CustomerNO, Customer, Recoll) VALUES (1, '华南鞋业', 'HNXY'), (2, '华北鞋业', 'HBXY')", "",
          "Customer", "华北鞋业", "Recoll", "" },
        { "TfrmProviders", 503,
          "INSERT INTO ProvidersType (TypeNO, TypeName) VALUES ('01', '皮料');"
          "INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO) VALUES (1, '恒通皮革', 'HTPG', '01'), "
          "(2, '东方皮革', 'DFPG', '01')",
          "[01]", "ProviderName", "东方皮革", "Recoll", "" },
        { "TfrmGoods", 508,
          "INSERT INTO GoodsType (TypeID, TypeNO, TypeName, ParentID) VALUES (1, '01', '面料', 0), (2, '0101', '皮革', 1);"
          "INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Recoll, TypeID, Unit) VALUES (1, 'M-001', '牛皮', 'NP', 2, '张'), "
          "(2, 'M-002', '羊皮', 'YP', 2, '张')",
          "0101", "GoodsName", "羊皮", "Recoll", "编码规则：主名拼首码+规格码+颜色码" },
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.className);
        for (const QString& sql : QString::fromUtf8(c.seed).split(QLatin1Char(';')))
            db.conn().exec(sql);
        auto view = openWindow(c.className, c.module);
        ASSERT_NE(view, nullptr);
        selectNode(*view, QString::fromUtf8(c.node));
        framework::DBGrid* grid = view->grid();
        ASSERT_EQ(grid->model()->rowCount(), 2);
        ASSERT_EQ(view->pages()->currentIndex(), 0);

        doubleClick(grid->view()->viewport(), cellOf(grid, 1, QLatin1String(c.nameField)));
        EXPECT_FALSE(cellOpen(grid->view())) << "no cell opened for typing";
        EXPECT_EQ(view->pages()->currentIndex(), 1) << "the record page";
        EXPECT_TRUE(view->toolAction(QStringLiteral("bbSave"))->isEnabled()) << "the row is being edited";
        auto* name = qobject_cast<QLineEdit*>(view->recordEditor(QLatin1String(c.nameField)));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QString::fromUtf8(c.second)) << "the row double-clicked";
        QWidget* ruled = view->recordEditor(QLatin1String(c.hintField));
        ASSERT_NE(ruled, nullptr);
        EXPECT_EQ(ruled->toolTip(), QString::fromUtf8(c.hint));
        view->trigger(QStringLiteral("bbCancel"));
    }
}

TEST_F(RowDoubleClick, AProductsDoubleClickOpensItsBillOfMaterialsFromAListThatTakesNoTyping)
{
    db.conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('01', '男鞋', 0)"));
    db.conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Customer, TypeID, Unit, Price) "
                                  "VALUES ('M-01', '甲', (SELECT MAX(TypeID) FROM ProductType), '双', 88)"));
    const int id = count(QStringLiteral("SELECT MAX(ID) FROM Product"));
    db.conn().exec(QStringLiteral("INSERT INTO BOM_Master (ListNO, P_ID) VALUES ('B1', :p)"), { { QStringLiteral("p"), id } });
    QList<core::WindowRequest> opened;
    db.dm.openWindow = [&](const core::WindowRequest& r) {
        opened << r;
        return true;
    };
    auto view = openWindow("TfrmProduct", 602);
    ASSERT_NE(view, nullptr);
    framework::DBGrid* grid = view->grid();
    ASSERT_EQ(grid->model()->rowCount(), 1);
    const QPoint model = cellOf(grid, 0, QStringLiteral("ProductNO"));

    // The list shows; a product is typed on its record page.
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, model);
    QTest::keyClick(grid->view(), Qt::Key_X);
    QApplication::processEvents();
    EXPECT_FALSE(cellOpen(grid->view()));
    EXPECT_FALSE(view->toolAction(QStringLiteral("bbSave"))->isEnabled()) << "a key typed into the list edits nothing";

    doubleClick(grid->view()->viewport(), model);
    EXPECT_FALSE(cellOpen(grid->view()));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].className, QStringLiteral("TfrmBOM"));
    EXPECT_EQ(opened[0].drillDownKey, QString::number(id));
    EXPECT_EQ(view->pages()->currentIndex(), 0);

    // Resting the mouse on the list tells what its double click does.
    QHelpEvent help(QEvent::ToolTip, model, grid->view()->viewport()->mapToGlobal(model));
    QApplication::sendEvent(grid->view()->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("双击可以显示产品配料表（BOM）"));
    QToolTip::hideText();
}

} // namespace
