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
#include <QLineEdit>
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
