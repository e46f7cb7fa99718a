// Figures at the desk of a new database, which shows prices and amounts
// without decimals: the decimals only show a figure. A price typed or
// filled into a window is stored as it is, whatever the cell shows, and an
// amount is worked from it; with decimals set later the bill shows the
// figure stored. Each test starts from a new database; what it writes into
// the database directly is what its windows need beforehand.

#include "Desktop.h"

#include "core/DataModule.h"
#include "core/ui/Main.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "fixtures/PrintCapture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A supplier, a material depot, a pay type, and two materials bought at 0.5 and 2.35.
void seedMaterials(qtwalk::Desktop& d)
{
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '供应商甲', 'GYSJ', 0)"));
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '材料仓库', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('付款方式', '01', '现金')"));
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Unit, CostPrice, Recoll) VALUES"
                          " (1, 'M001', '鞋带', '对', 0.5, 'XD'), (2, 'M002', '鞋扣', '个', 2.35, 'XK')"));
}

// The stored figures a query reads, in its order, as plain digits.
QStringList figures(qtwalk::Desktop& d, const QString& sql)
{
    QStringList out;
    for (const QVariantMap& row : d.db().conn().rows(sql))
        out << QString::number(row.first().toDouble(), 'g', 15);
    return out;
}

// The figure a line holds in field, as plain digits (what its editor offers).
QString held(framework::DBGrid* g, int row, const QString& field)
{
    const int c = g->model()->columnOf(field);
    return c < 0 ? QStringLiteral("(no %1)").arg(field) : g->model()->index(row, c).data(Qt::EditRole).toString();
}

// Clicks the cell and types text at the keyboard into the editor the first
// key opens, then Tab.
void typeAndTab(qtwalk::Desktop& d, framework::DBGrid* g, int row, const QString& field, const QString& text)
{
    // A box just closed hands the activation back to the main window, as
    // the window system does; the keyboard goes where the window keeps it.
    if (!QApplication::activeWindow()) {
        d.main().activateWindow();
        QApplication::processEvents();
    }
    d.clickCell(g, row, field);
    d.step(QStringLiteral("type %1 Tab into %2 of row %3").arg(text, field).arg(row + 1));
    g->view()->setFocus();   // where the click puts the keyboard
    QApplication::processEvents();
    const auto key = [&](auto k) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr) << d.where().toStdString() << ": nothing holds the keyboard";
        QTest::keyClick(w, k);
        QApplication::processEvents();
    };
    for (const QChar ch : text)
        key(ch.toLatin1());
    key(Qt::Key_Tab);
}

// A window with a price cell, the way a clerk fills it: its bill or record
// started, a line (or row) of the row-th record of its kind with 10 of it,
// and where its prices are stored.
struct PriceWindow {
    const char* menu;
    const char* item;
    std::function<void(qtwalk::Desktop&)> seed;
    std::function<void(qtwalk::Desktop&)> start;
    std::function<void(qtwalk::Desktop&, int row)> line;
    const char* money;   // the amount the line works out, or nullptr
    const char* stored;  // the prices stored, in the order typed
};

void startPurchase(qtwalk::Desktop& d)
{
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("供应商"), QStringLiteral("供应商甲"));
}

void materialLine(qtwalk::Desktop& d, int row)
{
    d.click(QStringLiteral("增行"));
    d.typeCell(d.lines(), row, QStringLiteral("GoodsNO_BM"), row == 0 ? QStringLiteral("M001") : QStringLiteral("M002"));
    d.typeCell(d.lines(), row, QStringLiteral("Qty"), QStringLiteral("10"));
}

} // namespace

// Prices shown without decimals: 0.5 and 2.35 typed at the keyboard into
// the price cell of each bill are stored so, and 10 of them come to 5 and
// 23.5.
TEST(DeskDecimals, APriceTypedIsStoredAsTypedWhateverItsDecimals)
{
    const PriceWindow windows[] = {
        { "采购管理(&S)", "采购订单管理", seedMaterials, startPurchase, materialLine, "Money",
          "SELECT Price FROM StockPlanning_Item ORDER BY ID" },
        { "物料管理(&M)", "物料入库管理", seedMaterials,
          [](qtwalk::Desktop& d) {
              startPurchase(d);
              d.choose(QStringLiteral("收料仓库"), QStringLiteral("01"));
              d.choose(QStringLiteral("付款方式"), QStringLiteral("现金"));
          },
          materialLine, "Money", "SELECT Price FROM GoodsIN_Item ORDER BY ID" },
    };
    for (const PriceWindow& w : windows) {
        SCOPED_TRACE(w.item);
        qtwalk::Desktop d;
        d.dm().sys.PricePoint = 0;
        d.dm().sys.MoneyPoint = 0;
        w.seed(d);
        d.open(QString::fromUtf8(w.menu), QString::fromUtf8(w.item));
        w.start(d);
        const QStringList typed = { QStringLiteral("0.5"), QStringLiteral("2.35") };
        for (int row = 0; row < typed.size(); ++row) {
            w.line(d, row);
            typeAndTab(d, d.lines(), row, QStringLiteral("Price"), typed.at(row));
            EXPECT_EQ(held(d.lines(), row, QStringLiteral("Price")), typed.at(row)) << d.where().toStdString();
            if (w.money) {
                EXPECT_EQ(held(d.lines(), row, QLatin1String(w.money)), row == 0 ? QStringLiteral("5") : QStringLiteral("23.5"))
                    << d.where().toStdString();
            }
        }
        d.click(QStringLiteral("保存"));
        EXPECT_EQ(figures(d, QString::fromUtf8(w.stored)), typed) << d.where().toStdString();
        d.expectNothingPending();
        if (d.window() && d.enabled(QStringLiteral("取消")))
            d.click(QStringLiteral("取消"));
        d.close();
    }
}

// The product list's record page: 单价 typed as 0.5 and 2.35 into its
// editor is stored so.
TEST(DeskDecimals, AProductsPriceTypedIsStoredAsTyped)
{
    qtwalk::Desktop d;
    d.dm().sys.PricePoint = 0;
    d.seedSales();
    d.db().conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('01', '女鞋', 0)"));
    d.open(QStringLiteral("产品管理(&P)"), QStringLiteral("产品资料"));
    d.clickNode(QStringLiteral("[01] 女鞋"));
    for (const auto& [model, price] : { std::pair{ "B100", "0.5" }, std::pair{ "B200", "2.35" } }) {
        d.click(QStringLiteral("新增"));
        d.type(QStringLiteral("客户"), QStringLiteral("华南鞋业"));
        d.type(QStringLiteral("型号"), QString::fromUtf8(model));
        d.type(QStringLiteral("单价"), QString::fromUtf8(price));
        d.click(QStringLiteral("保存"));
    }
    EXPECT_EQ(figures(d, QStringLiteral("SELECT Price FROM Product WHERE ProductNO IN ('B100', 'B200') ORDER BY ProductNO")),
              (QStringList{ QStringLiteral("0.5"), QStringLiteral("2.35") }))
        << d.where().toStdString();
    d.expectNothingPending();
}

// 采购订单管理 as the clerk meets it: 需采购量 10 and Tab into 单价, whose
// editor offers the material's 0.5 (金额 5); Tab on keeps it. Saved, the
// lines hold 0.5 and 2.35; with two decimals set later the order shows
// 0.50 and 2.35, and its print is exported as a PDF.
TEST(DeskDecimals, APurchaseOrderKeepsTheFilledPriceThroughTab)
{
    const QString shots = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    qtwalk::Desktop d;
    d.dm().sys.PricePoint = 0;
    d.dm().sys.MoneyPoint = 0;
    seedMaterials(d);
    d.open(QStringLiteral("采购管理(&S)"), QStringLiteral("采购订单管理"));
    startPurchase(d);
    framework::DBGrid* g = nullptr;
    for (int row = 0; row < 2; ++row) {
        d.click(QStringLiteral("增行"));
        g = d.lines();
        d.typeCell(g, row, QStringLiteral("GoodsNO_BM"), row == 0 ? QStringLiteral("M001") : QStringLiteral("M002"));
        typeAndTab(d, g, row, QStringLiteral("Qty"), QStringLiteral("10"));
        // Tab left 需采购量 for 单价, whose editor holds the price filled.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << d.where().toStdString() << ": Tab opened no editor";
        EXPECT_EQ(editor->text(), row == 0 ? QStringLiteral("0.5") : QStringLiteral("2.35")) << d.where().toStdString();
        if (row == 0)
            d.screenshot(QStringLiteral("purchase-order-price-editor"));
        d.step(QStringLiteral("Tab out of 单价 of row %1").arg(row + 1));
        QTest::keyClick(editor, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(held(g, row, QStringLiteral("Price")), row == 0 ? QStringLiteral("0.5") : QStringLiteral("2.35"))
            << d.where().toStdString();
        EXPECT_EQ(held(g, row, QStringLiteral("Money")), row == 0 ? QStringLiteral("5") : QStringLiteral("23.5"))
            << d.where().toStdString();
    }
    d.screenshot(QStringLiteral("purchase-order-after-tab"));
    d.click(QStringLiteral("保存"));
    EXPECT_EQ(figures(d, QStringLiteral("SELECT Price FROM StockPlanning_Item ORDER BY ID")),
              (QStringList{ QStringLiteral("0.5"), QStringLiteral("2.35") }))
        << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // Two decimals set later: the order shows what was stored.
    d.dm().sys.PricePoint = 2;
    d.dm().sys.MoneyPoint = 2;
    d.open(QStringLiteral("采购管理(&S)"), QStringLiteral("采购订单管理"));
    g = d.lines();
    ASSERT_EQ(g->model()->rowCount(), 2) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Price")), QStringLiteral("0.50"));
    EXPECT_EQ(d.cell(g, 1, QStringLiteral("Price")), QStringLiteral("2.35"));
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Money")), QStringLiteral("5.00"));
    EXPECT_EQ(d.cell(g, 1, QStringLiteral("Money")), QStringLiteral("23.50"));
    d.screenshot(QStringLiteral("purchase-order-two-decimals"));
    if (shots.isEmpty())
        return;
    const QString pdf = QDir(shots).filePath(QStringLiteral("purchase-order-%1.pdf").arg(qEnvironmentVariable("ERP_TEST_DB")));
    d.exportBillPdf(pdf, [&](QDialog& preview) { d.screenshotOf(preview, QStringLiteral("purchase-order-print")); });
}

namespace {

// Every text of a print, page after page.
QStringList printedTexts(const printing::PreparedReport& r)
{
    QStringList out;
    for (const printing::PreparedPage& page : r.pages)
        for (const printing::PreparedItem& item : page.items)
            if (item.kind == printing::PreparedItem::Text)
                out << item.text;
    return out;
}

// A window whose stored bill holds two lines: 0.3 of M001 at 2.35 (0.705,
// held as 0.70499...) and 0.1 of M002 at 2.5 (0.25), 0.955 in all.
struct HalfCentBill {
    const char* menu;
    const char* item;
    const char* master;   // INSERT of the bill's header, dated :d
    const char* lines;    // its line table
    bool words;           // the print states the amount in words
};

} // namespace

// Prices and amounts at two decimals: the half cents of the line 0.705 and
// of the total 0.955 show as 0.71 and 0.96, and the print says the same on
// the line, under the total and in words (玖角陆分).
TEST(DeskDecimals, APrintRoundsHalfCentsAsTheWindowShowsThem)
{
    const HalfCentBill bills[] = {
        { "物料管理(&M)", "物料入库管理",
          "INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO, State, ProviderName, PayType, Create_Date)"
          " VALUES ('B1', 'RK1', 1, '01', 0, '供应商甲', '现金', :d)",
          "GoodsIN_Item", true },
        { "物料管理(&M)", "领料出库管理",
          "INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, State, DeptName, Create_Date)"
          " VALUES ('B1', 'CK1', 4, '01', 0, '裁断车间', :d)",
          "GoodsOut_Item", true },
        { "采购管理(&S)", "采购订单管理",
          "INSERT INTO StockPlanning_Master (ListNO, BillNO, BillType, State, ProviderNO, ProviderName, Create_Date)"
          " VALUES ('B1', 'CG1', '采购订单', 0, 1, '供应商甲', :d)",
          "StockPlanning_Item", false },
    };
    for (const HalfCentBill& b : bills) {
        SCOPED_TRACE(b.item);
        qtwalk::Desktop d;
        d.dm().sys.QtyPoint_G = 2;
        d.dm().sys.PricePoint = 2;
        d.dm().sys.MoneyPoint = 2;
        seedMaterials(d);
        db::Connection& c = d.db().conn();
        c.exec(QString::fromUtf8(b.master), { { QStringLiteral("d"), d.dm().clk().now() } });
        c.exec(QStringLiteral("INSERT INTO %1 (ListNO, GoodsNO, Qty, Price) VALUES ('B1', 1, 0.3, 2.35), ('B1', 2, 0.1, 2.5)")
                   .arg(QLatin1String(b.lines)));
        d.open(QString::fromUtf8(b.menu), QString::fromUtf8(b.item));
        framework::DBGrid* g = d.lines();
        ASSERT_NE(g, nullptr) << d.where().toStdString();
        ASSERT_EQ(g->model()->rowCount(), 2) << d.where().toStdString();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Money")), QStringLiteral("0.71")) << d.where().toStdString();
        EXPECT_EQ(g->footerText(QStringLiteral("Money")), QStringLiteral("0.96")) << d.where().toStdString();

        testsupport::PrintCapture out;
        d.click(QStringLiteral("bbPrint"));
        ASSERT_EQ(out.shown.size(), 1u) << d.where().toStdString();
        out.keepPdf(QStringLiteral("half-cents-") + QString::fromUtf8(b.item));
        const printing::PreparedReport& r = out.shown.back();
        const QString line = r.rowTexts(0, printing::BandType::MasterData, 0).join(QLatin1Char('|'));
        EXPECT_TRUE(line.split(QLatin1Char('|')).contains(QStringLiteral("0.71"))) << line.toStdString();
        const QStringList texts = printedTexts(r);
        EXPECT_TRUE(texts.contains(QStringLiteral("0.96"))) << texts.join(QLatin1Char('|')).toStdString();
        for (const char* binary : { "0.70", "0.95" })
            EXPECT_FALSE(texts.contains(QLatin1String(binary))) << binary << " printed: " << texts.join(QLatin1Char('|')).toStdString();
        if (b.words)
            EXPECT_TRUE(texts.contains(QStringLiteral("合计金额（大写）：玖角陆分"))) << texts.join(QLatin1Char('|')).toStdString();
        d.close();
    }
}
