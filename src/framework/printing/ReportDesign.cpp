#include "framework/printing/ReportDesign.h"

#include "db/IniFile.h"

#include "core/DataModule.h"
#include "core/OBRARCompress.h"
#include "framework/printing/DefaultTemplates.h"
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/Fr3.h"
#include "framework/printing/ReportServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace printing {

namespace {

// A default layout built while no list was there to give it columns (the
// designer opened with no window open) has an empty data band: stored as
// it is, the report would print none of the list. Its data band is left to
// the list's columns instead, which every print fills in as the window
// shows them, with the header above and the total row below.
void leaveColumnsToTheList(Report& report)
{
    if (report.pages.empty())
        return;
    ReportPage& page = report.pages.front();
    Band* data = nullptr;
    for (Band& b : page.bands) {
        if (b.type != BandType::MasterData)
            continue;
        if (!b.objects.empty() || data)
            return;
        data = &b;
    }
    if (!data || !page.band(BandType::ColumnHeader))
        return;
    data->name = QStringLiteral("MasterDataYM");
    data->dataSet = QStringLiteral("frxDBDetail");
    page.band(BandType::ColumnHeader)->name = QStringLiteral("ColumnHeader1");
    if (Band* sum = page.band(BandType::ReportSummary); !sum) {
        Band summary;
        summary.type = BandType::ReportSummary;
        summary.name = QStringLiteral("ReportSummary1");
        summary.height = 21;
        const auto footer = std::find_if(page.bands.begin(), page.bands.end(),
                                         [](const Band& b) { return b.type == BandType::PageFooter; });
        page.bands.insert(footer, summary);
    } else if (sum->objects.empty()) {
        sum->name = QStringLiteral("ReportSummary1");
    }
    double top = 0;
    for (Band& b : page.bands) {
        b.top = top;
        top += std::max(b.height, 20.0);
    }
}

} // namespace

DesignSession openDesign(core::TDM& dm)
{
    DesignSession s;
    const QString n = dm.form.ReportName;
    if (!isSafeReportName(n))
        throw PrintError(QStringLiteral("报表名称“%1”含有不能用于文件名的字符（/ \\ : 或控制字符），无法设计。").arg(n));
    QString error;
    if (reportsInTable(dm)) {
        const auto rows = dm.conn().rows(
            QStringLiteral("SELECT RptDesign FROM ReportTable WHERE (RptName = :n) ORDER BY ID") + dm.conn().dialect().limit(1),
            { { QStringLiteral("n"), n } });
        if (!rows.empty()) {
            if (!readFr3(rows.front().begin().value().toByteArray(), s.report, &error))
                throw PrintError(QStringLiteral("报表模板“%1”无法读取：%2").arg(n, error));
            return s;
        }
    }
    dm.print.SavePackedTemplate = false;
    const QString base = dm.AppPath + QStringLiteral("PrintSet/") + n;
    QString archive;
    const QString fr8 = db::IniFile::resolveCaseInsensitive(base + QStringLiteral(".fr8"));
    const QString rar = db::IniFile::resolveCaseInsensitive(base + QStringLiteral(".rar"));
    if (QFileInfo::exists(fr8))
        archive = fr8;
    else if (QFileInfo::exists(rar))
        archive = rar;
    if (!archive.isEmpty()) {
        dm.print.SavePackedTemplate = true;
        const QString unpacked = QDir(dm.TempPath).filePath(n + QStringLiteral(".fr3"));
        struct Remove {
            QString path;
            ~Remove() { QFile::remove(path); }
        } cleanup{ unpacked };
        QDir().mkpath(dm.TempPath);
        if (!core::UnpackFile(archive, dm.TempPath, core::GetTemplatePassword(dm)) || !loadFr3File(unpacked, s.report, &error))
            throw PrintError(QStringLiteral("报表模板“%1”无法读取：%2").arg(archive, error));
        return s;
    }
    const QString fr3 = db::IniFile::resolveCaseInsensitive(base + QStringLiteral(".fr3"));
    if (QFileInfo::exists(fr3)) {
        if (!loadFr3File(fr3, s.report, &error))
            throw PrintError(QStringLiteral("报表模板“%1”无法读取：%2").arg(fr3, error));
        s.loadedFrom = fr3;
        return s;
    }
    dm.print.SavePackedTemplate = true;
    // The report object holds the layout last printed, which may be another
    // window's: the designer starts from it only when it was built under
    // this name, else from the layout this report prints with by default.
    if (currentReportName() == n) {
        s.report = currentReport();
    } else {
        const QString title = defaultTemplateTitle(n);
        s.report = title.isEmpty() ? settingsLayout(dm, n)
                                   : defaultTemplate(title, dm.print.dsMaster ? printHeader(dm) : QList<HeaderField>(),
                                                     dm.print.dsPrintItem, dm.print.dsMaster);
    }
    leaveColumnsToTheList(s.report);
    if (s.report.pages.empty()) {
        ReportPage page;
        page.addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 60);
        page.addBand(BandType::ColumnHeader, QStringLiteral("ColumnHeader1"), 22);
        page.addBand(BandType::MasterData, QStringLiteral("MasterData1"), 20).dataSet = QStringLiteral("frxDBDetail");
        page.addBand(BandType::PageFooter, QStringLiteral("PageFooter1"), 20);
        s.report.pages.push_back(page);
    }
    return s;
}

bool saveDesign(core::TDM& dm, const DesignSession& session)
{
    return core::frxDesigner1SaveReport(dm, session.report, session.loadedFrom);
}

} // namespace printing
