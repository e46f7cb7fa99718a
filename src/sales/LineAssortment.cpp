/*
 * Reacts to edits of a bill line's two assortment fields by rewriting its size columns through
 * core::ApplyAssortment. lineChanged records the current line's digits in m_previous, which
 * fieldChanged puts back on a refused entry and replaces after an accepted one. Writes run inside
 * Quietly on the caller's flag, so the caller's field handler can skip them.
 */
#include "sales/LineAssortment.h"

#include "core/DataModule.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "sales/SalesCommon.h"

namespace sales {

namespace {

const QString kSizeSpec = QStringLiteral("SizeSpec");
const QString kSizeTag = QStringLiteral("SizeTag");
const QString kPiece = QStringLiteral("Piece");

} // namespace

bool LineAssortment::fieldChanged(core::TDM& d, const db::Dataset& master, db::Dataset& ds, const QString& field, bool& quiet)
{
    if (field.compare(kSizeSpec, Qt::CaseInsensitive) == 0) {
        QString digits = ds.asString(kSizeSpec).trimmed();
        const QVariant previous = m_previous;
        Quietly(quiet, [&] {
            ds.setValue(kSizeTag, QVariant());
            if (!core::CheckDigitsOnly(digits)) {
                ds.setValue(kSizeSpec, previous);
                return;
            }
            QString start = core::DefaultSizeSetting(d, {}, false);
            QString sizeNO;
            // A cancelled prompt leaves sizeNO empty, so SizeTag stays null and apply still runs,
            // without a start size. An unknown label falls back to the type's first size and is
            // not kept as the default.
            if (d.prompt().input(QString(), QStringLiteral("请输入起始尺码:"), start)) {
                const QString type = master.asString(QStringLiteral("SizeTypeNO"));
                sizeNO = core::FindSizeNOByLabel(d, type, start.trimmed());
                if (!sizeNO.isEmpty())
                    core::DefaultSizeSetting(d, start.trimmed(), true);
                else
                    sizeNO = core::FirstSizeNOOfType(d, type);
            }
            ds.setValue(kSizeTag, sizeNO.isEmpty() ? QVariant() : QVariant(sizeNO));
            apply(d, ds, digits, sizeNO);
            ds.setValue(kSizeSpec, digits);
            m_previous = digits;
        });
        return true;
    }
    if (field.compare(kPiece, Qt::CaseInsensitive) == 0) {
        QString digits = ds.asString(kSizeSpec).trimmed();
        if (core::CheckDigitsOnly(digits))
            Quietly(quiet, [&] { apply(d, ds, digits, ds.asString(kSizeTag)); });
        return true;
    }
    return false;
}

void LineAssortment::lineChanged(const db::Dataset& ds)
{
    // A named field means a single value was edited; taking it here would overwrite m_previous
    // with text fieldChanged may have to reject.
    if (ds.dataChangeField().isEmpty() && ds.active() && !ds.isEmpty() && ds.hasField(kSizeSpec))
        m_previous = ds.value(kSizeSpec);
}

void LineAssortment::apply(core::TDM& d, db::Dataset& ds, const QString& digits, const QString& start)
{
    core::ApplyAssortment(d, ds, false, digits, start, ds.asFloat(kPiece));
}

} // namespace sales
