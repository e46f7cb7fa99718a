// The size columns of a bill's lines as the bill base handles them for any
// window that declares them: labels of the size type, sums, the columns
// shown, and prints by grid columns that carry the page sums and totals.

#include "core/GridModel.h"
#include "db/Schema.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/Fr3.h"
#include "framework/printing/PrintService.h"

#include <QDir>
#include <QMap>
#include <gtest/gtest.h>

using testsupport::SizedBillForm;

namespace {

class KeepPages : public printing::ReportOutput {
public:
    std::vector<printing::PreparedReport> shown;
    // The user prints from the preview.
    void preview(const printing::PreparedReport& r, const std::function<void()>& printed) override
    {
        shown.push_back(r);
        printed();
    }
    bool print(const printing::PreparedReport& r) override
    {
        shown.push_back(r);
        return true;
    }
};

class BillSizes : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::installTestBillTables(mdb.conn());
        mdb.setSizes({ { "Size01", "36" }, { "Size02", "37" }, { "Size03", "38" }, { "Size04", "39" } });
        // Type 01 uses 36 to 38, labelled its own way; 39 is not in it.
        mdb.conn().exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign, Size01, Size02, Size03) "
                                       "VALUES ('01', '女鞋', 1, '三六', '37', '38')"));
        testsupport::grantModuleRights(mdb.conn(), mdb.dm.CurrentUserId, SizedBillForm::ModuleNo, "1111111111");
        mdb.dm.prompter = &prompter;
        mdb.clock.set(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
        printing::setReportOutput(&pages);
        form = std::make_unique<SizedBillForm>(mdb.dm);
        form->lineFooters << framework::ColumnFooter{ QStringLiteral("GoodsNO"), framework::FooterKind::Static,
                                                      QStringLiteral("合计") };
        form->open();
    }
    void TearDown() override { printing::setReportOutput(nullptr); }

    // A saved bill; each line gives its sizes 36, 37, 38, 39.
    QString saveBill(bool useSizes, const QList<QList<double>>& lines)
    {
        EXPECT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("甲"));
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), useSizes ? 1 : 0);
        form->AdoMaster.setValue(QStringLiteral("SizeTypeNO"), QStringLiteral("01"));
        int detail = 0;
        for (const QList<double>& sizes : lines) {
            EXPECT_TRUE(form->runTool(QStringLiteral("bbAdd")));
            form->AdoItem.setValue(QStringLiteral("DetailNO"), ++detail);
            form->AdoItem.setValue(QStringLiteral("GoodsNO"), QStringLiteral("G-%1").arg(detail));
            for (int i = 0; i < sizes.size(); ++i)
                form->AdoItem.setValue(QStringLiteral("Size0%1").arg(i + 1), sizes[i]);
        }
        EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
        return form->AdoMaster.asString(QStringLiteral("BillNO"));
    }

    core::GridModel lineGrid()
    {
        core::GridModel g;
        form->fillLineGrid(g);
        return g;
    }
    QString shown(const core::GridModel& g)
    {
        QStringList r;
        for (const QString s : { "Size01", "Size02", "Size03", "Size04" }) {
            const core::GridColumn* c = g.column(s);
            r << (c && c->visible ? (c->sumFooter ? form->AdoItem.field(s).label() + QStringLiteral("Σ")
                                                  : form->AdoItem.field(s).label())
                                  : QStringLiteral("-"));
        }
        return r.join(QLatin1Char(' '));
    }

    // A template that takes the grid's columns, with page sums and totals.
    void writeTemplate()
    {
        printing::Report t;
        printing::ReportPage page;
        page.addBand(printing::BandType::ColumnHeader, QStringLiteral("ColumnHeader1"), 22);
        page.addBand(printing::BandType::MasterData, QStringLiteral("MasterDataYM"), 20).dataSet =
            QStringLiteral("frxDBDetail");
        page.addBand(printing::BandType::ColumnFooter, QStringLiteral("ColumnFooter1"), 20);
        page.addBand(printing::BandType::ReportSummary, QStringLiteral("ReportSummary1"), 21);
        t.pages.push_back(page);
        QDir().mkpath(mdb.dm.AppPath + QStringLiteral("PrintSet"));
        ASSERT_TRUE(printing::saveFr3File(
            mdb.dm.AppPath + QStringLiteral("PrintSet/") + form->caption() + QStringLiteral(".fr3"), t));
    }
    // Header caption -> page-sum cell and total cell of the last print.
    QMap<QString, QPair<QString, QString>> printedSums()
    {
        QMap<QString, QPair<QString, QString>> r;
        const printing::PreparedReport& p = pages.shown.back();
        const QStringList heads = p.rowTexts(0, printing::BandType::ColumnHeader);
        const QStringList pageSums = p.rowTexts(0, printing::BandType::ColumnFooter);
        const QStringList totals = p.rowTexts(int(p.pages.size()) - 1, printing::BandType::ReportSummary);
        for (int i = 0; i < heads.size(); ++i)
            r.insert(heads[i], { pageSums.value(i), totals.value(i) });
        return r;
    }

    testsupport::ModuleDb mdb;
    testsupport::ScriptedPrompter prompter;
    KeepPages pages;
    std::unique_ptr<SizedBillForm> form;
};

} // namespace

TEST_F(BillSizes, TheBillsSizeTypeLabelsShowsAndSumsItsSizeColumns)
{
    saveBill(true, { { 2, 0, 3 }, { 1, 0, 0 } });
    // The sizes fill the line quantity.
    form->AdoItem.first();
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), 5);
    // Browsing: the sizes of the type that hold quantities, with sums.
    EXPECT_EQ(shown(lineGrid()), QStringLiteral("三六Σ - 38Σ -"));
    EXPECT_EQ(lineGrid().footerText(QStringLiteral("Size01")), QStringLiteral("3"));
    // Editing: every size of the type takes quantities.
    form->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("改"));
    ASSERT_TRUE(form->editing());
    EXPECT_EQ(shown(lineGrid()), QStringLiteral("三六Σ 37Σ 38Σ -"));
    // Switched to no sizes: all hidden at once.
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
    EXPECT_EQ(shown(lineGrid()), QStringLiteral("- - - -"));
    EXPECT_TRUE(form->runTool(QStringLiteral("bbCancel")));
    EXPECT_EQ(shown(lineGrid()), QStringLiteral("三六Σ - 38Σ -"));

    // Another bill without sizes hides them; back on the first they return.
    saveBill(false, { { 4 } });
    EXPECT_EQ(shown(lineGrid()), QStringLiteral("- - - -"));
    form->AdoMaster.first();
    EXPECT_EQ(shown(lineGrid()), QStringLiteral("三六Σ - 38Σ -"));
}

TEST_F(BillSizes, PrintByGridColumnsCarriesPageSumsAndTotalsOfQuantityAndSizes)
{
    // A second detail source left by another window is let go on activation.
    db::Dataset stale;
    printing::setSubDetail(mdb.dm, &stale);
    form->FormActivate();
    EXPECT_EQ(printing::subDetail(mdb.dm), nullptr);

    writeTemplate();
    const QString sized = saveBill(true, { { 2, 0, 3 }, { 1, 0, 0 } });
    saveBill(false, { { 0 } });
    ASSERT_TRUE(form->AdoMaster.locate(QStringLiteral("BillNO"), sized));
    // Counted prints mark the bill in the list.
    form->CountPrints = true;
    EXPECT_FALSE(form->billPrinted(0));
    ASSERT_TRUE(form->runTool(QStringLiteral("bbPrint")));
    ASSERT_EQ(pages.shown.size(), 1u);
    EXPECT_TRUE(form->billPrinted(form->AdoMaster.currentRow()));
    EXPECT_FALSE(form->billPrinted(1 - form->AdoMaster.currentRow()));
    form->CountPrints = false;
    auto sums = printedSums();
    EXPECT_EQ(sums.value(QStringLiteral("货号")), qMakePair(QStringLiteral("页计"), QStringLiteral("合计")));
    EXPECT_EQ(sums.value(QStringLiteral("数量")), qMakePair(QStringLiteral("6"), QStringLiteral("6")));
    EXPECT_EQ(sums.value(QStringLiteral("三六")), qMakePair(QStringLiteral("3"), QStringLiteral("3")));
    EXPECT_EQ(sums.value(QStringLiteral("38")), qMakePair(QStringLiteral("3"), QStringLiteral("3")));
    EXPECT_FALSE(sums.contains(QStringLiteral("37")));   // no quantity in 37
    EXPECT_FALSE(sums.contains(QStringLiteral("39")));

    // A bill without sizes prints without them.
    form->AdoMaster.last();
    ASSERT_TRUE(form->runTool(QStringLiteral("bbPrint")));
    sums = printedSums();
    EXPECT_TRUE(sums.contains(QStringLiteral("数量")));
    for (const char* size : { "三六", "36", "37", "38", "39" })
        EXPECT_FALSE(sums.contains(QLatin1String(size))) << size;
    EXPECT_TRUE(mdb.dm.print.PrintSizeList.isEmpty());
}
