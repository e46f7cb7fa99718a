// The finished-goods stock per depot and the movement ledger on a small
// warehouse worked by hand: two depots, deliveries that name a depot and
// one that names none, a stock-out note, and returns of two products that
// share a model. The depots must add up to the total, each depot of the
// stock query must be what the ledger moves in and out of it, and a return
// must raise the stock of the product it returns. The ledger printed on
// the default layout shows every figure whole, with its total row.

#include "fixtures/ProductionDb.h"
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/ReportRender.h"
#include "production/ProductStock.h"

#include <QDir>
#include <QProcess>

namespace {

class KeptPages : public printing::ReportOutput {
public:
    std::vector<printing::PreparedReport> shown;
    void preview(const printing::PreparedReport& r, const std::function<void()>&) override { shown.push_back(r); }
    bool print(const printing::PreparedReport& r) override
    {
        shown.push_back(r);
        return true;
    }
};

using production::TfrmProductStock;
using production::TfrmProductStockMX;

class ProductStockDepotTest : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        db::Connection& c = conn();
        grantModules(400, { 351, 353 });
        c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('1', '成品一仓', '成品仓库'),"
                              " ('2', '成品二仓', '成品仓库')"));
        // The fixture's A100 is the standard one (规格 标准); customer 北方贸易
        // has a wide one of the same model, numbered after it.
        c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit, Customer, Price) VALUES ('A100', '加宽', '双', '北方贸易', 28)"));
        c.exec(QStringLiteral("UPDATE Product SET CostPrice = 20"));
        standard = productId("A100", "标准");
        wide = productId("A100", "加宽");
        ASSERT_LT(standard, wide);
    }

    void useDepotOfSale(bool on)
    {
        dm().sys.isUseDepotOfSale = on;
        conn().exec(QStringLiteral("UPDATE SysParam SET isUseDepotOfSale = :d"), { { QStringLiteral("d"), on ? 1 : 0 } });
    }

    int productId(const char* no, const char* spec)
    {
        return conn()
            .scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = :p AND Spec = :s"),
                    { { QStringLiteral("p"), QLatin1String(no) }, { QStringLiteral("s"), QString::fromUtf8(spec) } })
            .toInt();
    }

    // An audited receipt of one line into a depot.
    void receipt(const QString& listNO, const char* depot, int product, double qty)
    {
        conn().exec(QStringLiteral("INSERT INTO ProductWGIn_Master (ListNO, BillNO, BillType, State, DepotNO, Create_Date)"
                                   " VALUES (:l, :l, 'A', 1, :d, '2024-03-01 08:00:00')"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), QLatin1String(depot) } });
        conn().exec(QStringLiteral("INSERT INTO ProductWGIn_Item (ListNO, P_ID, ProductNO, Qty, Price) VALUES (:l, :i, 'A100', :q, 20)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("i"), product }, { QStringLiteral("q"), qty } });
    }

    // An audited delivery note (or stock-out note) of one line; the depot as
    // the note holds it, NULL for none.
    void delivery(const char* table, const QString& listNO, int customer, const QVariant& depot, int product, double qty)
    {
        const QString master = QLatin1String(table) + QStringLiteral("_Master");
        const QString item = QLatin1String(table) + QStringLiteral("_Item");
        conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, BillNO, State, CustomerNO, Customer, DepotNO, Create_Date)"
                                   " SELECT :l, :l, 1, CustomerNO, Customer, :d, '2024-03-05 11:00:00' FROM Customers WHERE CustomerNO = :c")
                        .arg(master),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("c"), customer }, { QStringLiteral("d"), depot } });
        conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, P_ID, ProductNO, Qty, Price) VALUES (:l, :i, 'A100', :q, 30)").arg(item),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("i"), product }, { QStringLiteral("q"), qty } });
    }

    // An audited return as the register stores it: a model, no product.
    void returned(int customer, const char* customerName, const char* model, double qty, double scrapped = 0, const char* spec = "",
                  const char* memo = "")
    {
        conn().exec(QStringLiteral("INSERT INTO ReSale (State, Create_Date, CustomerNO, Customer, ProductNO, Spec, Qty, bfQty, Price, Memo1)"
                                   " VALUES (1, '2024-03-05 10:00:00', :c, :n, :p, :s, :q, :b, 30, :m)"),
                    { { QStringLiteral("c"), customer },
                      { QStringLiteral("n"), QString::fromUtf8(customerName) },
                      { QStringLiteral("p"), QLatin1String(model) },
                      { QStringLiteral("s"), QString::fromUtf8(spec) },
                      { QStringLiteral("q"), qty },
                      { QStringLiteral("b"), scrapped },
                      { QStringLiteral("m"), QString::fromUtf8(memo) } });
    }

    // 产品库存查询 over every depot: product -> {"总数": total, depot column name: quantity}.
    QMap<int, QMap<QString, double>> stockByDepot(bool perDepot, const QString& depot = {})
    {
        TfrmProductStock s(dm());
        s.open();
        framework::setFilterValue(s.filters, QLatin1String(TfrmProductStock::DepotBox), depot);
        framework::setFilterValue(s.filters, QLatin1String(TfrmProductStock::PerDepotBox),
                                  perDepot ? QStringLiteral("1") : QStringLiteral("0"));
        s.bbFindClick();
        s.AdoItem.fetchAll();
        columns.clear();
        for (const auto& dep : s.DepotColumns)
            columns << dep.second;
        QMap<int, QMap<QString, double>> out;
        for (s.AdoItem.first(); !s.AdoItem.eof(); s.AdoItem.next()) {
            QMap<QString, double>& row = out[s.AdoItem.asInt(QStringLiteral("P_ID"))];
            row[Total] = s.AdoItem.asFloat(QStringLiteral("StockQty"));
            for (int n = 1; n <= s.DepotColumns.size(); ++n)
                row[columns.at(n - 1)] = s.AdoItem.asFloat(QStringLiteral("QTY%1").arg(n));
        }
        return out;
    }

    // 产品出入库明细 of March 2024: product -> depot name -> pairs in less pairs out.
    QMap<int, QMap<QString, double>> ledgerByDepot(const QString& depot = {})
    {
        TfrmProductStockMX mx(dm());
        mx.open();
        framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DateFrom), QStringLiteral("2024-03-01"));
        framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DepotBox), depot);
        QMap<int, QMap<QString, double>> out;
        for (int page : { 0, 1 }) {
            mx.RzPageControl1Change(page);
            mx.bbFindClick();
            db::Dataset& ds = mx.page(page);
            ds.fetchAll();
            for (ds.first(); !ds.eof(); ds.next())
                out[ds.asInt(QStringLiteral("P_ID"))][ds.asString(QStringLiteral("Depot"))] +=
                    (page == 0 ? 1 : -1) * ds.asFloat(QStringLiteral("Qty"));
        }
        return out;
    }

    // What 销售退货 rows of the ledger book to which product, by their note.
    QMap<QString, int> returnProducts()
    {
        TfrmProductStockMX mx(dm());
        mx.open();
        framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DateFrom), QStringLiteral("2024-03-01"));
        framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DepotBox), {});
        mx.bbFindClick();
        QMap<QString, int> out;
        for (mx.AdoItem.first(); !mx.AdoItem.eof(); mx.AdoItem.next())
            if (mx.AdoItem.asString(QStringLiteral("Kind")) == QStringLiteral("销售退货"))
                out[mx.AdoItem.asString(QStringLiteral("Memo1"))] = mx.AdoItem.asInt(QStringLiteral("P_ID"));
        return out;
    }

    const QString Total = QStringLiteral("总数");
    const QString Depot1 = QStringLiteral("成品一仓");
    const QString Depot2 = QStringLiteral("成品二仓");
    const QString NoDepot = QStringLiteral("未指定仓库");
    QStringList columns;
    int standard = 0, wide = 0;
};

// Receipts: 标准 20 into 成品一仓; 加宽 12 into 成品二仓 and 5 into 成品一仓.
// Out: 华南鞋业 8 标准 (note holds 成品一仓) and 1 标准 (no depot);
// 北方贸易 9 加宽 (成品二仓) and 2 加宽 on a stock-out note (成品二仓).
// Returns: 华南鞋业 3 A100 of which 1 scrapped, 北方贸易 4 A100.
//
//                      成品一仓  成品二仓  未指定仓库  总数
//   deliveries choose no depot (the default): every delivery is in no depot
//   标准                  20        -        -8-1+2      13
//   加宽                   5       12        -9-2+4      10
//   deliveries choose their depot
//   标准                20-8        -          -1+2      13
//   加宽                   5     12-9-2         +4       10
TEST_F(ProductStockDepotTest, DepotsAddUpToTheTotalAndAgreeWithTheLedgerToThePair)
{
    receipt(QStringLiteral("R1"), "1", standard, 20);
    receipt(QStringLiteral("R2"), "2", wide, 12);
    receipt(QStringLiteral("R3"), "1", wide, 5);
    delivery("Sale", QStringLiteral("S1"), 1, QStringLiteral("1"), standard, 8);
    delivery("Sale", QStringLiteral("S2"), 2, QStringLiteral("2"), wide, 9);
    delivery("Sale", QStringLiteral("S3"), 1, QVariant(), standard, 1);
    delivery("SaleOut", QStringLiteral("O1"), 2, QStringLiteral("2"), wide, 2);
    returned(1, "华南鞋业", "A100", 3, 1);
    returned(2, "北方贸易", "A100", 4);

    using Figures = QMap<QString, double>;
    const struct {
        bool depotOfSale;
        Figures standard, wide;
    } cases[] = {
        { false, { { Depot1, 20 }, { Depot2, 0 }, { NoDepot, -7 }, { Total, 13 } },
                 { { Depot1, 5 }, { Depot2, 12 }, { NoDepot, -7 }, { Total, 10 } } },
        { true, { { Depot1, 12 }, { Depot2, 0 }, { NoDepot, 1 }, { Total, 13 } },
                { { Depot1, 5 }, { Depot2, 1 }, { NoDepot, 4 }, { Total, 10 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depotOfSale ? "deliveries choose their depot" : "deliveries choose no depot");
        useDepotOfSale(c.depotOfSale);
        const auto stock = stockByDepot(true);
        EXPECT_EQ(columns.join(QLatin1Char('|')).toStdString(), (QStringList{ Depot1, Depot2, NoDepot }).join(QLatin1Char('|')).toStdString());
        ASSERT_EQ(stock.keys(), (QList<int>{ standard, wide }));
        EXPECT_EQ(stock.value(standard), c.standard);
        EXPECT_EQ(stock.value(wide), c.wide);

        const auto ledger = ledgerByDepot();
        for (int product : { standard, wide }) {
            SCOPED_TRACE(product);
            double sum = 0;
            for (const QString& depot : columns) {
                SCOPED_TRACE(depot.toStdString());
                EXPECT_DOUBLE_EQ(ledger.value(product).value(depot), stock.value(product).value(depot));
                sum += stock.value(product).value(depot);
            }
            EXPECT_DOUBLE_EQ(sum, stock.value(product).value(Total));
            // The ledger moves no pair through a depot the stock query has no column for.
            for (const QString& depot : ledger.value(product).keys())
                EXPECT_TRUE(columns.contains(depot)) << depot.toStdString();
        }

        // One depot chosen: the stock query's quantity is that depot's
        // column, and the ledger limited to it moves the same pairs.
        for (const auto& [code, name] : { std::pair{ QStringLiteral("1"), Depot1 }, std::pair{ QStringLiteral("2"), Depot2 } }) {
            SCOPED_TRACE(code.toStdString());
            const auto one = stockByDepot(false, code);
            const auto moved = ledgerByDepot(code);
            for (int product : { standard, wide }) {
                const double expected = (product == standard ? c.standard : c.wide).value(name);
                EXPECT_DOUBLE_EQ(one.value(product).value(Total), expected);
                EXPECT_DOUBLE_EQ(moved.value(product).value(name), expected);
            }
        }
    }
}

// A return names a model; the register keeps no product. Which of the
// model's products it goes to, each case a return of its own quantity.
TEST_F(ProductStockDepotTest, ReturnIsBookedToTheProductItReturns)
{
    // 华南鞋业 was delivered the wide A100; 北方贸易, whose product the wide
    // one is, no pair yet; 西部鞋店 nothing.
    delivery("Sale", QStringLiteral("S1"), 1, QVariant(), wide, 1);
    receipt(QStringLiteral("R1"), "1", productId("B200", "加宽"), 1);
    const struct {
        const char* name;
        int customer;
        const char* customerName;
        const char* model;
        const char* spec;
        double qty;
        int product;
    } cases[] = {
        { "the product delivered to the customer", 1, "华南鞋业", "A100", "", 1, wide },
        { "the product kept for the customer", 2, "北方贸易", "A100", "", 2, wide },
        { "what the line says before what was delivered", 1, "华南鞋业", "A100", "标准", 4, standard },
        { "what the line says", 9, "西部鞋店", "A100", "加宽", 8, wide },
        // Two fit alike: the return names neither and counts under its model as typed.
        { "nothing better: the model as typed", 9, "西部鞋店", "A100", "", 16, 0 },
        { "the only product of its model", 9, "西部鞋店", "B200", "", 32, productId("B200", "加宽") },
    };
    for (const auto& c : cases)
        returned(c.customer, c.customerName, c.model, c.qty, 0, c.spec, c.name);

    const QMap<QString, int> booked = returnProducts();
    QMap<int, double> expected = { { standard, 0 }, { wide, -1 }, { productId("B200", "加宽"), 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(booked.value(QString::fromUtf8(c.name)), c.product);
        expected[c.product] += c.qty;
    }
    // The stock query books them alike.
    const auto stock = stockByDepot(false);
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_DOUBLE_EQ(stock.value(it.key()).value(Total), it.value()) << it.key();
}

} // namespace

// 出库明细账 printed with nothing in PrintSet (the default layout): every
// cell - titles, figures, names, bill numbers - shows its text whole, the
// total row under 金额 is the grid's, and the PDF reads every amount whole.
TEST_F(ProductStockDepotTest, ThePrintedLedgerShowsEveryFigureWholeAndItsTotal)
{
    dm().sys.PricePoint = 2;
    dm().sys.MoneyPoint = 2;
    receipt(QStringLiteral("R1"), "1", standard, 40);
    delivery("Sale", QStringLiteral("20240305-001"), 1, QVariant(), standard, 15);
    delivery("Sale", QStringLiteral("20240305-002"), 2, QVariant(), standard, 12);
    delivery("SaleOut", QStringLiteral("20240305-003"), 1, QVariant(), standard, 6);
    KeptPages pages;
    printing::setReportOutput(&pages);
    struct Unset {
        ~Unset() { printing::setReportOutput(nullptr); }
    } unset;

    TfrmProductStockMX mx(dm());
    mx.open();
    framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DateFrom), QStringLiteral("2024-03-01"));
    framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DepotBox), {});
    mx.RzPageControl1Change(1);
    mx.bbFindClick();
    db::Dataset& out = mx.page(1);
    out.fetchAll();
    QStringList amounts;
    for (int r = 0; r < out.recordCount(); ++r)
        amounts << QString::number(out.valueAt(r, QStringLiteral("Money")).toDouble(), 'f', 2);
    amounts.sort();
    ASSERT_EQ(amounts, (QStringList{ "180.00", "360.00", "450.00" }));
    ASSERT_TRUE(mx.runTool(QStringLiteral("bbPrint")));
    ASSERT_EQ(pages.shown.size(), 1u);
    const printing::PreparedReport& r = pages.shown.front();

    const QStringList titles = r.rowTexts(0, printing::BandType::ColumnHeader);
    const int money = int(titles.indexOf(QStringLiteral("金额")));
    ASSERT_GE(money, 0) << titles.join(QLatin1Char('|')).toStdString();
    QStringList printed;
    for (int row = 0; row < 3; ++row)
        printed << r.rowTexts(0, printing::BandType::MasterData, row).value(money);
    printed.sort();
    EXPECT_EQ(printed, amounts);
    const QStringList total = r.rowTexts(0, printing::BandType::ReportSummary);
    EXPECT_EQ(total.value(money), QStringLiteral("990.00")) << total.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(total.contains(QStringLiteral("合计"))) << total.join(QLatin1Char('|')).toStdString();
    for (const auto band : { printing::BandType::ColumnHeader, printing::BandType::MasterData, printing::BandType::ReportSummary })
        for (const printing::PreparedItem* i : r.texts(0, band))
            EXPECT_GE(i->rect.width() - 4, printing::textWidth(i->text, i->font)) << i->text.toStdString();

    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString pdf = dir + QStringLiteral("/product-ledger-out-%1.pdf").arg(testsupport::backendName());
    ASSERT_TRUE(printing::exportPdf(r, pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    if (!text.waitForStarted())
        GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_TRUE(text.waitForFinished());
    const QString extracted = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& want : amounts + QStringList{ QStringLiteral("990.00"), QStringLiteral("20240305-001"),
                                                      QStringLiteral("未指定仓库"), QStringLiteral("华南鞋业") })
        EXPECT_TRUE(extracted.contains(want)) << want.toStdString() << " not in the PDF's text:\n" << extracted.toStdString();
}
