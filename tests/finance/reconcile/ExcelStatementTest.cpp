// The customer statement: cells and hidden ranges of both layouts, a
// template written here with libxlsxwriter filled and read back with libzip,
// and the window's print on the cross-table tab.

#include "finance/ExcelStatement.h"
#include "finance/ReceiveCheck.h"
#include "fixtures/FinanceDb.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QXmlStreamReader>
#include <memory>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

using finance::LayoutStatement;
using finance::StatementLayout;
using finance::StatementLine;
using finance::StatementWindow;

// Gives an invalid QVariant when nothing was written at that place, which the transposed test uses
// to tell a missing total from a zero. Rows and columns count from 1, as in Excel.
QVariant cellAt(const StatementLayout& l, int row, int column)
{
    QVariant v;
    for (const finance::StatementCell& c : l.cells)
        if (c.row == row && c.column == column)
            v = c.value;   // the last write counts
    return v;
}

// The product number is the text before the first space, so "A100 宽" gives "A100"; a text without
// a space is its own number.
StatementLine line(const char* product, double price, int day, double qty)
{
    StatementLine l;
    l.productText = QString::fromUtf8(product);
    l.productNO = QString::fromUtf8(product).section(QLatin1Char(' '), 0, 0);
    l.unit = QStringLiteral("双");
    l.price = price;
    l.day = day;
    l.qty = qty;
    return l;
}

// Customer and delivery place are the same here, which keeps the delivery place out of the second
// title line. A test that wants it shown changes place in a copy.
const finance::StatementHeading kHeading{ QStringLiteral("青石鞋业"), QStringLiteral("华南"), QStringLiteral("华南"),
                                          QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29") };

TEST(ExcelStatementLayout, ColumnNames)
{
    // Column letters count in base 26 without a zero digit: 27 is 1*26+1, so AA, and 256 is
    // 9*26+22, so IV. The cases sit on both sides of the step from one letter to two.
    const std::pair<int, const char*> cases[] = { { 1, "A" }, { 26, "Z" }, { 27, "AA" }, { 52, "AZ" }, { 256, "IV" }, { 255, "IU" } };
    for (const auto& [n, name] : cases)
        EXPECT_EQ(finance::ExcelColumnName(n), QLatin1String(name)) << n;
}

TEST(ExcelStatementLayout, NormalLayoutSumsADayAndGivesEachPriceItsRow)
{
    // The first two lines share product, price and day and must merge. The third has the same
    // product at another price and must not.
    const QList<StatementLine> lines = { line("A100 宽", 10, 3, 10), line("A100 宽", 10, 3, 5), line("A100 宽", 12, 5, 2),
                                         line("B200", 8, 20, 1) };
    const StatementLayout l = LayoutStatement(lines, { 3, 5, 20 }, kHeading, false, StatementWindow::ByBill, true);
    EXPECT_EQ(cellAt(l, 1, 2).toString(), QStringLiteral("青石鞋业 对账单"));
    // The customer is its own delivery place: no 交货点.
    EXPECT_EQ(cellAt(l, 2, 2).toString(), QStringLiteral("客户:华南              日期:2024-02-01至2024-02-29"));
    EXPECT_EQ(cellAt(l, 3, 3).toDouble(), 3);    // C3
    EXPECT_EQ(cellAt(l, 3, 4).toDouble(), 5);    // D3
    EXPECT_EQ(cellAt(l, 3, 5).toDouble(), 20);   // E3
    // This counts product and price pairs, not distinct products: A100 at 10, A100 at 12 and B200
    // make 3, in rows 4 to 6.
    EXPECT_EQ(l.products, 3);
    EXPECT_EQ(cellAt(l, 4, 1).toString(), QStringLiteral("A100 宽"));
    EXPECT_EQ(cellAt(l, 4, 3).toDouble(), 15);   // one day's lines summed, no "10+5" here
    // Column 35 is AI, which holds the price, to the right of the 31 day columns C to AG.
    EXPECT_EQ(cellAt(l, 4, 35).toString(), QStringLiteral("10"));
    EXPECT_EQ(cellAt(l, 5, 4).toDouble(), 2);    // the second price, its own row
    EXPECT_EQ(cellAt(l, 5, 35).toString(), QStringLiteral("12"));
    EXPECT_EQ(cellAt(l, 6, 5).toDouble(), 1);
    // Days are packed from C in list order, not placed by day number. Three days fill C to E, so
    // the rest of the day columns, F to AG, are hidden.
    EXPECT_EQ(l.hiddenColumns, QStringList{ "F:AG" });
    // Three product rows from row 4 end at row 6, so hiding starts at row 7 and runs to row 830.
    EXPECT_EQ(l.hiddenRows, QStringList{ "A7:A830" });

    finance::StatementHeading other = kHeading;
    other.place = QStringLiteral("广州仓");
    const StatementLayout l2 = LayoutStatement(lines, { 3, 5, 20 }, other, false, StatementWindow::ByBill, false);
    EXPECT_TRUE(cellAt(l2, 2, 2).toString().contains(QStringLiteral("              交货点:广州仓")));
}

TEST(ExcelStatementLayout, TransposedLayoutShowsHowADayIsMadeUpOnlyWhenAsked)
{
    const QList<StatementLine> lines = { line("A100", 10, 3, 10), line("A100", 10, 3, 5), line("A100", 10, 5, 2) };
    struct Case {
        StatementWindow window;
        bool showMX;
        QVariant day3;
        bool totals;
    };
    // Joining the quantities as "10+5" needs both the bill window and showMX. That case also
    // writes the totals in row 38; in the other two the day cell is the number 15 and row 38 stays
    // unwritten.
    const Case cases[] = {
        { StatementWindow::ByBill, true, QStringLiteral("10+5"), true },
        { StatementWindow::ByBill, false, 15.0, false },
        { StatementWindow::ByQuantity, true, 15.0, false },
    };
    for (const Case& c : cases) {
        const StatementLayout l = LayoutStatement(lines, { 3, 5 }, kHeading, true, c.window, c.showMX);
        EXPECT_EQ(cellAt(l, 7, 1).toDouble(), 3);   // day rows from row 7
        EXPECT_EQ(cellAt(l, 3, 2).toString(), QStringLiteral("A100"));
        // Row 39 holds the price in this layout, below the day rows and the total in row 38.
        EXPECT_EQ(cellAt(l, 39, 2).toDouble(), 10);
        EXPECT_EQ(cellAt(l, 7, 2), c.day3);
        EXPECT_EQ(cellAt(l, 38, 2).isValid(), c.totals);
        // All days of the product: 10 + 5 + 2.
        if (c.totals)
            EXPECT_EQ(cellAt(l, 38, 2).toDouble(), 17);
        // There is room for 31 days in rows 7 to 37. Two days take rows 7 and 8, so 9 to 37 are
        // hidden.
        EXPECT_EQ(l.hiddenRows, QStringList{ "A9:A37" });
    }
    QList<StatementLine> ten;
    for (int i = 0; i < 10; ++i)
        ten << line(QByteArray("P").append(QByteArray::number(i)).constData(), 1, 1, 1);
    // Ten products fill B to K, but hiding starts only at T, so the empty columns L to S stay
    // visible.
    EXPECT_EQ(LayoutStatement(ten, { 1 }, kHeading, true, StatementWindow::ByBill, false).hiddenColumns,
              QStringList{ "T:IU" });
}

TEST(ExcelStatementLayout, EveryProductIsWrittenPastTheOldLimit)
{
    QList<StatementLine> many;
    // Each quantity is the product's position, so finding 300 in the last place proves that no
    // product was dropped or shifted on the way.
    for (int i = 0; i < 300; ++i)
        many << line(QByteArray("P").append(QByteArray::number(i)).constData(), 1, 1, i + 1);
    const StatementLayout normal = LayoutStatement(many, { 1 }, kHeading, false, StatementWindow::ByBill, false);
    EXPECT_EQ(normal.products, 300);
    // Products start at row 4, so number 300 is in row 4 + 299 = 303. In the transposed layout
    // they start at column 2, which puts it in column 301.
    EXPECT_EQ(cellAt(normal, 303, 3).toDouble(), 300);
    const StatementLayout wide = LayoutStatement(many, { 1 }, kHeading, true, StatementWindow::ByBill, false);
    EXPECT_EQ(cellAt(wide, 7, 301).toDouble(), 300);
    // 300 products reach beyond IU, column 255, where the hidden range would end, so there is
    // nothing left to hide.
    EXPECT_TRUE(wide.hiddenColumns.isEmpty());
}

// ---- the workbook ----------------------------------------------------------------------------

// A template as a site would keep it: a styled title, a formula, widths.
void writeTemplate(const QString& path, const char* sheetName = "Sheet1")
{
    // libxlsxwriter counts rows and columns from 0, so row 2, column 2 below is C3. The layout's
    // own cells count from 1.
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_write_string(ws, 0, 0, "对账单模板", bold);   // A1
    worksheet_write_string(ws, 2, 2, "日", bold);           // C3, overwritten by a day
    worksheet_write_formula(ws, 40, 1, "=SUM(B4:B40)", nullptr);   // B41
    worksheet_set_column(ws, 0, 0, 30, nullptr);
    // Columns B to AO share one width and so one range in the file. Hiding F to AG later has to
    // split that range without changing its outer parts.
    worksheet_set_column(ws, 1, 40, 6, nullptr);
    // Closing is what writes the file; it also frees the workbook with its sheets and formats, so
    // none of these pointers may be used afterwards.
    workbook_close(wb);
}

// The style and type attributes are kept as the file spells them. An empty style means the cell
// has none; type "s" marks a shared string and "inlineStr" a text stored in the cell itself.
struct SheetCell {
    QString value, style, type;
};

// What the tests look at in a finished workbook. Row and column numbers count from 1 as in the
// XML, and the raw parts are kept because the parsed values no longer show how namespaces were
// spelt.
struct ReadBack {
    QMap<QString, SheetCell> cells;
    QSet<int> hiddenRows;
    QList<std::tuple<int, int, bool, QString>> columns;   // min, max, hidden, width
    QString sheetName;
    QByteArray contentTypes;
    QByteArray sheetXml, bookXml;
};

// Returns an empty array when the archive has no such entry. The uncompressed size from zip_stat
// sets the buffer's length before reading.
QByteArray entry(zip_t* z, const char* name)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, name, 0, &st) != 0)
        return {};
    zip_file_t* f = zip_fopen(z, name, 0);
    QByteArray data(qsizetype(st.size), '\0');
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    return data;
}

// Reads the first worksheet part in one pass: a "c" start tag begins a cell, its children fill in
// the value, and the end tag stores it under its reference. A file that can't be opened fails the
// test and gives an empty result.
ReadBack readWorkbook(const QString& path)
{
    ReadBack out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    EXPECT_NE(z, nullptr);
    if (!z)
        return out;
    out.sheetXml = entry(z, "xl/worksheets/sheet1.xml");
    out.bookXml = entry(z, "xl/workbook.xml");
    QXmlStreamReader sheet(out.sheetXml);
    QString ref;
    SheetCell cell;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (sheet.isStartElement()) {
            const auto a = sheet.attributes();
            if (sheet.name() == QLatin1String("row") && a.value(QStringLiteral("hidden")) == QLatin1String("1"))
                out.hiddenRows.insert(a.value(QStringLiteral("r")).toInt());
            if (sheet.name() == QLatin1String("col"))
                out.columns.append({ a.value(QStringLiteral("min")).toInt(), a.value(QStringLiteral("max")).toInt(),
                                     a.value(QStringLiteral("hidden")) == QLatin1String("1"),
                                     a.value(QStringLiteral("width")).toString() });
            if (sheet.name() == QLatin1String("c")) {
                ref = a.value(QStringLiteral("r")).toString();
                cell = { {}, a.value(QStringLiteral("s")).toString(), a.value(QStringLiteral("t")).toString() };
            }
            // In a formula cell "f" comes before the cached "v", so a value already starting with
            // "=" is kept and the cached result skipped. For a shared string the value is its
            // index in the string table, not its text.
            if ((sheet.name() == QLatin1String("v") && !cell.value.startsWith(QLatin1Char('=')))
                || sheet.name() == QLatin1String("t"))
                cell.value = sheet.readElementText();
            if (sheet.name() == QLatin1String("f"))
                cell.value = QLatin1Char('=') + sheet.readElementText();
        }
        if (sheet.isEndElement() && sheet.name() == QLatin1String("c"))
            out.cells.insert(ref, cell);
    }
    EXPECT_FALSE(sheet.hasError()) << sheet.errorString().toStdString();
    QXmlStreamReader book(entry(z, "xl/workbook.xml"));
    while (!book.atEnd())
        if (book.readNext() == QXmlStreamReader::StartElement && book.name() == QLatin1String("sheet") && out.sheetName.isEmpty())
            out.sheetName = book.attributes().value(QStringLiteral("name")).toString();
    EXPECT_FALSE(book.hasError());
    out.contentTypes = entry(z, "[Content_Types].xml");
    // Closes the archive without writing anything back to it.
    zip_discard(z);
    return out;
}

// A column that no range covers counts as visible; otherwise the first range containing it
// decides.
bool hiddenColumn(const ReadBack& r, int column)
{
    for (const auto& [min, max, hidden, width] : r.columns)
        if (min <= column && column <= max)
            return hidden;
    return false;
}

TEST(ExcelStatementWorkbook, FillsTheTemplateAndKeepsWhatTheProgramDoesNotWrite)
{
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("t.xltx"));
    writeTemplate(tpl);
    const QList<StatementLine> lines = { line("A100", 10, 3, 10), line("B200", 8, 20, 1) };
    // Day 5 has no line, but it is in the list and so takes column D. That is why day 20 and its
    // quantity are looked for in E.
    const StatementLayout l = LayoutStatement(lines, { 3, 5, 20 }, kHeading, false, StatementWindow::ByBill, false);
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    finance::FillWorkbook(tpl, out, QStringLiteral("对账单"), l);

    const ReadBack r = readWorkbook(out);
    EXPECT_EQ(r.sheetName, QStringLiteral("对账单"));
    // The parts keep their namespaces, spelt as the template spells them.
    EXPECT_TRUE(r.sheetXml.contains("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""));
    EXPECT_TRUE(r.bookXml.contains("xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""));
    EXPECT_TRUE(r.bookXml.contains("r:id=\""));
    EXPECT_FALSE(r.contentTypes.contains("template.main"));
    EXPECT_EQ(r.cells.value(QStringLiteral("B1")).value, QStringLiteral("青石鞋业 对账单"));
    // Text from the layout is stored in the cell itself, so the template's shared string table
    // needs no new entries.
    EXPECT_EQ(r.cells.value(QStringLiteral("B1")).type, QStringLiteral("inlineStr"));
    EXPECT_EQ(r.cells.value(QStringLiteral("C3")).value, QStringLiteral("3"));
    EXPECT_FALSE(r.cells.value(QStringLiteral("C3")).style.isEmpty());   // the template's bold stays
    EXPECT_EQ(r.cells.value(QStringLiteral("E3")).value, QStringLiteral("20"));
    EXPECT_EQ(r.cells.value(QStringLiteral("A4")).value, QStringLiteral("A100"));
    EXPECT_EQ(r.cells.value(QStringLiteral("C4")).value, QStringLiteral("10"));
    EXPECT_EQ(r.cells.value(QStringLiteral("E5")).value, QStringLiteral("1"));
    EXPECT_EQ(r.cells.value(QStringLiteral("AI5")).value, QStringLiteral("8"));
    EXPECT_EQ(r.cells.value(QStringLiteral("A1")).type, QStringLiteral("s"));   // untouched shared string
    // The formula must survive even though its row is among those hidden below.
    EXPECT_EQ(r.cells.value(QStringLiteral("B41")).value, QStringLiteral("=SUM(B4:B40)"));
    // Days F to AG hidden, the product rows after the last one too.
    EXPECT_FALSE(hiddenColumn(r, 5));
    // Columns 6 and 33 are F and AG. Their neighbours 5 and 34 guard against hiding one column too
    // many at either end of the split range.
    EXPECT_TRUE(hiddenColumn(r, 6));
    EXPECT_TRUE(hiddenColumn(r, 33));
    EXPECT_FALSE(hiddenColumn(r, 34));
    EXPECT_TRUE(std::get<3>(r.columns.first()).startsWith(QStringLiteral("30")));   // A keeps its width
    EXPECT_FALSE(r.hiddenRows.contains(5));
    EXPECT_TRUE(r.hiddenRows.contains(6));
    EXPECT_TRUE(r.hiddenRows.contains(41));
    // The template has cells only in rows 1, 3 and 41, so a hidden row 830 has to be added to the
    // sheet.
    EXPECT_TRUE(r.hiddenRows.contains(830));
    EXPECT_FALSE(r.hiddenRows.contains(831));
}

// ---- from the window ---------------------------------------------------------------------------

class ExcelStatementTest : public testsupport::FinanceTest {
protected:
    // The opener outlives the window, and the one set in the test captures a local string by
    // reference. It has to be cleared before another test can print.
    void TearDown() override
    {
        finance::SetSpreadsheetOpener({});
        FinanceTest::TearDown();
    }
    // Opens the window on page 4, the cross table, over two audited bills of one customer. A100
    // has lines of 10 and 5 on 3 February and one of 2 on the 5th, so the printed statement should
    // show "10+5", 2 and a total of 17.
    std::unique_ptr<finance::TfrmReceiveCheck> crossTable()
    {
        db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Place, Create_Date) VALUES "
                                   "('S1', 'FH-1', 1, 1, '广州', '2024-02-03 09:00:00'), "
                                   "('S2', 'FH-2', 1, 1, '广州', '2024-02-05 09:00:00')"));
        conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Unit, Qty, Price, FactPrice) VALUES "
                                   "('S1', 'A100', '双', 10, 25, 25), ('S1', 'A100', '双', 5, 25, 25), "
                                   "('S2', 'A100', '双', 2, 25, 25)"));
        auto f = std::make_unique<finance::TfrmReceiveCheck>(dm());
        f->open();
        f->RzPageControl1Change(4);
        return f;
    }
    // File names are appended to this directly, with no separator put in between.
    QString printSet() { return dm().AppPath + dm().print.PrintSetFolder; }
};

TEST_F(ExcelStatementTest, PrintOnTheCrossTableFillsThePreferredTemplate)
{
    auto f = crossTable();
    ASSERT_EQ(f->AdoItem5.recordCount(), 3);
    // Moves off the first row so that the check after printing can tell whether the position was
    // restored.
    f->AdoItem5.setRecNo(2);
    QDir().mkpath(printSet());

    // No spreadsheet program; then no template.
    prompter.expectMessage(QStringLiteral("Excel没有正确安装！"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbPrint")));
    QString opened;
    // Stands in for the spreadsheet program: it notes the file it was given and reports success.
    // As long as opened is empty, no workbook has been handed over.
    finance::SetSpreadsheetOpener([&](const QString& file) {
        opened = file;
        return true;
    });
    prompter.expectMessage(QStringLiteral("Excel模板不存在！\r") + printSet() + QStringLiteral("客户对账单.xltx"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbPrint")));
    EXPECT_TRUE(opened.isEmpty());
    // A template still in the old format is named with what to make of it.
    const struct {
        const char* old;
        QString message;
    } oldFormat[] = {
        { "客户对账单.xlt", QStringLiteral("Excel模板不存在！\r") + printSet()
                                + QStringLiteral("客户对账单.xltx\r请先在Excel中把“客户对账单.xlt”另存为Excel模板“客户对账单.xltx”。") },
        { "客户对账单RF.xlt", QStringLiteral("Excel模板不存在！\r") + printSet()
                                  + QStringLiteral("客户对账单.xltx\r请先在Excel中把“客户对账单RF.xlt”另存为Excel模板“客户对账单RF.xltx”。") },
    };
    for (const auto& c : oldFormat) {
        SCOPED_TRACE(c.old);
        const QString file = printSet() + QString::fromUtf8(c.old);
        writeTemplate(file);
        prompter.expectMessage(c.message);
        ASSERT_TRUE(f->runTool(QStringLiteral("bbPrint")));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_TRUE(opened.isEmpty());
        // Removed so that the next case finds its own old file and not this one.
        QFile::remove(file);
    }

    // Both templates: the transposed one is taken.
    writeTemplate(printSet() + QStringLiteral("客户对账单.xltx"));
    writeTemplate(printSet() + QStringLiteral("客户对账单RF.xltx"));
    // Needed for the joined quantities in B7 and the total in B38; without it B7 would hold 15.
    dm().sys.isShowMX = true;
    ASSERT_TRUE(f->runTool(QStringLiteral("bbPrint")));
    EXPECT_EQ(prompter.pending(), 0);
    ASSERT_FALSE(opened.isEmpty());
    // The filled copy goes to the temporary folder, which leaves the template itself as it was.
    EXPECT_TRUE(opened.startsWith(dm().TempPath));
    const ReadBack r = readWorkbook(opened);
    EXPECT_EQ(r.cells.value(QStringLiteral("A7")).value, QStringLiteral("3"));
    EXPECT_EQ(r.cells.value(QStringLiteral("A8")).value, QStringLiteral("5"));
    EXPECT_EQ(r.cells.value(QStringLiteral("B3")).value, QStringLiteral("A100"));
    EXPECT_EQ(r.cells.value(QStringLiteral("B7")).value, QStringLiteral("10+5"));
    EXPECT_EQ(r.cells.value(QStringLiteral("B8")).value, QStringLiteral("2"));
    EXPECT_EQ(r.cells.value(QStringLiteral("B38")).value, QStringLiteral("17"));
    EXPECT_TRUE(r.hiddenRows.contains(9));
    EXPECT_EQ(f->AdoItem5.recNo(), 2);   // the window's row is kept
    EXPECT_FALSE(f->ADODay.active());

    // A template that is no workbook.
    QFile::remove(printSet() + QStringLiteral("客户对账单RF.xltx"));
    // The plain template is still in place, yet a broken RF template ends in an error message
    // instead of a fallback to the other one.
    QFile bad(printSet() + QStringLiteral("客户对账单RF.xltx"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a workbook");
    bad.close();
    prompter.expectMessage(QStringLiteral("导入EXCEL出错！"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbPrint")));
    EXPECT_EQ(prompter.pending(), 0);
}

} // namespace
