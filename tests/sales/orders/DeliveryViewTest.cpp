// The delivery note in the generic bill view, offscreen: a user picks open
// order lines through the line picker and saves the note.

#include "db/IniFile.h"
#include "fixtures/SalesDb.h"
#include "framework/GetBase1.h"
#include "framework/ui/Base2View.h"
#include "sales/Delivery.h"
#include "sales/GetOrder.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QToolBar>
#include <memory>

namespace {

class DeliveryViewTest : public testsupport::SalesTest {};

TEST_F(DeliveryViewTest, PickedOrderLinesAreSaved)
{
    const QList<int> o = insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1,
                                     { { "A100", 24, 5, { { "Size38", 12 }, { "Size39", 12 } } }, { "B200", 10, 7 } });
    auto* form = new sales::TfrmSale(dm());
    framework::Base2View view(form);
    view.resize(1200, 700);
    view.show();
    QApplication::processEvents();
    form->FormActivate();

    view.toolAction(QStringLiteral("bbAddList"))->trigger();
    QApplication::processEvents();
    form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F0001"));
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    prompter.expectDialog(QStringLiteral("GetBase1"), [](core::DialogForm& f) {
        auto& p = dynamic_cast<framework::TfrmGetBase1&>(f);
        p.find();
        p.CheckBoxAllClick(true);
        return true;
    });
    view.toolAction(QStringLiteral("bbGetMX"))->trigger();
    QApplication::processEvents();
    ASSERT_EQ(form->AdoItem.recordCount(), 2);
    view.toolAction(QStringLiteral("bbSave"))->trigger();
    QApplication::processEvents();
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
        view.grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/delivery-note.png"));

    EXPECT_FALSE(form->editing());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Sale_Detail")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(Size38) FROM Sale_Detail WHERE ProductID = :p"), { { "p", o[0] } }), 12);
    view.close();
}

// The header carries two pick buttons: the order picks, or with isGetPIn the
// receipt and production picks; the second only with isGetHZ (or isGetPIn);
// the site text getButton names the first. The picks are not on the
// toolbar, and each header button runs its own pick.
TEST_F(DeliveryViewTest, HeaderButtonsCarryThePicksTheSwitchesChoose)
{
    const QList<int> o = insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 24, 5 } });
    struct Case {
        const char* what;
        bool stockOut, getPIn, getHZ, depot;
        const char* site;
        const char* first;    // caption of BitBtn1; empty: none shown
        const char* second;   // caption of BitBtn2; empty: none shown
    };
    const Case cases[] = {
        { "order lines", false, false, false, false, "", "选取订单明细...", "" },
        { "order lines and totals", false, false, true, false, "", "选取订单明细...", "选取订单汇总..." },
        { "receipts and production", false, true, false, false, "", "选取成品入库...", "选取指令明细..." },
        { "site caption", false, false, true, false, "调用订单", "调用订单", "选取订单汇总..." },
        { "stock-out note in depot mode", true, true, false, true, "", "", "选取指令明细..." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dm().sys.isGetPIn = c.getPIn;
        dm().sys.isGetHZ = c.getHZ;
        dm().sys.isUseDepotOfSale = c.depot;
        db::IniFile ini(dm().AppPath + QStringLiteral("Setting.INI"));
        ini.writeInteger(QStringLiteral("gs"), QStringLiteral("isUse"), *c.site ? 1 : 0);
        ini.writeString(QStringLiteral("gs"), QStringLiteral("getButton"), QString::fromUtf8(c.site));
        sales::TfrmSale* form = c.stockOut ? new sales::TfrmSaleOut(dm()) : new sales::TfrmSale(dm());
        auto view = std::make_unique<framework::Base2View>(form);
        view->resize(1200, 700);
        view->show();
        QApplication::processEvents();
        form->FormActivate();
        auto caption = [&](const char* name) {
            QPushButton* b = view->headerItemButton(QLatin1String(name));
            return b && b->isVisibleTo(view.get()) ? b->text() : QString();
        };
        EXPECT_EQ(caption("BitBtn1"), QString::fromUtf8(c.first));
        EXPECT_EQ(caption("BitBtn2"), QString::fromUtf8(c.second));
        for (const char* pick : { "bbGetMX", "bbGetHZ", "bbGetWGIn", "bbGetMake" })
            EXPECT_FALSE(view->toolBar()->actions().contains(view->toolAction(QLatin1String(pick)))) << pick;
        // Off while browsing, on while the note is edited (in depot mode the
        // picks chosen at show stay as they are).
        QPushButton* first = view->headerItemButton(QString::fromLatin1(*c.first ? "BitBtn1" : "BitBtn2"));
        ASSERT_NE(first, nullptr);
        if (!c.depot) {
            EXPECT_FALSE(first->isEnabled());
        }
        view->toolAction(QStringLiteral("bbAddList"))->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(first->isEnabled());
        if (!c.getPIn) {
            prompter.expectDialog(QStringLiteral("GetBase1"), [](core::DialogForm& f) {
                auto& p = dynamic_cast<framework::TfrmGetBase1&>(f);
                p.find();
                p.CheckBoxAllClick(true);
                return true;
            });
            first->click();
            QApplication::processEvents();
            ASSERT_EQ(form->AdoItem.recordCount(), 1);
            EXPECT_EQ(form->AdoItem.asInt(QStringLiteral("ProductID")), o[0]);
        }
        view->toolAction(QStringLiteral("bbCancel"))->trigger();
        QApplication::processEvents();
        view->close();
    }
}

} // namespace
