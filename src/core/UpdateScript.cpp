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
// is outside. Returns the resolved path, empty when it lies outside.
QString insideProgramFolder(const TDM& dm, const QString& path)
{
    const QString p = canonicalPath(QDir::cleanPath(QFileInfo(path).isRelative() ? dm.AppPath + path : path));
    const QString root = canonicalPath(cleanFolder(QFileInfo(dm.AppPath).absoluteFilePath()));
    if (p.isEmpty() || root.isEmpty() || (p != root && !p.startsWith(root + QLatin1Char('/'))))
        return {};
    return p;
}

// What one entry of Run.txt does, every path checked before any is used.
struct EntryPlan {
    QString file;         // the entry's file, resolved
    bool dataPatch = false;
    bool unpack = false;
    QString unpackInto;   // folder, ending in "/"
    QString password;
    QString copyTo;       // empty: no copy
    bool remove = false;
};

// Plans the entry; false with the reason when one of its paths leads out
// of the program folder (nothing of it may then be done).
bool planEntry(const TDM& dm, const db::IniFile& ini, const QString& entry, EntryPlan& plan, QString& why)
{
    auto inside = [&](const QString& path, QString& resolved) {
        resolved = insideProgramFolder(dm, path);
        if (resolved.isEmpty())
            why = QStringLiteral("路径不在程序文件夹内：") + path;
        return !resolved.isEmpty();
    };
    if (!inside(QString(entry).replace(QLatin1Char('\\'), QLatin1Char('/')), plan.file))
        return false;
    plan.dataPatch = ini.readInteger(entry, QStringLiteral("isSQL"), 0) != 0;
    plan.unpack = ini.readInteger(entry, QStringLiteral("isZip"), 0) != 0;
    plan.remove = ini.readInteger(entry, QStringLiteral("isDel"), 0) != 0;
    if (plan.unpack) {
        QString into = ReplaceAppPath(ini.readString(entry, QStringLiteral("ZipParth")).trimmed(), dm.AppPath);
        if (into.isEmpty())
            into = dm.AppPath;
        if (!inside(into, plan.unpackInto))
            return false;
        plan.unpackInto += QLatin1Char('/');
        plan.password = ini.readString(entry, QStringLiteral("ZipPassword"));
    }
    const QString address = ini.readString(entry, QStringLiteral("FileAddress")).trimmed();
    if (!address.isEmpty()) {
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
            dest += QFileInfo(plan.file).fileName();
        }
        if (!inside(dest, plan.copyTo))
            return false;
    }
    return true;
}

void removeOrThrow(const QString& path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw db::DbError(QStringLiteral("无法删除文件：") + path);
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
        if (ReadOnlyFieldListed(readOnlyFields, name) || !target.hasField(name))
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

bool ReadOnlyFieldListed(const QString& readOnlyFields, const QString& column)
{
    // The name must be followed by ",", as the list is written; it must also
    // be a whole name of the list, or "GoodsID," would keep a column ID out.
    // Blanks around a name and letter case do not count: column names are
    // the same whatever their case.
    const QStringList names = readOnlyFields.split(QLatin1Char(','));
    for (qsizetype i = 0; i + 1 < names.size(); ++i)
        if (names.at(i).trimmed().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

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

namespace {

// A step of the entry may have made a link on a path planned before it (an
// archive can hold one): each path is checked again right before its use.
void stillInside(const TDM& dm, const QString& resolved)
{
    QString again = insideProgramFolder(dm, resolved);
    if (resolved.endsWith(QLatin1Char('/')) && !again.isEmpty())
        again += QLatin1Char('/');
    if (again != resolved)
        throw db::DbError(QStringLiteral("更新脚本中的路径不在程序文件夹内：") + resolved);
}

void applyEntry(TDM& dm, const EntryPlan& plan)
{
    const QString& file = plan.file;
    if (plan.dataPatch && QFileInfo::exists(file)) {
        RunDataPatch(dm, file);
        removeOrThrow(file);
    }
    // An archive that cannot be unpacked stays where it is.
    if (plan.unpack && QFileInfo::exists(file)) {
        stillInside(dm, plan.unpackInto);
        UnpackFile(file, plan.unpackInto, plan.password);
    }
    if (!plan.copyTo.isEmpty() && QFileInfo::exists(file)) {
        stillInside(dm, plan.copyTo);
        QDir().mkpath(QFileInfo(plan.copyTo).absolutePath());
        if (QFileInfo::exists(plan.copyTo))
            removeOrThrow(plan.copyTo);
        if (!QFile::copy(file, plan.copyTo))
            throw db::DbError(QStringLiteral("无法复制文件 %1 到 %2").arg(file, plan.copyTo));
        removeOrThrow(file);
    }
    if (plan.remove && QFileInfo::exists(file))
        removeOrThrow(file);
}

// Run.txt keeps the entries not applied, for a later start; without any it
// goes. Should the list not be written, the script stays as it was: the
// entries applied have used up their files and find nothing to do again.
void finishScript(const QString& script, const QStringList& unapplied)
{
    if (unapplied.isEmpty()) {
        QFile::remove(script);
        return;
    }
    try {
        db::IniFile(script).writeString(QStringLiteral("Setup"), QStringLiteral("FileList"), unapplied.join(QLatin1Char(',')));
    } catch (const std::exception&) {
    }
}

} // namespace

QStringList ApplyUpdateScript(TDM& dm)
{
    const QString script = db::IniFile::resolveCaseInsensitive(dm.AppPath + QStringLiteral("Run.txt"));
    if (!QFileInfo::exists(script))
        return {};
    QStringList entries;
    QStringList unapplied;
    QStringList refusals;
    qsizetype at = 0;
    try {
        const db::IniFile ini(script);
        entries = SplitText(ini.readString(QStringLiteral("Setup"), QStringLiteral("FileList")), QStringLiteral(","));
        for (; at < entries.size(); ++at) {
            const QString entry = entries.at(at).trimmed();
            if (entry.isEmpty())
                continue;
            EntryPlan plan;
            QString why;
            if (!planEntry(dm, ini, entry, plan, why)) {
                // Refused whole; the entries after it still run.
                refusals << QStringLiteral("%1：%2").arg(entry, why);
                unapplied << entry;
                continue;
            }
            applyEntry(dm, plan);
        }
    } catch (...) {
        // The failing entry may be half done (a data patch has no
        // transaction) and is not tried again; those not reached are kept.
        for (qsizetype i = at + 1; i < entries.size(); ++i)
            if (!entries.at(i).trimmed().isEmpty())
                unapplied << entries.at(i).trimmed();
        finishScript(script, unapplied);
        if (refusals.isEmpty())
            throw;
        // The refusals are told with the error, not left for the next start.
        try {
            throw;
        } catch (const db::Abort&) {
            throw;
        } catch (const db::DbError& e) {
            if (e.connectionLost())
                throw;
            throw db::DbError(e.message() + QStringLiteral("\n\n") + UpdateScriptRefusalText(refusals), e.sql());
        } catch (const std::exception& e) {
            throw db::DbError(QString::fromUtf8(e.what()) + QStringLiteral("\n\n") + UpdateScriptRefusalText(refusals));
        }
    }
    finishScript(script, unapplied);
    return refusals;
}

QString UpdateScriptRefusalText(const QStringList& refused)
{
    return QStringLiteral("更新脚本 Run.txt 中的以下项目没有执行：\n") + refused.join(QLatin1Char('\n'))
           + QStringLiteral("\n这些项目仍保留在 Run.txt 中，修正后下次启动时执行。");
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
