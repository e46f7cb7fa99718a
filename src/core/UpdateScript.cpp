#include "core/UpdateScript.h"

#include "core/DataModule.h"
#include "core/OBRARCompress.h"
#include "core/ServiceUtil.h"
#include "core/Settings.h"
#include "db/Dataset.h"
#include "db/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace core {

namespace {

QString cleanFolder(const QString& appPath) { return QDir::cleanPath(appPath); }

// The clean absolute path with every link of the part that exists resolved,
// the rest (still to be made) appended; empty when a link leads nowhere, as
// where it would lead cannot be checked.
QString canonicalPath(const QString& cleanAbsolute)
{
    QString head = cleanAbsolute;
    QString tail;
    for (;;) {
        const QFileInfo fi(head);
        if (fi.exists())
            break;
        if (fi.isSymLink())
            return {};
        const qsizetype cut = head.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0)
            return {};
        tail.prepend(head.mid(cut));
        head.truncate(cut);
    }
    const QString resolved = QFileInfo(head).canonicalFilePath();
    return resolved.isEmpty() ? QString() : QDir::cleanPath(resolved + tail);
}

// The path made absolute and checked to lie inside the program folder, as
// the file system resolves it: a link inside the folder that leads out of it
// is outside. Returns the resolved path.
QString insideProgramFolder(const TDM& dm, const QString& path)
{
    const QString p = canonicalPath(QDir::cleanPath(QFileInfo(path).isRelative() ? dm.AppPath + path : path));
    const QString root = canonicalPath(cleanFolder(QFileInfo(dm.AppPath).absoluteFilePath()));
    if (p.isEmpty() || root.isEmpty() || (p != root && !p.startsWith(root + QLatin1Char('/'))))
        throw db::DbError(QStringLiteral("更新脚本中的路径不在程序文件夹内：") + path);
    return p;
}

void removeOrThrow(const QString& path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw db::DbError(QStringLiteral("无法删除文件：") + path);
}

// Whole names of a "A,B," list, compared without regard to case.
bool listed(const QString& readOnlyFields, const QString& column)
{
    const QStringList names = readOnlyFields.split(QLatin1Char(','));
    for (const QString& n : names)
        if (n.trimmed().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString targetTable(const QString& selectSql)
{
    static const QRegularExpression re(QStringLiteral("\\bFROM\\s+\\[?([A-Za-z_][A-Za-z0-9_]*)\\]?"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(selectSql);
    return m.hasMatch() ? m.captured(1) : QString();
}

void runDataStep(TDM& dm, const QString& rowsFile, const QString& execSql, const QString& readOnlyFields)
{
    db::Dataset source;
    source.loadFromFile(rowsFile);
    db::Connection& c = dm.conn();
    db::Dataset target(&c);
    target.setSql(execSql);
    target.open();
    QFile::remove(rowsFile);
    const QString table = targetTable(execSql);
    if (!db::SchemaInstaller::isSafeIdentifier(table) || !c.tableExists(table))
        throw db::DbError(QStringLiteral("数据补丁的目标表无效：") + table);

    QStringList columns;
    QList<int> sourceIndex;
    for (int i = 0; i < source.fieldCount(); ++i) {
        const QString name = source.fieldAt(i).name;
        if (listed(readOnlyFields, name) || !target.hasField(name))
            continue;
        const QString col = target.fieldAt(target.fieldIndex(name)).name;
        if (!db::SchemaInstaller::isSafeIdentifier(col))
            continue;
        columns << col;
        sourceIndex << i;
    }
    target.close();
    if (columns.isEmpty())
        return;
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QStringLiteral(", ")),
                                 QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    for (int row = 0; row < source.recordCount(); ++row) {
        db::PositionalParams values;
        for (int idx : sourceIndex)
            values << source.valueAt(row, idx);
        c.execPositional(sql, values);
    }
}

} // namespace

QStringList SplitText(const QString& text, const QString& separator)
{
    if (text.isEmpty() || separator.isEmpty())
        return {};
    return text.split(separator);
}

void RunDataPatch(TDM& dm, const QString& archive)
{
    QDir().mkpath(dm.TempPath);
    UnpackFile(archive, dm.TempPath, dm.secrets.PatchPassword);
    const QString configFile = dm.TempPath + QStringLiteral("config.qdx");
    if (!QFileInfo::exists(configFile))
        throw db::DbError(QStringLiteral("数据补丁中没有找到 config.qdx：") + archive);
    db::Dataset config;
    config.loadFromFile(configFile);
    QFile::remove(configFile);

    struct Step { int recNo; QString dataSql, execSql, readOnly; };
    QList<Step> steps;
    for (int r = 0; r < config.recordCount(); ++r)
        steps.append({ config.valueAt(r, QStringLiteral("RecNO")).toInt(), config.valueAt(r, QStringLiteral("DataSQL")).toString(),
                       config.valueAt(r, QStringLiteral("ExecSQL")).toString(), config.valueAt(r, QStringLiteral("ReadOnlyField")).toString() });
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.recNo < b.recNo; });

    for (const Step& s : steps) {
        if (!s.dataSql.trimmed().isEmpty())
            runDataStep(dm, dm.TempPath + QString::number(s.recNo) + QStringLiteral(".qdx"), s.execSql, s.readOnly);
        else if (!s.execSql.trimmed().isEmpty())
            dm.conn().exec(s.execSql);
    }
}

void ApplyUpdateScript(TDM& dm)
{
    const QString script = db::IniFile::resolveCaseInsensitive(dm.AppPath + QStringLiteral("Run.txt"));
    if (!QFileInfo::exists(script))
        return;
    struct DeleteScript {
        QString path;
        ~DeleteScript() { QFile::remove(path); }
    } deleteScript{ script };

    db::IniFile ini(script);
    const QStringList entries = SplitText(ini.readString(QStringLiteral("Setup"), QStringLiteral("FileList")), QStringLiteral(","));
    for (const QString& rawEntry : entries) {
        const QString entry = rawEntry.trimmed();
        if (entry.isEmpty())
            continue;
        const QString file = insideProgramFolder(dm, QString(entry).replace(QLatin1Char('\\'), QLatin1Char('/')));

        if (ini.readInteger(entry, QStringLiteral("isSQL"), 0) != 0 && QFileInfo::exists(file)) {
            RunDataPatch(dm, file);
            removeOrThrow(file);
        }
        if (ini.readInteger(entry, QStringLiteral("isZip"), 0) != 0 && QFileInfo::exists(file)) {
            QString into = ReplaceAppPath(ini.readString(entry, QStringLiteral("ZipParth")).trimmed(), dm.AppPath);
            if (into.isEmpty())
                into = dm.AppPath;
            into = insideProgramFolder(dm, into) + QLatin1Char('/');
            // An archive that cannot be unpacked stays where it is.
            UnpackFile(file, into, ini.readString(entry, QStringLiteral("ZipPassword")));
        }
        const QString address = ini.readString(entry, QStringLiteral("FileAddress")).trimmed();
        if (!address.isEmpty() && QFileInfo::exists(file)) {
            QString dest = ReplaceAppPath(address, dm.AppPath);
            // Only the last part of the destination tells a file (it has a
            // ".") from a folder, so a dot in the program folder's own path
            // does not turn a folder into a file name.
            QString last = dest;
            while (last.endsWith(QLatin1Char('/')))
                last.chop(1);
            last = last.mid(last.lastIndexOf(QLatin1Char('/')) + 1);
            if (!last.contains(QLatin1Char('.'))) {
                if (!dest.endsWith(QLatin1Char('/')))
                    dest += QLatin1Char('/');
                dest += QFileInfo(file).fileName();
            }
            dest = insideProgramFolder(dm, dest);
            QDir().mkpath(QFileInfo(dest).absolutePath());
            if (QFileInfo::exists(dest))
                removeOrThrow(dest);
            if (!QFile::copy(file, dest))
                throw db::DbError(QStringLiteral("无法复制文件 %1 到 %2").arg(file, dest));
            removeOrThrow(file);
        }
        if (ini.readInteger(entry, QStringLiteral("isDel"), 0) != 0 && QFileInfo::exists(file))
            removeOrThrow(file);
    }
}

void AddMissingColumn(TDM& dm, const QString& table, const db::ColumnDef& column)
{
    // A table this database does not have is passed over, as the upgrade
    // runs against older databases too; the installer checks the names and
    // records the column's spelling for the datasets.
    if (!TableExists(dm, table))
        return;
    db::SchemaInstaller(dm.conn()).addColumnIfMissing(table, column);
}

namespace {
// The line tables whose windows bind the product's user-defined fields and
// so must hold the same columns as Product; later line tables join here.
QStringList UserFieldLineTables()
{
    return { QStringLiteral("Order_Item"), QStringLiteral("OrderRepeal"), QStringLiteral("OrderClose"),
             QStringLiteral("Make_Item"), QStringLiteral("MakePlan_Item") };
}
} // namespace

void UpgradeSchema(TDM& dm, bool justInstalled)
{
    db::Connection& c = dm.conn();
    if (!justInstalled)
        db::SchemaInstaller(c).install();

    auto text = [](const char* name, int width) {
        db::ColumnDef d;
        d.name = QString::fromLatin1(name);
        d.type = db::ColType::Text;
        d.width = width;
        return d;
    };
    const QString sale = QStringLiteral("Sale_Master");
    AddMissingColumn(dm, sale, text("Area", 20));
    AddMissingColumn(dm, sale, text("Linkman", 10));
    AddMissingColumn(dm, sale, text("MovePhone", 20));
    AddMissingColumn(dm, sale, text("Phone1", 15));
    AddMissingColumn(dm, sale, text("Phone2", 15));
    AddMissingColumn(dm, sale, text("Addr", 100));

    if (!TableExists(dm, QStringLiteral("FieldDefine")))
        return;
    // The list is read in full before any column is added.
    const auto defs = c.rows(QStringLiteral("SELECT ID, FieldName, FieldType, FieldLength FROM FieldDefine"));
    for (const QVariantMap& r : defs) {
        db::ColumnDef col;
        // The windows bind a user field by its FieldName (or "Col" + ID when
        // it has none), so the column must carry the same name or the product
        // list would select a column that does not exist.
        col.name = detail::column(r, QStringLiteral("FieldName")).toString().trimmed();
        if (col.name.isEmpty())
            col.name = QStringLiteral("Col") + QString::number(detail::column(r, QStringLiteral("ID")).toInt());
        if (!db::SchemaInstaller::isSafeIdentifier(col.name))
            continue;
        switch (detail::column(r, QStringLiteral("FieldType")).toInt()) {
        case 0: col.type = db::ColType::Float; break;
        case 1: col.type = db::ColType::Int; break;
        case 2: col.type = db::ColType::DateTime; break;
        default:
            col.type = db::ColType::Text;
            col.width = qMax(1, detail::column(r, QStringLiteral("FieldLength")).toInt());
        }
        AddMissingColumn(dm, QStringLiteral("Product"), col);
        // Lines that take the product's user fields must hold them too, or
        // saving such a line would write columns that do not exist.
        for (const QString& table : UserFieldLineTables())
            if (TableExists(dm, table))
                AddMissingColumn(dm, table, col);
    }
}

} // namespace core
