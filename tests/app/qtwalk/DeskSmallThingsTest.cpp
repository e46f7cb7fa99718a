// Small things at the desk, through the real main window and the real
// dialogs: a return's typed model fills 单位 and 单价 and its audit date is
// proposed as today; a new customer's proposed number reads four digits
// wide; the list's 订货日期 and 交货日期 of a new order show the day alone.

#include "Desktop.h"

#include "core/DataModule.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// 销售退货管理: 新增, a customer and the model A100 typed: 单位 and 单价 come
// from the product as on the other bills; 保存, 审核 proposes today.
TEST(DeskSmallThings, AReturnTakesUnitAndPriceFromItsTypedModelAndIsAuditedOnToday)
{
    qtwalk::Desktop d;
    d.seedSales();
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售退货管理"));
    framework::DBGrid* g = d.lines();
    d.click(QStringLiteral("新增"));
    d.typeCell(g, 0, QStringLiteral("Customer"), QStringLiteral("华南鞋业"));
    d.typeCell(g, 0, QStringLiteral("ProductNO"), QStringLiteral("A100"));
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Unit")), QStringLiteral("双")) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Price")).toDouble(), 120) << d.where().toStdString();
    d.typeCell(g, 0, QStringLiteral("Qty"), QStringLiteral("2"));
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(d.db().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE Unit = '双' AND Price = 120")).toInt(), 1)
        << d.where().toStdString();
    d.clickCell(g, 0, QStringLiteral("ProductNO"));
    const QDate today = d.dm().clk().today();
    QDate proposed;
    d.expectDialog(QStringLiteral("ChooseDlg"), [&](QDialog& dlg) {
        auto* date = dlg.findChild<QDateTimeEdit*>();
        ASSERT_NE(date, nullptr) << "the audit dialog has no date";
        proposed = date->date();
        d.screenshotOf(dlg, QStringLiteral("return-audit-date"));
        qtwalk::Desktop::pressOk(dlg);
    });
    d.click(QStringLiteral("bbCheckup"));
    d.expectNothingPending();
    EXPECT_EQ(proposed, today) << "proposed " << proposed.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(d.db().conn().scalar(QStringLiteral("SELECT Check_Date FROM ReSale")).toDateTime().date(), today);
}

// 客户档案, 新增: the number proposed reads four digits wide, as the list
// shows it; typed over as 0005 it is stored as 5 and listed as 0005.
TEST(DeskSmallThings, ANewCustomersProposedNumberReadsFourDigitsWide)
{
    qtwalk::Desktop d;
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("客户档案"));
    d.click(QStringLiteral("新增"));
    auto* number = qobject_cast<QLineEdit*>(d.editor(QStringLiteral("客户编号")));
    ASSERT_NE(number, nullptr) << d.where().toStdString();
    EXPECT_EQ(number->text(), QStringLiteral("0001")) << d.where().toStdString();
    d.screenshot(QStringLiteral("customer-proposed-number"));
    d.type(QStringLiteral("客户编号"), QStringLiteral("0005"));
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    d.click(QStringLiteral("保存"));
    d.expectNothingPending();
    EXPECT_EQ(d.db().conn().scalar(QStringLiteral("SELECT CustomerNO FROM Customers WHERE Customer = '华南鞋业'")).toInt(), 5)
        << d.where().toStdString();
}

// 销售订单管理, 新建: the bill list shows the new order's 订货日期 as the day,
// as its header's date box does and as the orders stored beside it read.
TEST(DeskSmallThings, TheListShowsANewOrdersDateAsADay)
{
    qtwalk::Desktop d;
    d.seedSales();
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.click(QStringLiteral("新建"));
    framework::DBGrid* list = d.grid(QStringLiteral("DBGrid2"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(d.cell(list, 0, QStringLiteral("Create_Date")), d.dm().clk().today().toString(QStringLiteral("yyyy-MM-dd")))
        << d.where().toStdString();
    d.click(QStringLiteral("取消"));
}

// 销售订单管理, 新建: the new order's 交货日期 (a week on) reads as a day in
// the list too, whether the header shows its date box (sizes not used) or
// leaves it out (sizes shown).
TEST(DeskSmallThings, TheListShowsANewOrdersDeliveryDateAsADay)
{
    for (const bool sizes : { true, false }) {
        SCOPED_TRACE(sizes ? "sizes shown" : "sizes not used");
        qtwalk::Desktop d;
        d.seedSales();
        d.dm().sys.isNoUseSize = !sizes;
        d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
        d.click(QStringLiteral("新建"));
        framework::DBGrid* list = d.grid(QStringLiteral("DBGrid2"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->model()->rowCount(), 1);
        EXPECT_EQ(d.cell(list, 0, QStringLiteral("Complete_Date")),
                  d.dm().clk().today().addDays(7).toString(QStringLiteral("yyyy-MM-dd")))
            << d.where().toStdString();
        d.click(QStringLiteral("取消"));
    }
}

// 客户对账单 for 华南鞋业: the audited delivery (5 × 135 = 675) and, as a
// negative line, the audited return (1 × (20 + 5) = 25), so what the customer
// owes for goods reads 650; a return not yet audited stays out as an
// unaudited delivery does, and comes in with 包含未审核的数据. The statement
// is printed to a PDF beside the screenshots.
TEST(DeskSmallThings, TheCustomerStatementListsTheReturnsAsNegativeLines)
{
    qtwalk::Desktop d;
    d.seedSales();
    db::Connection& c = d.db().conn();
    const QString day = d.dm().clk().today().toString(QStringLiteral("yyyy-MM-dd"));
    c.exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Create_Date) "
                          "VALUES ('S1', 'S1', 1, 1, '华南鞋业', :d)"),
           { { QStringLiteral("d"), day + QStringLiteral(" 08:00:00") } });
    c.exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Unit, Qty, Price, Memo1) VALUES ('S1', 'A100', '双', 5, 135, 'D-1')"));
    c.exec(QStringLiteral("INSERT INTO ReSale (CustomerNO, Customer, Create_Date, ProductNO, Unit, Qty, Price, AddPrice, Memo1, State) "
                          "VALUES (1, '华南鞋业', :d, 'A100', '双', 1, 20, 5, '退-1', 1), "
                          "(1, '华南鞋业', :d, 'A100', '双', 2, 30, 0, '退-2', 0)"),
           { { QStringLiteral("d"), day + QStringLiteral(" 09:00:00") } });

    d.open(QStringLiteral("财务管理(&F)"), QStringLiteral("客户对账单"));
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    d.click(QStringLiteral("查询"));
    framework::DBGrid* g = d.lines();
    ASSERT_NE(g, nullptr);
    const auto lines = [&] {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(d.cell(g, r, QStringLiteral("ProductNO")))
                       .arg(d.cell(g, r, QStringLiteral("Qty")).toDouble())
                       .arg(d.cell(g, r, QStringLiteral("Price")).toDouble())
                       .arg(d.cell(g, r, QStringLiteral("xsMoney")).toDouble())
                       .arg(d.cell(g, r, QStringLiteral("Memo1")));
        return out.join(QStringLiteral(" | ")).toStdString();
    };
    EXPECT_EQ(lines(), "A100 5 135 675 D-1 | A100 -1 25 -25 退-1") << d.where().toStdString();
    d.screenshot(QStringLiteral("customer-statement"));

    QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString pdf = dir + QStringLiteral("/customer-statement-") + qEnvironmentVariable("ERP_TEST_DB") + QStringLiteral(".pdf");
    QFile::remove(pdf);
    d.printPreview([&](QDialog& preview) {
        d.screenshotOf(preview, QStringLiteral("customer-statement-preview"));
        d.expectDialog(QStringLiteral("导出PDF"), [&](QDialog& files) { qtwalk::Desktop::saveFileAs(files, pdf); });
        for (QPushButton* b : preview.findChildren<QPushButton*>())
            if (b->text().startsWith(QStringLiteral("导出PDF")))
                QTest::mouseClick(b, Qt::LeftButton);
    });
    d.expectNothingPending();
    EXPECT_GT(QFileInfo(pdf).size(), 0) << d.where().toStdString() << ": no PDF written";

    d.tick(QStringLiteral("包含未审核的数据"), true);
    d.click(QStringLiteral("查询"));
    EXPECT_EQ(lines(), "A100 5 135 675 D-1 | A100 -1 25 -25 退-1 | A100 -2 30 -60 退-2") << d.where().toStdString();
}
