// The run-time layout: titles, columns, size columns, page sums and totals,
// laid out over the print rows and checked on the prepared pages.
#include "PrintFixture.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/ReportServices.h"

#include "framework/printing/Fr3.h"
#include "framework/printing/ReportRender.h"

#include <QFile>

#include <tuple>

using namespace printing;
using printtest::PrintFixture;

namespace {

const PreparedItem* itemWithText(const PreparedReport& r, int page, BandType band, const QString& text)
{
    for (const PreparedItem* it : r.texts(page, band))
        if (it->text == text)
            return it;
    return nullptr;
}

} // namespace

TEST_F(PrintFixture, WithoutSettingsOrTemplateEveryVisibleFieldIsAColumn)
{
    addLines(2);
    const PreparedReport& r = print();
    ASSERT_EQ(r.pages.size(), 1u);
    // Prepared positions count from the edge of the paper, so the left margin of 8 mm is taken off
    // before comparing with layout units.
    const double origin = 8 * kUnitsPerMM;   // default left margin
    const PreparedItem* company = itemWithText(r, 0, BandType::PageHeader, dm.CompanyName);
    const PreparedItem* title = itemWithText(r, 0, BandType::PageHeader, QStringLiteral("销售订单"));
    ASSERT_TRUE(company && title);
    // These offsets are the ones for a portrait page. On a turned page the titles are centred over
    // the table instead, which the last test covers.
    EXPECT_NEAR(company->rect.left() - origin, 255, 0.01);
    EXPECT_NEAR(title->rect.left() - origin, 310, 0.01);
    EXPECT_GT(title->rect.top(), company->rect.top());
    // Captions without outer blanks; size fields are hidden and not printed.
    EXPECT_EQ(r.rowTexts(0, BandType::ColumnHeader), (QStringList{ "货号", "数量", "加急" }));
    // A yes/no field prints as a sign: × on the first line, √ on the second.
    EXPECT_EQ(r.rowTexts(0, BandType::MasterData, 0), (QStringList{ "P001", "1", "×" }));
    EXPECT_EQ(r.rowTexts(0, BandType::MasterData, 1), (QStringList{ "P002", "2", "√" }));
    // Widths: display width × 7, starting 5 units in; numbers right-aligned.
    const auto header = r.texts(0, BandType::ColumnHeader);
    EXPECT_NEAR(header[0]->rect.left() - origin, 5, 0.01);
    // 16 characters × 7 = 112 units, so the first column runs from 5 to 117 units.
    EXPECT_NEAR(header[0]->rect.width(), 16 * 7, 0.01);
    EXPECT_EQ(r.texts(0, BandType::MasterData)[1]->hAlign, HAlign::Right);
    EXPECT_TRUE(header[0]->frame.left && header[0]->frame.top && header[0]->frame.right && header[0]->frame.bottom);
}

TEST_F(PrintFixture, ColumnCountZeroWithPrintByFieldOffStillTakesTheFields)
{
    addLines(1);
    // Neither setting names a column: the count is 0 and printing by field is switched off. The
    // print falls back on the dataset's fields and gives the same three headings as with no
    // settings at all.
    writeDat({ { "ColCount", "0" }, { "isPrintByField", "0" } });
    EXPECT_EQ(print().rowTexts(0, BandType::ColumnHeader), (QStringList{ "货号", "数量", "加急" }));
}

TEST_F(PrintFixture, APictureColumnIsLeftOutOfThePrintedTableWhereverTheColumnsComeFrom)
{
    // A product list: the picture between the model and the quantity.
    db::Dataset products;
    // The picture sits between two printable fields, so a gap left in its place would show up as a
    // space between their headings.
    for (const auto& [name, type, label] : { std::tuple{ "ProductNO", db::FieldType::String, "型号" },
                                             std::tuple{ "Pic", db::FieldType::Blob, "图片" },
                                             std::tuple{ "Qty", db::FieldType::Float, "数量" } }) {
        db::FieldDef& f = products.addField(QLatin1String(name), type);
        f.displayLabel = QString::fromUtf8(label);
        f.displayWidth = 10;
    }
    products.createDataset();
    products.append();
    products.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
    // The field is given a value, so the column's absence from the print can't be put down to an
    // empty picture.
    products.setValue(QStringLiteral("Pic"), QByteArray("picture bytes"));
    products.setValue(QStringLiteral("Qty"), 3.0);
    products.post();
    // The print reads through this pointer, so the local dataset has to stay alive until the last
    // print() of the test.
    dm.print.dsPrintItem = &products;

    // The pass without settings must come first: once writeDat has run, its file is there for
    // every later print of this test.
    for (bool stored : { false, true }) {
        SCOPED_TRACE(stored ? "columns of the print settings" : "columns of the dataset");
        // The picture column is marked to be printed here, and still has to be left out.
        if (stored)
            writeDat({ { "ColCount", "3" },
                       { "1_DispName", "型号" }, { "1_FieldName", "ProductNO" }, { "1_IsPrint", "True" }, { "1_Width", "70" },
                       { "2_DispName", "图片" }, { "2_FieldName", "Pic" }, { "2_IsPrint", "True" }, { "2_Width", "70" },
                       { "3_DispName", "数量" }, { "3_FieldName", "Qty" }, { "3_IsPrint", "True" }, { "3_Width", "70" } });
        const PreparedReport& r = print();
        EXPECT_EQ(r.rowTexts(0, BandType::ColumnHeader), (QStringList{ "型号", "数量" }));
        EXPECT_EQ(r.rowTexts(0, BandType::MasterData, 0), (QStringList{ "A100", "3" }));
        // The quantity takes the picture's place: no empty gap in the table.
        const auto header = r.texts(0, BandType::ColumnHeader);
        ASSERT_EQ(header.size(), 2u);
        EXPECT_NEAR(header[1]->rect.left(), header[0]->rect.right(), 0.01);
    }
}

TEST_F(PrintFixture, AFieldLeftAtTheDefaultWidthPrintsAsWideAsTheGridShowsIt)
{
    // Fields read from a query keep display width 0 ("default"): they print as
    // the grid shows them, never zero wide.
    db::Dataset lines;
    // Worked through in characters of 7 units: 货号 needs 2×2+2 = 6 and is raised to 8, giving 56.
    // 日期 also needs 6 but a date gets 10, giving 70. 客户订单编号 needs 6×2+2 = 14, giving 98. Qty has
    // its own width of 6, giving 42.
    const struct {
        const char* name;
        db::FieldType type;
        const char* label;
        int displayWidth;
        int printed; // units
    } cases[] = {
        { "GoodsNO", db::FieldType::String, "货号", 0, 8 * 7 },              // title shorter than 8 characters
        { "BillDate", db::FieldType::DateTime, "日期", 0, 10 * 7 },          // a date at least 10
        { "CustomerOrder", db::FieldType::String, "客户订单编号", 0, 14 * 7 }, // the title, 2 a Chinese character, and 2 more
        { "Qty", db::FieldType::Float, "数量", 6, 6 * 7 },                   // a width given is kept
    };
    for (const auto& c : cases) {
        db::FieldDef& f = lines.addField(QLatin1String(c.name), c.type);
        f.displayLabel = QString::fromUtf8(c.label);
        f.displayWidth = c.displayWidth;
    }
    lines.createDataset();
    lines.append();
    lines.setValue(QStringLiteral("GoodsNO"), QStringLiteral("G1"));
    lines.post();
    dm.print.dsPrintItem = &lines;

    const auto header = print().texts(0, BandType::ColumnHeader);
    // The loop below pairs heading i with case i, so the counts must agree before cases is
    // indexed.
    ASSERT_EQ(header.size(), std::size(cases));
    for (size_t i = 0; i < header.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NEAR(header[i]->rect.width(), cases[i].printed, 0.01);
    }
}

TEST_F(PrintFixture, TitleLanguage)
{
    addLines(1);
    // A number and comma in front, as in "100,COMPANY", fix the width of a cell. Text in square
    // brackets is literal, SPACE leaves a gap, and braces join their parts into one cell. 1TSCount
    // is 1 although there are two lines, 1TS_0 and 1TS_1: it gives the last index, not the number
    // of lines.
    writeDat({ { "ATS_0", "100,COMPANY+SPACE(20)+[Tel:]+Phone" },
               { "BTS_0", "{[No.]+BillNO}" },
               { "1TSCount", "1" },
               { "1TS_0", "LINE(2;0)" },
               { "1TS_1", "[第]+PAGE" } });
    const PreparedReport& r = print();
    // Left and top margins, 8 mm and 5 mm, to be taken off the prepared positions.
    const double ox = 8 * kUnitsPerMM, oy = 5 * kUnitsPerMM;
    const PreparedItem* company = itemWithText(r, 0, BandType::PageHeader, dm.CompanyName);
    const PreparedItem* tel = itemWithText(r, 0, BandType::PageHeader, QStringLiteral("Tel:"));
    const PreparedItem* phone = itemWithText(r, 0, BandType::PageHeader, QStringLiteral("0577-8888"));
    ASSERT_TRUE(company && tel && phone);
    EXPECT_NEAR(company->rect.left() - ox, 0, 0.01);
    EXPECT_NEAR(company->rect.width(), 100, 0.01);    // fixed cell
    EXPECT_NEAR(tel->rect.left() - ox, 120, 0.01);    // after the 20-unit gap
    // The literal has no width of its own and takes 65 units, so the phone starts at 120 + 65 =
    // 185.
    EXPECT_NEAR(phone->rect.left() - ox, 185, 0.01);
    EXPECT_EQ(company->vAlign, VAlign::Center);
    EXPECT_FALSE(company->wordWrap);
    // The group is one cell holding the literal and the master field.
    EXPECT_TRUE(itemWithText(r, 0, BandType::PageHeader, QStringLiteral("No.XS2612-001")));
    // The rule: thickness 2, 65 long, one unit under the line's top; the next
    // header line starts 3 units lower.
    const PreparedItem* rule = nullptr;
    // Rules are not text, so itemWithText can't find them and the page's items are searched by
    // kind. The settings draw a single LINE, so keeping the last match is enough.
    for (const auto& it : r.pages[0].items)
        if (it.kind == PreparedItem::Line)
            rule = &it;
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->frame.width, 2);
    // The second argument of LINE(2;0) is 0, and the rule then comes out 65 long, the same as a
    // cell without a width.
    EXPECT_NEAR(rule->rect.width(), 65, 0.01);
    // 22 + 20 = 42 is the top of the rule's line. The rule itself lies at 43 and the next header
    // line starts at 45, which is the thickness of 2 plus 1.
    const double ruleLineTop = 22 + 20;   // under the company and report titles
    EXPECT_NEAR(rule->rect.top() - oy, ruleLineTop + 1, 0.01);
    // PAGE prints the page and the page count as an item of its own, apart from the literal in
    // front of it.
    const PreparedItem* page = itemWithText(r, 0, BandType::PageHeader, QStringLiteral("1/1"));
    ASSERT_TRUE(page);
    EXPECT_NEAR(page->rect.top() - oy, ruleLineTop + 3, 0.01);
}

TEST_F(PrintFixture, TitleNumbersThatAreNotWholeNumbersEndThePrint)
{
    // The settings go to .tmp because a preview started from the setup reads that file in place of
    // .dat. The x in SPACE(x) is the number that can't be read.
    writeDat({ { "1TS_0", "SPACE(x)+[a]" } }, QStringLiteral(".tmp"));
    dm.print.PreviewFromSetup = true;
    EXPECT_THROW(printing::PrintGridReport(dm, true), PrintError);
    // A failed preview still ends the setup's preview: the next print reads .dat.
    EXPECT_FALSE(dm.print.PreviewFromSetup);
    // The temporary settings are removed even though the print threw, so they can't be picked up
    // by a later preview.
    EXPECT_FALSE(QFile::exists(file(".tmp")));
}

TEST_F(PrintFixture, PageSumsAndTotalsOverThreePages)
{
    // Line n has quantity n, so the total is 120 × 121 / 2 = 7260, and 120 lines are enough to
    // fill three pages.
    addLines(120);
    // The third column is switched off with IsPrint and must appear in no band. The blanks around
    // SUM/2 are deliberate input: the expression has to work with them. The /2 sets two decimals,
    // as in 7260.00.
    writeDat({ { "ColCount", "3" }, { "isColumnFooter", "1" }, { "IsPrintExpr", "1" },
               { "2TSCount", "0" }, { "2TS_0", "Page" },
               { "1_DispName", "货号" }, { "1_FieldName", "ProductNO" }, { "1_IsPrint", "True" }, { "1_Width", "80" },
               { "1_Expr", "[合计]/2" },
               { "2_DispName", "数量" }, { "2_FieldName", "Qty" }, { "2_IsPrint", "True" }, { "2_Width", "60" },
               { "2_Kind", "1" }, { "2_Expr", " SUM/2 " }, { "2_Align", "右对齐" },
               { "3_DispName", "金额" }, { "3_FieldName", "Qty" }, { "3_IsPrint", "False" } });
    const PreparedReport& r = print();
    ASSERT_EQ(r.pages.size(), 3u);
    double total = 0;
    int rows = 0;
    for (int p = 0; p < 3; ++p) {
        double pageSum = 0;
        // Only two columns print, and product numbers start with P. Counting those counts the
        // rows, and every other cell is a quantity.
        for (const PreparedItem* it : r.texts(p, BandType::MasterData))
            if (it->text.startsWith(QLatin1Char('P')))
                ++rows;
        for (const PreparedItem* it : r.texts(p, BandType::MasterData))
            if (!it->text.startsWith(QLatin1Char('P')))
                pageSum += it->text.toDouble();
        total += pageSum;
        // The expected sum is added up from the cells found on this same page, so a page sum that
        // ran on from the page before would fail from the second page onwards.
        EXPECT_EQ(r.rowTexts(p, BandType::ColumnFooter), (QStringList{ "页计", QString::number(pageSum, 'f', 2) })) << p;
        // The footer was written as "Page" and the title test uses "PAGE"; both give the page and
        // the page count.
        EXPECT_EQ(r.rowTexts(p, BandType::PageFooter), QStringList{ QStringLiteral("%1/3").arg(p + 1) });
        EXPECT_EQ(r.rowTexts(p, BandType::ColumnHeader), (QStringList{ "货号", "数量" })) << "header on every page";
    }
    EXPECT_EQ(rows, 120);
    // Exact comparison is fine here, since whole numbers of this size are held exactly in a
    // double.
    EXPECT_EQ(total, 120 * 121 / 2);
    EXPECT_EQ(r.rowTexts(2, BandType::ReportSummary), (QStringList{ "合计", "7260.00" }));
    // The grand total belongs to the last page only, while the page sums stand on each.
    EXPECT_TRUE(r.rowTexts(0, BandType::ReportSummary).isEmpty());
    // Data keeps its own format ("%2.2f") and alignment.
    EXPECT_EQ(r.rowTexts(0, BandType::MasterData, 0), (QStringList{ "P001", "1.00" }));
}

// The total of a column left blank on every line (a requirement figure of a
// purchase order typed by hand) is blank as its cells are, not 0; a column
// with figures on some lines sums those.
TEST_F(PrintFixture, TheTotalOfAColumnBlankOnEveryLineIsBlank)
{
    addLines(2);
    for (lines.first(); !lines.eof(); lines.next()) {
        lines.edit();
        // An empty QVariant stores no value at all, which is different from 0. Size01 ends up
        // blank on both lines, Size02 blank on the first and 4 on the second.
        lines.setValue(QStringLiteral("Size01"), QVariant());
        lines.setValue(QStringLiteral("Size02"), lines.recNo() == 1 ? QVariant() : QVariant(4.0));
        lines.post();
        // Leaves the loop on the last line itself, so next() is never called from there.
        if (lines.recNo() == lines.recordCount())
            break;
    }
    writeDat({ { "ColCount", "3" }, { "IsPrintExpr", "1" },
               { "1_DispName", "货号" }, { "1_FieldName", "ProductNO" }, { "1_IsPrint", "True" }, { "1_Width", "80" },
               { "1_Expr", "[合计]" },
               { "2_DispName", "需求量" }, { "2_FieldName", "Size01" }, { "2_IsPrint", "True" }, { "2_Width", "60" },
               { "2_Kind", "1" }, { "2_Expr", "SUM" }, { "2_Align", "右对齐" },
               { "3_DispName", "数量" }, { "3_FieldName", "Size02" }, { "3_IsPrint", "True" }, { "3_Width", "60" },
               { "3_Kind", "1" }, { "3_Expr", "SUM" }, { "3_Align", "右对齐" } });
    const PreparedReport& r = print();
    // SUM without a number of decimals prints 4, not 4.00. The blank column keeps its cell in the
    // row, as an empty text between the label and the 4.
    EXPECT_EQ(r.rowTexts(0, BandType::ReportSummary), (QStringList{ "合计", "", "4" }));
}

TEST_F(PrintFixture, SizeMarkerPlacesSizeColumnsAndBlankOnesUpToTheLeastCount)
{
    addLines(2);
    dm.print.SizeColumnAlign = QStringLiteral("左对齐");
    // Each entry reads field/heading/width and ends with a comma, so i = 1 gives Size01 under
    // heading 34 and i = 7 gives Size07 under 40. Appending relies on the list being empty to
    // begin with.
    for (int i = 1; i <= 7; ++i)
        dm.print.PrintSizeList += QStringLiteral("Size0%1/%2/28/,").arg(i).arg(33 + i);
    // The column called size prints nothing itself. It marks where the size columns go, and its
    // /10 asks for at least ten of them: the seven listed plus three blank ones.
    writeDat({ { "ColCount", "3" }, { "IsPrintExpr", "1" },
               { "1_DispName", "货号" }, { "1_FieldName", "ProductNO" }, { "1_IsPrint", "True" }, { "1_Width", "80" },
               { "2_DispName", "size" }, { "2_IsPrint", "True" }, { "2_Expr", "/10" },
               { "3_DispName", "数量" }, { "3_FieldName", "Qty" }, { "3_IsPrint", "True" }, { "3_Width", "50" } });
    const PreparedReport& r = print();
    const auto header = r.texts(0, BandType::ColumnHeader);
    ASSERT_EQ(header.size(), 1u + 10u + 1u);
    EXPECT_EQ(header[1]->text, "34");
    EXPECT_EQ(header[7]->text, "40");
    EXPECT_NEAR(header[1]->rect.width(), 29, 0.01);       // list width + 1
    // Blank columns have no list entry to take a width from and come out 24 wide, against 29 for
    // the real ones.
    for (int i = 8; i <= 10; ++i) {
        EXPECT_EQ(header[i]->text, QString());
        EXPECT_NEAR(header[i]->rect.width(), 24, 0.01);
    }
    EXPECT_EQ(header[11]->text, "数量");
    // Skipping the product number leaves eight cells: the seven sizes and the first blank column,
    // which stays empty in the data too.
    EXPECT_EQ(r.rowTexts(0, BandType::MasterData, 1).mid(1, 8),
              (QStringList{ "1", "2", "3", "4", "5", "6", "7", "" }));
    EXPECT_EQ(r.texts(0, BandType::MasterData)[1]->hAlign, HAlign::Left);
    // Each size column sums itself in the totals row; its alignment follows.
    EXPECT_EQ(r.rowTexts(0, BandType::ReportSummary).mid(1, 3), (QStringList{ "2", "4", "6" }));
    EXPECT_EQ(r.texts(0, BandType::ReportSummary)[1]->hAlign, HAlign::Left);
    // The list serves one print only; whoever prints again has to fill it again.
    EXPECT_TRUE(dm.print.PrintSizeList.isEmpty());        // consumed by the print
}

TEST_F(PrintFixture, SpecialLayoutRaisesRowsAndWidensSizes)
{
    addLines(1);
    // The width x is not a number on purpose, to reach the fallback of 30.
    dm.print.PrintSizeList = QStringLiteral("Size01/34/x/,");
    {
        // The block ends the life of the settings object before the print reads the same file.
        db::IniFile ini(file(QStringLiteral("_特殊.txt")));
        ini.writeInteger(QStringLiteral("PrintAdd"), QStringLiteral("AddHeight"), 6);
        ini.writeInteger(QStringLiteral("PrintAdd"), QStringLiteral("SizeAddWidth"), 4);
        ini.writeString(QStringLiteral("PrintFont"), QStringLiteral("DataFontName"), QStringLiteral("宋体"));
    }
    // No size marker and no width are given, so the size column goes after the last column and the
    // product column takes the default width.
    writeDat({ { "ColCount", "1" }, { "1_DispName", "货号" }, { "1_FieldName", "ProductNO" }, { "1_IsPrint", "True" } });
    const PreparedReport& r = print();
    const auto header = r.texts(0, BandType::ColumnHeader);
    ASSERT_EQ(header.size(), 2u);
    EXPECT_NEAR(header[0]->rect.height(), 28, 0.01);
    EXPECT_NEAR(header[0]->rect.width(), 10, 0.01);       // the layout's default width
    // 30 for the unreadable width, 4 from SizeAddWidth and the 1 that each size column gets make
    // 35.
    EXPECT_NEAR(header[1]->rect.width(), 30 + 4 + 1, 0.01);  // size appended, bad width counts 30
    // AddHeight raises data rows as well as the heading: 26 and 28 each include the 6 units.
    EXPECT_NEAR(r.texts(0, BandType::MasterData)[0]->rect.height(), 26, 0.01);
    EXPECT_EQ(r.texts(0, BandType::MasterData)[0]->font.name, QStringLiteral("宋体"));
}

TEST_F(PrintFixture, TemplateWinsOverSettingsAndGetsCompanyAndSizes)
{
    addLines(2);
    // Settings exist beside the template, so the test shows which of the two wins and not merely
    // that a template works.
    writeDat({ { "ColCount", "0" } });
    Report t;
    ReportPage page;
    Band& header = page.addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 40);
    ReportObject company;
    // The object has no text of its own; the print fills in the company by the object's name.
    company.name = QStringLiteral("COMPANY");
    company.width = 200;
    company.height = 20;
    header.objects.push_back(company);
    Band& data = page.addBand(BandType::MasterData, QStringLiteral("MasterData1"), 20);
    data.dataSet = QStringLiteral("frxDBDetail");
    // push_back has stored a copy in the header, so company can go on serving as a pattern for the
    // size and for the fields below.
    ReportObject size = company;
    // Filled by name as well: dsMemo1 receives the first entry of PrintSizeList, here Size03,
    // which holds 3.
    size.name = QStringLiteral("dsMemo1");
    data.objects.push_back(size);
    ReportObject amount = company;
    amount.name = QStringLiteral("Memo9");
    amount.text = QStringLiteral("[MoneyToCn(<frxDBDetail.\"Qty\"> * 100)]");
    data.objects.push_back(amount);
    // The page is copied into the report, so its bands have to be complete by now.
    t.pages.push_back(page);
    ASSERT_TRUE(saveFr3File(file(QStringLiteral(".fr3")), t));
    dm.print.PrintSizeList = QStringLiteral("Size03/36/28/,");

    const PreparedReport& r = print();
    EXPECT_TRUE(itemWithText(r, 0, BandType::PageHeader, dm.CompanyName));
    // The second line has quantity 2, so the amount is 2 × 100 = 200, written out as 贰佰元整.
    EXPECT_EQ(r.rowTexts(0, BandType::MasterData, 1), (QStringList{ "3", "贰佰元整" }));
    // The template defines no column heading, so any item in that band would come from the built
    // layout.
    EXPECT_TRUE(r.texts(0, BandType::ColumnHeader).empty());
}

// A memo nested far deeper than any real one (a damaged or hostile
// template) ends the print with a message instead of taking the program down;
// ordinary nesting still evaluates.
TEST_F(PrintFixture, DeeplyNestedMemoEndsThePrintAsADamagedTemplate)
{
    addLines(1);
    writeDat({ { "ColCount", "0" } });
    // Far above the limit of 200 levels that the message names.
    const int deep = 30000;
    // Four ways to nest: brackets, signs, a long chain of additions and calls within calls. An
    // empty second value means the print must fail. The last entry is the counter-check: (1+2) ×
    // -(3) = -9 has to print.
    const QList<QPair<QString, QString>> memos = {
        { QString(deep, QLatin1Char('(')) + QLatin1Char('1') + QString(deep, QLatin1Char(')')), {} },
        { QString(deep, QLatin1Char('-')) + QLatin1Char('1'), {} },
        { QStringLiteral("1+").repeated(deep) + QLatin1Char('1'), {} },
        { QStringLiteral("MoneyToCn(").repeated(deep) + QLatin1Char('1') + QString(deep, QLatin1Char(')')), {} },
        { QStringLiteral("((1+2)*-(3))"), QStringLiteral("-9") },
    };
    for (const auto& [expr, printed] : memos) {
        SCOPED_TRACE(expr.left(20).toStdString());
        Report t;
        ReportPage page;
        Band& data = page.addBand(BandType::MasterData, QStringLiteral("MasterData1"), 20);
        data.dataSet = QStringLiteral("frxDBDetail");
        ReportObject memo;
        memo.name = QStringLiteral("Memo1");
        memo.width = 200;
        memo.height = 20;
        memo.text = QLatin1Char('[') + expr + QLatin1Char(']');
        data.objects.push_back(memo);
        t.pages.push_back(page);
        // Each pass overwrites the same template file, so a print sees the memo of its own pass.
        ASSERT_TRUE(saveFr3File(file(QStringLiteral(".fr3")), t));
        if (printed.isEmpty()) {
            try {
                print();
                // Records the failure without leaving the test, so the remaining expressions are
                // still tried.
                ADD_FAILURE() << "the print went on";
            } catch (const PrintError& e) {
                // Only the beginning is compared, which leaves the message free to go on with
                // details.
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("报表模板已损坏：表达式的嵌套超过 200 层"))) << e.what();
            }
        } else {
            EXPECT_EQ(print().rowTexts(0, BandType::MasterData, 0), QStringList{ printed });
        }
    }
}

TEST_F(PrintFixture, ReportFilesAreFoundWhateverTheCaseOfTheirNames)
{
    addLines(1);
    // Settings written as "N.DAT" give the built layout its columns.
    dm.form.ReportName = QStringLiteral("送货单");
    // ReportName is changed before this because the file is named after it. The upper-case
    // extension is the point, as the other tests write .dat.
    writeDat({ { "ColCount", "1" }, { "1_DispName", "大写设置" }, { "1_FieldName", "ProductNO" }, { "1_IsPrint", "True" },
               { "1_Width", "80" } },
              QStringLiteral(".DAT"));
    EXPECT_EQ(print().rowTexts(0, BandType::ColumnHeader), QStringList{ QStringLiteral("大写设置") });

    // A menu entry made from "X.FR3" prints that template.
    dm.form.ReportName = QStringLiteral("X");
    Report t;
    ReportPage page;
    Band& header = page.addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 40);
    ReportObject mark;
    mark.name = QStringLiteral("Memo1");
    mark.text = QStringLiteral("模板");
    mark.width = 100;
    mark.height = 20;
    header.objects.push_back(mark);
    t.pages.push_back(page);
    // ReportName is X by now, so this saves X.FR3, the very name the menu listing and the print
    // must both find.
    ASSERT_TRUE(saveFr3File(file(QStringLiteral(".FR3")), t));
    QStringList menu;
    // The listing returns names without their extension, ready to be used as a report name. The
    // .DAT file written above must not appear in it.
    core::ListFilesByExt(dm.AppPath + QStringLiteral("PrintSet"), menu, QStringLiteral(".FR3"));
    EXPECT_EQ(menu, QStringList{ QStringLiteral("X") });
    EXPECT_TRUE(itemWithText(print(), 0, BandType::PageHeader, QStringLiteral("模板")));
}

TEST_F(PrintFixture, SubDetailBandPrintsEachDetailRowsOwnRowsUnderIt)
{
    addLines(3);
    // The processes of the current line, reloaded as the lines scroll.
    db::Dataset processes;
    processes.addField(QStringLiteral("Process"), db::FieldType::String, 20);
    processes.createDataset();
    // P003 is left out on purpose: value() then gives an empty list, so the third line has no rows
    // beneath it.
    const QHash<QString, QStringList> byProduct = { { "P001", { "裁断", "针车" } }, { "P002", { "成型" } } };
    // Emptied first on each scroll, or the processes of earlier lines would pile up. The handler
    // refers to locals of this test while lines belongs to the fixture, hence the reset at the
    // end.
    lines.afterScroll = [&](db::Dataset& d) {
        processes.emptyDataset();
        for (const QString& p : byProduct.value(d.asString(QStringLiteral("ProductNO")))) {
            processes.append();
            processes.setValue(QStringLiteral("Process"), p);
            processes.post();
        }
    };
    // Set after the handler, so that this scroll already loads the rows of P002. It also puts the
    // cursor somewhere other than the first or last line, where a print that fails to restore it
    // would be noticed.
    lines.setRecNo(2);
    printing::setSubDetail(dm, &processes);

    Report t;
    ReportPage page;
    ReportObject memo;
    memo.width = 100;
    memo.height = 20;
    Band& data = page.addBand(BandType::MasterData, QStringLiteral("MasterData1"), 20);
    data.dataSet = QStringLiteral("frxDBDetail");
    memo.text = QStringLiteral("[frxDBDetail.\"ProductNO\"]");
    data.objects.push_back(memo);
    Band& sub = page.addBand(BandType::DetailData, QStringLiteral("DetailData1"), 18);
    // This name ties the band to the dataset given to setSubDetail, as frxDBDetail ties the band
    // above to the lines.
    sub.dataSet = QStringLiteral("frxDBSubDetail");
    // The same memo is used again with another text; the first band holds its own copy.
    memo.text = QStringLiteral("[frxDBSubDetail.\"Process\"]");
    sub.objects.push_back(memo);
    t.pages.push_back(page);
    ASSERT_TRUE(saveFr3File(file(QStringLiteral(".fr3")), t));

    const PreparedReport& r = print();
    // The last argument is the index of the detail line, so the band's rows are grouped by the
    // line they belong to.
    EXPECT_EQ(r.rowTexts(0, BandType::DetailData, 0), (QStringList{ "裁断", "针车" }));
    EXPECT_EQ(r.rowTexts(0, BandType::DetailData, 1), QStringList{ "成型" });
    EXPECT_TRUE(r.rowTexts(0, BandType::DetailData, 2).isEmpty());
    // Each line's processes lie between it and the next line.
    const PreparedItem* second = itemWithText(r, 0, BandType::MasterData, QStringLiteral("P002"));
    const PreparedItem* lastOfFirst = itemWithText(r, 0, BandType::DetailData, QStringLiteral("针车"));
    const PreparedItem* ofSecond = itemWithText(r, 0, BandType::DetailData, QStringLiteral("成型"));
    ASSERT_TRUE(second && lastOfFirst && ofSecond);
    // Only tops are compared: the last process of P001 lies above P002, and the process of P002
    // below it.
    EXPECT_LT(lastOfFirst->rect.top(), second->rect.top());
    EXPECT_GT(ofSecond->rect.top(), second->rect.top());
    // The lines are where the user left them.
    EXPECT_EQ(lines.recNo(), 2);
    // Detaches the local dataset and handler from the fixture's objects, which outlive this test
    // body.
    printing::setSubDetail(dm, nullptr);
    lines.afterScroll = nullptr;
}

TEST_F(PrintFixture, UnsafeReportNamesNeverBecomeFileNames)
{
    // Covers both kinds of slash, a climb in the middle of a name and the bare parent folder,
    // since the name becomes part of a path.
    for (const QString& name : { QStringLiteral("../Setting"), QStringLiteral("a/b"), QStringLiteral("a\\..\\b"), QStringLiteral("..") }) {
        dm.form.ReportName = name;
        EXPECT_THROW(printing::PrintGridReport(dm, true), PrintError) << name.toStdString();
    }
    // The counter-check: Chinese text, an underscore and brackets are ordinary in report names and
    // must stay allowed.
    EXPECT_TRUE(isSafeReportName(QStringLiteral("销售订单_无尺码(明细)")));
}

TEST_F(PrintFixture, PdfOfABuiltReport)
{
    addLines(30);
    writeDat({ { "isColumnFooter", "1" }, { "IsPrintExpr", "1" }, { "ColCount", "3" },
               { "1TSCount", "0" }, { "1TS_0", "[单号：]+BillNO+SPACE(60)+[电话：]+Phone" },
               { "2TS_0", "SPACE(300)+[第 ]+PAGE" },
               { "1_DispName", "货号" }, { "1_FieldName", "ProductNO" }, { "1_IsPrint", "True" }, { "1_Width", "120" },
               { "1_Expr", "[合计]" },
               { "2_DispName", "数量" }, { "2_FieldName", "Qty" }, { "2_IsPrint", "True" }, { "2_Width", "80" },
               { "2_Kind", "1" }, { "2_Expr", "SUM/2" }, { "2_Align", "右对齐" },
               { "3_DispName", "加急" }, { "3_FieldName", "IsUrgent" }, { "3_IsPrint", "True" }, { "3_Width", "50" },
               { "3_Kind", "3" }, { "3_Expr", "/×,√" }, { "3_Align", "居中" } });
    const PreparedReport& r = print();
    // Setting ERP_PRINT_PDF keeps the file at a place of one's choosing, to look at it; otherwise
    // it goes under the test's AppPath.
    const QString pdf = qEnvironmentVariable("ERP_PRINT_PDF", dm.AppPath + QStringLiteral("report.pdf"));
    ASSERT_TRUE(exportPdf(r, pdf));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PDF begins with %PDF and a version, so this proves the kind of file written and says
    // nothing about the layout on it.
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

// A code the window shows through a whole-number mask ("0000": customer 1
// as 0001, "#,##0": 12,345) prints as the window shows it, whichever way
// the list's columns are laid out.
TEST_F(PrintFixture, ACodeColumnPrintsAsTheWindowShowsIt)
{
    db::Dataset list;
    for (const auto& [name, type, label, mask] :
         { std::tuple{ "CustomerNO", db::FieldType::Integer, "客户编号", "0000" },
           std::tuple{ "Pairs", db::FieldType::Integer, "双数", "#,##0" },
           std::tuple{ "Customer", db::FieldType::String, "客户名称", "" } }) {
        db::FieldDef& f = list.addField(QLatin1String(name), type);
        f.displayLabel = QString::fromUtf8(label);
        f.displayWidth = 10;
        f.displayFormat = QLatin1String(mask);
    }
    list.createDataset();
    list.append();
    list.setValue(QStringLiteral("CustomerNO"), 1);
    list.setValue(QStringLiteral("Pairs"), 12345);
    list.setValue(QStringLiteral("Customer"), QStringLiteral("华南鞋业"));
    list.post();
    dm.print.dsPrintItem = &list;
    // The expected texts are taken from the dataset, as the window would show them, so the print
    // is held to the window and not to a second list.
    const QStringList shown{ list.displayText(0, 0), list.displayText(0, 1), list.displayText(0, 2) };
    // Makes sure the masks really act, 1 as 0001 and 12345 as 12,345. Otherwise two unformatted
    // texts could agree and the test would pass for nothing.
    ASSERT_EQ(shown, (QStringList{ "0001", "12,345", "华南鞋业" }));

    // Again the pass without settings comes first, as the file written in the second stays.
    for (bool stored : { false, true }) {
        SCOPED_TRACE(stored ? "columns of the print settings" : "columns of the dataset");
        if (stored)
            writeDat({ { "ColCount", "3" },
                       { "1_DispName", "客户编号" }, { "1_FieldName", "CustomerNO" }, { "1_IsPrint", "True" }, { "1_Width", "70" },
                       { "2_DispName", "双数" }, { "2_FieldName", "Pairs" }, { "2_IsPrint", "True" }, { "2_Width", "70" },
                       { "3_DispName", "客户名称" }, { "3_FieldName", "Customer" }, { "3_IsPrint", "True" }, { "3_Width", "70" } });
        EXPECT_EQ(print().rowTexts(0, BandType::MasterData, 0), shown);
    }
}

// A list too wide for a portrait page prints turned; the company and the
// report title, set a gap in from the left for the portrait page, stand
// over the middle of the table there too.
TEST_F(PrintFixture, OnATurnedPageTheTitlesStandOverTheMiddleOfTheTable)
{
    db::Dataset list;
    for (int i = 1; i <= 8; ++i) {
        db::FieldDef& f = list.addField(QStringLiteral("Col%1").arg(i), db::FieldType::String, 30);
        f.displayLabel = QStringLiteral("列%1").arg(i);
        f.displayWidth = 10;
    }
    list.createDataset();
    list.append();
    // Sixteen characters in columns of display width 10, so the text is longer than the width each
    // field asks for.
    for (int i = 1; i <= 8; ++i)
        list.setValue(QStringLiteral("Col%1").arg(i), QStringLiteral("ABCDEFGHIJKLMNOP"));
    list.post();
    dm.print.dsPrintItem = &list;
    const PreparedReport& r = print();
    ASSERT_FALSE(r.pages.empty());
    // A page wider than high is a turned one. Asserted, because on a portrait page the checks
    // below would not apply.
    ASSERT_GT(r.pages[0].width, r.pages[0].height);
    const auto header = r.texts(0, BandType::ColumnHeader);
    ASSERT_EQ(header.size(), 8u);
    // Half way between the left edge of the first heading and the right edge of the last, so it is
    // the table's middle and not the paper's.
    const double middle = (header.front()->rect.left() + header.back()->rect.right()) / 2;
    for (const QString& title : { dm.CompanyName, dm.form.ReportName }) {
        SCOPED_TRACE(title.toStdString());
        const PreparedItem* item = itemWithText(r, 0, BandType::PageHeader, title);
        ASSERT_TRUE(item);
        EXPECT_NEAR(item->rect.center().x(), middle, 1);
        // The cell being centred is not enough: text set to the left inside it would still look
        // off the middle.
        EXPECT_EQ(item->hAlign, HAlign::Center);
    }
}
