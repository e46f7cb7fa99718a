// Numbers typed into the line grids of three bill windows (a delivery note,
// a production order, a material receipt), offscreen: what is no finite
// number in plain digits is refused with a message and leaves the cell as
// it was; grouped thousands are taken.

#include "fixtures/ProductionDb.h"
#include "fixtures/TestBillForm.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "materials/GoodsIN.h"
#include "production/Make.h"
#include "sales/Delivery.h"

#include <QAction>
#include <QApplication>
#include <functional>

namespace {

class NumberCells : public testsupport::ProductionTest {};

TEST_F(NumberCells, WhatIsNoFiniteNumberIsRefusedInQuantityPriceAndSizeCells)
{
    testsupport::grantModuleRights(conn(), dm().CurrentUserId, materials::TfrmGoodsIN::ModuleNo, QStringLiteral("1111111111"));
    const struct {
        const char* window;
        std::function<framework::TfrmBase2*(core::TDM&)> make;
    } windows[] = {
        { "发货单", [](core::TDM& d) -> framework::TfrmBase2* { return new sales::TfrmSale(d); } },
        { "生产单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMake(d); } },
        { "物料入库", [](core::TDM& d) -> framework::TfrmBase2* { return new materials::TfrmGoodsIN(d); } },
    };
    const char* hostile[] = { "nan", "NaN", "inf", "-inf", "Infinity", "1e400", "1,5", "１２", "12元" };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        framework::TfrmBase2* form = w.make(dm());
        framework::Base2View view(form);
        view.resize(1200, 700);
        view.show();
        QApplication::processEvents();
        form->FormActivate();
        view.toolAction(QStringLiteral("bbAddList"))->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(form->editing());
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        form->AdoItem.append();
        framework::DatasetModel* model = view.lineGrid()->model();
        for (const char* field : { "Qty", "Price", "Size38" }) {
            SCOPED_TRACE(field);
            const QModelIndex cell = model->index(0, model->columnOf(QLatin1String(field)));
            ASSERT_TRUE(model->setData(cell, QStringLiteral("2"), Qt::EditRole));
            for (const char* typed : hostile) {
                SCOPED_TRACE(typed);
                prompter.expectMessage(QStringLiteral("“%1”不是").arg(QString::fromUtf8(typed)));
                EXPECT_FALSE(model->setData(cell, QString::fromUtf8(typed), Qt::EditRole));
                EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QLatin1String(field)), 2);
            }
            ASSERT_TRUE(model->setData(cell, QStringLiteral("1,234.5"), Qt::EditRole));
            EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QLatin1String(field)), 1234.5);
        }
        EXPECT_EQ(prompter.pending(), 0);
        form->AdoItem.cancel();
        view.close();
    }
}

} // namespace
