/*
 * Moves all report definitions between the database and one exchange file. Export writes the two
 * tables as recordset files into a temporary folder and packs them. Import unpacks such a file,
 * loads and checks both recordsets, and only then replaces the tables' contents in one
 * transaction. The two column lists tie the directions together: they fix the order of the SELECT
 * on the way out and of the INSERT on the way in, so they must change together with the tables.
 */
#include "framework/printing/reports/ReportExchange.h"

#include "core/DataModule.h"
#include "core/OBRARCompress.h"
#include "db/Dataset.h"
#include "db/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace printing {

QStringList ReportInfoColumns()
{
    return { QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("FatherId"), QStringLiteral("frontSQL"),
             QStringLiteral("lastSQL") };
}

QStringList ReportConfigColumns()
{
    return { QStringLiteral("GroupID"), QStringLiteral("KindID"), QStringLiteral("Number"), QStringLiteral("KJName"),
             QStringLiteral("KJLeft"), QStringLiteral("KJTop"), QStringLiteral("KJWidth"), QStringLiteral("KJHeight"),
             QStringLiteral("CS"), QStringLiteral("IsNum"), QStringLiteral("OperSign"), QStringLiteral("DefaultValue") };
}

QString ExchangeFileName(const QString& chosen)
{
    // The test finds ".QDX" anywhere in the name: "set" becomes "set.qdx", while "set.Qdx" and
    // "set.qdx.old" stay as chosen.
    return chosen.toUpper().contains(QLatin1String(".QDX")) ? chosen : chosen + QStringLiteral(".qdx");
}

QString ReportDesignPassword(const core::TDM& dm)
{
    const db::IniFile ini(core::SettingFile(dm.AppPath));
    return ini.readString(core::SecretsSection, QStringLiteral("ReportDesignPassword"), QStringLiteral("qorfe570318"));
}

namespace {
QString workFolder(core::TDM& dm)
{
    // Callers append a folder template directly to this result, so TempPath has to end with a
    // separator. The fallback adds one because QDir::tempPath() returns none.
    const QString base = dm.TempPath.isEmpty() ? QDir::tempPath() + QLatin1Char('/') : dm.TempPath;
    // QTemporaryDir creates only its own last folder, so the base has to exist before the template
    // is used.
    QDir().mkpath(base);
    return base;
}

void saveTable(core::TDM& dm, const QString& table, const QStringList& columns, const QString& file)
{
    db::Dataset ds(dm.ADOConnection1);
    // The columns are named instead of using "*", since the reader matches them by position and
    // not by name.
    ds.setSql(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table));
    ds.open();
    ds.saveToFile(file);
}

// Appends the loaded rows to table, value by position.
void copyLoadedRows(core::TDM& dm, db::Dataset& loaded, const QString& table, const QStringList& columns)
{
    // One mark per column: three columns give "?,?,?". The loaded recordset must have at least
    // that many fields, which loadExact has checked before.
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    for (loaded.first(); !loaded.eof(); loaded.next()) {
        QVariantList values;
        for (int i = 0; i < columns.size(); ++i)
            values << loaded.value(i);
        dm.conn().execPositional(sql, values);
    }
}

bool loadExact(const QString& file, int columns, db::Dataset& ds)
{
    if (!QFile::exists(file))
        return false;
    try {
        ds.loadFromFile(file);
    } catch (const db::DbError&) {
        return false;
    }
    // Rows are copied by position, so the field count has to match the list: 5 for ReportInfo, 12
    // for ReportConfig.
    return ds.fieldCount() == columns;
}
} // namespace

bool ExportReportDesigns(core::TDM& dm, const QString& archive)
{
    QTemporaryDir dir(workFolder(dm) + QStringLiteral("ReportExport-XXXXXX"));
    if (!dir.isValid())
        return false;
    const QString info = dir.filePath(ReportInfoFile);
    const QString config = dir.filePath(ReportConfigFile);
    saveTable(dm, QStringLiteral("ReportInfo"), ReportInfoColumns(), info);
    saveTable(dm, QStringLiteral("ReportConfig"), ReportConfigColumns(), config);
    // Packed beside the target first, so a failure keeps an older file of that name.
    const QString packing = archive + QStringLiteral(".part");
    QFile::remove(packing);
    if (!core::PackFiles(packing, { info, config }, ReportDesignPassword(dm), 3)) {
        QFile::remove(packing);
        return false;
    }
    // QFile::rename does not overwrite an existing file, so the old archive has to go first.
    QFile::remove(archive);
    return QFile::rename(packing, archive);
}

bool ImportReportDesigns(core::TDM& dm, const QString& archive, QString& error)
{
    // A fresh folder: nothing left from an earlier import is read, and only
    // the two named files are.
    QTemporaryDir dir(workFolder(dm) + QStringLiteral("ReportImport-XXXXXX"));
    if (!dir.isValid() || !core::UnpackFile(archive, dir.path(), ReportDesignPassword(dm))) {
        error = QStringLiteral("报表设计信息文件无法解开，请检查文件！");
        return false;
    }
    // Both recordsets are in memory and checked before the first DELETE, so a wrong file is
    // refused with the tables untouched.
    db::Dataset info, config;
    if (!loadExact(dir.filePath(ReportInfoFile), int(ReportInfoColumns().size()), info)
        || !loadExact(dir.filePath(ReportConfigFile), int(ReportConfigColumns().size()), config)) {
        error = QStringLiteral("文件不是报表设计信息，未导入！");
        return false;
    }
    db::Transaction t(dm.conn());
    dm.conn().exec(QStringLiteral("DELETE FROM ReportInfo"));
    dm.conn().exec(QStringLiteral("DELETE FROM ReportConfig"));
    copyLoadedRows(dm, info, QStringLiteral("ReportInfo"), ReportInfoColumns());
    copyLoadedRows(dm, config, QStringLiteral("ReportConfig"), ReportConfigColumns());
    t.commit();
    return true;
}

} // namespace printing
