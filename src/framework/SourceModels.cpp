#include "framework/SourceModels.h"

#include "core/Captions.h"
#include "core/DataModule.h"
#include "core/ServiceUtil.h"
#include "db/NumberList.h"
#include "framework/GetGoods.h"

#include <QHash>
#include <QSqlQuery>

namespace framework {

namespace {

const QString kModel = QStringLiteral("ProductNO");
const QString kMaterial = QStringLiteral("GoodsNO");

QString modelCaption(core::TDM& dm)
{
    return core::GetProductFieldCaption(dm, kModel, QStringLiteral("型号"));
}

bool byMaterial(const SourceModel& s)
{
    return s.kept == SourceModel::Kept::Material;
}

bool isMaterialField(const QString& field)
{
    for (const char* f : { "GoodsNO", "GoodsNO_BM", "GoodsName" })
        if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void tellKept(core::TDM& dm, const QString& noun, const QString& caption)
{
    dm.prompt().message(QStringLiteral("选取的%1明细行不能修改[%2]！").arg(noun, caption), QStringLiteral("提示"),
                        core::Icon::Information, core::Ok, core::Ok);
}

// The source lines the current row is tied to through s: those its total
// column names, else the one of its id column; none when onlyField says
// the column names no line of this table.
QList<qint64> tiedLines(const SourceModel& s, const db::Dataset& lines)
{
    if (!s.totalColumn.isEmpty() && s.totalIds && lines.hasField(s.totalColumn)) {
        const QList<qint64> ids = s.totalIds(lines.asString(s.totalColumn));
        if (!ids.isEmpty())
            return ids;
    }
    if (s.column.isEmpty() || !lines.hasField(s.column))
        return {};
    if (!s.onlyField.isEmpty() && s.takes && lines.hasField(s.onlyField) && !s.takes(lines.value(s.onlyField)))
        return {};
    const qint64 id = lines.value(s.column).toLongLong();
    return id == 0 ? QList<qint64>() : QList<qint64>{ id };
}

// The row still names the source lines it was read with.
bool linkAsRead(const SourceModel& s, const db::Dataset& lines)
{
    if (!s.column.isEmpty() && lines.hasField(s.column) && lines.oldValue(s.column).toLongLong() != lines.value(s.column).toLongLong())
        return false;
    return s.totalColumn.isEmpty() || !lines.hasField(s.totalColumn)
           || lines.oldValue(s.totalColumn).toString().trimmed() == lines.asString(s.totalColumn).trimmed();
}

// Typed into a material cell of a line tied through s: see KeepSourceModel.
bool keepMaterial(core::TDM& dm, const SourceModel& s, db::Dataset& lines, const QString& field)
{
    const QList<qint64> ids = tiedLines(s, lines);
    if (ids.isEmpty())
        return false;
    if (field.compare(kMaterial, Qt::CaseInsensitive) == 0) {
        core::detail::checkIdentifier(s.table);
        core::detail::checkIdentifier(s.key);
        const int old = lines.oldValue(kMaterial).toInt();
        const QVariant kept = linkAsRead(s, lines) && old != 0
                                  ? QVariant(old)
                                  : dm.conn().scalar(QStringLiteral("SELECT GoodsNO FROM %1 WHERE %2 = :id").arg(s.table, s.key),
                                                     { { QStringLiteral("id"), ids.first() } });
        // A source line gone is the save's to refuse.
        if (kept.isNull() || kept.toInt() == lines.asInt(kMaterial))
            return false;
        lines.setValue(kMaterial, kept.toInt(), true);
    } else {
        const QVariant before = MaterialTextBefore(dm, lines, field);
        if (before.toString().trimmed() == lines.asString(field).trimmed())
            return false;
        lines.setValue(field, before, true);
    }
    tellKept(dm, s.noun, QStringLiteral("物料"));
    return true;
}

// Inside the save's transaction: see SourceModelRefusal.
QString materialRefusal(core::TDM& dm, const SourceModel& s, const db::Dataset& lines)
{
    const bool single = !s.column.isEmpty() && lines.hasField(s.column);
    const bool total = !s.totalColumn.isEmpty() && s.totalIds && lines.hasField(s.totalColumn);
    if (!single && !total)
        return {};
    core::detail::checkIdentifier(s.table);
    core::detail::checkIdentifier(s.key);
    const bool only = single && !s.onlyField.isEmpty() && s.takes && lines.hasField(s.onlyField);
    // The lines whose material or link the cache brings in: (material, source lines).
    QStringList columns{ kMaterial };
    if (single)
        columns << s.column;
    if (total)
        columns << s.totalColumn;
    if (only)
        columns << s.onlyField;
    QList<QPair<int, QList<qint64>>> given;
    for (int key = 0; key < columns.size() - (only ? 1 : 0); ++key) {
        QStringList fields = columns;
        fields.move(key, 0);
        for (const QVariantList& row : lines.valuesGiven(fields)) {
            auto value = [&](const QString& f) { return row.value(fields.indexOf(f)); };
            QList<qint64> ids;
            if (total)
                ids = s.totalIds(value(s.totalColumn).toString());
            if (ids.isEmpty() && single && (!only || s.takes(value(s.onlyField))) && value(s.column).toLongLong() != 0)
                ids << value(s.column).toLongLong();
            if (!ids.isEmpty())
                given << qMakePair(value(kMaterial).toInt(), ids);
        }
    }
    if (given.isEmpty())
        return {};
    QList<qint64> all;
    for (const auto& g : std::as_const(given))
        all << g.second;
    QHash<qint64, int> materials;   // source line: its material
    QSqlQuery q = dm.conn().query(QStringLiteral("SELECT %1, GoodsNO FROM %2 WHERE %1 IN (%3)").arg(s.key, s.table, db::NumberList(all)));
    while (q.next())
        materials.insert(q.value(0).toLongLong(), q.value(1).toInt());
    auto code = [&](int goodsNO) {
        const QString c = dm.conn()
                              .scalar(QStringLiteral("SELECT GoodsNO_BM FROM Goods WHERE GoodsNO = :n"), { { QStringLiteral("n"), goodsNO } })
                              .toString()
                              .trimmed();
        return c.isEmpty() ? QString::number(goodsNO) : c;
    };
    for (const auto& [material, ids] : std::as_const(given))
        for (qint64 id : ids) {
            const auto it = materials.constFind(id);
            // A source line gone is the source check's to refuse.
            if (it == materials.cend() || it.value() == material)
                continue;
            return QStringLiteral("选取的%1明细行不能修改[物料]：“%2”应为“%3”，请改回后再保存！").arg(s.noun, code(material), code(it.value()));
        }
    return {};
}

} // namespace

bool TellSourceMaterialKept(core::TDM& dm, const QList<SourceModel>& sources, const db::Dataset& lines)
{
    for (const SourceModel& s : sources)
        if (byMaterial(s) && !tiedLines(s, lines).isEmpty()) {
            tellKept(dm, s.noun, QStringLiteral("物料"));
            return true;
        }
    return false;
}

bool KeepSourceModel(core::TDM& dm, const QList<SourceModel>& sources, db::Dataset& lines, const QString& field)
{
    if (isMaterialField(field) && lines.hasField(kMaterial))
        for (const SourceModel& s : sources)
            if (byMaterial(s) && keepMaterial(dm, s, lines, field))
                return true;
    if (field.compare(kModel, Qt::CaseInsensitive) != 0 || !lines.hasField(kModel))
        return false;
    for (const SourceModel& s : sources) {
        if (byMaterial(s) || !lines.hasField(s.column))
            continue;
        if (!s.onlyField.isEmpty() && s.takes && lines.hasField(s.onlyField) && !s.takes(lines.value(s.onlyField)))
            continue;
        const qint64 id = lines.value(s.column).toLongLong();
        if (id == 0)
            continue;
        core::detail::checkIdentifier(s.table);
        core::detail::checkIdentifier(s.key);
        const QVariant kept = lines.oldValue(s.column).toLongLong() == id
                                  ? lines.oldValue(kModel)
                                  : dm.conn().scalar(QStringLiteral("SELECT ProductNO FROM %1 WHERE %2 = :id").arg(s.table, s.key),
                                                     { { QStringLiteral("id"), id } });
        if (kept.toString().trimmed() == lines.asString(kModel).trimmed())
            return false;
        lines.setValue(kModel, kept.isNull() ? QVariant(QString()) : kept, true);
        tellKept(dm, s.noun, modelCaption(dm));
        return true;
    }
    return false;
}

QString SourceModelRefusal(core::TDM& dm, const QList<SourceModel>& sources, const db::Dataset& lines)
{
    if (!lines.active())
        return {};
    for (const SourceModel& s : sources)
        if (byMaterial(s) && s.refusedAtSave && lines.hasField(kMaterial))
            if (const QString refusal = materialRefusal(dm, s, lines); !refusal.isEmpty())
                return refusal;
    if (!lines.hasField(kModel))
        return {};
    for (const SourceModel& s : sources) {
        if (byMaterial(s) || !lines.hasField(s.column))
            continue;
        core::detail::checkIdentifier(s.table);
        core::detail::checkIdentifier(s.key);
        const bool only = !s.onlyField.isEmpty() && s.takes && lines.hasField(s.onlyField);
        QStringList fields{ kModel, s.column };
        if (only)
            fields << s.onlyField;
        // Only the lines whose model the cache brings in.
        QList<QPair<qint64, QString>> given;
        for (const QVariantList& row : lines.valuesGiven(fields))
            if (row.value(1).toLongLong() != 0 && (!only || s.takes(row.value(2))))
                given << qMakePair(row.value(1).toLongLong(), row.value(0).toString().trimmed());
        if (given.isEmpty())
            continue;
        QList<qint64> ids;
        for (const auto& g : std::as_const(given))
            ids << g.first;
        QHash<qint64, QPair<QString, QString>> models;   // source line: its model, its product's
        QSqlQuery q = dm.conn().query(QStringLiteral("SELECT s.%1, s.ProductNO, p.ProductNO FROM %2 s"
                                                     " LEFT OUTER JOIN Product p ON p.ID = s.P_ID WHERE s.%1 IN (%3)")
                                          .arg(s.key, s.table, db::NumberList(ids)));
        while (q.next())
            models.insert(q.value(0).toLongLong(), qMakePair(q.value(1).toString().trimmed(), q.value(2).toString().trimmed()));
        for (const auto& [id, model] : std::as_const(given)) {
            const auto it = models.constFind(id);
            // A source line gone is the source check's to refuse.
            if (it == models.cend() || model == it->first || (!it->second.isEmpty() && model == it->second))
                continue;
            return QStringLiteral("选取的%1明细行不能修改[%2]：“%3”应为“%4”，请改回后再保存！")
                .arg(s.noun, modelCaption(dm), model, it->first);
        }
    }
    return {};
}

} // namespace framework
