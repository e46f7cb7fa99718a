// Numbers typed into the line grids of three bill windows (a delivery note,
// a production order, a material receipt), offscreen: what is no finite
// number in plain digits is refused with a message and leaves the cell as
// it was; grouped thousands are taken. A number too large to add up
// exactly is refused the same way, with the field named, also when it is
// the amount the line computes from it; the cursor stays on the refused
// cell. A number is kept as typed, whatever decimals its field shows, and a
// total never shows cut.

#include "fixtures/ProductionDb.h"
#include "fixtures/TestBillForm.h"
#include "Keys.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/HeaderBinding.h"
#include "materials/GoodsIN.h"
#include "production/Make.h"
#include "sales/Delivery.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <functional>
#include <memory>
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
            ASSERT_TRUE(model->setData(cell, QStringLiteral("1,234"), Qt::EditRole));
            EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QLatin1String(field)), 1234);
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
        ASSERT_TRUE(model->setData(cell, QStringLiteral("1"), Qt::EditRole));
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
    EXPECT_EQ(edit->text(), QStringLiteral("5.00"));
    edit->setText(QStringLiteral("-9999999999.99"));
    b.dirty = true;
    b.commit(ds, prompter, apply);
    EXPECT_DOUBLE_EQ(ds.asFloat(QStringLiteral("Money")), -9999999999.99);
}

class BillCells : public testsupport::ProductionTest {
protected:
    // A new delivery note in its window, one line appended.
    void openNote()
    {
        form = new sales::TfrmSale(dm());
        view = std::make_unique<framework::Base2View>(form);
        view->resize(1200, 700);
        view->show();
        QApplication::processEvents();
        form->FormActivate();
        view->toolAction(QStringLiteral("bbAddList"))->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(form->editing());
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        form->AdoItem.append();
        model = view->lineGrid()->model();
    }
    void TearDown() override
    {
        if (form)
            form->AdoItem.cancel();
        view.reset();
        ProductionTest::TearDown();
    }
    QModelIndex cell(const char* field) const { return model->index(0, model->columnOf(QLatin1String(field))); }
    sales::TfrmSale* form = nullptr;
    std::unique_ptr<framework::Base2View> view;
    framework::DatasetModel* model = nullptr;
};

// 数量 × 单价 beyond what 金额 carries exactly (10 digits before its two
// decimals) is refused naming 金额, whichever of the two is typed last; the
// line keeps its figures. A total wider than its column widens it: the
// footer shows the whole figure.
TEST_F(BillCells, AnAmountTooLargeIsRefusedAndATotalShowsWhole)
{
    dm().sys.QtyPoint = 0;
    dm().sys.PricePoint = 2;
    dm().sys.MoneyPoint = 2;
    openNote();
    ASSERT_TRUE(model->setData(cell("Qty"), QStringLiteral("999999999999"), Qt::EditRole));
    ASSERT_TRUE(model->setData(cell("Price"), QStringLiteral("0.01"), Qt::EditRole));
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Money")), 9999999999.99);
    const QString refusal = QStringLiteral("[金额]的数值太大，整数部分最多只能有10位，请修正！");
    prompter.expectMessage(refusal);
    EXPECT_FALSE(model->setData(cell("Price"), QStringLiteral("999999999"), Qt::EditRole));
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Price")), 0.01);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Money")), 9999999999.99);
    ASSERT_TRUE(model->setData(cell("Qty"), QStringLiteral("1"), Qt::EditRole));
    ASSERT_TRUE(model->setData(cell("Price"), QStringLiteral("999999999"), Qt::EditRole));
    prompter.expectMessage(refusal);
    EXPECT_FALSE(model->setData(cell("Qty"), QStringLiteral("100"), Qt::EditRole));
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), 1);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Money")), 999999999);
    EXPECT_EQ(prompter.pending(), 0);

    // The largest quantity: its total is as wide as the figure, never cut.
    ASSERT_TRUE(model->setData(cell("Price"), QStringLiteral("0"), Qt::EditRole));
    ASSERT_TRUE(model->setData(cell("Qty"), QStringLiteral("123456789012"), Qt::EditRole));
    QApplication::processEvents();
    framework::DBGrid* grid = view->lineGrid();
    QString total = grid->footerText(QStringLiteral("Qty"));
    EXPECT_TRUE(total.remove(QLatin1Char(',')).startsWith(QStringLiteral("123456789012"))) << total.toStdString();
    const int shown = grid->view()->columnWidth(model->columnOf(QStringLiteral("Qty")));
    EXPECT_GE(shown - 6, grid->fontMetrics().horizontalAdvance(grid->footerText(QStringLiteral("Qty")))) << shown;
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    view->grab().save(dir + QStringLiteral("/bill-footer-wide-total.png"));
}

// A number is kept as typed, whatever decimals its field shows: the cell
// shows it in its format (a quantity of 2.4 without decimals as 2; a price
// of 2.345 with two as 2.35), one the format would round to nothing or 0 in
// full (a quantity of 0.0000001, a price of 0.001), the line holds and works
// with the figure typed; a header editor shows plain digits, never "1e-07".
TEST_F(BillCells, NumbersAreKeptAsTypedWhateverDecimalsTheirFieldShows)
{
    dm().sys.QtyPoint = 0;
    dm().sys.PricePoint = 2;
    openNote();
    const struct {
        const char* field;
        const char* typed;
        double kept;
        const char* shown;
        const char* offered;   // by the cell's editor
    } cases[] = {
        { "Qty", "0.0000001", 1e-7, "0.0000001", "0.0000001" }, { "Qty", "1e-7", 1e-7, "0.0000001", "0.0000001" },
        { "Qty", "2.4", 2.4, "2", "2.4" },               { "Price", "2.345", 2.345, "2.35", "2.345" },
        { "Price", "0.001", 0.001, "0.001", "0.001" },   { "Price", "0.5", 0.5, "0.50", "0.5" },
        { "Size38", "1.26", 1.26, "1.3", "1.26" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        ASSERT_TRUE(model->setData(cell(c.field), QString::fromUtf8(c.typed), Qt::EditRole));
        EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QLatin1String(c.field)), c.kept);
        EXPECT_EQ(cell(c.field).data(Qt::DisplayRole).toString().toStdString(), c.shown);
        EXPECT_EQ(cell(c.field).data(Qt::EditRole).toString().toStdString(), c.offered);
    }
    // The amount is worked from the figures held.
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Money")),
                     form->AdoItem.asFloat(QStringLiteral("Qty")) * form->AdoItem.asFloat(QStringLiteral("Price")));
    EXPECT_NE(form->AdoItem.asFloat(QStringLiteral("Money")), 0);
    EXPECT_EQ(prompter.pending(), 0);

    db::Dataset ds;
    ds.addField(QStringLiteral("Qty"), db::FieldType::Float);
    ds.addField(QStringLiteral("Money"), db::FieldType::Float).displayFormat = QStringLiteral("#,##0.00");
    ds.createDataset();
    ds.append();
    ds.setValue(QStringLiteral("Qty"), 1e-7);
    ds.setValue(QStringLiteral("Money"), 25.0);
    QWidget panel;
    QLineEdit* line = nullptr;
    for (const auto& [field, shown] : { std::pair{ "Qty", "0.0000001" }, std::pair{ "Money", "25.00" } }) {
        framework::HeaderEditor ed;
        ed.field = QLatin1String(field);
        ed.caption = QStringLiteral("数值：");
        auto* edit = qobject_cast<QLineEdit*>(framework::createHeaderWidget(ed, &panel, line));
        ASSERT_NE(edit, nullptr);
        framework::HeaderBinding b(ed, edit);
        b.show(ds);
        EXPECT_EQ(edit->text().toStdString(), shown);
    }
}

// Enter or Tab after a size too large: the message, and the cursor still on
// the size cell, to type it again; a size taken moves on.
TEST_F(BillCells, TheCursorStaysOnARefusedCell)
{
    openNote();
    QTableView* table = view->lineGrid()->view();
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Tab }) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Enter");
        const QModelIndex size = cell("Size38");
        table->setCurrentIndex(size);
        table->setFocus();
        keys::type(table, QStringLiteral("100000000000"));
        QApplication::processEvents();
        prompter.expectMessage(QStringLiteral("[38]的数值太大"));
        keys::click(table, key, Qt::NoModifier, key == Qt::Key_Tab ? QStringLiteral("\t") : QStringLiteral("\r"));
        QApplication::processEvents();
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(table->currentIndex().column(), size.column());
        keys::type(table, QStringLiteral("2"));
        keys::click(table, key, Qt::NoModifier, key == Qt::Key_Tab ? QStringLiteral("\t") : QStringLiteral("\r"));
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Size38")), 2);
        EXPECT_NE(table->currentIndex().column(), size.column());
    }
}

} // namespace
