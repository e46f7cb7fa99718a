/*
 * Makes a printable template for a fixed list of main documents and writes it for a site that has
 * nothing stored under the report's name. installDefaultTemplate decides whether one is due,
 * defaultTemplate builds it in memory and saveFr3File stores it; later prints can then load it as
 * an ordinary .fr3. The detail band is saved without cells, since buildGridReport adds the columns
 * at each print and finds the bands and the company memo by the names given here. addHeaderFields
 * also serves the layout built from print settings.
 */
#include "framework/printing/DefaultTemplates.h"

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/Fr3.h"
#include "framework/printing/PrintSettings.h"

#include <QDir>
#include <QFileInfo>

namespace printing {

namespace {

struct MainDocument {
    const char* reportName;
    const char* title;
};

// Report names are the windows' captions (the production order's is its
// module's name, "生产指令单" as installed).
const MainDocument kMainDocuments[] = {
    { "销售订单管理", "销售订单" },   { "销售发货管理", "销售发货单" }, { "销售出库单", "销售出库单" },
    { "生产指令单", "生产指令单" },   { "物料入库管理", "物料入库单" }, { "领料出库管理", "领料出库单" },
    { "收款单管理", "收款单" },
};

ReportObject text(const QString& name, double x, double y, double w, double h, const QString& t, const Font& f)
{
    ReportObject o = memoObject(name, x, y, w, h, t);
    o.font = f;
    o.vAlign = VAlign::Center;
    o.wordWrap = false;
    return o;
}

Font font(int size, bool bold = false)
{
    Font f;
    f.name = QStringLiteral("宋体");
    f.size = size;
    f.bold = bold;
    return f;
}

} // namespace

// Matches the whole name exactly; the empty result doubles as the sign that no template may be
// installed for the report.
QString defaultTemplateTitle(const QString& reportName)
{
    for (const MainDocument& d : kMainDocuments)
        if (reportName == QString::fromUtf8(d.reportName))
            return QString::fromUtf8(d.title);
    return {};
}

double addHeaderFields(Report& report, Band& band, double top, double width,
                       const QList<HeaderField>& header, const Font& f, const db::Dataset* master)
{
    // column is the next free cell of the row at y. With width 720 a cell is 240 wide; four
    // ordinary fields fill one row and start a second, so the result is 40.
    constexpr double rowH = 20;
    constexpr int perRow = 3;
    const double cell = width / perRow;
    double y = top;
    int column = 0;
    for (const HeaderField& h : header) {
        if (h.field.isEmpty())
            continue;
        // A wide field met in the middle of a row closes that row first; otherwise it would be
        // drawn over the cells already placed there.
        if (h.wide && column > 0) {
            column = 0;
            y += rowH;
        }
        const QString caption = h.caption + QStringLiteral("：");
        // The caption takes its measured width plus 4, at most 60% of a cell (144 of 240), so that
        // the value keeps room beside a long caption.
        const double captionW = std::min(cell * 0.6, textWidth(caption, f) + 4);
        const double x = column * cell;
        const double w = h.wide ? width : cell;
        band.objects.push_back(text(report.uniqueName(QStringLiteral("Memo")), x, y, captionW, rowH, caption, f));
        ReportObject value = text(report.uniqueName(QStringLiteral("Memo")), x + captionW, y, w - captionW - 4, rowH,
                                  QStringLiteral("[frxDBMaster.\"") + h.field + QStringLiteral("\"]"), f);
        value.dataSet = QStringLiteral("frxDBMaster");
        value.dataField = h.field;
        if (h.date)
            value.format = DisplayFormat{ FormatKind::DateTime, QStringLiteral("yyyy-mm-dd") };
        else if (master && master->hasField(h.field))
            value.format = fieldNumberFormat(master->field(h.field));
        band.objects.push_back(value);
        // A wide field ends its row without counting a cell; for the others ++column reaches 3
        // after the third one.
        if (h.wide || ++column == perRow) {
            column = 0;
            y += rowH;
        }
    }
    if (column > 0)
        y += rowH;
    return y - top;
}

Report defaultTemplate(const QString& title, const QList<HeaderField>& header, const db::Dataset* lines,
                       const db::Dataset* master)
{
    Report report;
    ReportPage page;
    page.leftMargin = page.rightMargin = 10;
    page.topMargin = page.bottomMargin = 10;
    const double width = page.contentWidth();

    Band& head = page.addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 0);
    // The text stays empty here: buildGridReport looks the object up as COMPANY and writes the
    // company's name at each print.
    ReportObject company = text(QStringLiteral("COMPANY"), 0, 0, width, 30, QString(), font(16, true));
    company.hAlign = HAlign::Center;
    head.objects.push_back(company);
    ReportObject caption = text(QStringLiteral("Title"), 0, 30, width, 28, title, font(14, true));
    caption.hAlign = HAlign::Center;
    head.objects.push_back(caption);
    ReportObject pages = text(QStringLiteral("PageNo"), width - 160, 38, 160, 20,
                              QStringLiteral("第[Page#]页 共[TotalPages#]页"), font(9));
    pages.hAlign = HAlign::Right;
    head.objects.push_back(pages);
    const double used = addHeaderFields(report, head, 62, width, header, font(10), master);
    // Known only after the fields are laid out: two rows of them give 62 + 40 + 6 = 108.
    head.height = 62 + used + 6;

    page.addBand(BandType::ColumnHeader, QStringLiteral("ColumnHeader1"), 22);
    // buildGridReport fills a band of exactly this name, and takes the dataset's own columns when
    // it holds no objects.
    page.addBand(BandType::MasterData, QStringLiteral("MasterDataYM"), 20).dataSet = QStringLiteral("frxDBDetail");

    // The totals row (filled in from the grid's footers at each print), then
    // the figure in words and the signatures.
    Band& summary = page.addBand(BandType::ReportSummary, QStringLiteral("ReportSummary1"), 21);
    // Starts below the 21 units of the totals row, which is added at the top of this band at print
    // time.
    double y = 27;
    QString words;
    if (lines && lines->hasField(QStringLiteral("Money")))
        words = QStringLiteral("合计金额（大写）：[MoneyToCn(SUM(<frxDBDetail.\"Money\">))]");
    else if (lines && lines->hasField(QStringLiteral("Qty")))
        words = QStringLiteral("合计数量（大写）：[QtyToCn(SUM(<frxDBDetail.\"Qty\">))]");
    if (!words.isEmpty()) {
        summary.objects.push_back(text(QStringLiteral("AmountInWords"), 0, y, width, 20, words, font(10, true)));
        y += 26;
    }
    // A bill signs with the names it holds: who made it, who audited it; a
    // list of vouchers (one bill a row) with the names its rows hold.
    const QString gap(10, QLatin1Char(' '));
    // Three cases: the master's field, else on a list the names found in the rows, else 15 blanks
    // to sign by hand.
    auto signer = [&](const char* field) {
        const QString name = QLatin1String(field);
        if (master && master->hasField(name))
            return QStringLiteral("[frxDBMaster.\"%1\"]").arg(name) + gap;
        if (header.isEmpty() && lines && lines->hasField(name))
            return QStringLiteral("[NAMES(<frxDBDetail.\"%1\">)]").arg(name) + gap;
        return gap + QString(5, QLatin1Char(' '));
    };
    const QString signatures = header.isEmpty() ? QStringLiteral("制表：") + signer("Creator") + QStringLiteral("审核：") + signer("Checker")
                                                : QStringLiteral("制单：") + signer("Creator") + QStringLiteral("审核：") + signer("Checker")
                                                      + QStringLiteral("签收：");
    summary.objects.push_back(text(QStringLiteral("Signatures"), 0, y, width, 20, signatures, font(10)));
    summary.height = y + 24;

    Band& foot = page.addBand(BandType::PageFooter, QStringLiteral("PageFooter1"), 20);
    ReportObject printed = text(QStringLiteral("PrintDate"), 0, 0, width, 20, QStringLiteral("打印日期：[Date]"), font(9));
    printed.format = DisplayFormat{ FormatKind::DateTime, QStringLiteral("yyyy-mm-dd") };
    printed.hAlign = HAlign::Right;
    foot.objects.push_back(printed);

    double top = 0;
    // Tops run on with 10 units between bands (a header 108 high puts the next band at 118). This
    // has to precede push_back, which copies the page.
    for (Band& b : page.bands) {
        b.top = top;
        top += b.height + 10;
    }
    report.pages.push_back(page);
    return report;
}

bool installDefaultTemplate(core::TDM& dm, const QString& reportName)
{
    const QString title = defaultTemplateTitle(reportName);
    // The name becomes part of a file path below, so it is checked before any path is built from
    // it.
    if (title.isEmpty() || !isSafeReportName(reportName))
        return false;
    for (const char* suffix : { ".fr3", ".fr8", ".dat" })
        if (QFileInfo::exists(reportFile(dm, reportName, QLatin1String(suffix))))
            return false;
    if (reportsInTable(dm)
        && dm.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ReportTable WHERE RptName = :n"), { { QStringLiteral("n"), reportName } })
                   .toInt()
            > 0)
        return false;
    const QString file = reportFile(dm, reportName, QStringLiteral(".fr3"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Without a master the header list is empty, and defaultTemplate then signs the document as a
    // list.
    const Report report = defaultTemplate(title, dm.print.dsMaster ? printHeader(dm) : QList<HeaderField>(),
                                          dm.print.dsPrintItem, dm.print.dsMaster);
    QString error;
    if (!saveFr3File(file, report, &error))
        throw PrintError(QStringLiteral("无法写入报表模板“%1”：%2").arg(file, error));
    return true;
}

} // namespace printing
