// The stock-taking and outside-processing windows as the main window opens
// them (registered by class), offscreen; a screenshot of 物料盘点管理 when
// ERP_SCREENSHOT_DIR names a folder.

#include "OutsideFixture.h"
#include "PrintedColumn.h"

#include "fixtures/PrintCapture.h"

#include "core/GridModel.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"
#include "materials/GoodsReports.h"
#include "materials/GoodsStock.h"
#include "materials/ui/RegisterWindows.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QDir>
#include <QTabWidget>

using namespace outsidetest;

namespace {

struct OutsideWindows : ::testing::Test, Outside {
    core::WindowRegistry registry;
    explicit OutsideWindows(bool sizes = false) : Outside(sizes)
    {
        materials::ui::registerWindows(registry);
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 18), { { 1, 10, {}, 2.0 }, { 2, 4, {}, 3.0 } });
    }
    std::unique_ptr<QWidget> open(const char* className)
    {
        core::WindowRequest r;
        r.className = QLatin1String(className);
        return std::unique_ptr<QWidget>(registry.createChild(l.dm(), r));
    }
    // 物料盘点管理 opened on a new sheet of depot: its view (nullptr when it
    // does not open so).
    framework::Base2View* newSheet(std::unique_ptr<QWidget>& window, const QString& depot)
    {
        window = open("TfrmGoodsCheck");
        auto* view = qobject_cast<framework::Base2View*>(window.get());
        if (!view)
            return nullptr;
        view->show();
        if (!view->trigger(QStringLiteral("bbAddList")))
            return nullptr;
        view->form().AdoMaster.setValue(QStringLiteral("DepotNO"), depot);
        return view;
    }
    // 选取托外出库单... through the view, its one row ticked.
    void pickTheIssue(framework::Base2View& view)
    {
        l.prompter.expectDialog(QStringLiteral("GetData6"), [](core::DialogForm& d) {
            auto& p = dynamic_cast<materials::TfrmGetData6&>(d);
            p.bbFindExecute();
            EXPECT_EQ(p.AdoGetData.recordCount(), 1);
            p.AdoGetData.first();
            p.AdoGetData.edit();
            p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
            p.AdoGetData.post();
            p.bbOKExecute();
            return true;
        });
        ASSERT_TRUE(view.trigger(QStringLiteral("bbSelect")));
    }
    // 新建 in the receipt's view, paid 现金, the issue picked.
    materials::TfrmGoodsINTW& newReceiptOfTheIssue(framework::Base2View& view)
    {
        view.show();
        EXPECT_TRUE(view.trigger(QStringLiteral("bbAddList")));
        auto& form = dynamic_cast<materials::TfrmGoodsINTW&>(view.form());
        form.AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
        pickTheIssue(view);
        return form;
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

// The same with sizes S38 and S39.
struct SizedOutsideWindows : OutsideWindows {
    SizedOutsideWindows() : OutsideWindows(true)
    {
        conn().exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, S38, S39) VALUES ('01', '欧码', '38', '39')"));
    }
};

// Whether the line grid (as the view and the print by grid take it) shows field.
bool shownInLines(const framework::TfrmBase2& form, const QString& field)
{
    core::GridModel grid;
    form.fillLineGrid(grid);
    for (const core::GridColumn& c : grid.columns)
        if (c.fieldName == field)
            return c.visible;
    return false;
}

} // namespace

TEST_F(OutsideWindows, EveryWindowIsRegisteredByClass)
{
    for (const char* c : { "TfrmGoodsCheck", "TfrmGoodsOutTW", "TfrmGoodsINTW", "TfrmGoodsTWTrack", "TfrmGoodsTWCost" })
        EXPECT_TRUE(registry.isRegistered(QLatin1String(c)) && !registry.isDialog(QLatin1String(c))) << c;
}

TEST_F(OutsideWindows, StockTakingLoadsTheBookAndAuditsFromItsToolbar)
{
    auto w = open("TfrmGoodsCheck");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    EXPECT_TRUE(view->headerEditor(QStringLiteral("DepotNO")));
    EXPECT_TRUE(view->headerEditor(QStringLiteral("GoodsType")));
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    auto& form = dynamic_cast<materials::TfrmGoodsCheck&>(view->form());
    form.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
    ASSERT_TRUE(view->trigger(QStringLiteral("BitBtn1")));
    EXPECT_EQ(view->lineGrid()->model()->rowCount(), 2);
    for (int row = 1; row <= 2; ++row) {
        form.AdoItem.setRecNo(row);
        form.AdoItem.edit();
        form.AdoItem.setValue(QStringLiteral("FactQty"), form.AdoItem.asFloat(QStringLiteral("OriginalQty")) - 1);
        form.AdoItem.post();
    }
    shoot(view, "GoodsCheck");
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    EXPECT_FALSE(form.editing());
    EXPECT_FALSE(form.toolState(QStringLiteral("BitBtn1")).enabled);
    l.prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbCheckup")));
    EXPECT_EQ(form.AdoMaster.asInt(QStringLiteral("State")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Detail")), 2);
}

// The sheet shows and prints what the count differs from the book, in the
// order of its columns, the two-level titles on two lines.
TEST_F(OutsideWindows, StockTakingShowsAndPrintsItsDifferences)
{
    std::unique_ptr<QWidget> w;
    auto* view = newSheet(w, QStringLiteral("A"));
    ASSERT_TRUE(view);
    auto& form = dynamic_cast<materials::TfrmGoodsCheck&>(view->form());
    ASSERT_TRUE(view->trigger(QStringLiteral("BitBtn1")));
    ASSERT_EQ(form.AdoItem.recordCount(), 2);
    for (int row = 1; row <= 2; ++row) {
        form.AdoItem.setRecNo(row);
        form.AdoItem.edit();
        form.AdoItem.setValue(QStringLiteral("FactQty"), form.AdoItem.asFloat(QStringLiteral("OriginalQty")) - 1);
        form.AdoItem.post();
    }
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));

    const QStringList order { QStringLiteral("Price"), QStringLiteral("Money"), QStringLiteral("PLQty"), QStringLiteral("PLMoney"),
                              QStringLiteral("Memo1") };
    framework::DBGrid* lines = view->lineGrid();
    QStringList shown;
    for (const auto& c : lines->currentLayout().columns)
        if (c.visible && order.contains(c.field, Qt::CaseInsensitive))
            shown << c.field;
    EXPECT_EQ(shown.join(u','), order.join(u','));
    const int pl = lines->model()->columnOf(QStringLiteral("PLQty"));
    ASSERT_GE(pl, 0);
    EXPECT_EQ(lines->model()->headerData(pl, Qt::Horizontal).toString(), QStringLiteral("盈亏\n数量"));
    form.AdoItem.first();
    EXPECT_EQ(lines->model()->index(0, pl).data().toString().toDouble(), -1);
    shoot(view, "GoodsCheck-differences");

    testsupport::PrintCapture out;
    ASSERT_TRUE(view->trigger(QStringLiteral("bbPrint")));
    ASSERT_EQ(out.shown.size(), 1u);
    out.keepPdf(QStringLiteral("物料盘点管理"));
    const printing::PreparedReport& r = out.shown.back();
    const QStringList titles = r.rowTexts(0, printing::BandType::ColumnHeader);
    QList<qsizetype> at;
    for (const char* t : { "库存\n数量", "实盘\n单价", "实盘\n金额", "盈亏\n数量", "盈亏\n金额", "备注" }) {
        at << titles.indexOf(QString::fromUtf8(t));
        EXPECT_GE(at.last(), 0) << t << " not in " << titles.join(u'|').toStdString();
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << titles.join(u'|').toStdString();
    EXPECT_FALSE(titles.join(u' ').contains(u'|'));
    // Under 盈亏数量 the first line's difference.
    double left = -1;
    for (const printing::PreparedItem* i : r.texts(0, printing::BandType::ColumnHeader))
        if (i->text == QStringLiteral("盈亏\n数量"))
            left = i->rect.left();
    QString under;
    for (const printing::PreparedItem* i : r.texts(0, printing::BandType::MasterData))
        if (i->row == 0 && std::abs(i->rect.left() - left) < 0.5)
            under = i->text;
    EXPECT_EQ(under.toDouble(), -1) << under.toStdString();
    EXPECT_FALSE(under.isEmpty());
}

// M002 (进价 2.35) in depot B: 0.3 received at 2.35 on 03-15, 4 back from an
// outside issue at 加工单价 0.35 on 03-16 (托外入库), the 0.3 issued on 03-17:
// B holds 4 worth 1.40, 0.35 each. A sheet of 03-19 loaded by 生成盘点单
// (or with M002 typed in) shows that book; counted, saved and audited, its
// difference is valued at the book price, and so is the counted stock:
// 盈亏金额 has the sign of 盈亏数量, on screen, on paper and in the movement
// report, 实盘金额 is 库存金额 and 盈亏金额 together, and 物料库存查询 then
// values M002 at what was counted, 0.35 each. A price the clerk typed
// stays stored, but the audited sheet shows what the counted stock is
// worth per unit.
TEST_F(OutsideWindows, AStockTakingValuesItsDifferenceAtTheBookPrice)
{
    l.dm().sys.MoneyPoint = 2;
    l.dm().sys.BillDays = 30;   // the audited sheet stays in the window's list
    conn().exec(QStringLiteral("UPDATE Goods SET CostPrice = 2.35 WHERE GoodsNO = 2"));
    l.receipt(QStringLiteral("RB1"), 1, QStringLiteral("B"), QDate(2024, 3, 15), { { 2, 0.3, {}, 2.35 } });
    l.receipt(QStringLiteral("TB1"), 2, QStringLiteral("B"), QDate(2024, 3, 16), { { 2, 4, {}, 0.35 } });
    l.outgoing(materials::OutgoingKind::Issue, QStringLiteral("B"), QDate(2024, 3, 17), { { 2, 0.3, {}, 2.35 } }, false, {}, 1);

    const struct Case {
        const char* what;
        bool load;      // 生成盘点单, else M002 typed into a line
        double counted;
        double typed;   // 实盘单价 typed by the clerk; < 0: as filled
        const char *price, *money, *plQty, *plMoney;
        QStringList stock;   // 物料库存查询: price:quantity:value of M002
    } cases[] = {
        { "盘亏", true, 3, -1, "0.35", "1.05", "-1.00", "-0.35", { "0.35:3:1.05" } },
        { "盘盈", true, 5, -1, "0.35", "1.75", "1.00", "0.35", { "0.35:5:1.75" } },
        { "手工单价", true, 3, 2, "0.35", "1.05", "-1.00", "-0.35", { "0.35:3:1.05" } },
        { "手工录入物料", false, 3, -1, "0.35", "1.05", "-1.00", "-0.35", { "0.35:3:1.05" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* t : { "GoodsCheck_Master", "GoodsCheck_Item", "GoodsCheck_Detail", "GoodsCheck_Book" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        std::unique_ptr<QWidget> w;
        auto* view = newSheet(w, QStringLiteral("B"));
        ASSERT_TRUE(view);
        auto& form = dynamic_cast<materials::TfrmGoodsCheck&>(view->form());
        form.AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 19)));
        if (c.load)
            ASSERT_TRUE(view->trigger(QStringLiteral("BitBtn1")));
        else
            Outside::countLine(form, 2, c.counted);
        ASSERT_EQ(form.AdoItem.recordCount(), 1);
        framework::DBGrid* lines = view->lineGrid();
        const auto cell = [&](const char* field) {
            const int col = lines->model()->columnOf(QLatin1String(field));
            return col < 0 ? QStringLiteral("?") : lines->model()->index(0, col).data().toString();
        };
        // The book the clerk counts against is the one the audit books.
        EXPECT_EQ(cell("OriginalQty").toDouble(), 4);
        EXPECT_EQ(cell("OriginalPrice"), QStringLiteral("0.35"));
        EXPECT_EQ(cell("OriginalMoney"), QStringLiteral("1.40"));
        form.AdoItem.first();
        form.AdoItem.edit();
        form.AdoItem.setValue(QStringLiteral("FactQty"), c.counted);
        if (c.typed >= 0)
            form.AdoItem.setValue(QStringLiteral("Price"), c.typed);
        form.AdoItem.post();
        ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
        ASSERT_FALSE(form.editing());
        l.prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok);
        ASSERT_TRUE(view->trigger(QStringLiteral("bbCheckup")));
        EXPECT_EQ(l.prompter.pending(), 0);
        ASSERT_EQ(form.AdoMaster.asInt(QStringLiteral("State")), 1);

        // The sheet after 审核.
        EXPECT_EQ(cell("OriginalMoney"), QStringLiteral("1.40"));
        EXPECT_EQ(cell("Price"), QString::fromLatin1(c.price));
        EXPECT_EQ(cell("Money"), QString::fromLatin1(c.money));
        EXPECT_EQ(cell("PLQty"), QString::fromLatin1(c.plQty));
        EXPECT_EQ(cell("PLMoney"), QString::fromLatin1(c.plMoney));
        EXPECT_EQ(lines->footerText(QStringLiteral("PLMoney")), QString::fromLatin1(c.plMoney));
        // The counted price as typed or filled stays stored.
        EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("SELECT Price FROM GoodsCheck_Item")).toDouble(), c.typed >= 0 ? c.typed : 0.35);

        // Its print.
        testsupport::PrintCapture out;
        ASSERT_TRUE(view->trigger(QStringLiteral("bbPrint")));
        ASSERT_EQ(out.shown.size(), 1u);
        const QStringList printed = printedColumn(out.shown.back(), QStringLiteral("盈亏\n金额"));
        ASSERT_FALSE(printed.isEmpty());
        for (const QString& t : printed)
            EXPECT_EQ(t, QString::fromLatin1(c.plMoney));
        EXPECT_EQ(printedColumn(out.shown.back(), QStringLiteral("实盘\n单价")).value(0), QString::fromLatin1(c.price));

        // 物料库存查询.
        materials::TfrmGoodsStock stock(l.dm());
        stock.FormCreate();
        stock.FormShow();
        framework::setFilterValue(stock.filters, QStringLiteral("DepotNO"), QStringLiteral("B"));
        stock.bbFindClick();
        QStringList shown;
        for (int r = 0; r < stock.AdoItem.recordCount(); ++r)
            shown << QStringLiteral("%1:%2:%3")
                         .arg(stock.AdoItem.valueAt(r, QStringLiteral("Price")).toDouble())
                         .arg(stock.AdoItem.valueAt(r, QStringLiteral("StockQty")).toDouble())
                         .arg(QString::number(stock.AdoItem.valueAt(r, QStringLiteral("StockMoney")).toDouble(), 'f', 2));
        EXPECT_EQ(shown, c.stock);

        // The movement report's page of stock-taking differences says the same.
        materials::TfrmGoodsStockMX mx(l.dm());
        mx.FormCreate();
        mx.FormShow();
        framework::setFilterValue(mx.filters, QStringLiteral("DepotNO"), QStringLiteral("B"));
        mx.RzPageControl1Change(2);
        ASSERT_EQ(mx.AdoItem3.recordCount(), 1);
        EXPECT_EQ(QString::number(mx.AdoItem3.asFloat(QStringLiteral("Money")), 'f', 2), QString::fromLatin1(c.plMoney));
    }
}

// The total under 盈亏金额 adds the figures as the lines show them: a loss
// of 2 at 1.8375 (-3.675, shown -3.68) and a gain of 2 at 1.80 (3.60) total
// -0.08, on screen and on paper, saved and audited alike (the figures held,
// -0.075 less a binary trace, would read -0.07).
TEST_F(OutsideWindows, AStockTakingTotalsItsFiguresAsItsLinesShowThem)
{
    l.dm().sys.MoneyPoint = 2;
    l.dm().sys.BillDays = 30;
    l.receipt(QStringLiteral("RB1"), 1, QStringLiteral("B"), QDate(2024, 3, 15), { { 1, 3, {}, 1.8375 }, { 2, 10, {}, 1.80 } });
    std::unique_ptr<QWidget> w;
    auto* view = newSheet(w, QStringLiteral("B"));
    ASSERT_TRUE(view);
    auto& form = dynamic_cast<materials::TfrmGoodsCheck&>(view->form());
    form.AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 19)));
    Outside::countLine(form, 1, 1);
    Outside::countLine(form, 2, 12);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    ASSERT_FALSE(form.editing());
    framework::DBGrid* lines = view->lineGrid();
    for (const bool audited : { false, true }) {
        SCOPED_TRACE(audited ? "audited" : "saved");
        if (audited) {
            l.prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok);
            ASSERT_TRUE(view->trigger(QStringLiteral("bbCheckup")));
            ASSERT_EQ(form.AdoMaster.asInt(QStringLiteral("State")), 1);
            shoot(w.get(), "stock-taking-audited");
        }
        const int col = lines->model()->columnOf(QStringLiteral("PLMoney"));
        ASSERT_GE(col, 0);
        QStringList shown;
        for (int r = 0; r < lines->model()->rowCount(); ++r)
            shown << lines->model()->index(r, col).data().toString();
        shown.sort();
        EXPECT_EQ(shown, (QStringList{ QStringLiteral("-3.68"), QStringLiteral("3.60") }));
        EXPECT_EQ(lines->footerText(QStringLiteral("PLMoney")), QStringLiteral("-0.08"));

        testsupport::PrintCapture out;
        ASSERT_TRUE(view->trigger(QStringLiteral("bbPrint")));
        ASSERT_EQ(out.shown.size(), 1u);
        const QStringList printed = printedColumn(out.shown.back(), QStringLiteral("盈亏\n金额"));
        ASSERT_EQ(printed.size(), 3) << printed.join(u'|').toStdString();
        EXPECT_EQ(printed.last(), QStringLiteral("-0.08")) << printed.join(u'|').toStdString();
    }
    EXPECT_EQ(l.prompter.pending(), 0);
}

// A sheet audited before its difference was valued at the book price keeps
// its stored figures: it shows and counts as it did (counted at 2.35, a
// loss of 1 shown as +5.65). Un-audited and audited again, it is valued as
// any sheet is.
TEST_F(OutsideWindows, ASheetAuditedBeforeKeepsItsFiguresUntilAuditedAgain)
{
    l.dm().sys.MoneyPoint = 2;
    l.dm().sys.BillDays = 30;
    l.receipt(QStringLiteral("TB1"), 2, QStringLiteral("B"), QDate(2024, 3, 16), { { 2, 4, {}, 0.35 } });
    l.stockTaking(QStringLiteral("P0"), QStringLiteral("B"), QDate(2024, 3, 19), { { 2, 3, {}, 4, {}, 2.35, 1.40 } });
    conn().exec(QStringLiteral("UPDATE GoodsCheck_Item SET OriginalPrice = 2.35"));
    const auto stockMoney = [&] {
        return conn()
            .scalar(QStringLiteral("SELECT SUM(m.Qty * s.CostPrice) FROM (SELECT GIN_ID, SUM(Sign * Qty) AS Qty FROM V_GoodsStockMX"
                                   " WHERE DepotNO = 'B' AND State = 1 GROUP BY GIN_ID) m INNER JOIN V_GoodsStockMX_Slave s ON s.GIN_ID = m.GIN_ID"))
            .toDouble();
    };
    EXPECT_NEAR(stockMoney(), 1.40 - 2.35, 1e-9);

    auto w = open("TfrmGoodsCheck");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    auto& form = dynamic_cast<materials::TfrmGoodsCheck&>(view->form());
    ASSERT_TRUE(form.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("P0")));
    form.LoadBillDetail();
    framework::DBGrid* lines = view->lineGrid();
    const auto cell = [&](const char* field) { return lines->model()->index(0, lines->model()->columnOf(QLatin1String(field))).data().toString(); };
    EXPECT_EQ(cell("PLMoney"), QStringLiteral("5.65"));

    l.prompter.expectMessage(QStringLiteral("真的要反审"), core::Ok);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbReCheckup")));
    ASSERT_EQ(form.AdoMaster.asInt(QStringLiteral("State")), 0);
    l.prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbCheckup")));
    EXPECT_EQ(l.prompter.pending(), 0);
    ASSERT_EQ(form.AdoMaster.asInt(QStringLiteral("State")), 1);
    EXPECT_EQ(cell("PLMoney"), QStringLiteral("-0.35"));
    EXPECT_NEAR(stockMoney(), 3 * 0.35, 1e-9);
}

TEST_F(OutsideWindows, OutsideReceiptShowsItsLinesAndTheirConsumptionOnTwoPages)
{
    outsideIssue(QDate(2024, 3, 19), { { 1, 6, 2.0, 3, 6 } });
    auto w = open("TfrmGoodsINTW");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    ASSERT_TRUE(view->pages());
    EXPECT_EQ(view->pages()->count(), 2);
    EXPECT_EQ(view->pages()->tabText(1), QStringLiteral("耗用原料明细"));
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    auto& form = dynamic_cast<materials::TfrmGoodsINTW&>(view->form());
    form.AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
    pickTheIssue(*view);
    EXPECT_EQ(view->lineGrid()->model()->rowCount(), 1);
    ASSERT_TRUE(view->subLineGrid());
    EXPECT_EQ(view->subLineGrid()->model()->rowCount(), 1);
    EXPECT_EQ(form.ADODetail.asString(QStringLiteral("GoodsName")), QStringLiteral("牛皮"));
    EXPECT_DOUBLE_EQ(form.ADODetail.asFloat(QStringLiteral("sQty")), 6);
    view->pages()->setCurrentIndex(1);
    shoot(view, "GoodsINTW");
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    EXPECT_FALSE(form.editing());
}

TEST_F(OutsideWindows, TrackingOpensEmptyAndFindsTheAuditedIssue)
{
    outsideIssue(QDate(2024, 3, 19), { { 1, 6, 2.0, 3, 6 } });
    outsideIssue(QDate(2024, 3, 19), { { 2, 1, 3.0, 3, 1 } }, false);
    auto w = open("TfrmGoodsTWTrack");
    auto* view = qobject_cast<framework::FBase1View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    EXPECT_EQ(view->grid()->dataset()->recordCount(), 0);
    EXPECT_TRUE(view->filterEditor(QStringLiteral("edProviderNO")));
    EXPECT_TRUE(view->trigger(QStringLiteral("bbFind")));
    EXPECT_EQ(view->grid()->dataset()->recordCount(), 1);
    shoot(view, "GoodsTWTrack");
}

// What an outside issue expects back by size is received by size: the pick
// that brings the sizes ticks 尺码 and shows them; a receipt stored with 尺码
// off whose lines carry sizes (as one picked before the pick ticked it) shows
// them when opened, its 尺码 reading ticked, and prints them.
TEST_F(SizedOutsideWindows, AnOutsideReceiptWhoseLinesCarrySizesShowsThemOnScreenAndOnPaper)
{
    // An audited issue of 4 M001, 3 M003 to come back: 38 two, 39 one.
    outsideIssue(QDate(2024, 3, 19), { { 1, 4, 2.0, 3, 3, { { QStringLiteral("S38"), 2 }, { QStringLiteral("S39"), 1 } } } });
    auto expectSizesShown = [](const materials::TfrmGoodsINTW& form, QCheckBox* box, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(shownInLines(form, QStringLiteral("S38")));
        EXPECT_TRUE(shownInLines(form, QStringLiteral("S39")));
    };

    auto w = open("TfrmGoodsINTW");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    auto& form = dynamic_cast<materials::TfrmGoodsINTW&>(view->form());
    auto* box = qobject_cast<QCheckBox*>(view->headerEditor(QStringLiteral("IsUseSize")));
    ASSERT_TRUE(box);
    EXPECT_FALSE(form.AdoMaster.asBool(QStringLiteral("IsUseSize")));   // a new bill starts without sizes
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(shownInLines(form, QStringLiteral("S38")));
    form.AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
    pickTheIssue(*view);
    ASSERT_EQ(form.AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(form.AdoItem.asFloat(QStringLiteral("Qty")), 3);
    EXPECT_DOUBLE_EQ(form.AdoItem.asFloat(QStringLiteral("S38")), 2);
    EXPECT_DOUBLE_EQ(form.AdoItem.asFloat(QStringLiteral("S39")), 1);
    EXPECT_TRUE(form.AdoMaster.asBool(QStringLiteral("IsUseSize")));
    expectSizesShown(form, box, "picked");
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    ASSERT_FALSE(form.editing());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master WHERE BillType = 2 AND IsUseSize = 1")), 1);

    // Stored with 尺码 off, opened again.
    conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET IsUseSize = 0 WHERE BillType = 2"));
    w.reset();
    w = open("TfrmGoodsINTW");
    view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    auto& stored = dynamic_cast<materials::TfrmGoodsINTW&>(view->form());
    ASSERT_EQ(stored.AdoMaster.recordCount(), 1);
    ASSERT_EQ(stored.AdoItem.recordCount(), 1);
    EXPECT_FALSE(stored.AdoMaster.asBool(QStringLiteral("IsUseSize")));
    box = qobject_cast<QCheckBox*>(view->headerEditor(QStringLiteral("IsUseSize")));
    ASSERT_TRUE(box);
    expectSizesShown(stored, box, "opened");

    testsupport::PrintCapture out;
    ASSERT_TRUE(view->trigger(QStringLiteral("bbPrint")));
    ASSERT_EQ(out.shown.size(), 1u);
    out.keepPdf(QStringLiteral("托外入库管理"));
    const QStringList titles = out.shown.back().rowTexts(0, printing::BandType::ColumnHeader);
    EXPECT_TRUE(titles.contains(QStringLiteral("38")) && titles.contains(QStringLiteral("39"))) << titles.join(u'|').toStdString();
}

// The receipt's print totals as its window does: under the lines a 合计 row
// with the quantity, each size and the processing charge.
TEST_F(SizedOutsideWindows, AnOutsideReceiptPrintsTheTotalsItsWindowShows)
{
    outsideIssue(QDate(2024, 3, 19), { { 1, 4, 2.0, 3, 4, { { QStringLiteral("S38"), 3 }, { QStringLiteral("S39"), 1 } } } });
    l.dm().sys.QtyPoint_G = 2;
    l.dm().sys.MoneyPoint = 2;
    auto w = open("TfrmGoodsINTW");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    auto& form = newReceiptOfTheIssue(*view);
    ASSERT_EQ(form.AdoItem.recordCount(), 1);
    form.AdoItem.edit();
    form.AdoItem.setValue(QStringLiteral("Price"), 0.35);
    form.AdoItem.post();
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    ASSERT_FALSE(form.editing());

    testsupport::PrintCapture out;
    ASSERT_TRUE(view->trigger(QStringLiteral("bbPrint")));
    ASSERT_EQ(out.shown.size(), 1u);
    const printing::PreparedReport& r = out.shown.back();
    const QStringList titles = r.rowTexts(0, printing::BandType::ColumnHeader);
    const QStringList totals = r.rowTexts(0, printing::BandType::ReportSummary);
    ASSERT_EQ(totals.size(), titles.size()) << titles.join(u'|').toStdString() << " / " << totals.join(u'|').toStdString();
    auto under = [&](const char* title) { return totals.value(int(titles.indexOf(QString::fromUtf8(title)))); };
    EXPECT_EQ(under("物料名称"), QStringLiteral("合计"));
    EXPECT_EQ(under("数量"), QStringLiteral("4.00"));
    EXPECT_EQ(under("38").toDouble(), 3);
    EXPECT_EQ(under("39").toDouble(), 1);
    EXPECT_EQ(under("加工费用"), QStringLiteral("1.40"));

    // The page of the consumed material prints its own totals.
    auto* pages = view->findChild<QTabWidget*>(QStringLiteral("RzPageControl1"));
    ASSERT_TRUE(pages);
    pages->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_TRUE(view->trigger(QStringLiteral("bbPrint")));
    ASSERT_EQ(out.shown.size(), 2u);
    const printing::PreparedReport& used = out.shown.back();
    const QStringList usedTitles = used.rowTexts(0, printing::BandType::ColumnHeader);
    const QStringList usedTotals = used.rowTexts(0, printing::BandType::ReportSummary);
    ASSERT_EQ(usedTotals.size(), usedTitles.size()) << usedTitles.join(u'|').toStdString();
    EXPECT_EQ(usedTotals.value(int(usedTitles.indexOf(QStringLiteral("原料名称")))), QStringLiteral("合计"));
    EXPECT_EQ(usedTotals.value(int(usedTitles.indexOf(QStringLiteral("本次耗用")))), QStringLiteral("4.00"));
    EXPECT_EQ(usedTotals.value(int(usedTitles.indexOf(QStringLiteral("金额")))), QStringLiteral("8.00"));
}
