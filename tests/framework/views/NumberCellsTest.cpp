// Numbers typed into the line grids of three bill windows (a delivery note,
// a production order, a material receipt), offscreen: what is no finite
// number in plain digits is refused with a message and leaves the cell as
// it was; grouped thousands are taken. A number too large to add up
// exactly is refused the same way, with the field named.

#include "fixtures/ProductionDb.h"
#include "fixtures/TestBillForm.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/HeaderBinding.h"
#include "materials/GoodsIN.h"
#include "production/Make.h"
#include "sales/Delivery.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <functional>
#include <vector>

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

// A value may have 12 digits in all, before the point and the decimals the
// field shows: quantities with 0 decimals, prices with 2, sizes (shown
// "#.#") with 1. Beyond it the cell keeps its value and the line its total.
TEST_F(NumberCells, NumbersTooLargeToAddUpAreRefusedNamingTheField)
{
    dm().sys.QtyPoint = 0;
    dm().sys.PricePoint = 2;
    auto* form = new sales::TfrmSale(dm());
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
    const struct {
        const char* field;
        const char* caption;
        const char* largest;
        double largestValue;
        int digits;
        std::vector<const char*> tooLarge;
    } cases[] = {
        { "Size38", "38", "99999999999.5", 99999999999.5, 11, { "100000000000", "99999999999999999999", "-100000000000", "1e20" } },
        { "Qty", "数量", "999999999999", 999999999999.0, 12, { "1000000000000", "99999999999999999999", "-1000000000000", "1e15" } },
        { "Price", "单价", "9999999999.99", 9999999999.99, 10, { "10000000000", "1,000,000,000,000", "-10000000000.5" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const QModelIndex cell = model->index(0, model->columnOf(QLatin1String(c.field)));
        ASSERT_TRUE(model->setData(cell, QStringLiteral("3"), Qt::EditRole));
        const double qty = form->AdoItem.asFloat(QStringLiteral("Qty"));
        for (const char* typed : c.tooLarge) {
            SCOPED_TRACE(typed);
            prompter.expectMessage(QStringLiteral("[%1]的数值太大，整数部分最多只能有%2位，请修正！")
                                       .arg(QString::fromUtf8(c.caption))
                                       .arg(c.digits));
            EXPECT_FALSE(model->setData(cell, QString::fromUtf8(typed), Qt::EditRole));
            EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QLatin1String(c.field)), 3);
            EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), qty);
        }
        ASSERT_TRUE(model->setData(cell, QString::fromUtf8(c.largest), Qt::EditRole));
        EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QLatin1String(c.field)), c.largestValue);
    }
    EXPECT_EQ(prompter.pending(), 0);
    form->AdoItem.cancel();
    view.close();
}

// A header editor refuses the same way, naming its caption; the edit shows
// the record's value again.
TEST(NumberHeaderTest, AHeaderNumberTooLargeIsRefusedAndTheLargestTaken)
{
    db::Dataset ds;
    ds.addField(QStringLiteral("Money"), db::FieldType::Float).displayFormat = QStringLiteral("0.00");
    ds.createDataset();
    ds.append();
    ds.setValue(QStringLiteral("Money"), 5.0);
    framework::HeaderEditor ed;
    ed.field = QStringLiteral("Money");
    ed.caption = QStringLiteral("金额：");
    QWidget panel;
    QLineEdit* line = nullptr;
    auto* edit = qobject_cast<QLineEdit*>(framework::createHeaderWidget(ed, &panel, line));
    ASSERT_NE(edit, nullptr);
    framework::HeaderBinding b(ed, edit);
    b.show(ds);
    testsupport::ScriptedPrompter prompter;
    const auto apply = [](const std::function<void()>& write) {
        write();
        return true;
    };
    // Text that is no number: named by the caption without its colon.
    edit->setText(QStringLiteral("十元"));
    b.dirty = true;
    prompter.expectMessage(QStringLiteral("“十元”不是金额的有效值。"));
    b.commit(ds, prompter, apply);
    EXPECT_DOUBLE_EQ(ds.asFloat(QStringLiteral("Money")), 5);
    edit->setText(QStringLiteral("10000000000"));
    b.dirty = true;
    prompter.expectMessage(QStringLiteral("[金额]的数值太大，整数部分最多只能有10位，请修正！"));
    b.commit(ds, prompter, apply);
    EXPECT_DOUBLE_EQ(ds.asFloat(QStringLiteral("Money")), 5);
    EXPECT_EQ(edit->text(), QStringLiteral("5"));
    edit->setText(QStringLiteral("-9999999999.99"));
    b.dirty = true;
    b.commit(ds, prompter, apply);
    EXPECT_DOUBLE_EQ(ds.asFloat(QStringLiteral("Money")), -9999999999.99);
}

} // namespace
