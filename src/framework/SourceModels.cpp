#include "framework/SourceModels.h"

#include "core/Captions.h"
#include "core/DataModule.h"
#include "core/ServiceUtil.h"
#include "db/NumberList.h"

#include <QHash>
#include <QSqlQuery>

namespace framework {

namespace {

const QString kModel = QStringLiteral("ProductNO");

QString modelCaption(core::TDM& dm)
{
    return core::GetProductFieldCaption(dm, kModel, QStringLiteral("型号"));
}

} // namespace

bool KeepSourceModel(core::TDM& dm, const QList<SourceModel>& sources, db::Dataset& lines, const QString& field)
{
    if (field.compare(kModel, Qt::CaseInsensitive) != 0 || !lines.hasField(kModel))
        return false;
    for (const SourceModel& s : sources) {
        if (!lines.hasField(s.column))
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
        dm.prompt().message(QStringLiteral("选取的%1明细行不能修改[%2]！").arg(s.noun, modelCaption(dm)), QStringLiteral("提示"),
                            core::Icon::Information, core::Ok, core::Ok);
        return true;
    }
    return false;
}

QString SourceModelRefusal(core::TDM& dm, const QList<SourceModel>& sources, const db::Dataset& lines)
{
    if (!lines.active() || !lines.hasField(kModel))
        return {};
    for (const SourceModel& s : sources) {
        if (!lines.hasField(s.column))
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
