// One shoe order walked through the factory the way a site works: the
// master data typed in, then each stage in its window (opened by class name
// from the window registry, as the main menu opens it, the manager logged
// in), saved and audited; after each stage the trackers are read and every
// figure compared with the hand-worked table in Expectations.h. The stages
// run in order over one database, one test each, so a failure names its stage.

#include "Expectations.h"
#include "fixtures/FactoryWalk.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "db/IniFile.h"
#include "finance/ExcelStatement.h"
#include "finance/MoneyVouchers.h"
#include "finance/PayoutCheck.h"
#include "finance/ReceiveCheck.h"
#include "framework/Base1.h"
#include "framework/Base2.h"
#include "framework/FBase1.h"
#include "framework/GetBase1.h"
#include "materials/GoodsCheck.h"
#include "materials/GoodsIN.h"
#include "materials/GoodsMove.h"
#include "materials/GoodsOut.h"
#include "materials/GoodsStock.h"
#include "materials/PlanningClose.h"
#include "materials/StockPickers.h"
#include "materials/MaterielRequirement.h"
#include "materials/PurchasePicker.h"
#include "materials/StockPlanning.h"
#include "materials/StockPlanningTrack.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "production/MakeQueries.h"
#include "production/MakeWs.h"
#include "production/Output.h"
#include "production/OutputPickers.h"
#include "production/ProductIn.h"
#include "production/ProductInPick.h"
#include "production/ProductStock.h"
#include "sales/Order.h"
#include "sales/OrderRegisters.h"
#include "sales/QuotedPrice.h"
#include "sales/ReSale.h"
#include "sales/Delivery.h"
#include "sales/SaleTrack.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

using walkdata::Window;

// The walked order's lines: model -> pairs per size 35..40, and price.
struct OrderLine {
    const char* model;
    QList<double> sizes;
    double price;
};
const OrderLine OrderLines[] = {
    { "A100", { 10, 20, 30, 20, 10, 10 }, 120 },
    { "B200", { 0, 10, 20, 20, 10, 0 }, 150 },
    { "C300", { 0, 0, 10, 10, 0, 0 }, 90 },
};

double total(const QList<double>& sizes)
{
    double t = 0;
    for (double s : sizes)
        t += s;
    return t;
}

// What the walk entered beyond the order lines: the delivery (A100 whole,
// 40 of B200), the return, the money, the receipts (all ordered but 30 of
// the hide) at the materials' costs, the tannery's settled hide price.
const double DeliveredB200 = 40;
const double ReturnedA100 = 5;
const double ReceivedMoney = 10000;
const double PaidToTannery = 3000;
const double HideReceived = 400;
const double HideSettledPrice = 11.5;
const double SolesToLasting = 100;   // 橡胶大底 of A100's sizes issued to the lasting room
const double MovedLaces = 40;   // 鞋带 moved from the material store to the sundries store

// The cells of the first worksheet of a workbook the program wrote, by
// reference ("B4"): numbers as written, texts from the shared strings or
// inline.
QMap<QString, QString> readSheet(const QString& path)
{
    QMap<QString, QString> cells;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) {
        ADD_FAILURE() << "no workbook at " << path.toStdString();
        return cells;
    }
    auto entry = [z](const char* name) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(z, name, 0, &st) != 0)
            return QByteArray();
        zip_file_t* f = zip_fopen(z, name, 0);
        QByteArray data(qsizetype(st.size), '\0');
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        return data;
    };
    QStringList shared;
    QXmlStreamReader strings(entry("xl/sharedStrings.xml"));
    while (!strings.atEnd()) {
        strings.readNext();
        if (strings.isStartElement() && strings.name() == QLatin1String("si"))
            shared << QString();
        if (strings.isStartElement() && strings.name() == QLatin1String("t") && !shared.isEmpty())
            shared.last() += strings.readElementText();
    }
    QXmlStreamReader sheet(entry("xl/worksheets/sheet1.xml"));
    QString ref, type;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (!sheet.isStartElement())
            continue;
        if (sheet.name() == QLatin1String("c")) {
            ref = sheet.attributes().value(QStringLiteral("r")).toString();
            type = sheet.attributes().value(QStringLiteral("t")).toString();
        } else if (sheet.name() == QLatin1String("v")) {
            const QString v = sheet.readElementText();
            cells[ref] = type == QLatin1String("s") ? shared.value(v.toInt()) : v;
        } else if (sheet.name() == QLatin1String("t")) {
            cells[ref] += sheet.readElementText();
        }
    }
    EXPECT_FALSE(sheet.hasError()) << sheet.errorString().toStdString();
    zip_discard(z);
    return cells;
}

// The rows of an exported list: its first row holds the column titles, each
// later row a record; column title -> value per record.
QList<QMap<QString, QString>> exportedRows(const QMap<QString, QString>& cells)
{
    auto column = [](const QString& ref) { return ref.left(ref.indexOf(QRegularExpression(QStringLiteral("[0-9]")))); };
    auto row = [&](const QString& ref) { return ref.mid(column(ref).size()).toInt(); };
    QMap<QString, QString> titles;
    int last = 0;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (row(it.key()) == 1)
            titles[column(it.key())] = it.value();
        last = qMax(last, row(it.key()));
    }
    QList<QMap<QString, QString>> rows(qMax(0, last - 1));
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        if (row(it.key()) > 1)
            rows[row(it.key()) - 2][titles.value(column(it.key()))] = it.value();
    return rows;
}

// Figures read from the windows: figure -> model -> value.
using Figures = QMap<QString, QMap<QString, double>>;

class Walk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prompter = new testsupport::ScriptedPrompter;
        db = new testsupport::ModuleDb;
        db->dm.prompter = prompter;
        walkdata::install(db->dm);
    }
    static void TearDownTestSuite()
    {
        core::TDM::setInstance(nullptr);
        delete db;
        delete prompter;
    }
    void SetUp() override
    {
        if (broken)
            GTEST_SKIP() << "an earlier stage failed";
    }
    void TearDown() override
    {
        if (HasFailure())
            broken = true;
    }

    static core::TDM& dm() { return db->dm; }
    static int count(const QString& sql) { return db->conn().scalar(sql).toInt(); }

    // Every row a query offers: date boxes off, every state.
    static void allRows(QList<framework::FilterControl>& filters)
    {
        for (framework::FilterControl& f : filters) {
            if (f.kind == framework::EditorKind::Check && f.name.contains(QLatin1String("Date"), Qt::CaseInsensitive))
                f.text = QStringLiteral("0");
            if (f.items.contains(QStringLiteral("全部")))
                f.text = QStringLiteral("全部");
        }
    }

    using Choice = std::function<void(QList<framework::FilterControl>&)>;

    // The stock picker of a material bill answers with every row of the given
    // material codes ticked.
    static void pickStockOf(const QStringList& codes)
    {
        prompter->expectDialog(QStringLiteral("GetDataStockPD"), [codes](core::DialogForm& d) {
            auto& p = dynamic_cast<materials::TfrmGetDataStockPD&>(d);
            allRows(p.filters);
            p.bbFindExecute();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (codes.contains(p.AdoGetData.asString(QStringLiteral("GoodsNO_BM")))) {
                    p.AdoGetData.edit();
                    p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
                    p.AdoGetData.post();
                }
            p.bbOKExecute();
            return true;
        });
    }

    // A query window run with every row (date boxes off, every state) after
    // choose; read gets the rows it shows.
    static void runQuery(const QString& className, const Choice& choose, const std::function<void(db::Dataset&)>& read)
    {
        Window w(dm(), className);
        auto& f = w.form<framework::TfrmFBase1>();
        allRows(f.filters);
        if (choose)
            choose(f.filters);
        EXPECT_TRUE(f.runTool(QStringLiteral("bbFind"))) << className.toStdString();
        f.AdoItem.fetchAll();
        read(f.AdoItem);
    }

    // A query window run with every row; its rows as column -> key (model
    // or material code) -> value, summed over rows of one key.
    static Figures query(const QString& className, const QStringList& columns, const QString& key = QStringLiteral("ProductNO"),
                         const Choice& choose = {})
    {
        Figures out;
        runQuery(className, choose, [&](db::Dataset& rows) {
            for (int r = 0; r < rows.recordCount(); ++r) {
                const QString model = rows.valueAt(r, key).toString();
                for (const QString& c : columns)
                    out[c][model] += rows.valueAt(r, c).toDouble();
            }
        });
        return out;
    }

    // The trackers of the order, by the names of the expectations table.
    static Figures trackers()
    {
        const Figures make = query(QStringLiteral("TfrmMakeTrack"), { QStringLiteral("Qty"), QStringLiteral("RQty"),
                                                                       QStringLiteral("SQty"), QStringLiteral("AQty") });
        const Figures sale = query(QStringLiteral("TfrmSaleTrack"), { QStringLiteral("Qty"), QStringLiteral("RQty"),
                                                                       QStringLiteral("SQty"), QStringLiteral("AQty") });
        EXPECT_EQ(make.value(QStringLiteral("Qty")), sale.value(QStringLiteral("Qty"))) << "both trackers show the ordered pairs";
        EXPECT_EQ(make.value(QStringLiteral("RQty")), sale.value(QStringLiteral("RQty"))) << "both trackers show the cancelled pairs";
        // 车间进度管控表: the pairs each workshop reported done; 投产尾数追踪表: what a section still owes.
        const Figures shops = query(QStringLiteral("TfrmMakeWsTrack"), { walkdata::CuttingShop, walkdata::StitchingShop,
                                                                          walkdata::LastingShop });
        const Figures owed = query(QStringLiteral("TfrmMakeWsYS"), { QStringLiteral("SQty") });
        // 产量明细: pairs made and the piece-work pay of the audited and unaudited output.
        const Figures output = query(QStringLiteral("TfrmOutputItem"), { QStringLiteral("Qty"), QStringLiteral("MMoney") });
        // 产品库存查询: finished pairs in stock, as it opens (on every depot:
        // the delivery notes choose none).
        const Figures finished = query(QStringLiteral("TfrmProductStock"), { QStringLiteral("StockQty") });
        Figures out;
        out[QStringLiteral("delivered")] = sale.value(QStringLiteral("AQty"));
        out[QStringLiteral("finished stock")] = finished.value(QStringLiteral("StockQty"));
        out[QStringLiteral("output")] = output.value(QStringLiteral("Qty"));
        out[QStringLiteral("piece-work pay")] = output.value(QStringLiteral("MMoney"));
        out[QStringLiteral("cut")] = shops.value(walkdata::CuttingShop);
        out[QStringLiteral("stitched")] = shops.value(walkdata::StitchingShop);
        out[QStringLiteral("lasted")] = shops.value(walkdata::LastingShop);
        out[QStringLiteral("owed by the workshops")] = owed.value(QStringLiteral("SQty"));
        out[QStringLiteral("ordered")] = make.value(QStringLiteral("Qty"));
        out[QStringLiteral("cancelled")] = make.value(QStringLiteral("RQty"));
        out[QStringLiteral("to produce")] = make.value(QStringLiteral("SQty"));
        out[QStringLiteral("in production")] = make.value(QStringLiteral("AQty"));
        out[QStringLiteral("to deliver")] = sale.value(QStringLiteral("SQty"));

        const QString code = QStringLiteral("GoodsNO_BM");
        out[QStringLiteral("required")] = query(QStringLiteral("TfrmMaterielRequirementItem"), { QStringLiteral("Qty") }, code)
                                               .value(QStringLiteral("Qty"));
        const Figures purchase = query(QStringLiteral("TfrmStockPlanningTrack"), { QStringLiteral("Qty"), QStringLiteral("AQty"),
                                                                                   QStringLiteral("SQty") }, code);
        out[QStringLiteral("on order")] = purchase.value(QStringLiteral("Qty"));
        out[QStringLiteral("received")] = purchase.value(QStringLiteral("AQty"));
        out[QStringLiteral("in transit")] = purchase.value(QStringLiteral("SQty"));

        // Material stock: three windows show what is in hand. 物料库存查询
        // opens on the first material depot: the user empties the depot box
        // for every depot; 物料库存明细 shows one depot at a time.
        const Figures stock = query(QStringLiteral("TfrmGoodsStock"), { QStringLiteral("StockQty") }, code, onDepot({}));
        const Figures available = query(QStringLiteral("TfrmGoodsStockKY"), { QStringLiteral("KQty"), QStringLiteral("IQty"),
                                                                              QStringLiteral("OQty"), QStringLiteral("SQty") }, code);
        QMap<QString, double> batches;
        for (const auto& [depot, name] : MaterialDepots) {
            const Figures here = query(QStringLiteral("TfrmGoodsStockItem"), { QStringLiteral("SQty") }, code, onDepot(depot));
            const auto qty = here.value(QStringLiteral("SQty"));
            for (auto it = qty.cbegin(); it != qty.cend(); ++it)
                batches[it.key()] += it.value();
        }
        out[QStringLiteral("in stock")] = stock.value(QStringLiteral("StockQty"));
        // 可用库存查询 lists only what is available; what it lists shows the stock in hand of 物料库存查询.
        const auto inHand = available.value(QStringLiteral("KQty"));
        for (auto it = inHand.cbegin(); it != inHand.cend(); ++it)
            EXPECT_DOUBLE_EQ(it.value(), out.value(QStringLiteral("in stock")).value(it.key())) << it.key().toStdString();
        EXPECT_EQ(nonZero(batches), nonZero(out.value(QStringLiteral("in stock"))))
            << "the batches of 物料库存明细 add up to 物料库存查询";
        out[QStringLiteral("available")] = available.value(QStringLiteral("SQty"));

        // The outsole by size: 物料库存查询's size columns, the batch lines
        // of 物料库存明细 (summed over the material depots; they must agree)
        // and 可用库存查询's size columns, which show what is available.
        const QString sole = walkdata::SizedMaterial;
        QMap<QString, double> batchSizes;
        double batchLines = 0;
        for (const auto& [depot, name] : MaterialDepots) {
            const auto lines = rowsOf(QStringLiteral("TfrmGoodsStockItem"), sole, onDepot(depot));
            batchLines += lines.size();
            for (const QVariantMap& l : lines)
                for (const auto& [column, label] : walkdata::sizes())
                    batchSizes[label] += l.value(column).toDouble();
        }
        const auto stockLines = rowsOf(QStringLiteral("TfrmGoodsStock"), sole, onDepot({}));
        const auto availableLines = rowsOf(QStringLiteral("TfrmGoodsStockKY"), sole);
        out[QStringLiteral("batch lines")][sole] = batchLines;
        for (const auto& [column, label] : walkdata::sizes()) {
            double inStock = 0, free = 0;
            for (const QVariantMap& l : stockLines)
                inStock += l.value(column).toDouble();
            for (const QVariantMap& l : availableLines)
                free += l.value(column).toDouble();
            out[QStringLiteral("in stock ") + label][sole] = inStock;
            out[QStringLiteral("available ") + label][sole] = free;
            EXPECT_DOUBLE_EQ(batchSizes.value(label), inStock) << "the batches of 物料库存明细 in size " << label.toStdString();
        }
        return out;
    }

    // The size columns of the rows a query window shows of one material
    // code (every row), each row as column -> value.
    static QList<QVariantMap> rowsOf(const QString& className, const QString& code, const Choice& choose = {})
    {
        QList<QVariantMap> out;
        runQuery(className, choose, [&](db::Dataset& rows) {
            for (int r = 0; r < rows.recordCount(); ++r) {
                if (rows.valueAt(r, QStringLiteral("GoodsNO_BM")).toString() != code)
                    continue;
                QVariantMap row;
                for (const auto& [column, label] : walkdata::sizes()) {
                    EXPECT_TRUE(rows.hasField(column)) << className.toStdString() << " shows no size " << label.toStdString();
                    row[column] = rows.valueAt(r, column);
                }
                out << row;
            }
        });
        return out;
    }

    // The material depots and their names, as the depot boxes list them.
    static inline const std::pair<QString, QString> MaterialDepots[] = { { walkdata::MaterialDepot, QStringLiteral("材料仓库") },
                                                                          { walkdata::SundriesDepot, QStringLiteral("辅料仓库") } };

    // A choice of the depot box of the stock windows: one material depot, or
    // every one (empty).
    static std::function<void(QList<framework::FilterControl>&)> onDepot(const QString& depot)
    {
        QString item;
        for (const auto& [code, name] : MaterialDepots)
            if (code == depot)
                item = code;
        return [item](QList<framework::FilterControl>& filters) {
            framework::setFilterValue(filters, QStringLiteral("DepotNO"), item);
        };
    }

    // Material stock per depot: 物料库存查询 and the batches of 物料库存明细
    // of each depot, as "in stock at 01", "batches at 03" ...
    static Figures depotStock()
    {
        const QString code = QStringLiteral("GoodsNO_BM");
        Figures out;
        for (const auto& [depot, name] : MaterialDepots) {
            out[QStringLiteral("in stock at ") + depot] =
                query(QStringLiteral("TfrmGoodsStock"), { QStringLiteral("StockQty") }, code, onDepot(depot)).value(QStringLiteral("StockQty"));
            out[QStringLiteral("batches at ") + depot] =
                query(QStringLiteral("TfrmGoodsStockItem"), { QStringLiteral("SQty") }, code, onDepot(depot)).value(QStringLiteral("SQty"));
        }
        return out;
    }

    // 定额领用跟踪: the quota still to issue of the open lines (未完成) and
    // the quota of the finished or closed ones (已完成), by material code.
    static Figures quotas()
    {
        Figures out;
        const std::pair<const char*, const char*> states[] = { { "未完成", "quota to issue" }, { "已完成", "quota done" } };
        for (const auto& [state, figure] : states) {
            const QString s = QString::fromUtf8(state);
            const Figures f = query(QStringLiteral("TfrmOutPlanningTrack"), { QStringLiteral("Qty"), QStringLiteral("SQty") },
                                    QStringLiteral("GoodsNO_BM"), [s](QList<framework::FilterControl>& filters) {
                                        framework::setFilterValue(filters, QLatin1String(materials::TfrmOutPlanningTrack::StateBox), s);
                                    });
            out[QString::fromUtf8(figure)] = f.value(qstrcmp(state, "未完成") == 0 ? QStringLiteral("SQty") : QStringLiteral("Qty"));
        }
        return out;
    }

    // 供应商应付账款, by supplier.
    static Figures payables()
    {
        const Figures owed = query(QStringLiteral("TfrmPayable"), { QStringLiteral("Debit"), QStringLiteral("Credit"), QStringLiteral("LastM") },
                                   QStringLiteral("ProviderName"));
        Figures more;
        more[QStringLiteral("bought")] = owed.value(QStringLiteral("Debit"));
        more[QStringLiteral("paid")] = owed.value(QStringLiteral("Credit"));
        more[QStringLiteral("owed to")] = owed.value(QStringLiteral("LastM"));
        return more;
    }

    static Figures joined(Figures a, const Figures& b)
    {
        for (auto it = b.cbegin(); it != b.cend(); ++it)
            a[it.key()] = it.value();
        return a;
    }

    static QMap<QString, double> nonZero(const QMap<QString, double>& m)
    {
        QMap<QString, double> out;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (qAbs(it.value()) > 1e-9)
                out.insert(it.key(), it.value());
        return out;
    }

    // 客户应收账款, by customer, by the names of the expectations table.
    static Figures receivables()
    {
        const Figures owed = query(QStringLiteral("TfrmReceivable"), { QStringLiteral("Debit"), QStringLiteral("WJMoney"), QStringLiteral("ReSale"),
                                                                       QStringLiteral("Credit"), QStringLiteral("LastM") },
                                   QStringLiteral("Customer"));
        Figures more;
        more[QStringLiteral("sold, reconciled")] = owed.value(QStringLiteral("Debit"));
        more[QStringLiteral("sold, not reconciled")] = owed.value(QStringLiteral("WJMoney"));
        more[QStringLiteral("returns")] = owed.value(QStringLiteral("ReSale"));
        more[QStringLiteral("received")] = owed.value(QStringLiteral("Credit"));
        more[QStringLiteral("balance")] = owed.value(QStringLiteral("LastM"));
        return more;
    }

    // Every expectation of the stage against what the windows show.
    static Figures expectStage(const char* stage, const Figures& more = {})
    {
        Figures shown = trackers();
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            shown[it.key()] = it.value();
        int checked = 0;
        for (const walktest::Figure& e : walktest::Expected) {
            if (qstrcmp(e.stage, stage) != 0)
                continue;
            ++checked;
            const auto figure = shown.value(QString::fromUtf8(e.figure));
            const QString model = QString::fromUtf8(e.model);
            if (e.value != 0) {
                EXPECT_TRUE(figure.contains(model)) << stage << ": no " << e.figure << " of " << e.model;
            }
            EXPECT_DOUBLE_EQ(figure.value(model), e.value) << stage << ": " << e.figure << " of " << e.model;
        }
        EXPECT_GT(checked, 0) << "no expectations for " << stage;
        return shown;
    }

    // The next picker (a TfrmGetBase1) is played: every row offered, each double-clicked.
    static void pickEverything(const std::function<void(QList<framework::FilterControl>&)>& choose = {})
    {
        prompter->expectDialog(QStringLiteral("GetBase1"), [choose](core::DialogForm& d) {
            auto& p = dynamic_cast<framework::TfrmGetBase1&>(d);
            allRows(p.filters);
            if (choose)
                choose(p.filters);
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                p.DBGridEh1DblClick();
            return true;
        });
    }

    // Saves the bill shown and audits it.
    static void saveAndAudit(framework::TfrmBase2& f, const std::string& what = {})
    {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSave"))) << what;
        ASSERT_FALSE(f.editing()) << what << ": " << prompter->messageTexts().join(QLatin1Char('|')).toStdString();
        audit(f);
    }

    // Audits the bill shown in a bill window, answering its question.
    static void audit(framework::TfrmBase2& f)
    {
        prompter->expectMessage(QStringLiteral("真的要审核"), core::Ok);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbCheckup")));
        EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("State")), 1);
    }

    // Enters one money voucher for a party, saves it and audits it as the
    // clerk at the counter would: the party's number follows its name.
    static void enterVoucher(const char* className, const QString& partyField, const QString& party,
                             const QString& partyNOField, int partyNO, const QString& billNO, double money)
    {
        Window w(dm(), QString::fromLatin1(className));
        auto& f = w.form<finance::TfrmMoneyVoucher>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        f.AdoItem.setValue(partyField, party);
        EXPECT_EQ(f.AdoItem.asInt(partyNOField), partyNO);
        f.AdoItem.setValue(QStringLiteral("BillNO"), billNO);
        f.AdoItem.setValue(QStringLiteral("FactMoney"), money);
        f.AdoItem.post();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
        f.DBGrid1MouseDown(1);
        f.DBGrid1MouseUp(1);
        prompter->expectMessage(QStringLiteral("数据审核后不能再修改，真的要审核吗？"), core::Ok);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbCheckup")));
        // The audit is written at once; nothing is left to save.
        EXPECT_EQ(prompter->pending(), 0);
    }

    // Settles the first bill of a reconciliation window's bill tab, dated today.
    static void settleFirstBillToday(finance::TfrmReconcile& f)
    {
        f.DBGridMouseDown(1);
        f.DBGridMouseUp(1);
        const QDate today = dm().clk().today();
        prompter->expectDialog(QStringLiteral("ChooseDlg"), [today](core::DialogForm& d) {
            static_cast<framework::TfrmChooseDlg&>(d).date = today;
            return true;
        });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbCheck")));
        EXPECT_EQ(prompter->pending(), 0);
    }

    static inline testsupport::ModuleDb* db = nullptr;
    static inline testsupport::ScriptedPrompter* prompter = nullptr;
    static inline bool broken = false;
};

TEST_F(Walk, S00_MasterDataTypedInByTheWindows)
{
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        { "SELECT COUNT(*) FROM Size", "6" },
        { "SELECT Size FROM Size WHERE SizeNO = 'Size06'", "40" },
        { "SELECT Size03 FROM SizeDefine WHERE TypeNO = '01'", "37" },
        { "SELECT COUNT(*) FROM Customers", "2" },
        { "SELECT ProviderName FROM Providers WHERE TypeNO = '2'", "永盛辅料" },
        { "SELECT DepotType FROM Depot WHERE DepotNO = '02'", "成品仓库" },
        { "SELECT WSAllName FROM Workshop WHERE WShopNO = 'ZC'", "针车" },
        { "SELECT COUNT(*) FROM Product p JOIN ProductType t ON t.TypeID = p.TypeID WHERE t.TypeName = '女鞋'", "3" },
        { "SELECT CaiJiao FROM Product WHERE ProductNO = 'B200'", "黑" },
        { "SELECT COUNT(*) FROM Goods g JOIN GoodsType t ON t.TypeID = g.TypeID WHERE t.TypeNO = '0202'", "2" },
        { "SELECT COUNT(*) FROM BOM_Item i JOIN BOM_Master m ON m.ListNO = i.ListNO WHERE m.ProductNO = 'A100'", "5" },
        { "SELECT COUNT(*) FROM BOM_Master WHERE State = 1", "3" },
        { "SELECT COUNT(*) FROM MPrice WHERE State = 1 AND Type = '女鞋'", "6" },
        { "SELECT COUNT(*) FROM UserInfo WHERE UserId IN ('clerk', 'manager')", "2" },
    };
    for (const auto& c : cases) {
        const QVariant v = db->conn().scalar(QString::fromUtf8(c.sql));
        const QString got = v.typeId() == QMetaType::Double ? QString::number(v.toDouble()) : v.toString();
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.sql;
    }
    EXPECT_EQ(dm().CurrentUserId, walkdata::ManagerId);
}

TEST_F(Walk, S01_Quotation)
{
    Window w(dm(), QStringLiteral("TfrmQuotedPrice"));
    auto& f = w.form<sales::TfrmQuotedPrice>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("Customer"), walkdata::Customer1);
    f.AdoMaster.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
    f.AdoMaster.setValue(QStringLiteral("Type"), walkdata::ProductType);
    const struct {
        const char* item;
        double qty, price;
    } costs[] = { { "面料", 2.8, 12 }, { "大底", 1, 8 }, { "人工", 1, 20 } };
    for (const auto& c : costs) {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        f.AdoItem.setValue(QStringLiteral("Item"), QString::fromUtf8(c.item));
        f.AdoItem.setValue(QStringLiteral("Qty"), c.qty);
        f.AdoItem.setValue(QStringLiteral("Price"), c.price);
        f.AdoItem.post();
    }
    f.AdoMaster.setValue(QStringLiteral("QuotedPrice"), 120.0);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    ASSERT_FALSE(f.editing());
    audit(f);
    EXPECT_DOUBLE_EQ(db->conn().scalar(QStringLiteral("SELECT SUM(Money) FROM QuotedPrice_Item")).toDouble(), 2.8 * 12 + 8 + 20);
}

TEST_F(Walk, S02_SalesOrderWithSizes)
{
    Window w(dm(), QStringLiteral("TfrmOrder"));
    auto& f = w.form<sales::TfrmOrder>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("Customer"), walkdata::Customer1);
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    // A typed model is looked up in the product data, so the lines carry the
    // product itself on to production, the store and the delivery.
    dm().sys.isGetPrice = true;
    const auto sizes = walkdata::sizes();
    for (const OrderLine& l : OrderLines) {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        f.AdoItem.setValue(QStringLiteral("ProductNO"), QString::fromUtf8(l.model));
        f.AdoItem.setValue(QStringLiteral("Type"), walkdata::ProductType);
        f.AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
        for (int i = 0; i < sizes.size(); ++i)
            f.AdoItem.setValue(sizes[i].first, l.sizes[i]);
        f.AdoItem.setValue(QStringLiteral("Qty"), total(l.sizes));
        f.AdoItem.setValue(QStringLiteral("Price"), l.price);
        f.AdoItem.post();
    }
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    ASSERT_FALSE(f.editing()) << prompter->messageTexts().join(QLatin1Char('|')).toStdString();
    audit(f);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item a JOIN Product p ON p.ID = a.P_ID AND p.ProductNO = a.ProductNO")), 3);
    expectStage("order");
}

TEST_F(Walk, S03_OrderCancellation)
{
    dm().sys.OrderRepealKind = 1;   // cancelled from the open-to-deliver lines
    Window w(dm(), QStringLiteral("TfrmOrderRepeal"));
    auto& f = w.form<sales::TfrmOrderRepeal>();
    prompter->expectDialog(QStringLiteral("GetBase1"), [](core::DialogForm& form) {
        auto& p = dynamic_cast<framework::TfrmGetBase1&>(form);
        allRows(p.filters);
        p.find();
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
            if (p.AdoGetData.asString(QStringLiteral("ProductNO")) == QLatin1String("C300"))
                p.DBGridEh1DblClick();
        return true;
    });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Qty")), 20);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    expectStage("cancellation");
}

TEST_F(Walk, S04_ProductionOrder)
{
    Window w(dm(), QStringLiteral("TfrmMake"));
    auto& f = w.form<production::TfrmMake>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    prompter->expectDialog(QStringLiteral("GetBase1"), [](core::DialogForm& form) {
        auto& p = dynamic_cast<production::TfrmGetOrderToProduce&>(form);
        allRows(p.filters);
        p.find();
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
            p.DBGridEh1DblClick();
        return true;
    });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    ASSERT_EQ(f.AdoItem.recordCount(), 2) << "the cancelled line is not offered";
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    ASSERT_FALSE(f.editing()) << prompter->messageTexts().join(QLatin1Char('|')).toStdString();
    audit(f);
    EXPECT_DOUBLE_EQ(db->conn().scalar(QStringLiteral("SELECT SUM(Size03) FROM Make_Item")).toDouble(), 50);
    expectStage("production");
}

TEST_F(Walk, S05_MaterialRequirement)
{
    Window w(dm(), QStringLiteral("TfrmMaterielRequirement"));
    auto& f = w.form<materials::TfrmMaterielRequirement>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    prompter->expectDialog(QStringLiteral("GetData3"), [](core::DialogForm& d) {
        auto& p = dynamic_cast<materials::TfrmGetData3&>(d);
        allRows(p.filters);
        p.bbFindExecute();
        EXPECT_EQ(p.AdoGetData.recordCount(), 2) << "the two production lines, each with its audited bill of materials";
        p.CheckBoxAllClick(true);
        p.bbOKExecute();
        return true;
    });
    EXPECT_FALSE(f.AdoMaster.asString(QStringLiteral("BillNO")).isEmpty());
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSelect")));
    EXPECT_EQ(prompter->pending(), 0);
    EXPECT_EQ(f.AdoItem.recordCount(), 9);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    ASSERT_FALSE(f.editing()) << prompter->messageTexts().join(QLatin1Char('|')).toStdString();
    audit(f);
    expectStage("requirement");
}

TEST_F(Walk, S06_PurchaseOrders)
{
    // The hides from the tannery, the rest from the sundries supplier.
    const struct {
        const QString& supplier;
        QStringList codes;
    } orders[] = { { walkdata::Supplier1, { QStringLiteral("M001"), QStringLiteral("M002") } },
                   { walkdata::Supplier2, { QStringLiteral("M003"), QStringLiteral("M004"), QStringLiteral("M005") } } };
    Window w(dm(), QStringLiteral("TfrmStockPlanning"));
    auto& f = w.form<materials::TfrmStockPlanning>();
    for (const auto& o : orders) {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        const QStringList codes = o.codes;
        prompter->expectDialog(QStringLiteral("GetData4"), [codes](core::DialogForm& d) {
            auto& p = dynamic_cast<materials::TfrmGetRequirementLines&>(d);
            allRows(p.filters);
            p.bbFindExecute();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (codes.contains(p.AdoGetData.asString(QStringLiteral("GoodsNO_BM"))))
                    p.DBGridEh1DblClick();
            p.bbOKExecute();
            return true;
        });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSelect")));
        EXPECT_EQ(f.AdoItem.recordCount(), codes.size()) << "one line per material";
        f.AdoMaster.setValue(QStringLiteral("ProviderName"), o.supplier);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
        ASSERT_FALSE(f.editing()) << prompter->messageTexts().join(QLatin1Char('|')).toStdString();
        audit(f);
    }
    expectStage("purchase");
}

TEST_F(Walk, S07_MaterialReceipts)
{
    // Everything ordered arrives but 30 平方尺 of hide.
    Window w(dm(), QStringLiteral("TfrmGoodsIN"));
    auto& f = w.form<materials::TfrmGoodsIN>();
    for (const QString& supplier : { walkdata::Supplier1, walkdata::Supplier2 }) {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("DepotNO"), walkdata::MaterialDepot);
        f.AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("月结"));
        prompter->expectDialog(QStringLiteral("GetData5"), [supplier](core::DialogForm& d) {
            auto& p = dynamic_cast<materials::TfrmGetData5&>(d);
            allRows(p.filters);
            p.bbFindExecute();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (p.AdoGetData.asString(QStringLiteral("ProviderName")) == supplier)
                    p.DBGridEh1DblClick();
            p.bbOKExecute();
            return true;
        });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSelect")));
        ASSERT_GT(f.AdoItem.recordCount(), 0);
        EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("ProviderName")), supplier);
        if (f.AdoItem.locate(QStringLiteral("GoodsNO_BM"), QStringLiteral("M001"))) {
            f.AdoItem.edit();
            f.AdoItem.setValue(QStringLiteral("Qty"), 400.0);
            f.AdoItem.post();
        }
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
        ASSERT_FALSE(f.editing()) << prompter->messageTexts().join(QLatin1Char('|')).toStdString();
        audit(f);
    }
    expectStage("receipt");
}

TEST_F(Walk, S08_IssueToTheCuttingAndLastingRooms)
{
    // The cutting room takes all the hide and lining in stock, batch by batch.
    Window w(dm(), QStringLiteral("TfrmGoodsOut"));
    auto& f = w.form<materials::TfrmGoodsOut>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("DepotNO"), walkdata::MaterialDepot);
    f.AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
    pickStockOf({ QStringLiteral("M001"), QStringLiteral("M002") });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetHZ")));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    ASSERT_FALSE(f.editing()) << prompter->messageTexts().join(QLatin1Char('|')).toStdString();
    audit(f);

    // The lasting room takes the soles of A100, size by size, from the
    // one batch of soles received.
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("DepotNO"), walkdata::MaterialDepot);
    f.AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("成型车间"));
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    f.AdoMaster.setValue(QStringLiteral("SizeTypeNO"), walkdata::SizeType);
    pickStockOf({ walkdata::SizedMaterial });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetHZ")));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    const QList<QPair<QString, QString>> sizes = walkdata::sizes();
    QList<double> offered;
    for (const auto& size : sizes)
        offered << f.AdoItem.asFloat(size.first);
    EXPECT_EQ(offered, (QList<double>{ 10, 30, 50, 40, 20, 10 })) << "the stock of each size offered";
    f.AdoItem.edit();
    for (int i = 0; i < sizes.size(); ++i)
        f.AdoItem.setValue(sizes[i].first, OrderLines[0].sizes[i]);
    f.AdoItem.post();
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Qty")), SolesToLasting) << "the sizes add up to the quantity";
    saveAndAudit(f, "soles to the lasting room");
    expectStage("issue");
}

TEST_F(Walk, S09_WorkshopPlansAndCompletions)
{
    // Each section plans what the one before it finished (the cutting room
    // what the production order holds) and reports it all done; a section
    // is offered nothing until the completions before it are audited.
    for (const walkdata::Section& s : walkdata::Sections) {
        const QString shop = QString::fromUtf8(s.wshopNO);
        for (const char* className : { "TfrmMakeWs", "TfrmMakeWsIn" }) {
            Window w(dm(), QString::fromUtf8(className));
            auto& f = w.form<production::TfrmMakeWsBill>();
            ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
            f.AdoMaster.setValue(QStringLiteral("WShopNO"), shop);
            f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
            pickEverything();
            ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
            const std::string what = std::string(className) + " " + s.sectionName;
            ASSERT_EQ(f.AdoItem.recordCount(), 2) << what << ": both production lines offered";
            saveAndAudit(f, what);
        }
    }
    expectStage("workshops");
}

TEST_F(Walk, S10_OutputWithPieceWork)
{
    // The wage database of the sister product, with the two press workers.
    db->tdb.createHrDatabase();
    const QString hr = db->tdb.hrDatabase();
    db::IniFile(dm().AppPath + QStringLiteral("Setting.INI")).writeString(QStringLiteral("USER SETTING"), QStringLiteral("HRDatabase"), hr);
    const QString employees = db->conn().dialect().hrTable(hr, QStringLiteral("Employee"));
    const QString pieceWork = db->conn().dialect().hrTable(hr, QStringLiteral("PieceWorkData"));
    const std::tuple<int, const char*, const char*> people[] = { { 1, "001", "王一" }, { 2, "002", "王二" } };
    for (const auto& [id, no, name] : people)
        db->conn().exec(QStringLiteral("INSERT INTO %1 (EmployeeID, EmployeeNo, EmployeeName, Recoll, WorkState) VALUES (:i, :n, :m, '', 0)")
                            .arg(employees),
                        { { QStringLiteral("i"), id }, { QStringLiteral("n"), QString::fromLatin1(no) },
                          { QStringLiteral("m"), QString::fromUtf8(name) } });
    dm().sys.UseQZHR = true;

    // Both lines pressed on the small press: A100 by 王一, B200 by 王二, at the labour price.
    Window w(dm(), QStringLiteral("TfrmOutput"));
    auto& f = w.form<production::TfrmOutput>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    pickEverything([](QList<framework::FilterControl>& filters) {
        framework::setFilterValue(filters, QLatin1String(production::TfrmOutputPicker::ProcessFilter), QStringLiteral("压机"));
    });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    for (int row = 1; row <= 2; ++row) {
        f.AdoItem.setRecNo(row);
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("EmployeeName"),
                           f.AdoItem.asString(QStringLiteral("ProductNO")) == QLatin1String("A100") ? QStringLiteral("王一") : QStringLiteral("王二"));
        f.AdoItem.post();
    }
    f.DBGrid1MouseDown(1);
    f.DBGrid1MouseUp(2);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbgetMPrice")));
    saveAndAudit(f);

    // The audit wrote each worker's pieces into the wage database.
    const struct {
        const char* worker;
        double qty, price;
    } pieces[] = { { "王一", 100, 0.5 }, { "王二", 60, 0.5 } };
    for (const auto& p : pieces) {
        const auto rows = db->conn().rows(QStringLiteral("SELECT QTY, MPrice FROM %1 WHERE MakeID IS NOT NULL AND EmployeeName = :n").arg(pieceWork),
                                          { { QStringLiteral("n"), QString::fromUtf8(p.worker) } });
        ASSERT_EQ(rows.size(), 1u) << p.worker;
        double qty = 0, price = 0;
        for (auto it = rows.front().cbegin(); it != rows.front().cend(); ++it) {
            if (it.key().compare(QLatin1String("QTY"), Qt::CaseInsensitive) == 0)
                qty = it.value().toDouble();
            else
                price = it.value().toDouble();
        }
        EXPECT_DOUBLE_EQ(qty, p.qty) << p.worker;
        EXPECT_DOUBLE_EQ(price, p.price) << p.worker;
    }
    expectStage("output");
}

TEST_F(Walk, S11_FinishedProductReceipt)
{
    // The lasting room hands every pair to the finished-goods store.
    Window w(dm(), QStringLiteral("TfrmProductIn"));
    auto& f = w.form<production::TfrmProductIn>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("DepotNO"), walkdata::ProductDepot);
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    pickEverything();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    saveAndAudit(f);
    EXPECT_DOUBLE_EQ(db->conn().scalar(QStringLiteral("SELECT SUM(Size03) FROM ProductWGIn_Item")).toDouble(), 50);
    expectStage("finished");
}

TEST_F(Walk, S12_DeliveryOfTheOpenOrderLines)
{
    // A100 goes whole; of B200 the customer takes 40 now (36:10 37:20 38:10).
    Window w(dm(), QStringLiteral("TfrmSale"));
    auto& f = w.form<sales::TfrmSale>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    if (f.AdoMaster.asString(QStringLiteral("BillNO")).isEmpty())
        f.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F0001"));
    pickEverything();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
    ASSERT_EQ(f.AdoItem.recordCount(), 2) << "the open lines; the cancelled one is not offered";
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("Customer")), walkdata::Customer1);
    ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("ProductNO"), QStringLiteral("B200")));
    f.AdoItem.edit();
    const double b200[] = { 0, 10, 20, 10, 0, 0 };
    const auto sizes = walkdata::sizes();
    for (int i = 0; i < sizes.size(); ++i)
        f.AdoItem.setValue(sizes[i].first, b200[i]);
    f.AdoItem.setValue(QStringLiteral("Qty"), 40.0);
    f.AdoItem.post();
    saveAndAudit(f);
    EXPECT_DOUBLE_EQ(db->conn().scalar(QStringLiteral("SELECT SUM(Qty * Price) FROM Sale_Item")).toDouble(), 100 * 120 + 40 * 150);
    expectStage("delivery");
}

TEST_F(Walk, S13_Return)
{
    // 华南鞋业 sends back 5 pairs of A100 at the delivered price.
    {
        Window w(dm(), QStringLiteral("TfrmReSale"));
        auto& f = w.form<sales::TfrmReSale>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        f.AdoItem.setValue(QStringLiteral("Customer"), walkdata::Customer1);
        f.AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
        f.AdoItem.setValue(QStringLiteral("Qty"), 5.0);
        f.AdoItem.setValue(QStringLiteral("Price"), 120.0);
        f.AdoItem.post();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        // Audited: the row marked, the date confirmed.
        f.DBGrid1MouseDown(1);
        f.DBGrid1MouseUp(1);
        prompter->expectDialog(QStringLiteral("ChooseDlg"), [](core::DialogForm&) { return true; });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbCheckup")));
        // The audit of a register row is written at once; nothing is left to save.
        EXPECT_EQ(prompter->pending(), 0);
    }
    // The register opened again lists the audited return.
    Window w(dm(), QStringLiteral("TfrmReSale"));
    auto& f = w.form<sales::TfrmReSale>();
    allRows(f.filters);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbFind")));
    f.AdoItem.fetchAll();
    Figures returned;
    for (f.AdoItem.first(); !f.AdoItem.eof(); f.AdoItem.next()) {
        const QString model = f.AdoItem.asString(QStringLiteral("ProductNO"));
        returned[QStringLiteral("returned")][model] += f.AdoItem.asFloat(QStringLiteral("Qty"));
        returned[QStringLiteral("returned money")][model] += f.AdoItem.asFloat(QStringLiteral("Money"));
        EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("State")), 1) << model.toStdString();
    }
    expectStage("return", returned);
}

TEST_F(Walk, S14_FinishedStockLedger)
{
    // 产品出入库明细: what came into the finished-goods store and what left
    // it, per model, as it opens (on every depot, as 产品库存查询).
    Window w(dm(), QStringLiteral("TfrmProductStockMX"));
    auto& f = w.form<production::TfrmProductStockMX>();
    EXPECT_EQ(framework::filterValue(f.filters, QLatin1String(production::TfrmProductStockMX::DepotBox)), QString());
    allRows(f.filters);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbFind")));
    f.RzPageControl1Change(1);
    ASSERT_TRUE(f.pageRun(1));
    Figures ledger;
    const QString moves[] = { QStringLiteral("into the store"), QStringLiteral("out of the store") };
    for (int page : { 0, 1 }) {
        db::Dataset& ds = f.page(page);
        ds.fetchAll();
        for (int r = 0; r < ds.recordCount(); ++r)
            ledger[moves[page]][ds.valueAt(r, QStringLiteral("ProductNO")).toString()] += ds.valueAt(r, QStringLiteral("Qty")).toDouble();
    }
    for (const walkdata::Product& p : walkdata::Products) {
        const QString model = QString::fromUtf8(p.model);
        ledger[QStringLiteral("store balance")][model] = ledger[moves[0]].value(model) - ledger[moves[1]].value(model);
    }
    const Figures shown = expectStage("ledger", ledger);
    EXPECT_EQ(nonZero(shown.value(QStringLiteral("store balance"))), nonZero(shown.value(QStringLiteral("finished stock"))))
        << "产品出入库明细 leaves what 产品库存查询 shows";
}

TEST_F(Walk, S15_MoneyReceived)
{
    // 华南鞋业 pays 10000 on account, before any reconciliation.
    enterVoucher("TfrmReceive", QStringLiteral("Customer"), walkdata::Customer1, QStringLiteral("CustomerNO"),
                 walkdata::Customer1NO, QStringLiteral("SK0001"), ReceivedMoney);
    expectStage("money", receivables());
}

TEST_F(Walk, S16_ReconciliationWithTheCustomer)
{
    // The delivery note settled with 华南鞋业 today, at the delivered prices.
    Window w(dm(), QStringLiteral("TfrmReceiveCheck"));
    auto& f = w.form<finance::TfrmReceiveCheck>();
    allRows(f.filters);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbFind")));
    ASSERT_EQ(f.AdoMaster.recordCount(), 1);
    EXPECT_DOUBLE_EQ(f.AdoMaster.asFloat(QStringLiteral("FactMoney")), 18000);
    settleFirstBillToday(f);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Sale_Master WHERE IsCheck = 1")), 1);
    expectStage("reconciliation", receivables());
}

TEST_F(Walk, S17_CustomerStatementInASpreadsheet)
{
    // The site's statement template in PrintSet; the program fills a copy
    // from the cross table and hands it to the spreadsheet program.
    const QString folder = dm().AppPath + dm().print.PrintSetFolder;
    QDir().mkpath(folder);
    const QString tpl = folder + QString::fromUtf8(finance::kNormalTemplate);
    lxw_workbook* wb = workbook_new(QFile::encodeName(tpl).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "Sheet1");
    worksheet_write_string(sheet, 2, 0, "品名", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    QString opened;
    finance::SetSpreadsheetOpener([&opened](const QString& file) {
        opened = file;
        return true;
    });
    framework::ScopeExit restore([tpl] {
        finance::SetSpreadsheetOpener({});
        QFile::remove(tpl);
    });

    Window w(dm(), QStringLiteral("TfrmReceiveCheck"));
    auto& f = w.form<finance::TfrmReceiveCheck>();
    f.RzPageControl1Change(4);   // 对账单(交叉表)
    // The statement of this month: the window offers last month's. (A tab
    // change reads the filter boxes again, so they are filled after it.)
    const QDate today = dm().clk().today();
    framework::setFilterValue(f.filters, QLatin1String(finance::TfrmReconcile::StartDate),
                              QDate(today.year(), today.month(), 1).toString(Qt::ISODate));
    framework::setFilterValue(f.filters, QLatin1String(finance::TfrmReconcile::EndDate), today.toString(Qt::ISODate));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbFind")));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbPrint")));
    ASSERT_FALSE(opened.isEmpty()) << prompter->messageTexts().join(QLatin1Char('|')).toStdString();
    const QMap<QString, QString> cells = readSheet(opened);
    EXPECT_EQ(cells.value(QStringLiteral("B1")), dm().CompanyName + QStringLiteral(" 对账单"));
    EXPECT_TRUE(cells.value(QStringLiteral("B2")).startsWith(QStringLiteral("客户:") + walkdata::Customer1))
        << cells.value(QStringLiteral("B2")).toStdString();
    EXPECT_EQ(cells.value(QStringLiteral("C3")).toInt(), today.day()) << "the one delivery day";
    // A row per product and price from row 4: text, unit, the day's pairs, the price in AI.
    Figures statement;
    for (int row = 4; cells.contains(QStringLiteral("A%1").arg(row)); ++row) {
        const QString model = cells.value(QStringLiteral("A%1").arg(row)).section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(cells.value(QStringLiteral("B%1").arg(row)), QStringLiteral("双")) << model.toStdString();
        statement[QStringLiteral("on the statement")][model] += cells.value(QStringLiteral("C%1").arg(row)).toDouble();
        statement[QStringLiteral("statement price")][model] = cells.value(QStringLiteral("AI%1").arg(row)).toDouble();
    }
    expectStage("statement", statement);
}

TEST_F(Walk, S18_ReconciliationWithTheTannery)
{
    // 鸿达皮革 settles the hide at a lower price than booked and the lining
    // as booked; the bill is settled today and the statement exported.
    Window w(dm(), QStringLiteral("TfrmPayoutCheck"));
    auto& f = w.form<finance::TfrmPayoutCheck>();
    // Each tab shows the tannery's bills of every date; a tab change reads
    // the filter boxes again, so they are filled after it.
    const auto show = [&f](int tab) {
        f.RzPageControl1Change(tab);
        allRows(f.filters);
        framework::setFilterValue(f.filters, QLatin1String(finance::TfrmPayoutCheck::ProviderFilter), walkdata::Supplier1);
        return f.runTool(QStringLiteral("bbFind"));
    };
    ASSERT_TRUE(show(1));   // 入库单(明细)
    ASSERT_EQ(f.AdoItem.recordCount(), 2) << "the hide and the lining";
    ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("GoodsNO_BM"), QStringLiteral("M001")));
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("FactPrice"), HideSettledPrice);
    f.AdoItem.post();
    EXPECT_DOUBLE_EQ(db->conn().scalar(QStringLiteral("SELECT FactPrice FROM GoodsIN_Item a JOIN Goods g ON g.GoodsNO = a.GoodsNO "
                                                      "WHERE g.GoodsNO_BM = 'M001'")).toDouble(),
                     HideSettledPrice);

    ASSERT_TRUE(show(0));   // 入库单(单据)
    ASSERT_EQ(f.AdoMaster.recordCount(), 1);
    Figures shown;
    shown[QStringLiteral("booked")][walkdata::Supplier1] = f.AdoMaster.asFloat(QStringLiteral("Money"));
    shown[QStringLiteral("settled")][walkdata::Supplier1] = f.AdoMaster.asFloat(QStringLiteral("FactMoney"));
    settleFirstBillToday(f);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master WHERE IsCheck = 1")), 1);

    // 结算对账单: the settled lines, shown and exported.
    ASSERT_TRUE(show(2));
    f.AdoItem2.fetchAll();
    for (int r = 0; r < f.AdoItem2.recordCount(); ++r) {
        const QString code = f.AdoItem2.valueAt(r, QStringLiteral("GoodsNO_BM")).toString();
        shown[QStringLiteral("statement money")][code] += f.AdoItem2.valueAt(r, QStringLiteral("FactMoney")).toDouble();
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("鸿达皮革对账单.xlsx"));
    prompter->expectFile(file);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSaveAs")));
    EXPECT_EQ(prompter->pending(), 0);
    for (const auto& row : exportedRows(readSheet(file))) {
        const QString code = row.value(QStringLiteral("物料编号"));
        shown[QStringLiteral("exported qty")][code] += row.value(QStringLiteral("数量")).toDouble();
        shown[QStringLiteral("exported price")][code] = row.value(QStringLiteral("结算单价")).toDouble();
        shown[QStringLiteral("exported money")][code] += row.value(QStringLiteral("金额")).toDouble();
    }
    const Figures all = expectStage("tannery", joined(shown, payables()));
    double statement = 0;
    for (double m : all.value(QStringLiteral("statement money")))
        statement += m;
    EXPECT_DOUBLE_EQ(statement, all.value(QStringLiteral("bought")).value(walkdata::Supplier1))
        << "the statement adds up to what 供应商应付账款 counts as bought";
}

TEST_F(Walk, S19_PaymentToTheTannery)
{
    // 3000 paid to 鸿达皮革 for the hides and lining received.
    enterVoucher("TfrmPayment", QStringLiteral("ProviderName"), walkdata::Supplier1, QStringLiteral("ProviderNO"),
                 walkdata::Supplier1NO, QStringLiteral("FK0001"), PaidToTannery);
    expectStage("payment", payables());
}

TEST_F(Walk, S20_TransferToTheSundriesStore)
{
    // From here on the depots are kept by user: the clerk works in the
    // material store only, the manager in every store.
    db->conn().exec(QStringLiteral("UPDATE SysParam SET isUseDepotPopedom = 1"));
    dm().sys.isUseDepotPopedom = true;
    expectStage("before the transfer", depotStock());
    {
        walkdata::login(dm(), walkdata::ClerkId);
        framework::ScopeExit manager([] { walkdata::login(dm(), walkdata::ManagerId); });
        Window w(dm(), QStringLiteral("TfrmGoodsMove"));
        auto& f = w.form<materials::TfrmGoodsMove>();
        QStringList from, to;
        for (const auto& d : f.Depots)
            from << d.first;
        for (const auto& d : f.ToDepots)
            to << d.first;
        EXPECT_EQ(from, QStringList{ walkdata::MaterialDepot }) << "the clerk sends from his own store only";
        EXPECT_EQ(to, (QStringList{ walkdata::MaterialDepot, walkdata::SundriesDepot }));
        Window s(dm(), QStringLiteral("TfrmGoodsStock"));
        const framework::FilterControl* box = framework::findFilter(s.form<materials::TfrmGoodsStock>().filters, QStringLiteral("DepotNO"));
        EXPECT_EQ(box->items, (QStringList{ QString(), walkdata::MaterialDepot }));
        EXPECT_EQ(box->itemNames, (QStringList{ QString(), QStringLiteral("材料仓库") }));
    }

    // The manager moves part of the shoelaces to the sundries store.
    Window w(dm(), QStringLiteral("TfrmGoodsMove"));
    auto& f = w.form<materials::TfrmGoodsMove>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("FromDepotNO"), walkdata::MaterialDepot);
    f.AdoMaster.setValue(QStringLiteral("ToDepotNO"), walkdata::SundriesDepot);
    pickStockOf({ QStringLiteral("M004") });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetHZ")));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Qty")), 100) << "the whole stock proposed";
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Qty"), MovedLaces);
    f.AdoItem.post();
    saveAndAudit(f);
    const int line = db->conn().scalar(QStringLiteral("SELECT MAX(ID) FROM GoodsMove_Item")).toInt();
    {
        // The moved laces are a batch of the sundries store of their own.
        Window batches(dm(), QStringLiteral("TfrmGoodsStockItem"));
        auto& b = batches.form<framework::TfrmFBase1>();
        allRows(b.filters);
        onDepot(walkdata::SundriesDepot)(b.filters);
        ASSERT_TRUE(b.runTool(QStringLiteral("bbFind")));
        ASSERT_EQ(b.AdoItem.recordCount(), 1);
        EXPECT_EQ(b.AdoItem.asInt(QStringLiteral("GIN_ID")), line + 4000000);
    }
    expectStage("transfer", depotStock());
}

TEST_F(Walk, S21_StockTakingOfTheSundries)
{
    // The material store counts what it holds (the hides and lining are all
    // at the cutting room): the glue is 7.5 kg, not 8. The sheet is loaded
    // for every category: a category matches the materials' own category
    // name, so the parent 辅料 alone would load none of its sundries.
    Window w(dm(), QStringLiteral("TfrmGoodsCheck"));
    auto& f = w.form<materials::TfrmGoodsCheck>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("DepotNO"), walkdata::MaterialDepot);
    f.AdoMaster.setValue(QStringLiteral("GoodsType"), QString());
    f.BitBtn1Click();
    QMap<QString, double> book;
    for (f.AdoItem.first(); !f.AdoItem.eof(); f.AdoItem.next()) {
        book[f.AdoItem.asString(QStringLiteral("GoodsNO_BM"))] = f.AdoItem.asFloat(QStringLiteral("OriginalQty"));
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("FactQty"), f.AdoItem.asString(QStringLiteral("GoodsNO_BM")) == QLatin1String("M005")
                                                          ? 7.5
                                                          : f.AdoItem.asFloat(QStringLiteral("OriginalQty")));
        f.AdoItem.post();
    }
    EXPECT_EQ(book, (QMap<QString, double>{ { QStringLiteral("M003"), 160 - SolesToLasting }, { QStringLiteral("M004"), 100 - MovedLaces },
                                            { QStringLiteral("M005"), 8 } }))
        << "the book stock of what is in the store";
    saveAndAudit(f);
    expectStage("stock-taking", joined(depotStock(), quotas()));
}

TEST_F(Walk, S22_GlueQuotaClosed)
{
    // The planner closes what is left of the glue quota (定额单关闭): the
    // lasting room glued with what it had; the quota stops counting against
    // the glue still available.
    Window w(dm(), QStringLiteral("TfrmMRClose"));
    auto& f = w.form<materials::TfrmMRClose>();
    prompter->expectDialog(QStringLiteral("GetData9"), [](core::DialogForm& d) {
        auto& p = dynamic_cast<materials::TfrmGetData9&>(d);
        p.setFilterText(QStringLiteral("edCode"), QStringLiteral("M005"));
        p.bbFindExecute();
        EXPECT_EQ(p.AdoGetData.recordCount(), 2) << "the glue quota of A100 and of B200";
        p.CheckBoxAllClick(true);
        p.bbOKExecute();
        return true;
    });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(prompter->pending(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MRClose WHERE isClose = 1 AND SQty = Qty")), 2) << "nothing issued of the glue";
    expectStage("closing", quotas());
}

TEST_F(Walk, S23_BalancesAtTheEnd)
{
    // What the customer owes and what is owed to the suppliers, worked out
    // from what the walk entered, against 客户应收账款 and 供应商应付账款.
    double sold = 0;
    for (const OrderLine& l : OrderLines) {
        if (qstrcmp(l.model, "A100") == 0)
            sold += total(l.sizes) * l.price;
        else if (qstrcmp(l.model, "B200") == 0)
            sold += DeliveredB200 * l.price;
    }
    const double returned = ReturnedA100 * OrderLines[0].price;
    // Every material received as ordered for the pairs in production (A100
    // 100, B200 60), but the hide; at its cost, but the hide's settled price.
    const QMap<QString, double> pairs = { { QStringLiteral("A100"), total(OrderLines[0].sizes) },
                                          { QStringLiteral("B200"), total(OrderLines[1].sizes) } };
    QMap<QString, double> bought;
    for (const walkdata::Material& m : walkdata::Materials) {
        double qty = 0;
        for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
            qty += walkdata::bomUsage(it.key(), m.goodsNO) * it.value();
        const bool hide = m.goodsNO == 1;
        bought[m.goodsNO <= 2 ? walkdata::Supplier1 : walkdata::Supplier2] += hide ? HideReceived * HideSettledPrice : qty * m.cost;
    }
    const Figures shown = expectStage("balances", joined(receivables(), payables()));
    EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("balance")).value(walkdata::Customer1), sold - returned - ReceivedMoney);
    EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("owed to")).value(walkdata::Supplier1), bought.value(walkdata::Supplier1) - PaidToTannery);
    EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("owed to")).value(walkdata::Supplier2), bought.value(walkdata::Supplier2));
}

} // namespace
