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

namespace printing {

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
