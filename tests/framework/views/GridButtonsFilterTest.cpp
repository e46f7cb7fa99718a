// Button cells, the filter row of 过滤记录 and the code-and-name drop-down,
// driven offscreen as a user would: a mouse click on a cell's button, text
// typed into a filter box.
#include "db/Dataset.h"
#include "framework/FormTypes.h"
#include "framework/ui/CodeNameCombo.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/HeaderBinding.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <gtest/gtest.h>

using framework::DBGrid;

namespace {

class GridButtonsFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField(QStringLiteral("GoodsNO"), db::FieldType::String, 20);
        ds.addField(QStringLiteral("GoodsName"), db::FieldType::String, 20);
        ds.addField(QStringLiteral("Qty"), db::FieldType::Float);
        ds.createDataset();
        for (const auto& [no, name, qty] : { std::tuple{ "A1", "黑色牛皮", 2.0 }, std::tuple{ "A2", "白色牛皮", 3.0 },
                                             std::tuple{ "B1", "黑色羊皮", 5.0 } }) {
            ds.append();
            ds.setValue("GoodsNO", QString::fromLatin1(no));
            ds.setValue("GoodsName", QString::fromUtf8(name));
            ds.setValue("Qty", qty);
            ds.post();
        }
        ds.mergeChangeLog();
        ds.first();
        grid.resize(600, 300);
        grid.setDataset(&ds);
        grid.show();
        QApplication::processEvents();
    }

    // A left click at a point of a cell, in the viewport's coordinates.
    void clickCell(int row, const char* field, bool atRightEdge)
    {
        QTableView* v = grid.view();
        const QRect r = v->visualRect(grid.model()->index(row, grid.model()->columnOf(QString::fromLatin1(field))));
        const QPoint at = atRightEdge ? QPoint(r.right() - 3, r.center().y()) : QPoint(r.left() + 3, r.center().y());
        for (auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QMouseEvent e(type, at, v->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(v->viewport(), &e);
        }
        QApplication::processEvents();
    }

    db::Dataset ds;
    DBGrid grid;
};

} // namespace

TEST_F(GridButtonsFilterTest, ACellButtonRunsItsActionOnItsRowOnly)
{
    QList<int> clicked;
    grid.setCellButtons({ framework::CellButton{ QStringLiteral("GoodsName"), QStringLiteral("∷"),
                                                 [&](int row) { clicked << row; } } });
    clickCell(2, "GoodsName", true);
    ASSERT_EQ(clicked, QList<int>{ 2 });
    EXPECT_EQ(ds.recNo(), 3);   // the row became current before the action ran
    EXPECT_EQ(grid.currentField(), QStringLiteral("GoodsName"));

    clickCell(1, "GoodsName", false);   // the cell's text, not its button
    clickCell(1, "GoodsNO", true);      // a column without a button
    EXPECT_EQ(clicked, QList<int>{ 2 });

    EXPECT_TRUE(grid.pressCellButton(0, QStringLiteral("goodsname")));
    EXPECT_FALSE(grid.pressCellButton(0, QStringLiteral("Qty")));
    EXPECT_FALSE(grid.pressCellButton(7, QStringLiteral("GoodsName")));
    EXPECT_EQ(clicked, (QList<int>{ 2, 0 }));
}

TEST_F(GridButtonsFilterTest, TheFilterRowNarrowsTheRowsAndStacksWithTheFormsFilter)
{
    grid.setFilterRowVisible(true);
    QApplication::processEvents();
    auto* box = grid.findChild<QLineEdit*>(QStringLiteral("filter_GoodsName"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    box->setText(QStringLiteral("黑色"));
    Q_EMIT box->textEdited(box->text());
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(grid.model()->rowCount(), 2);

    grid.setFilterText(QStringLiteral("GoodsNO"), QStringLiteral("b"));   // case ignored, every box must match
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.asString("GoodsNO"), QStringLiteral("B1"));

    grid.setFilterText(QStringLiteral("GoodsNO"), QString());
    ds.setFilter(QStringLiteral("Qty>2"));   // the form's own filter stays in force beside the user's
    EXPECT_EQ(ds.recordCount(), 1);
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 2);

    grid.setFilterRowVisible(false);   // hiding the row shows every row again
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_FALSE(ds.hasGridFilter());
    grid.setFilterRowVisible(true);    // and showing it again keeps what was typed
    EXPECT_EQ(ds.recordCount(), 2);
}

TEST(CodeNameEditorTest, StoresTheCodeAndDrawsTheNameBesideIt)
{
    db::Dataset ds;
    ds.addField(QStringLiteral("SizeTypeNO"), db::FieldType::String, 2);
    ds.createDataset();
    ds.append();
    ds.setValue("SizeTypeNO", QStringLiteral("02"));
    ds.post();

    framework::HeaderEditor ed;
    ed.field = QStringLiteral("SizeTypeNO");
    framework::SetCodeNames(ed, { { QStringLiteral("01"), QStringLiteral("男鞋") }, { QStringLiteral("02"), QStringLiteral("女鞋") } });
    ASSERT_EQ(ed.kind, framework::EditorKind::CodeName);

    QWidget panel;
    QLineEdit* line = nullptr;
    auto* combo = dynamic_cast<framework::CodeNameCombo*>(framework::createHeaderWidget(ed, &panel, line));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    framework::HeaderBinding b(ed, combo);
    b.show(ds);
    EXPECT_EQ(combo->currentText(), QStringLiteral("02"));
    EXPECT_EQ(combo->nameOf(combo->currentIndex()), QStringLiteral("女鞋"));

    combo->setCurrentIndex(0);
    EXPECT_EQ(b.edited().toString(), QStringLiteral("01"));   // the stored value is the code
    combo->setItems({ QStringLiteral("01"), QStringLiteral("03") }, { QStringLiteral("男鞋"), QStringLiteral("童鞋") });
    EXPECT_EQ(combo->currentText(), QStringLiteral("01"));    // a refill keeps the chosen code
}
