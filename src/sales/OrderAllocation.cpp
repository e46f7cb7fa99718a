#include "sales/OrderAllocation.h"

#include "core/Allocation.h"
#include "core/Keys.h"
#include "core/Prompter.h"
#include "core/ServiceUtil.h"
#include "core/Sizes.h"
#include "db/Dataset.h"

#include <QRegularExpression>
#include <QSet>
#include <map>

namespace sales {

namespace {

const QString kDetailNO1 = QStringLiteral("DetailNO1");
const QString kWhereSQL = QStringLiteral("WhereSQL");

// Gives the lines back as the user left them: cursor and screen updates.
struct LinesRestored {
    db::Dataset& lines;
    int recNo;
    explicit LinesRestored(db::Dataset& l) : lines(l), recNo(l.recNo()) { lines.disableControls(); }
    ~LinesRestored()
    {
        if (recNo > 0 && recNo <= lines.recordCount())
            lines.setRecNo(recNo);
        lines.enableControls();
    }
};

void setLineNumber(db::Dataset& lines, const QVariant& number)
{
    if (lines.state() == db::DatasetState::Browse)
        lines.edit();
    lines.setValue(kDetailNO1, number, true);
    lines.post();
}

int highestNumber(core::TDM& dm, db::Dataset& lines, const OrderAllocation& a)
{
    int highest = dm.conn()
                      .scalar(QStringLiteral("SELECT MAX(DetailNO1) AS DetailNO1 FROM %1 WHERE ListNO = :l").arg(a.detailTable),
                              { { QStringLiteral("l"), a.listNO } })
                      .toInt();
    // A line may hold a number its detail rows do not (a save that ended
    // after numbering): new numbers go above those too.
    const int field = lines.fieldIndex(kDetailNO1);
    for (int row = 0; row < lines.recordCount(); ++row)
        highest = std::max(highest, lines.valueAt(row, field).toInt());
    return highest;
}

} // namespace

QList<qint64> PickedLineIds(const QString& whereSql, const QString& keyExpr)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*WHERE\\s+(\\S+)\\s+IN\\s*\\(([0-9,\\s]*)\\)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(whereSql);
    QList<qint64> ids;
    if (!m.hasMatch() || m.captured(1).compare(keyExpr, Qt::CaseInsensitive) != 0)
        return ids;
    for (const QString& part : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}

QString IdListCondition(const QList<qint64>& ids, const QString& keyExpr)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return QStringLiteral(" WHERE %1 IN (%2)").arg(keyExpr, parts.join(QLatin1Char(',')));
}

void AllocateOrderLines(core::TDM& dm, db::Dataset& lines, db::Dataset& detail, const OrderAllocation& a)
{
    core::detail::checkIdentifier(a.detailTable);
    core::detail::checkIdentifier(a.keyColumn);

    detail.close();
    detail.setConnection(&dm.conn());
    detail.setSql(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(a.detailTable));
    detail.open();

    LinesRestored restored(lines);
    if (lines.state() != db::DatasetState::Browse)
        lines.post();
    int n = highestNumber(dm, lines, a) + 1;
    QSet<int> taken;

    const QString usedName = QStringLiteral("Tmp_Used") + core::MakeTimeStampId(dm);
    std::map<QString, std::unique_ptr<db::TempTable>> books;
    const int total = lines.recordCount();
    for (int row = 1; row <= total; ++row) {
        lines.setRecNo(row);
        const QString group = a.groupField.isEmpty() ? QString() : lines.asString(a.groupField);
        std::unique_ptr<db::TempTable>& used = books[group];
        if (!used)
            used = core::CreateSizeTempTable(dm, books.size() == 1 ? usedName : usedName + QStringLiteral("_%1").arg(books.size()),
                                             a.keyColumn);
        const QString where = lines.asString(kWhereSQL).trimmed();
        if (!where.isEmpty()) {
            int number = lines.asInt(kDetailNO1);
            // A number held twice (a copied note) is given up by the later line.
            if (number <= 0 || taken.contains(number)) {
                number = n++;
                setLineNumber(lines, number);
            }
            taken.insert(number);
            const bool byTotal = !(a.sizes && core::SumSizeQty(dm, lines) != 0);
            // Only the stored id list re-enters SQL, rebuilt from its numbers;
            // any other text finds no candidate.
            const QList<qint64> ids = PickedLineIds(where, a.keyExpr);
            bool found = false;
            if (!ids.isEmpty()) {
                const QString sql = a.candidates(IdListCondition(ids, a.keyExpr), used->name(), a.listNO);
                found = core::AllocateSizeQty(dm, lines, detail, kDetailNO1, byTotal, sql, a.keyColumn);
            }
            if (found && !byTotal) {
                // Each share's quantity is the pair total of its sizes.
                for (int d = 1; d <= detail.recordCount(); ++d) {
                    detail.setRecNo(d);
                    if (detail.asInt(kDetailNO1) != number)
                        continue;
                    detail.edit();
                    detail.setValue(QStringLiteral("Qty"), core::SumSizeQty(dm, detail));
                    detail.post();
                }
            }
            if (!found && a.refuseUnallocated) {
                // Saved as it is, the line would count for no source line,
                // and what it took would stay open for the next document.
                dm.prompt().info(QStringLiteral("第%1行汇总数据未能分配到订单明细，请重新选取！").arg(row));
                throw db::Abort();
            }
            core::AppendUsedRows(dm, used->name(), lines, detail, number, true, a.keyColumn, kDetailNO1);
            if (!found) {
                taken.remove(number);
                setLineNumber(lines, QVariant());
            }
        } else if (lines.asInt(a.keyColumn) != 0) {
            const int number = n++;
            setLineNumber(lines, number);
            taken.insert(number);
            core::AppendUsedRows(dm, used->name(), lines, detail, number, false, a.keyColumn, kDetailNO1);
        }
        if (a.progress)
            a.progress(row, total);
    }
}

} // namespace sales

#include "sales/OrderOpenQty.h"

namespace sales {

QString DeliveryCandidateSql(core::TDM& dm, DeliveryBook book, const QString& where, const QString& usedTable,
                             const QString& listNO)
{
    OpenQtyTerms t;
    t.book = book;
    t.exceptListNO = listNO;
    // The balance at outside workshops is never delivered from stock, whatever
    // isUseMakeTWOut says of showing it.
    t.outsideWork = true;
    t.usedTable = usedTable;
    t.usedListNO = listNO;
    const QString open = OpenQtyExpr(t);
    return QStringLiteral("SELECT a.ProductID, ") + open + QStringLiteral(" AS Qty") + OpenSizeList(dm, t) + OrderLinesFrom()
        + OpenQtyJoins(dm, t) + where + QStringLiteral(" AND ") + open + QStringLiteral(" > 0 ORDER BY a.ProductID");
}

} // namespace sales
