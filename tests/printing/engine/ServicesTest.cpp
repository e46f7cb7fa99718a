// Report services of the data module: print counting, the designer's save
// (database, packed, plain), the Excel export, the preview switch and the
// layout lists of a form.
#include "PrintFixture.h"
#include <QStandardPaths>
#include <QProcess>

#include "core/GridModel.h"
#include "core/OBRARCompress.h"
#include "fixtures/FullSchema.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestDb.h"
#include "framework/printing/Fr3.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/ReportDesign.h"
#include "framework/printing/ReportServices.h"

#include <QFile>

using namespace printing;
using printtest::PrintFixture;

// The four prints share one job and one master record, so the counter carries over from step to
// step: 0, 1, 2 and again 2. Moving a step changes the numbers expected after it.
TEST_F(PrintFixture, PrintCountingRaisesTheCountOnlyWhenPrinted)
{
    addLines(1);
    PrintJob job;
    job.reportName = QStringLiteral("销售订单");
    job.master = &master;
    job.lines = &lines;
    // countOn names the dataset whose PrintTimes is raised. Here it is the printed master itself,
    // so the checks can read the count from its current record.
    job.countOn = &master;

    job.preview = true;               // looked at, not printed
    printReport(dm, job);
    EXPECT_EQ(master.asInt("PrintTimes"), 0);

    output.printFromPreview = true;   // printed from the preview
    printReport(dm, job);
    EXPECT_EQ(master.asInt("PrintTimes"), 1);

    job.preview = false;              // straight to the printer
    printReport(dm, job);
    EXPECT_EQ(master.asInt("PrintTimes"), 2);

    // The job still goes straight to the printer, so the printer's answer alone decides here. A
    // failed print must leave the count at 2.
    output.printerWorks = false;      // the printer refused
    printReport(dm, job);
    EXPECT_EQ(master.asInt("PrintTimes"), 2);
    EXPECT_EQ(dm.print.dsPintDateRec, nullptr);   // counting values cleared after the print
    EXPECT_TRUE(dm.print.PrintCountField.isEmpty());
}

// Calls the report's print event directly, without printReport, so the counting values that
// printReport would take from a job are set by hand in dm.print.
TEST_F(PrintFixture, PrintedFlagDateAndFilteredRecords)
{
    db::Dataset recs;
    recs.addField(QStringLiteral("ID"), db::FieldType::Integer);
    recs.addField(QStringLiteral("Cnt"), db::FieldType::Integer);
    recs.addField(QStringLiteral("IsPrinted"), db::FieldType::Bool);
    recs.addField(QStringLiteral("PrintDate"), db::FieldType::DateTime);
    recs.createDataset();
    // IsPrinted and PrintDate are left unset in all three records, so a true flag or a date found
    // later can only come from the print event.
    for (int i = 1; i <= 3; ++i) {
        recs.append();
        recs.setValue(QStringLiteral("ID"), i);
        recs.setValue(QStringLiteral("Cnt"), 0);
        recs.post();
    }
    // The cursor is put on ID 1, the one record the filter below excludes. If the event left its
    // filter on or its cursor moved, the checks on recNo and Cnt would notice.
    recs.first();
    dm.print.dsPintDateRec = &recs;
    dm.print.PrintCountField = QStringLiteral("Cnt");
    dm.print.PrintedFlagField = QStringLiteral("IsPrinted");
    dm.print.PrintDateField = QStringLiteral("PrintDate");
    // Matches ID 2 and 3. valueAt counts rows from zero while recNo counts from one, so these are
    // rows 1 and 2 in the loop below, and the current record keeps Cnt at 0.
    dm.print.PrintRecFilter = QStringLiteral("ID >= 2");
    core::frxReport1PrintReport(dm);
    EXPECT_EQ(recs.recNo(), 1);                  // position and filter come back
    EXPECT_FALSE(recs.filtered());
    EXPECT_EQ(recs.asInt("Cnt"), 0);
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(recs.valueAt(row, "Cnt").toInt(), 1);
        EXPECT_TRUE(recs.valueAt(row, "IsPrinted").toBool());
        // Exact equality holds because the event takes its time from the fixture's clock and not
        // from the system.
        EXPECT_EQ(recs.valueAt(row, "PrintDate").toDateTime(), clock.now());
    }
}

// The same call is made twice with the same grid, first with no template file and then with one,
// so the file is the only difference between an empty column list and a filled one.
TEST_F(PrintFixture, PrintByGridColumnsOnlyForReportsWithATemplate)
{
    addLines(2);
    core::GridModel grid(&lines);
    grid.setColumnsFromFields();
    grid.column("Qty")->sumFooter = true;
    core::PreparePrintByField(dm, grid);
    // A missing, a closed and an empty list all count as no columns to print.
    EXPECT_FALSE(dm.print.cdsPrintField && dm.print.cdsPrintField->active() && !dm.print.cdsPrintField->isEmpty());

    Report t;
    ReportPage page;
    page.addBand(BandType::ColumnHeader, QStringLiteral("ColumnHeader1"), 22);
    page.addBand(BandType::MasterData, QStringLiteral("MasterDataYM"), 20).dataSet = QStringLiteral("frxDBDetail");
    page.addBand(BandType::ReportSummary, QStringLiteral("ReportSummary1"), 21);
    t.pages.push_back(page);
    ASSERT_TRUE(saveFr3File(file(".fr3"), t));
    // The template must be on disk before this call, and the list it fills must still be in place
    // when print() runs below.
    core::PreparePrintByField(dm, grid);
    db::Dataset& list = *dm.print.cdsPrintField;
    ASSERT_EQ(list.recordCount(), 3);
    EXPECT_EQ(list.valueAt(1, "FieldName").toString(), QStringLiteral("Qty"));
    EXPECT_EQ(list.valueAt(1, "Width").toInt(), 56);
    EXPECT_EQ(list.valueAt(1, "Align").toString(), QStringLiteral("右对齐"));
    // Sum comes from the footer switched on for Qty above. It is what puts a total under that
    // column in the summary band.
    EXPECT_EQ(list.valueAt(1, "Expr").toString(), QStringLiteral("Sum"));
    EXPECT_EQ(list.valueAt(2, "Kind").toInt(), 3);

    // The template's bands receive the columns (captions as the grid has
    // them), the summary their sums.
    const PreparedReport& r = print();
    // Row 1 is the second line, P002 with quantity 2. The total is 1 + 2 = 3, and columns without
    // a footer get an empty text, so the summary still has one text for each column.
    EXPECT_EQ(r.rowTexts(0, BandType::ColumnHeader), (QStringList{ " 货号 ", "数量", "加急" }));
    EXPECT_EQ(r.rowTexts(0, BandType::MasterData, 1), (QStringList{ "P002", "2", "√" }));
    EXPECT_EQ(r.rowTexts(0, BandType::ReportSummary), (QStringList{ "", "3", "" }));
}

// Runs through three states of the template on disk: a plain file, none at all, then a packed one.
// Each stage relies on the files the one before it left, and the last two need an archiver.
TEST_F(PrintFixture, DesignerSavesPlainOrPackedTemplates)
{
    addLines(1);
    // A design opened from a plain .fr3 is saved in place; no .fr8 appears.
    Report t;
    t.pages.emplace_back();
    t.pages[0].addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 30);
    ASSERT_TRUE(saveFr3File(file(".fr3"), t));
    DesignSession s = openDesign(dm);
    // openDesign sets this flag from what it found, and saveDesign follows it when choosing
    // between .fr3 and .fr8.
    EXPECT_FALSE(dm.print.SavePackedTemplate);
    EXPECT_EQ(s.loadedFrom, file(".fr3"));
    // The height goes from 30 to 44 and is read back from the file below, so the check covers what
    // was written and not the report in memory.
    s.report.pages[0].bands[0].height = 44;
    ASSERT_TRUE(saveDesign(dm, s));
    EXPECT_FALSE(QFile::exists(file(".fr8")));
    Report back;
    ASSERT_TRUE(loadFr3File(file(".fr3"), back));
    EXPECT_EQ(back.pages[0].bands[0].height, 44);

    // Without any template the design starts from the report last built and
    // is saved packed; the plain file goes once the archive is written.
    if (core::TOBRARCompress::ArchiverProgram().isEmpty())
        GTEST_SKIP() << "no archiver";
    // With the plain file gone and no .fr8 written yet, no template is left. The print that
    // follows builds the report that openDesign then picks up.
    QFile::remove(file(".fr3"));
    print();
    s = openDesign(dm);
    EXPECT_TRUE(dm.print.SavePackedTemplate);
    ASSERT_FALSE(s.report.pages.empty());
    // Written after openDesign, so it cannot influence the session. It is there only to be removed
    // by the save.
    ASSERT_TRUE(saveFr3File(file(".fr3"), t));   // an older plain template
    ASSERT_TRUE(saveDesign(dm, s));
    EXPECT_TRUE(QFile::exists(file(".fr8")));
    EXPECT_FALSE(QFile::exists(file(".fr3")));
    // The unpacked copy under TempPath must not stay behind once the archive is written.
    EXPECT_FALSE(QFile::exists(dm.TempPath + dm.form.ReportName + ".fr3"));
    // The packed template prints, and opens again for design.
    const PreparedReport& r = print();
    EXPECT_EQ(r.rowTexts(0, BandType::MasterData, 0).first(), QStringLiteral("P001"));
    s = openDesign(dm);
    EXPECT_TRUE(dm.print.SavePackedTemplate);
    // loadedFrom holds a path only when a plain file was opened. For a packed template it stays
    // empty and SavePackedTemplate tells the two apart.
    EXPECT_TRUE(s.loadedFrom.isEmpty());
}

// The designer opened with no window open starts from a default layout
// with no list to take columns from. Saved untouched, it prints the list's
// rows as the list printed before: columns, rows and total, whether the
// print goes by the grid's columns or by the list's fields.
TEST_F(PrintFixture, ADefaultLayoutSavedByTheDesignerWithNoListOpenPrintsTheListAsBefore)
{
    dm.form.ReportName = QStringLiteral("尺码设置");
    addLines(3);
    core::GridModel grid(&lines);
    grid.setColumnsFromFields();
    grid.column("Qty")->sumFooter = true;
    // Holds copies of the texts, because output.last() refers to the latest print and the first
    // result must outlast the later ones. rows counts the text items of the master-data band, not
    // its lines.
    struct Printed {
        QStringList header, first, total;
        size_t rows = 0;
    };
    auto printList = [&](bool byField) {
        PrintJob job;
        job.reportName = dm.form.ReportName;
        job.lines = &lines;
        job.grid = &grid;
        job.byField = byField;
        printReport(dm, job);
        const PreparedReport& r = output.last();
        QStringList header = r.rowTexts(0, BandType::ColumnHeader);
        // Grid captions may carry blanks around them, as in " 货号 ". Trimming keeps the comparison
        // to the columns themselves.
        for (QString& caption : header)
            caption = caption.trimmed();
        return Printed{ header, r.rowTexts(0, BandType::MasterData, 1),
                        r.rowTexts(0, BandType::ReportSummary), r.texts(0, BandType::MasterData).size() };
    };
    // Printed before any template exists. The fixed texts asserted below make sure the later
    // comparisons start from a correct list, with the total 1 + 2 + 3 = 6.
    const Printed before = printList(false);
    ASSERT_EQ(before.header, (QStringList{ "货号", "数量", "加急" }));
    ASSERT_EQ(before.first, (QStringList{ "P002", "2", "√" }));
    ASSERT_EQ(before.total, (QStringList{ "", "6", "" }));

    // No window open: nothing to print, and the report object was last
    // built for another report.
    dm.print.dsMaster = nullptr;
    dm.print.dsPrintItem = nullptr;
    // The print above built this very report. Under its own name openDesign could start from that
    // build, and the default layout would go untested.
    currentReportName() = QStringLiteral("销售订单");
    DesignSession s = openDesign(dm);
    const bool packed = !core::TOBRARCompress::ArchiverProgram().isEmpty();
    // Set after openDesign, which sets the flag itself. Without an archiver the test still runs,
    // on a plain template.
    dm.print.SavePackedTemplate = packed;
    ASSERT_TRUE(saveDesign(dm, s));
    ASSERT_TRUE(QFile::exists(file(packed ? ".fr8" : ".fr3")));

    // Only the list comes back. dsMaster stays null, so the saved layout has to print without a
    // master record.
    dm.print.dsPrintItem = &lines;
    for (const bool byField : { true, false }) {
        SCOPED_TRACE(byField ? "by the grid's columns" : "by the list's fields");
        const Printed after = printList(byField);
        EXPECT_EQ(after.header, before.header);
        EXPECT_EQ(after.first, before.first);
        EXPECT_EQ(after.total, before.total);
        // The first row and the total would not show every missing or repeated cell; the number of
        // texts does.
        EXPECT_EQ(after.rows, before.rows);
    }
}

TEST_F(PrintFixture, ExportWritesTheRowsAndAsksBeforeOverwriting)
{
    addLines(3);
    testsupport::ScriptedPrompter p;
    dm.prompter = &p;
    // The name is given without an extension, and the export adds .xlsx to it.
    const QString target = dm.AppPath + QStringLiteral("订单");
    p.expectFile(target);
    core::ExportToExcel(dm);   // opens the file afterwards: harmless offscreen
    QFile f(target + ".xlsx");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An .xlsx workbook is a ZIP archive, and those begin with the letters PK.
    EXPECT_TRUE(f.read(2) == "PK");
    f.close();
    // The prompter's script is set before the call: the file choice comes first, then the question
    // about the existing file, answered with No.
    p.expectFile(target + ".xlsx").expectMessage(QStringLiteral("文件已存在"), core::No);
    const QDateTime before = QFileInfo(f).lastModified();
    core::ExportToExcel(dm);
    // QFileInfo caches what it has read, so a new one is needed to see whether the time changed.
    EXPECT_EQ(QFileInfo(f).lastModified(), before);
    EXPECT_EQ(lines.recNo(), 1);
}

TEST_F(PrintFixture, ExportWritesTheColumnsTheGridShowsAndSavesXlsNamesAsXlsx)
{
    addLines(2);
    testsupport::ScriptedPrompter p;
    dm.prompter = &p;
    // The grid shows 数量 and size 2 only (the size field itself is visible).
    lines.field(QStringLiteral("Size02")).visible = true;
    lines.field(QStringLiteral("Size02")).displayLabel = QStringLiteral("三七");
    core::GridModel grid(&lines);
    grid.setColumnsFromFields();
    // Hidden in the grid only, while the dataset's fields stay as they were. The export therefore
    // has to go by the grid's columns to leave these two out.
    grid.column("ProductNO")->visible = false;
    grid.column("IsUrgent")->visible = false;
    const QString typed = dm.AppPath + QStringLiteral("订单.xls");
    // The user is told the name really used when it differs from the one typed.
    p.expectFile(typed).expectMessage(QStringLiteral("订单.xlsx"));
    core::ExportToExcel(dm, &grid);
    EXPECT_FALSE(QFileInfo::exists(typed));
    ASSERT_TRUE(QFileInfo::exists(typed + QLatin1Char('x')));
    // The checks on the file name have already run by now; only those on the contents depend on
    // this tool.
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "no unzip to read the workbook";
    QProcess unzip;
    // The workbook keeps its cell texts in this part, and -p sends it to standard output, so
    // nothing is unpacked to disk.
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-p"), typed + QLatin1Char('x'), QStringLiteral("xl/sharedStrings.xml") });
    ASSERT_TRUE(unzip.waitForFinished());
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(strings.contains(QStringLiteral("数量")));
    EXPECT_TRUE(strings.contains(QStringLiteral("三七")));
    EXPECT_FALSE(strings.contains(QStringLiteral("货号")));
    // P001 is a value and 货号 a heading, so both the data and the caption of the hidden column must
    // be missing.
    EXPECT_FALSE(strings.contains(QStringLiteral("P001")));
}

TEST_F(PrintFixture, PreviewSwitchAndLayoutLists)
{
    EXPECT_TRUE(previewSwitch(dm, QStringLiteral("销售订单")));
    // The switch is kept per report name and is on until it is turned off, so 出库单 is not affected.
    setPreviewSwitch(dm, QStringLiteral("销售订单"), false);
    EXPECT_FALSE(previewSwitch(dm, QStringLiteral("销售订单")));
    EXPECT_TRUE(previewSwitch(dm, QStringLiteral("出库单")));

    QDir().mkpath(dm.AppPath + "PrintSet/401");
    // Opening for writing is enough to create empty files. A and B qualify because the extension
    // is matched in either case; C.dat and D.fr3.bak do not end in .fr3.
    for (const char* name : { "A.fr3", "B.FR3", "C.dat", "D.fr3.bak" })
        QFile(dm.AppPath + "PrintSet/401/" + QString::fromUtf8(name)).open(QIODevice::WriteOnly);
    QStringList names = reportLayouts(dm, QStringLiteral("401"));
    names.sort();
    EXPECT_EQ(names, (QStringList{ "A", "B" }));
}

// Works without the print fixture: the data module is put together by hand around a test database.
// One design is saved twice and then printed, which must give the later text.
TEST(ReportTableDesigns, SavedIntoTheDatabaseAndPrintedFromIt)
{
    testsupport::TestDatabase db;
    testsupport::installFullSchema(db.conn());
    core::TDM dm;
    core::FixedClock clock;
    dm.clock = &clock;
    dm.ADOConnection1 = &db.conn();
    dm.AppPath = db.dir() + QLatin1Char('/');
    dm.TempPath = dm.AppPath + "Temp/";
    // Turns the designer's storage from files to the ReportTable table.
    dm.sys.isRptSaveToTable = true;
    dm.form.ReportName = QStringLiteral("送货单");
    printtest::CaptureOutput output;
    setReportOutput(&output);

    // Without a row the designer falls back to the files (here: nothing yet).
    DesignSession s = openDesign(dm);
    ReportObject memo;
    memo.name = QStringLiteral("Memo1");
    memo.width = 100;
    memo.height = 20;
    memo.text = QStringLiteral("第一版");
    // Indexing without a check relies on the default layout having at least one page with one
    // band.
    s.report.pages[0].bands[0].objects.push_back(memo);
    ASSERT_TRUE(saveDesign(dm, s));
    s.report.findObject("Memo1")->text = QStringLiteral("第二版");
    // Moves the fixed clock on by one minute, so the two saves happen at different times.
    clock.advanceMSecs(60000);
    ASSERT_TRUE(saveDesign(dm, s));
    // The second save must replace the row of the first and not add another for the same report.
    EXPECT_EQ(db.conn().scalar("SELECT COUNT(*) FROM ReportTable").toInt(), 1);
    EXPECT_EQ(db.conn().scalar("SELECT RptType FROM ReportTable").toString(), QStringLiteral("fr3"));

    PrintGridReport(dm, true);
    bool found = false;
    // The memo's place in the output does not matter here, so all pages are searched for the newer
    // text.
    for (const auto& page : output.last().pages)
        for (const auto& it : page.items)
            found = found || it.text == QStringLiteral("第二版");
    EXPECT_TRUE(found);
    // The output is a local object, so the pointer to it must be withdrawn before the test ends.
    setReportOutput(nullptr);
}
