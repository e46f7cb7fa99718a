#pragma once
// The products and lists of the model tests: two categories the list
// 产品类型 holds (男鞋, 女鞋) with every product under 男鞋; C300 twice
// (规格 标准 and 加宽); D400 without a 规格 under a category the list does
// not know; the finished-goods depot 1 成品一仓. Helpers open the bills that
// link typed models, pick every row a picker offers, save and audit, and
// read 产品库存查询 back by product.

#include "core/Prompter.h"
#include "fixtures/ProductionDb.h"
#include "framework/GetBase1.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "production/MakeAllot.h"
#include "production/ProductIn.h"
#include "production/ProductInPick.h"
#include "production/ProductStock.h"
#include "sales/Delivery.h"
#include "sales/Order.h"
#include "sales/SaleCK.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

namespace modeltest {

class ModelTest : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterPickers();
        production::RegisterReceiptPickers();
        grantModules(300, { 810, 351, 353 });
        db::Connection& c = conn();
        c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('1', '成品一仓', '成品仓库')"));
        c.exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName) VALUES ('01', '男鞋'), ('02', '女鞋')"));
        // Two products share the model C300 (标准 and 加宽).
        c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit, Price) VALUES ('C300', '标准', '双', 40), ('C300', '加宽', '双', 42)"));
        c.exec(QStringLiteral("UPDATE Product SET TypeID = (SELECT TypeID FROM ProductType WHERE TypeNO = '01'), CostPrice = 20"));
        // D400 has no 规格, and a category that 产品类型 does not list.
        c.exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName) VALUES ('03', '运动系列')"));
        c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Unit, Price, CostPrice, TypeID) "
                              "SELECT 'D400', '双', 50, 20, TypeID FROM ProductType WHERE TypeNO = '03'"));
    }

    int product(const char* no, const char* spec)
    {
        return conn()
            .scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = :p AND COALESCE(Spec, '') = :s"),
                    { { QStringLiteral("p"), QLatin1String(no) }, { QStringLiteral("s"), QString::fromUtf8(spec) } })
            .toInt();
    }

    // 产品库存查询 over every depot, audited bills only: model -> (P_ID, pairs), one entry a row.
    QList<std::tuple<QString, int, double>> stockRows()
    {
        production::TfrmProductStock s(dm());
        s.open();
        framework::setFilterValue(s.filters, QLatin1String(production::TfrmProductStock::DepotBox), {});
        s.bbFindClick();
        s.AdoItem.fetchAll();
        QList<std::tuple<QString, int, double>> rows;
        for (s.AdoItem.first(); !s.AdoItem.eof(); s.AdoItem.next())
            rows << std::tuple{ s.AdoItem.asString(QStringLiteral("ProductNO")), s.AdoItem.asInt(QStringLiteral("P_ID")),
                                s.AdoItem.asFloat(QStringLiteral("StockQty")) };
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Saves the bill shown and audits it.
    void saveAndAudit(framework::TfrmBase2& f, const char* what)
    {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSave"))) << what;
        ASSERT_FALSE(f.editing()) << what << ": " << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbCheckup"))) << what;
        EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("State")), 1) << what;
    }

    // The next pick ticks every row its picker offers over every date.
    void pickEverything(const char* dateBox)
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [dateBox](core::DialogForm& d) {
            auto& p = dynamic_cast<framework::TfrmGetBase1&>(d);
            p.setFilterText(QLatin1String(dateBox), QStringLiteral("0"));
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                p.DBGridEh1DblClick();
            return true;
        });
    }

    // Opens one of the bills that link typed models, as the main window does.
    static void openBill(framework::TfrmBase2& form)
    {
        if (auto* order = dynamic_cast<sales::TfrmOrder*>(&form))
            order->open();
        else if (auto* note = dynamic_cast<sales::TfrmSale*>(&form))
            note->open();
        else if (auto* direct = dynamic_cast<sales::TfrmSaleCK*>(&form))
            direct->open();
        else if (auto* make = dynamic_cast<production::TfrmMakeBill*>(&form))
            make->open();
        else if (auto* adjust = dynamic_cast<production::TfrmMakeAllot*>(&form))
            adjust->open();
        else
            dynamic_cast<production::TfrmProductInBill&>(form).open();
    }

    // A bill made by make, opened and begun through 新建; none where 新建 is refused.
    std::unique_ptr<framework::TfrmBase2> newBill(const std::function<framework::TfrmBase2*(core::TDM&)>& make)
    {
        std::unique_ptr<framework::TfrmBase2> form(make(dm()));
        openBill(*form);
        if (!form->runTool(QStringLiteral("bbAddList")))
            form.reset();
        return form;
    }

    // P_ID of every line of a table by its model, 0 for none.
    QMap<QString, int> linked(const QString& table)
    {
        QMap<QString, int> out;
        for (const auto& r : conn().rows(QStringLiteral("SELECT ProductNO AS m, P_ID AS p FROM %1").arg(table)))
            out[r.value(QStringLiteral("m")).toString()] = r.value(QStringLiteral("p")).toInt();
        return out;
    }
};

} // namespace modeltest
