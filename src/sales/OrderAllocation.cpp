#include "sales/OrderAllocation.h"

#include "core/Allocation.h"
#include "core/Keys.h"
#include "core/ServiceUtil.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "db/EventsAside.h"
#include "db/NumberList.h"
#include "framework/Base2Refusal.h"
#include "sales/OrderOpenQty.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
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
    const int field = lines.fieldIndex(kDetailNO1);
    if (field < 0)
        lines.field(kDetailNO1);   // the unknown field's error
    if (lines.state() == db::DatasetState::Browse)
        lines.edit();
    // The number links a line to its shares and is the save's own: no window
    // looks at it as it changes, so a long note is numbered without the
    // events of a typed value.
    lines.setValueQuietly(field, number);
    lines.recalculate();
    lines.post();
}

// core::SumSizeQty of any row of one dataset, for a save that totals many
// rows: the size fields and their weights looked up once, not per row.
class RowSizeTotal {
public:
    RowSizeTotal(core::TDM& dm, const db::Dataset& ds) : m_ds(ds), m_enabled(dm.SizeTotalEnabled)
    {
        for (const auto& s : core::SizeList(dm)) {
            const int field = ds.fieldIndex(s.first);
            if (field < 0 && m_missing.isEmpty())
                m_missing = s.first;
            m_sizes.emplace_back(field, core::SizePairWeight(dm, s.second));
        }
    }
    double operator()(int row) const
    {
        if (!m_enabled)
            return 0;
        if (!m_missing.isEmpty())
            m_ds.field(m_missing);   // the unknown field's error, as SumSizeQty gives it
        double total = 0;
        for (const auto& [field, weight] : m_sizes)
            total += core::detail::toDouble(m_ds.valueAt(row, field)) * weight;
        return total;
    }

private:
    const db::Dataset& m_ds;
    bool m_enabled;
    std::vector<std::pair<int, double>> m_sizes;   // field, pairs per unit
    QString m_missing;                             // a size the dataset lacks
};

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
    // A source picked one at a time keeps the one-id form (the stock
    // adjustment's decrease lines): " WHERE <keyExpr>=n".
    static const QRegularExpression single(
        QStringLiteral("^\\s*WHERE\\s+([^\\s=]+)\\s*=\\s*(\\d{1,18})\\s*$"), QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = form.match(whereSql);
    if (!m.hasMatch())
        m = single.match(whereSql);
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

bool OrderAllocation::lineTakes(const db::Dataset& lines, int row) const
{
    if (onlyField.isEmpty() || !takes)
        return true;
    const int field = lines.fieldIndex(onlyField);
    return field < 0 || takes(lines.valueAt(row, field));
}

namespace {

QList<qint64> sourceLineIds(const db::Dataset& lines, const QString& keyColumn, const QString& keyExpr,
                            const OrderAllocation* a)
{
    QList<qint64> ids;
    if (!lines.active())
        return ids;
    const int key = lines.fieldIndex(keyColumn);
    const int where = lines.fieldIndex(kWhereSQL);
    for (int row = 0; row < lines.recordCount(); ++row) {
        if (a && !a->lineTakes(lines, row))
            continue;
        const qint64 id = key < 0 ? 0 : lines.valueAt(row, key).toLongLong();
        if (id != 0)
            ids << id;
        else if (where >= 0)
            ids << PickedLineIds(lines.valueAt(row, where).toString(), keyExpr);
    }
    return ids;
}

} // namespace

QList<qint64> SourceLineIds(const db::Dataset& lines, const QString& keyColumn, const QString& keyExpr)
{
    return sourceLineIds(lines, keyColumn, keyExpr, nullptr);
}

QList<qint64> SourceLineIds(const db::Dataset& lines, const OrderAllocation& a)
{
    return sourceLineIds(lines, a.keyColumn, a.keyExpr, &a);
}

QString UnauditedOrderRefusal(core::TDM& dm, const db::Dataset& lines, const QString& doing)
{
    return UnauditedOrderRefusal(dm, lines, doing, dm.sys.isMustCheck, nullptr);
}

QString UnauditedOrderRefusal(core::TDM& dm, const db::Dataset& lines, const QString& doing, bool required,
                              const OrderAllocation* a)
{
    const QString key = a ? a->keyColumn : QStringLiteral("ProductID");
    if (!required || !lines.active() || !lines.hasField(key))
        return {};
    const bool totals = lines.hasField(kWhereSQL);
    // A line another source gave (an output line of a sample delivery)
    // takes nothing of the order lines.
    const QString only = a && a->takes && lines.hasField(a->onlyField) ? a->onlyField : QString();
    QList<qint64> ids;
    const auto take = [&](const QVariant& line, const QVariant& where, const QVariant& source) {
        if (!only.isEmpty() && !a->takes(source))
            return;
        if (line.toLongLong() != 0)
            ids << line.toLongLong();
        else if (totals)
            ids << PickedLineIds(where.toString(), a ? a->keyExpr : QStringLiteral("a.ProductID"));
    };
    // Lines tied anew, to an order line or to a summary's lines.
    for (const QVariantList& row : lines.valuesGiven({ key, kWhereSQL, only }))
        take(row.value(0), row.value(1), row.value(2));
    if (totals)
        for (const QVariantList& row : lines.valuesGiven({ kWhereSQL, key, only }))
            take(row.value(1), row.value(0), row.value(2));
    // Lines stored before whose quantity the save raises.
    if (lines.hasField(QStringLiteral("ID")) && lines.hasField(QStringLiteral("Qty"))) {
        QHash<qint64, double> before;
        for (const QVariantList& row : lines.valuesAsReadOfChangedRows({ QStringLiteral("ID"), QStringLiteral("Qty") }))
            before.insert(row.value(0).toLongLong(), row.value(1).toDouble());
        for (const QVariantList& row : lines.valuesGiven({ QStringLiteral("Qty"), QStringLiteral("ID"), key, kWhereSQL, only })) {
            const qint64 id = row.value(1).toLongLong();
            if (id != 0 && before.contains(id) && row.value(0).toDouble() > before.value(id) + 1e-9)
                take(row.value(2), row.value(3), row.value(4));
        }
    }
    ids.removeAll(0);
    if (ids.isEmpty())
        return {};
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Read as committed now: 反审 takes these lines' lock before it writes,
    // so an un-audit under way has waited for this save or is seen here.
    const QVariant bill = dm.conn().scalar(QStringLiteral("SELECT MIN(b.BillNO) FROM Order_Item a INNER JOIN Order_Master b ON b.ListNO = a.ListNO")
                                           + IdListCondition(ids) + QStringLiteral(" AND (b.State IS NULL OR b.State <> 1)"));
    if (bill.isNull() || bill.toString().isEmpty())
        return {};
    return QStringLiteral("订单“%1”没有审核，不能%2！\n请先在销售订单管理中审核该订单，再保存。").arg(bill.toString(), doing);
}

QString IdListCondition(const QList<qint64>& ids, const QString& keyExpr)
{
    return QStringLiteral(" WHERE %1 IN (%2)").arg(keyExpr, db::NumberList(ids));
}

QStringList AllocatedLineColumns(const QString& groupField)
{
    QStringList columns { QStringLiteral("ProductID"), kWhereSQL, kDetailNO1, QStringLiteral("Qty") };
    if (!groupField.isEmpty())
        columns << groupField;
    return columns;
}

namespace {

// One book of a save (all lines, or the lines of one group value): its
// scratch table, what its source lines had open when the save began (read
// once for every line of the book) and the uses booked since. A line's
// candidates are the open figures less those uses, as the candidate query
// would give them with the scratch table holding every use; the uses reach
// the table only when a query must read it.
struct Book {
    // Made at the first query that must read a use: most saves never need
    // it, and making and dropping a table costs more than their reads.
    std::unique_ptr<db::TempTable> table;
    QString tableName;
    bool begun = false;
    std::vector<core::AllocCandidate> open;   // every field, in the candidate query's order
    QHash<qint64, int> place;                 // each source key's place in open
    QStringList missing;                      // fields the candidate query lacks
    // This save's uses per source key, one figure per field of Fields.
    QHash<qint64, std::vector<double>> used;
    QSet<qint64> returned;                    // keys with a use below 0: their open figure may be back above 0
    bool unwritten = false;                   // uses the scratch table does not hold yet
};

// The figures a use books, in this order: Qty, then the sizes.
struct Fields {
    QStringList names;
    std::vector<int> in;   // their columns in the dataset read
    Fields(core::TDM& dm, const db::Dataset& ds)
    {
        names << QStringLiteral("Qty");
        for (const auto& s : core::SizeList(dm))
            names << s.first;
        for (const QString& n : names)
            in.push_back(ds.fieldIndex(n));
    }
};

// Books the use of one row of ds (a share or a tied line): Qty (null as 0)
// and the sizes. Only the uses of the document itself count, as the
// candidate query reads the scratch table under its ListNO.
void book(Book& b, const Fields& f, const db::Dataset& ds, int row, int listField, int keyField, const QString& listNO)
{
    if (listField < 0 || keyField < 0)
        return;
    const QVariant list = ds.valueAt(row, listField);
    if (list.isNull() || list.toString() != listNO)
        return;
    const qint64 key = ds.valueAt(row, keyField).toLongLong();
    std::vector<double>& u = b.used[key];
    u.resize(f.names.size());
    for (size_t i = 0; i < f.in.size(); ++i) {
        const double v = f.in[i] < 0 ? 0 : core::detail::toDouble(ds.valueAt(row, f.in[i]));
        u[i] += v;
        if (v < 0)
            b.returned.insert(key);
    }
    b.unwritten = true;
}

// The scratch table made to hold the uses booked, one row per source key, in
// statements of many rows: what the candidate query sums is the same.
void writeUses(core::TDM& dm, Book& b, const Fields& f, const QString& keyColumn, const QString& listNO)
{
    if (!b.unwritten)
        return;
    db::Connection& c = dm.conn();
    if (b.table)
        c.exec(QStringLiteral("DELETE FROM %1").arg(b.table->name()));
    else
        b.table = core::CreateSizeTempTable(dm, b.tableName, keyColumn);
    const QString head =
        QStringLiteral("INSERT INTO %1 (ListNO, %2, %3) VALUES ").arg(b.table->name(), keyColumn, f.names.join(QLatin1Char(',')));
    const QString marks = QStringLiteral("(?, ?") + QStringLiteral(", ?").repeated(f.names.size()) + QLatin1Char(')');
    constexpr int kRows = 100;
    QStringList values;
    db::PositionalParams params;
    auto flush = [&] {
        if (values.isEmpty())
            return;
        c.execPositional(head + values.join(QLatin1Char(',')), params);
        values.clear();
        params.clear();
    };
    for (auto it = b.used.cbegin(); it != b.used.cend(); ++it) {
        values << marks;
        params << listNO << it.key();
        for (double v : it.value())
            params << v;
        if (values.size() == kRows)
            flush();
    }
    flush();
    b.unwritten = false;
}

// The candidates of one summary line from the book: its source lines in the
// query's order, each with what it had open less this save's uses, those
// with Qty still above 0. False when the book cannot tell (a return made a
// line open again that the first read left out): the query must run.
bool candidatesFromBook(const Book& b, const Fields& all, const QList<qint64>& ids, const QStringList& fields,
                        std::vector<core::AllocCandidate>& out)
{
    // The line's source lines in the order the first read gave them.
    std::vector<int> places;
    for (qint64 id : ids) {
        if (b.returned.contains(id))
            return false;
        const int p = b.place.value(id, -1);
        if (p >= 0)
            places.push_back(p);
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<int> at;   // each field's place among the booked figures
    for (const QString& f : fields)
        at.push_back(int(all.names.indexOf(f)));
    for (int p : places) {
        const core::AllocCandidate& c = b.open[size_t(p)];
        const auto u = b.used.constFind(c.key);
        auto left = [&](const QString& f, int i) {
            const double open = c.open.value(f, 0);
            return u == b.used.cend() || i < 0 ? open : open - (*u)[size_t(i)];
        };
        if (!(left(all.names.first(), 0) > 0))
            continue;
        core::AllocCandidate n;
        n.key = c.key;
        n.open.reserve(size_t(fields.size()));
        for (int k = 0; k < fields.size(); ++k)
            n.open.append(fields[k], left(fields[k], at[size_t(k)]));
        out.push_back(std::move(n));
    }
    if (!out.empty())
        for (const QString& f : fields)
            if (b.missing.contains(f, Qt::CaseInsensitive))
                throw db::DbError(QStringLiteral("没有找到字段 %1。").arg(f));
    return true;
}

// A source line offers its sizes as a pick takes them (SizesToPick): none
// of a size taken beyond its order, and the others only up to its open
// quantity, so that a line spread size by size takes of each source line no
// more than it has open, and its open sizes keep adding up to that.
void offeredAsPicked(core::TDM& dm, std::vector<core::AllocCandidate>& candidates)
{
    const auto& sizes = core::SizeList(dm);
    for (core::AllocCandidate& c : candidates) {
        QList<double> open;
        for (const auto& s : sizes)
            open << c.open.value(s.first, 0);
        const double qty = c.open.value(QStringLiteral("Qty"), 0);
        const QList<double> offered = SizesToPick(dm, qty, open);
        core::OpenFigures figures;
        figures.reserve(size_t(sizes.size()) + 1);
        figures.append(QStringLiteral("Qty"), qty);
        for (int i = 0; i < sizes.size(); ++i)
            figures.append(sizes.at(i).first, offered.at(i));
        c.open = std::move(figures);
    }
}

} // namespace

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
    // The walk and the numbering are the save's own: the window's handlers
    // would run for every line of a long note (moving to it, its number's
    // edit and post) and change nothing it shows. They are back before the
    // cursor is, which the window then follows.
    const db::EventsAside quiet(lines);
    int n = highestNumber(dm, lines, a) + 1;
    QSet<int> taken;

    // The source lines every summary line of each book may take from.
    const int whereField = lines.fieldIndex(kWhereSQL);
    const int groupIndex = a.groupField.isEmpty() ? -1 : lines.fieldIndex(a.groupField);
    QHash<QString, QList<qint64>> picked;
    std::vector<QList<qint64>> rowIds(size_t(lines.recordCount()));   // each summary line's, read once
    for (int row = 0; row < lines.recordCount(); ++row) {
        const QString where = whereField < 0 ? QString() : lines.valueAt(row, whereField).toString().trimmed();
        if (where.isEmpty() || !a.lineTakes(lines, row))
            continue;
        rowIds[size_t(row)] = PickedLineIds(where, a.keyExpr);
        picked[groupIndex < 0 ? QString() : lines.valueAt(row, groupIndex).toString()] << rowIds[size_t(row)];
    }

    const QString usedName = QStringLiteral("Tmp_Used") + core::MakeTimeStampId(dm);
    const Fields lineFields(dm, lines), shareFields(dm, detail);
    const int lineList = lines.fieldIndex(QStringLiteral("ListNO")), lineKey = lines.fieldIndex(a.keyColumn);
    const int shareList = detail.fieldIndex(QStringLiteral("ListNO")), shareKey = detail.fieldIndex(a.keyColumn);
    const RowSizeTotal lineSizes(dm, lines), shareSizes(dm, detail);
    std::map<QString, Book> books;
    core::TakeIndex index;
    const int total = lines.recordCount();
    for (int row = 1; row <= total; ++row) {
        lines.setRecNo(row);
        if (!a.lineTakes(lines, row - 1)) {
            if (a.progress)
                a.progress(row, total);
            continue;
        }
        const QString group = a.groupField.isEmpty() ? QString() : lines.asString(a.groupField);
        Book& used = books[group];
        if (!used.begun) {
            used.begun = true;
            used.tableName = books.size() == 1 ? usedName : usedName + QStringLiteral("_%1").arg(books.size());
            // Read while the book holds no use yet (no scratch table to
            // subtract), with a line of its group current.
            const QList<qint64> ids = picked.value(group);
            if (!ids.isEmpty())
                used.open = core::ReadCandidates(dm, a.candidates(IdListCondition(ids, a.keyExpr), QString(), a.listNO),
                                                 a.keyColumn, lineFields.names, &used.missing);
            for (size_t k = 0; k < used.open.size(); ++k)
                used.place.insert(used.open[k].key, int(k));
        }
        const QString where = lines.asString(kWhereSQL).trimmed();
        if (!where.isEmpty()) {
            int number = lines.asInt(kDetailNO1);
            // A number held twice (a copied note) is given up by the later line.
            if (number <= 0 || taken.contains(number)) {
                number = n++;
                setLineNumber(lines, number);
            }
            taken.insert(number);
            const bool byTotal = !(a.sizes && lineSizes(row - 1) != 0);
            // Only the stored id list re-enters SQL, rebuilt from its numbers;
            // any other text finds no candidate.
            const QList<qint64>& ids = rowIds[size_t(row - 1)];
            bool found = false;
            if (!ids.isEmpty()) {
                // By size, the open quantity is read as well: see offeredAsPicked.
                const QStringList read = byTotal ? core::SpreadFields(dm, true) : lineFields.names;
                std::vector<core::AllocCandidate> candidates;
                if (!candidatesFromBook(used, lineFields, ids, read, candidates)) {
                    writeUses(dm, used, lineFields, a.keyColumn, a.listNO);
                    const QString sql = a.candidates(IdListCondition(ids, a.keyExpr), used.table ? used.table->name() : QString(), a.listNO);
                    candidates = core::ReadCandidates(dm, sql, a.keyColumn, read);
                }
                if (!byTotal)
                    offeredAsPicked(dm, candidates);
                // By size, each share's quantity is the pair total of its
                // sizes, set as the share is written.
                auto pairTotal = [&](db::Dataset& share) { share.setValue(QStringLiteral("Qty"), shareSizes(share.currentRow())); };
                found = core::RecordTakes(dm, lines, detail, kDetailNO1, byTotal, candidates, a.keyColumn, &index, !byTotal,
                                          byTotal ? std::function<void(db::Dataset&)>() : pairTotal);
            }
            const QList<int> shares = index.rowsOf(QString::number(number));
            if (!found && a.refuseUnallocated) {
                // Saved as it is, the line would count for no source line,
                // and what it took would stay open for the next document.
                // Told by the save once its transaction and lock are gone:
                // every other save against these source lines waits for it.
                throw framework::SaveRefusal(QStringLiteral("第%1行汇总数据未能分配到订单明细，请重新选取！").arg(row));
            }
            for (int d : shares)
                book(used, shareFields, detail, d, shareList, shareKey, a.listNO);
            if (!found) {
                taken.remove(number);
                setLineNumber(lines, QVariant());
            }
        } else if (lines.asInt(a.keyColumn) != 0) {
            const int number = n++;
            setLineNumber(lines, number);
            taken.insert(number);
            book(used, lineFields, lines, lines.currentRow(), lineList, lineKey, a.listNO);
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
    // The allocation asks for the lines of an id list: the terms sum only
    // theirs, not every order line of the book. Any other condition reads
    // the terms whole.
    t.lines = PickedLineIds(where);
    const QString open = OpenQtyExpr(t);
    return QStringLiteral("SELECT a.ProductID, ") + open + QStringLiteral(" AS Qty") + OpenSizeList(dm, t) + OrderLinesFrom()
        + OpenQtyJoins(dm, t) + where + QStringLiteral(" AND ") + open + QStringLiteral(" > 0 ORDER BY a.ProductID");
}

} // namespace sales
