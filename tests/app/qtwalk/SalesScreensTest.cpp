// Two sales windows opened from the main window's menu and used through it:
// the delivery note taking an assortment (配码 × 件数) on a typed line, and
// the delivery tracking's summary tab with its totals row. With
// ERP_SCREENSHOT_DIR set the main window is saved there as a picture.

#include "SiteData.h"

#include "core/ui/Main.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/ListViews.h"
#include "sales/Delivery.h"
#include "sales/SaleTrack.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// open brings a window up from the sales menu and shot takes the picture at the end of a test,
// after the checks.
class SalesScreens : public qtwalk::SiteTest {
protected:
    // Returns null when the item or its window is missing. The failure is only noted here, because
    // a fatal assertion cannot be used in a function that returns a value; the caller has to
    // assert the result before using it.
    QMdiSubWindow* open(const char* item)
    {
        // The login is part of opening, so both tests set their switch in dm().sys before they
        // call this.
        logIn(core::SystemUserId);
        core::TfrmMain& w = mainWindow();
        QAction* a = qtwalk::menuItem(w, QStringLiteral("销售管理(&S)"), QString::fromUtf8(item));
        EXPECT_NE(a, nullptr) << item;
        QMdiSubWindow* sub = a ? qtwalk::openFromMenu(w, a) : nullptr;
        if (sub) {
            sub->showMaximized();
            QApplication::processEvents();
        }
        return sub;
    }
    void shot(const char* name)
    {
        // Changes made just before, such as a new grid layout, are processed before the window is
        // grabbed.
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
        // Without the variable no picture is made, and the checks of the test run all the same.
        if (dir.isEmpty())
            return;
        // Small pictures: the size of the README's, in a palette of 256 colours.
        const QImage picture = main->grab().toImage().scaled(960, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        EXPECT_TRUE(picture.convertToFormat(QImage::Format_Indexed8)
                        .save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
    }
};

TEST_F(SalesScreens, DeliveryNoteTakesAnAssortment)
{
    dm().sys.isUsePiece = true;
    QMdiSubWindow* sub = open("销售发货管理");
    ASSERT_NE(sub, nullptr);
    auto* view = qobject_cast<framework::Base2View*>(sub->widget());
    ASSERT_NE(view, nullptr);
    // The reference form of dynamic_cast throws std::bad_cast if the view holds another form, so
    // no null check follows.
    auto& form = dynamic_cast<sales::TfrmSale&>(view->form());
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    form.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F240305-001"));
    form.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南"));
    form.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAdd")));
    db::Dataset& line = form.AdoItem;
    line.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
    line.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
    line.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
    line.setValue(QStringLiteral("Price"), 5.0);
    // The number of pieces is entered before the assortment, because the quantity is checked right
    // after SizeSpec is set.
    line.setValue(QStringLiteral("Piece"), 3.0);
    // Setting SizeSpec asks for the first size, so the answer has to be queued before it.
    prompter.expectInput(QStringLiteral("38"), QStringLiteral("请输入起始尺码:"));
    // Each digit is the number of pairs in one size, counted up from 38: 1, 2, 2, 2, 1 for sizes
    // 38 to 42, which is 8 pairs a piece. Three pieces make 3, 6, 6, 6, 3, together 24.
    line.setValue(QStringLiteral("SizeSpec"), QStringLiteral("12221"));
    EXPECT_EQ(line.asFloat(QStringLiteral("Qty")), 24);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    EXPECT_FALSE(form.editing());
    // Reads the saved row back from the database instead of the dataset, so a value that was only
    // shown and not stored fails here.
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Sale_Item WHERE SizeSpec = '12221' AND Piece = 3"
                                           " AND Size38 = 3 AND Size39 = 6 AND Size42 = 3 AND Qty = 24"))
                  .toInt(),
              1);
    // 配码 starts hidden; the user shows it through the column settings.
    framework::GridLayout l = view->lineGrid()->currentLayout();
    const int spec = l.indexOf(QStringLiteral("SizeSpec"));
    // indexOf gives a negative result for a column that is not in the layout, and the next line
    // would then index out of range.
    ASSERT_GE(spec, 0);
    l.columns[spec].visible = true;
    view->lineGrid()->applyLayout(l);
    shot("delivery-note-assortment");
}

TEST_F(SalesScreens, DeliveryTrackingSummaryTabShowsItsTotals)
{
    dm().sys.isUseTrackHZ = true;
    // Delivers 15 pairs on line L1, split as 5 in size 38 and 10 in size 39; this is the 15
    // expected under AQty below.
    insertUse(QStringLiteral("Sale_Detail"), L1, 15, { { QStringLiteral("Size38"), 5 }, { QStringLiteral("Size39"), 10 } }, QStringLiteral("S1"));
    QMdiSubWindow* sub = open("订单发货跟踪");
    ASSERT_NE(sub, nullptr);
    auto* view = qobject_cast<framework::FBase1View*>(sub->widget());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->pages(), nullptr);
    // The tab is changed before the search is triggered, and the results are then read from the
    // second grid.
    view->pages()->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_TRUE(view->trigger(QStringLiteral("bbFind")));
    QApplication::processEvents();
    framework::DBGrid* grid = view->secondGrid();
    EXPECT_EQ(grid->footerText(QStringLiteral("ProductNO")), QStringLiteral("合计"));
    // The footer is compared as a number, so its formatting does not matter. The totals fit
    // together as 15 + 10 + 75 = 100. The 10 under RQty is not inserted by this test, so it rests
    // on the fixture's data.
    EXPECT_EQ(grid->footerText(QStringLiteral("Qty")).toDouble(), 100);
    EXPECT_EQ(grid->footerText(QStringLiteral("AQty")).toDouble(), 15);
    EXPECT_EQ(grid->footerText(QStringLiteral("RQty")).toDouble(), 10);
    EXPECT_EQ(grid->footerText(QStringLiteral("SQty")).toDouble(), 75);
    shot("delivery-tracking-summary");
}

} // namespace
