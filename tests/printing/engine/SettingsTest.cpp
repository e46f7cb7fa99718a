// The print settings file as each reader sees it, the print setup's save and
// preview, and the template format's round trip.
#include "PrintFixture.h"

#include "framework/printing/Fr3.h"
#include "framework/printing/PrintSetup.h"

#include <QFile>

using namespace printing;
using printtest::PrintFixture;

// Reads the same settings through the three readers and fixes where their defaults agree and where
// they differ. Giving all of them one set of defaults would change what is printed or shown for
// reports with incomplete files.
TEST_F(PrintFixture, EachReaderHasItsOwnDefaults)
{
    // An absent file, and a file holding one column entry with no keys but its name.
    for (bool withFile : { false, true }) {
        // The first pass runs before any file is written. The common values must be the same in
        // both passes, so a file that lacks a key counts like no file.
        if (withFile)
            writeDat({ { "ColCount", "1" }, { "1_DispName", "货号" } });
        const QString n = dm.form.ReportName;
        const PrintSettings p = readPrintSettings(file(".dat"), n, SettingsReader::Print, dm.CompanyName);
        const PrintSettings f = readPrintSettings(file(".dat"), n, SettingsReader::FieldList, dm.CompanyName);
        const PrintSettings s = readPrintSettings(file(".dat"), n, SettingsReader::Setup, dm.CompanyName);
        SCOPED_TRACE(withFile);
        EXPECT_TRUE(p.IsUseDefaultPaper);
        // Page sizes are in tenths of a millimetre: 2970 is 29.7 cm. The setup starts from 29.00
        // cm instead.
        EXPECT_EQ(p.PageLength, 2970);
        EXPECT_EQ(s.PageLength, 2900);
        EXPECT_EQ(p.PageWidth, 2100);
        // Margins are in whole millimetres, unlike the page size.
        EXPECT_EQ((std::vector<int>{ p.TopMargin, p.BottomMargin, p.LeftMargin, p.RightMargin }), (std::vector<int>{ 5, 5, 8, 8 }));
        // The print reader puts the company's name into the title, while the setup reader keeps
        // the word Company, so the setup can show the expression without the name filled in.
        EXPECT_EQ(p.ATS_0, QStringLiteral("Space(255)+[青石鞋业有限公司]"));
        EXPECT_EQ(s.ATS_0, QStringLiteral("Space(255)+Company"));
        EXPECT_EQ(p.BTS_0, QStringLiteral("Space(310)+[销售订单]"));
        EXPECT_EQ(p.AT.Height, 22);
        EXPECT_EQ(p.AT.FontName, QStringLiteral("黑体"));
        EXPECT_EQ(p.AT.FontSize, 14);
        EXPECT_EQ(p.BT.FontSize, 12);
        EXPECT_EQ(p.T1.FontName, QStringLiteral("宋体"));
        EXPECT_EQ(p.T2.FontSize, 11);
        EXPECT_EQ(p.T1.FontColor, QStringLiteral("clWindowText"));
        // The value is optional, and the print reader leaves it unset when the file does not state
        // it. The field list takes 1 and the setup 0. Since value_or(-1) matches neither, an unset
        // value fails those checks.
        EXPECT_FALSE(p.isPrintByField.has_value());
        EXPECT_EQ(f.isPrintByField.value_or(-1), 1);
        if (withFile) {
            ASSERT_EQ(p.columns.size(), 1u);
            // With only its name in the file, a column is left out by the print reader, with width
            // 10 and Left, but included by the field list, with width 0 and 左对齐.
            EXPECT_FALSE(p.columns[0].IsPrint);
            EXPECT_EQ(p.columns[0].Width, 10);
            EXPECT_EQ(p.columns[0].Align, QStringLiteral("Left"));
            EXPECT_TRUE(f.columns[0].IsPrint);
            EXPECT_EQ(f.columns[0].Width, 0);
            EXPECT_EQ(f.columns[0].Align, QStringLiteral("左对齐"));
            EXPECT_EQ(s.columns[0].Wrap, QStringLiteral("不换行"));
            EXPECT_EQ(s.isPrintByField.value_or(-1), 0);
        }
    }
}

// A damaged or hostile file states counts far above what it holds: every
// reader reads the entries the file holds and no more.
TEST_F(PrintFixture, HugeCountsReadOnlyTheEntriesTheFileHolds)
{
    // Column entries are numbered from 1 and title lines from 0. Both counts are the largest
    // 32-bit integer, so a reader that trusted them would loop some two billion times or run out
    // of memory.
    writeDat({ { "ColCount", "2147483647" }, { "1_DispName", "货号" }, { "2_DispName", "数量" },
               { "1TSCount", "2147483647" }, { "1TS_0", "甲" }, { "1TS_1", "乙" }, { "2TSCount", "2147483647" } });
    for (SettingsReader reader : { SettingsReader::Print, SettingsReader::FieldList, SettingsReader::Setup }) {
        const PrintSettings s = readPrintSettings(file(".dat"), dm.form.ReportName, reader, dm.CompanyName);
        ASSERT_EQ(s.columns.size(), 2u);
        EXPECT_EQ(s.columns[1].DispName, QStringLiteral("数量"));
        EXPECT_EQ(s.lines1, (QStringList{ QStringLiteral("甲"), QStringLiteral("乙") }));
        // The second list states a count but holds no line at all. An empty list and a single
        // entry are both accepted.
        EXPECT_LE(s.lines2.size(), 1);
    }
}

TEST_F(PrintFixture, CompanyTitlePresentButEmptyPrintsNone)
{
    addLines(1);
    // A key that is present with no value differs from a missing key: the missing one brings the
    // default title with the company's name, the empty one means no title.
    writeDat({ { "ATS_0", "" } });
    const PreparedReport r = print();
    for (const PreparedItem* it : r.texts(0, BandType::PageHeader))
        EXPECT_NE(it->text, dm.CompanyName);
}

// Follows one setup from defaults through an edit to the file and back. No .dat exists at first,
// so everything load() shows comes from defaults and the dataset's fields.
TEST_F(PrintFixture, SetupOfANewReportShowsTheDefaultsAndSavesInItsOrder)
{
    addLines(1);
    PrintSetupModel m(dm);
    m.load();
    EXPECT_EQ(m.settings.ATS_0, QStringLiteral("Space(255)+Company"));
    EXPECT_EQ(m.settings.BTS_0, QStringLiteral("Space(310)+[销售订单]"));
    // The second argument is the number of units in a centimetre: 2900 / 100 gives 29.00, and the
    // margins 5 / 10 and 8 / 10 give 0.50 and 0.80.
    EXPECT_EQ(PrintSetupModel::cmText(m.settings.PageLength, 100), QStringLiteral("29.00"));
    EXPECT_EQ(PrintSetupModel::cmText(m.settings.TopMargin, 10), QStringLiteral("0.50"));
    EXPECT_EQ(PrintSetupModel::cmText(m.settings.LeftMargin, 10), QStringLiteral("0.80"));
    // One row per untagged field: the size fields are left out.
    ASSERT_EQ(m.settings.columns.size(), 3u);
    EXPECT_EQ(m.settings.columns[0].DispName, QStringLiteral("货号"));
    EXPECT_EQ(m.settings.columns[0].Width, 112);
    EXPECT_EQ(m.settings.columns[0].Align, QStringLiteral("左对齐"));
    EXPECT_EQ(m.settings.columns[2].Kind, 3);
    EXPECT_EQ(m.settings.columns[2].Expr, QStringLiteral("/,√"));
    EXPECT_TRUE(m.settings.lines1.isEmpty());
    EXPECT_EQ(m.papers().front().name, QStringLiteral("自定义纸张"));

    int mm = 0;
    // 1.25 cm is 12.5 mm. Margins are whole millimetres, so it is rounded up to the 13 found in
    // the file below.
    ASSERT_TRUE(PrintSetupModel::marginFromCm(QStringLiteral("1.25"), mm));
    m.settings.TopMargin = mm;
    m.saveDat();
    // Looks at the raw file and not through readPrintSettings, whose defaults would hide a key
    // that was not written.
    const db::IniFile ini(file(".dat"));
    const QStringList keys = ini.keys(dm.form.ReportName);
    // The keys keep a fixed order: column entries, ColCount, the title lines, the title fonts,
    // then the paper settings.
    EXPECT_EQ(keys.first(), QStringLiteral("1_DispName"));
    EXPECT_LT(keys.indexOf("ColCount"), keys.indexOf("1TSCount"));
    EXPECT_LT(keys.indexOf("BTFontColor"), keys.indexOf("IsUseDefaultPaper"));
    EXPECT_EQ(ini.readString(dm.form.ReportName, "3_IsPrint"), QStringLiteral("True"));
    // A list without lines is stored as -1, not 0.
    EXPECT_EQ(ini.readString(dm.form.ReportName, "1TSCount"), QStringLiteral("-1"));
    EXPECT_EQ(ini.readString(dm.form.ReportName, "TopMargin"), QStringLiteral("13"));

    // A shorter list later keeps the old entries, unread behind ColCount.
    m.settings.columns.resize(1);
    m.saveDat();
    // A new model has to take its column count from the file; the old one would only show what it
    // still has in memory.
    PrintSetupModel again(dm);
    again.load();
    EXPECT_EQ(again.settings.columns.size(), 1u);
    EXPECT_TRUE(db::IniFile(file(".dat")).valueExists(dm.form.ReportName, "3_DispName"));
}

// A preview has to print what is on the setup page without saving it. The checks after it cover
// each place where it could leave something behind: the temporary file, the flag, the size list
// and the .dat.
TEST_F(PrintFixture, SetupPreviewPrintsTheEditedSettingsAndLeavesNoTrace)
{
    addLines(1);
    writeDat({ { "ColCount", "0" } });
    PrintSetupModel m(dm);
    m.load();
    // The file states no columns, yet column 0 can be edited, because load() fills in rows from
    // the dataset's fields.
    m.settings.columns[0].DispName = QStringLiteral("产品货号");
    m.settings.lines1 = QStringList{ QStringLiteral("[预览中]") };
    dm.print.PrintSizeList = QStringLiteral("Size01/34/28/,");
    m.preview();
    const PreparedReport& r = output.last();
    EXPECT_EQ(r.rowTexts(0, BandType::ColumnHeader).first(), QStringLiteral("产品货号"));
    EXPECT_FALSE(QFile::exists(file(".tmp")));
    EXPECT_FALSE(dm.print.PreviewFromSetup);
    EXPECT_EQ(dm.print.PrintSizeList, QStringLiteral("Size01/34/28/,"));   // kept for another preview
    // The changed caption and the extra line were printed but not saved, so the file still has its
    // old count.
    EXPECT_EQ(db::IniFile(file(".dat")).readString(dm.form.ReportName, "ColCount"), QStringLiteral("0"));
    // The text already ends in a plus sign, so BillNO follows directly. Space(50) is put only
    // between one field and the next.
    EXPECT_EQ(PrintSetupModel::appendFields(QStringLiteral("[No.]+"), { "BillNO", "Phone" }),
              QStringLiteral("[No.]+BillNO+Space(50)+Phone"));
}

// Writes a report and reads it back, then reads a template this writer did not make. The
// properties set here are meant to differ from the defaults, since a property left at its default
// would come back equal even if it were never written.
TEST(Fr3, ReadWriteRoundTripAndForeignTemplates)
{
    Report r;
    ReportPage page;
    page.landscape = true;
    page.paperWidth = 241;
    page.paperHeight = 140;
    page.leftMargin = 5;
    Band& h = page.addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 60);
    ReportObject memo;
    memo.name = QStringLiteral("COMPANY");
    memo.left = 10.5;
    memo.width = 300;
    memo.height = 24;
    // Holds a line break, quotes, an ampersand and angle brackets, which have to be escaped in an
    // XML attribute and restored on reading.
    memo.text = QStringLiteral("第一行\n[frxDBMaster.\"BillNO\"] & <tag> \"引号\"");
    memo.hAlign = HAlign::Center;
    memo.vAlign = VAlign::Center;
    memo.wordWrap = false;
    memo.autoWidth = true;
    memo.font = Font{ QStringLiteral("黑体"), 15, QColor(200, 10, 20), true, false, true };
    memo.frame = Frame{ true, false, true, true, 2 };
    memo.format = DisplayFormat{ FormatKind::Number, QStringLiteral("%2.2f") };
    h.objects.push_back(memo);
    ReportObject line;
    line.type = ObjectType::Line;
    line.name = QStringLiteral("Line1");
    line.width = 200;
    line.frame.top = true;
    line.frame.width = 3;
    h.objects.push_back(line);
    ReportObject pic;
    pic.type = ObjectType::Picture;
    pic.name = QStringLiteral("Picture1");
    pic.width = pic.height = 40;
    // Twelve bytes, the eight of the PNG signature and four more. They include CR and LF and a
    // byte outside ASCII, so the picture must not be treated as text. The length is given so that
    // the literal's closing zero is not counted.
    pic.picture = QByteArray("\x89PNG\r\n\x1a\nrest", 12);
    h.objects.push_back(pic);
    // addBand returns a reference into the page. Each band is finished before the next is added,
    // so no reference is used after the page has grown.
    Band& d = page.addBand(BandType::MasterData, QStringLiteral("MasterDataYM"), 20);
    d.top = 100;
    d.dataSet = QStringLiteral("frxDBDetail");
    page.addBand(BandType::ReportSummary, QStringLiteral("ReportSummary1"), 21).top = 200;
    // The page is copied here, so a band or object added to it later would not reach the report.
    r.pages.push_back(page);

    Report back;
    QString error;
    ASSERT_TRUE(readFr3(writeFr3(r), back, &error)) << error.toStdString();
    // Compares the complete reports, so a property that gets lost on the way fails here without a
    // check of its own.
    EXPECT_TRUE(back == r);

    // A template written elsewhere: Memo.UTF8 text, CR LF, defaults.
    const QByteArray foreign =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"4.7\"><TfrxDataPage Name=\"Data\"/>"
        "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\">"
        "<TfrxMasterData Name=\"MasterData1\" Height=\"18.9\" Top=\"60\" DataSet=\"frxDBDetail\" DataSetName=\"frxDBDetail\">"
        "<TfrxMemoView Name=\"Memo1\" Width=\"94.5\" Height=\"18.9\" Font.Height=\"-16\" Font.Name=\"宋体\" Font.Color=\"-16777208\" "
        "Frame.Typ=\"15\" Memo.UTF8=\"A&#13;&#10;B\"/><TfrxShapeView Name=\"Shape1\"/></TfrxMasterData></TfrxReportPage></TfrxReport>";
    // Reads into the report already filled above. The single object counted below shows that the
    // old contents are replaced and not added to.
    ASSERT_TRUE(readFr3(foreign, back));
    const ReportObject* m1 = back.findObject(QStringLiteral("Memo1"));
    ASSERT_TRUE(m1);
    // The CR LF pair becomes one line feed, the form used for texts inside the program.
    EXPECT_EQ(m1->text, QStringLiteral("A\nB"));
    // A negative Font.Height is in pixels: at 96 per inch, 16 pixels are 16 * 72 / 96 = 12 points.
    EXPECT_EQ(m1->font.size, 12);
    EXPECT_EQ(m1->font.color, QColor(Qt::black));
    // The template says nothing about wrapping, so this is the default, which is on.
    EXPECT_TRUE(m1->wordWrap);
    // Frame.Typ is a set of bits, one for each side. 15 is 1 + 2 + 4 + 8, all four sides.
    EXPECT_TRUE(m1->frame.left && m1->frame.bottom);
    // The shape is of a kind the reader does not take over. It is skipped and the template still
    // loads, just as the data page does not become page 0.
    EXPECT_EQ(back.pages[0].bands[0].objects.size(), 1u);

    // XML with another root element is refused, with a reason in the error text.
    EXPECT_FALSE(readFr3("<html/>", back, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The template designer names each band by its kind in Chinese, numbered
// only where a kind repeats; the stored names are not what the clerk reads.
TEST(Fr3, TheDesignerCaptionsBandsByTheirKindInChinese)
{
    ReportPage page;
    page.addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 20);
    page.addBand(BandType::ColumnHeader, QStringLiteral("ColumnHeader1"), 20);
    page.addBand(BandType::MasterData, QStringLiteral("MasterData1"), 20);
    page.addBand(BandType::DetailData, QStringLiteral("DetailData1"), 20);
    page.addBand(BandType::MasterData, QStringLiteral("MasterDataYM"), 20);
    page.addBand(BandType::PageFooter, QStringLiteral("PageFooter1"), 20);
    // Only 主数据 occurs twice. Its two bands are numbered in page order, although the detail band
    // stands between them, and the stored name MasterDataYM plays no part.
    EXPECT_EQ(bandCaptions(page), (QStringList{ "页眉", "列标题", "主数据1", "明细数据", "主数据2", "页脚" }));
}
