// The material document windows and their line queries as the main window
// opens them (registered by class), offscreen; and a screenshot of
// 物料入库管理 when ERP_SCREENSHOT_DIR names a folder.

#include "fixtures/StockLedger.h"
#include "fixtures/TestBillForm.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/CodeNameCombo.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"
#include "materials/GoodsIN.h"
#include "materials/GoodsOut.h"
#include "materials/StockPickers.h"
#include "materials/ui/RegisterWindows.h"
#include "materials/ui/UnitDialog.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

using namespace stocktest;

namespace {

struct Windows : ::testing::Test {
    Ledger l;
    core::WindowRegistry registry;
    Windows()
    {
        materials::ui::registerWindows(registry);
        l.depot(QStringLiteral("A"));
        l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 18), { { 1, 10, {}, 2.0 } });
        for (int m : { 1001, 1004, 1005, 1011, 1013, 1014, 1015 })
            testsupport::grantModuleRights(l.conn(), l.dm().CurrentUserId, m, QStringLiteral("11111111111"));
    }
    std::unique_ptr<QWidget> open(const char* className, const QString& key = {})
    {
        core::WindowRequest r;
        r.className = QLatin1String(className);
        r.drillDownKey = key;
        return std::unique_ptr<QWidget>(registry.createChild(l.dm(), r));
    }
    static void shoot(QWidget* w, const char* name)
    {
        const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        w->resize(1100, 650);
        QApplication::processEvents();
        w->grab().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png")));
    }
};

} // namespace

TEST_F(Windows, EveryDocumentWindowAndLineQueryIsRegisteredByClass)
{
    for (const char* c : { "TfrmGoodsIN", "TfrmGoodsReOut", "TfrmGoodsMachining", "TfrmGoodsOut", "TfrmGoodsINItem",
                           "TfrmGoodsReOutItem", "TfrmGoodsMachiningItem", "TfrmGoodsOutItem" })
        EXPECT_TRUE(registry.isRegistered(QLatin1String(c)) && !registry.isDialog(QLatin1String(c))) << c;
}

TEST_F(Windows, EveryMaterialDepotComboShowsTheDepotNameBesideItsCode)
{
    const std::pair<const char*, const char*> combos[] = {
        { "TfrmGoodsIN", "DepotNO" },      { "TfrmGoodsReOut", "DepotNO" },  { "TfrmGoodsMachining", "DepotNO" },
        { "TfrmGoodsOut", "DepotNO" },     { "TfrmGoodsReIN", "DepotNO" },   { "TfrmGoodsCheck", "DepotNO" },
        { "TfrmGoodsOutTW", "DepotNO" },   { "TfrmGoodsINTW", "DepotNO" },   { "TfrmGoodsMove", "FromDepotNO" },
        { "TfrmGoodsMove", "ToDepotNO" },
    };
    for (const auto& [cls, field] : combos) {
        SCOPED_TRACE(std::string(cls) + " " + field);
        auto w = open(cls);
        auto* view = qobject_cast<framework::Base2View*>(w.get());
        ASSERT_TRUE(view);
        view->show();
        auto* combo = dynamic_cast<framework::CodeNameCombo*>(view->headerEditor(QLatin1String(field)));
        ASSERT_TRUE(combo);
        const int at = combo->findText(QStringLiteral("A"));
        ASSERT_GE(at, 0);
        EXPECT_EQ(combo->nameOf(at), QStringLiteral("A仓"));
    }
}

TEST_F(Windows, ReceiptWindowShowsItsHeaderAndTheUnitDialogKeepsItsBoxesTogether)
{
    auto w = open("TfrmGoodsIN");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    EXPECT_TRUE(view->headerEditor(QStringLiteral("ProviderName")));
    EXPECT_TRUE(view->headerEditor(QStringLiteral("DepotNO")));
    EXPECT_TRUE(view->toolAction(QStringLiteral("bbSelect")));
    EXPECT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    EXPECT_TRUE(view->form().editing());
    shoot(view, "GoodsIN");

    l.conn().exec(QStringLiteral("UPDATE Goods SET Unit1 = '件', Rate1 = 12 WHERE GoodsNO = 1"));
    materials::TfrmChooseDlg2 form(l.dm(), 1, QStringLiteral("5箱"));
    materials::ui::UnitDialog dialog(form);
    dialog.show();
    EXPECT_DOUBLE_EQ(dialog.qtyBox()->value(), 60);
    dialog.pieceBox()->setValue(2);
    EXPECT_DOUBLE_EQ(dialog.qtyBox()->value(), 24);
    EXPECT_DOUBLE_EQ(form.Qty, 24);
    shoot(&dialog, "ChooseDlg2");
}

TEST_F(Windows, IssueWindowTakesPickedStockIntoItsGrid)
{
    auto w = open("TfrmGoodsOut");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    auto& form = dynamic_cast<materials::TfrmGoodsOut&>(view->form());
    form.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
    l.prompter.expectDialog(QStringLiteral("GetDataStockPD"), [](core::DialogForm& d) {
        auto& p = dynamic_cast<materials::TfrmGetDataStockPD&>(d);
        p.bbFindExecute();
        EXPECT_EQ(p.AdoGetData.recordCount(), 1);
        p.AdoGetData.first();
        p.AdoGetData.edit();
        p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
        p.AdoGetData.post();
        p.bbOKExecute();
        return true;
    });
    EXPECT_TRUE(view->trigger(QStringLiteral("bbGetHZ")));
    EXPECT_EQ(view->lineGrid()->model()->rowCount(), 1);
    EXPECT_DOUBLE_EQ(form.AdoItem.asFloat(QStringLiteral("Qty")), 10);
    shoot(view, "GoodsOut");
}

TEST_F(Windows, LineQueryOpensEmptyAndADoubleClickAsksForTheBill)
{
    QList<core::WindowRequest> opened;
    l.dm().openWindow = [&opened](const core::WindowRequest& r) {
        opened << r;
        return true;
    };
    auto w = open("TfrmGoodsINItem");
    auto* view = qobject_cast<framework::FBase1View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    EXPECT_EQ(view->grid()->dataset()->recordCount(), 0);
    EXPECT_TRUE(view->filterEditor(QStringLiteral("cbDepot")));
    EXPECT_TRUE(view->trigger(QStringLiteral("bbFind")));
    EXPECT_EQ(view->grid()->dataset()->recordCount(), 1) << l.dm().form.QuerySQL.toStdString();
    Q_EMIT view->grid()->rowDoubleClicked(0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().drillDownKey, QStringLiteral("R1"));
    shoot(view, "GoodsINItem");

    // The document window of a drill-down holds that bill alone.
    auto doc = open("TfrmGoodsIN", QStringLiteral("R1"));
    auto* docView = qobject_cast<framework::Base2View*>(doc.get());
    ASSERT_TRUE(docView);
    docView->show();
    EXPECT_EQ(docView->form().AdoMaster.recordCount(), 1);
}
