#include "core/Keys.h"

#include "core/ServiceUtil.h"
#include "db/Dataset.h"

#include <QHash>
#include <QPair>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <algorithm>
#include <mutex>

namespace core {

using detail::checkIdentifier;

namespace {

const QString kListNO = QStringLiteral("ListNO");

// Raises the counter and reads it back in one statement; no row when the
// counter row does not exist.
bool raiseCounter(db::Connection& c, int& number, QDate& day)
{
    const auto rows = c.rows(QStringLiteral("UPDATE SysSeting SET NO = COALESCE(NO, 0) + 1 WHERE Type = :t RETURNING NO, SysDate"),
                             { { QStringLiteral("t"), kListNO } });
    if (rows.empty())
        return false;
    number = detail::column(rows.front(), QStringLiteral("NO")).toInt();
    day = detail::toDate(detail::column(rows.front(), QStringLiteral("SysDate")));
    return true;
}

// Today's date as a statement of the counters uses it: the server's,
// taken inside the statement on PostgreSQL (workstation clocks drift, and a
// few seconds around midnight must not make two days of one); on SQLite the
// one machine's clock is the server's.
QString todayIn(TDM& dm, db::Params& params)
{
    if (dm.conn().dialect().isPostgres())
        return QStringLiteral("CURRENT_DATE");
    params.insert(QStringLiteral("today"), QDateTime(dm.clk().today(), QTime(0, 0)));
    return QStringLiteral(":today");
}

QString formatKey(const QDate& day, int number)
{
    return day.toString(QStringLiteral("yyMMdd")) + QString::number(number).rightJustified(3, QLatin1Char('0'));
}

} // namespace

QString AllocateListNO(TDM& dm)
{
    db::Connection& c = dm.conn();
    // A key given back by an abandoned document: taken and deleted in one
    // statement, so two workstations never both take it. On PostgreSQL a key
    // another session is taking is skipped rather than waited for.
    const QString pick = c.dialect().isPostgres() ? QStringLiteral(" LIMIT 1 FOR UPDATE SKIP LOCKED") : QStringLiteral(" LIMIT 1");
    const auto given = c.rows(QStringLiteral("DELETE FROM UntappedListNO WHERE ListNO = (SELECT ListNO FROM UntappedListNO "
                                             "WHERE ListNO IS NOT NULL AND ListNO <> ''") + pick + QStringLiteral(") RETURNING ListNO"));
    if (!given.empty())
        return detail::column(given.front(), kListNO).toString();

    int number = 0;
    QDate day;
    if (!raiseCounter(c, number, day)) {
        // No counter row yet today: re-create it under a lock, so that two
        // workstations starting the day together do not both start at 001.
        db::Transaction t(c);
        if (c.dialect().isPostgres())
            c.exec(QStringLiteral("LOCK TABLE SysSeting IN SHARE ROW EXCLUSIVE MODE"));
        if (!raiseCounter(c, number, day)) {
            ResetListNOCounter(dm);
            if (!raiseCounter(c, number, day))
                throw db::DbError(QStringLiteral("无法建立单据内码计数器。"));
        }
        t.commit();
    }
    if (!day.isValid())
        day = dm.clk().today();
    return formatKey(day, number);
}

namespace {
// Moves the key counter on to today at 0 when it stands on an earlier day
// (or none); the number of rows moved. A counter is never taken back to an
// earlier day than it stores, nor restarted on its own day: a workstation
// whose clock is behind (seconds before midnight while another is past it)
// would hand out that day's keys a second time.
int moveListNOCounterToToday(TDM& dm)
{
    db::Params p{ { QStringLiteral("t"), kListNO } };
    const QString today = todayIn(dm, p);
    return dm.conn().exec(
        QStringLiteral("UPDATE SysSeting SET NO = 0, SysDate = %1 WHERE Type = :t AND (SysDate IS NULL OR SysDate < %1)").arg(today),
        p);
}
} // namespace

void ResetListNOCounter(TDM& dm)
{
    db::Connection& c = dm.conn();
    if (moveListNOCounterToToday(dm) > 0)
        return;
    db::Params p{ { QStringLiteral("t"), kListNO } };
    const QString today = todayIn(dm, p);
    c.exec(QStringLiteral("INSERT INTO SysSeting (Type, NO, SysDate) SELECT :t, 0, %1"
                          " WHERE NOT EXISTS (SELECT 1 FROM SysSeting WHERE Type = :t)").arg(today),
           p);
}

bool IsDayBefore(const QDate& first, const QDate& second)
{
    return first < second;
}

namespace {
// Deletes the counter of type (only when dated before today or undated, when
// beforeToday); for "ListNO" the given-back keys go with it.
void resetCounter(TDM& dm, const QString& type, bool beforeToday)
{
    db::Connection& c = dm.conn();
    int removed;
    if (beforeToday && type == kListNO) {
        // The key counter stays in its row and moves on to today: a row
        // deleted here could be made again with an earlier day by a
        // workstation whose clock has not reached midnight yet.
        removed = moveListNOCounterToToday(dm);
    } else if (beforeToday) {
        db::Params p{ { QStringLiteral("t"), type } };
        const QString today = todayIn(dm, p);
        removed = c.exec(QStringLiteral("DELETE FROM SysSeting WHERE Type = :t AND (SysDate IS NULL OR SysDate < %1)").arg(today), p);
    } else {
        removed = c.exec(QStringLiteral("DELETE FROM SysSeting WHERE Type = :t"), { { QStringLiteral("t"), type } });
    }
    if (type == kListNO && (removed > 0 || !beforeToday))
        c.exec(QStringLiteral("DELETE FROM UntappedListNO"));
}
} // namespace

void ResetSysSetingCounter(TDM& dm, const QString& type)
{
    resetCounter(dm, type, false);
}

void ResetCountersBeforeToday(TDM& dm)
{
    // An empty date counts as a day long past. The delete itself tests the
    // date again: a workstation that re-created today's row since we read
    // it keeps its counter.
    db::Params p;
    const QString today = todayIn(dm, p);
    const auto rows = dm.conn().rows(
        QStringLiteral("SELECT DISTINCT Type FROM SysSeting WHERE SysDate IS NULL OR SysDate < %1").arg(today), p);
    for (const QVariantMap& row : rows)
        resetCounter(dm, detail::column(row, QStringLiteral("Type")).toString(), true);
}

QString FormatBillDate(const QString& pattern, const QDate& date)
{
    QString out;
    for (int i = 0; i < pattern.size();) {
        const QStringView rest = QStringView(pattern).mid(i);
        if (rest.startsWith(u"yyyy", Qt::CaseInsensitive)) {
            out += date.toString(QStringLiteral("yyyy"));
            i += 4;
        } else if (rest.startsWith(u"yy", Qt::CaseInsensitive)) {
            out += date.toString(QStringLiteral("yy"));
            i += 2;
        } else if (rest.startsWith(u"mm", Qt::CaseInsensitive)) {
            out += date.toString(QStringLiteral("MM"));
            i += 2;
        } else if (rest.startsWith(u"dd", Qt::CaseInsensitive)) {
            out += date.toString(QStringLiteral("dd"));
            i += 2;
        } else {
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

namespace {

struct BillNOSeries {
    QString prefix, datePattern, extraCondition, suffix;
    QString proposed;   // the number proposed

    bool sameSeries(const BillNOSeries& o) const
    {
        return prefix == o.prefix && datePattern == o.datePattern && extraCondition == o.extraCondition && suffix == o.suffix;
    }
};

// The latest proposal of each series per workstation and master table,
// newest last: several windows of one table (issue, sale and return of
// materials) may each hold a new bill on one workstation. A series' newer
// proposal replaces its older one, which was saved or given up: typed again
// by hand, that number is the clerk's. Workstations of one process (tests)
// run on threads of their own.
constexpr int kProposalsKept = 8;
std::mutex g_seriesLock;
QHash<QPair<const TDM*, QString>, QList<BillNOSeries>> g_series;

// The trailing run of digits of text after its first `from` characters,
// without leading zeros; empty when it ends in no digit.
QString trailingFigure(const QString& text, qsizetype from)
{
    const QString t = text.trimmed();
    qsizetype start = t.size();
    while (start > from && t.at(start - 1) >= QLatin1Char('0') && t.at(start - 1) <= QLatin1Char('9'))
        --start;
    if (start == t.size())
        return {};
    while (start < t.size() - 1 && t.at(start) == QLatin1Char('0'))
        ++start;
    return t.mid(start);
}

// Whether number a of a series comes before number b: by the figure after
// the stem (of stemLength characters) as a number, of any length; one with
// no figure comes first; equal figures by text order.
bool seriesNumberBefore(const QString& a, const QString& b, qsizetype stemLength)
{
    const QString fa = trailingFigure(a, stemLength), fb = trailingFigure(b, stemLength);
    if (fa.isEmpty() != fb.isEmpty())
        return fa.isEmpty();
    if (fa.size() != fb.size())
        return fa.size() < fb.size();
    if (const int c = fa.compare(fb); c != 0)
        return c < 0;
    return a < b;
}

QString nextOfSeries(TDM& dm, const BillNOSeries& series)
{
    const QString table = dm.form.MasterTable;
    const QString& prefix = series.prefix;
    const QString& datePattern = series.datePattern;
    const QString& extraCondition = series.extraCondition;
    const QString& suffix = series.suffix;
    checkIdentifier(table);
    db::Connection& c = dm.conn();
    QString candidate;
    if (!datePattern.isEmpty()) {
        const QString stem = prefix + FormatBillDate(datePattern, dm.clk().today());
        const QString tail = suffix.isEmpty() ? QStringLiteral("-000") : suffix;
        // The day's numbers of the series, the highest by its trailing
        // figure read as a number: "-100" comes after "-99", which text order
        // would keep proposing "-100" after.
        const QString sql = QStringLiteral("SELECT BillNO FROM %1\nWHERE %2").arg(table,
                                c.dialect().likeCI(QStringLiteral("BillNO"), QStringLiteral(":p"), true));
        QSqlQuery q = c.query(sql, { { QStringLiteral("p"), db::Dialect::escapeLike(stem) + QLatin1Char('%') } });
        QString highest;
        while (q.next()) {
            const QString number = q.value(0).toString();
            if (highest.isEmpty() || seriesNumberBefore(highest, number, stem.size()))
                highest = number;
        }
        candidate = highest.isEmpty() ? stem + tail : highest;
    } else {
        QString sql = QStringLiteral("SELECT BillNO FROM %1\nWHERE BillNO<>''").arg(table);
        if (!extraCondition.isEmpty())
            sql += QLatin1Char('\n') + extraCondition;
        sql += QStringLiteral("\nORDER BY ListNO DESC") + c.dialect().limit(1);
        const QVariant last = c.scalar(sql);
        candidate = last.isValid() && !last.isNull() ? last.toString() : QString();
    }
    return IncrementTrailingNumber(candidate);
}

} // namespace

QString NextBillNO(TDM& dm, const QString& prefix, const QString& datePattern, const QString& extraCondition,
                   const QString& suffix)
{
    BillNOSeries series{ prefix, datePattern, extraCondition, suffix, {} };
    series.proposed = nextOfSeries(dm, series);
    if (series.proposed.isEmpty())
        return series.proposed;
    const std::lock_guard<std::mutex> hold(g_seriesLock);
    QList<BillNOSeries>& kept = g_series[{ &dm, dm.form.MasterTable.toLower() }];
    kept.removeIf([&](const BillNOSeries& s) { return s.sameSeries(series) || s.proposed == series.proposed; });
    if (kept.size() >= kProposalsKept)
        kept.removeFirst();
    kept.append(series);
    return series.proposed;
}

QString NextBillNOInstead(TDM& dm, const QString& number)
{
    if (number.isEmpty())
        return {};
    BillNOSeries series;
    {
        const std::lock_guard<std::mutex> hold(g_seriesLock);
        const auto it = g_series.constFind({ &dm, dm.form.MasterTable.toLower() });
        if (it == g_series.cend())
            return {};
        const auto found = std::find_if(it->crbegin(), it->crend(), [&](const BillNOSeries& s) { return s.proposed == number; });
        if (found == it->crend())
            return {};
        series = *found;
    }
    return nextOfSeries(dm, series);
}

QString IncrementTrailingNumber(const QString& text)
{
    const QString t = text.trimmed();
    int start = t.size();
    while (start > 0 && t.at(start - 1) >= QLatin1Char('0') && t.at(start - 1) <= QLatin1Char('9'))
        --start;
    if (start == t.size())
        return {};
    // Decimal addition on the digits themselves: a run longer than any
    // integer type still counts on instead of failing.
    QString run = t.mid(start);
    int i = run.size() - 1;
    while (i >= 0 && run.at(i) == QLatin1Char('9')) {
        run[i] = QLatin1Char('0');
        --i;
    }
    if (i >= 0)
        run[i] = QChar(run.at(i).unicode() + 1);
    else
        run.prepend(QLatin1Char('1'));
    return t.left(start) + run;
}

bool CheckUniqueValue(TDM& dm, const QString& value, const QString& listNO, const QString& extraCondition)
{
    const QString key = dm.form.BillKeyField;
    if (key.isEmpty())
        return false;
    checkIdentifier(key);
    checkIdentifier(dm.form.MasterTable);
    db::Connection& c = dm.conn();
    QString sql = QStringLiteral("SELECT %1 FROM %2\nWHERE %1 = :v\nAND ListNO<>:l").arg(key, dm.form.MasterTable);
    if (!extraCondition.isEmpty())
        sql += QLatin1Char('\n') + extraCondition;
    sql += c.dialect().limit(1);
    return !c.rows(sql, { { QStringLiteral("v"), value }, { QStringLiteral("l"), listNO } }).empty();
}

std::unique_ptr<db::Dataset> OpenItemsOfBillNO(TDM& dm, const QString& value, const QString& extraCondition)
{
    const QString key = dm.form.BillKeyField;
    if (key.isEmpty())
        return nullptr;
    checkIdentifier(key);
    checkIdentifier(dm.form.MasterTable);
    checkIdentifier(dm.form.ItemTable);
    QString sql = QStringLiteral("SELECT * FROM %1\nWHERE ListNO IN (SELECT ListNO FROM %2 WHERE %3 = :v")
                      .arg(dm.form.ItemTable, dm.form.MasterTable, key);
    if (!extraCondition.isEmpty())
        sql += QLatin1Char('\n') + extraCondition;
    sql += QStringLiteral("\n)");
    auto ds = std::make_unique<db::Dataset>(&dm.conn());
    ds->setSql(sql);
    ds->setParam(QStringLiteral("v"), value);
    ds->open();
    if (ds->isEmpty())
        return nullptr;
    return ds;
}

QString MakeTimeStampId(const QDateTime& now, int random)
{
    const QTime t = now.time();
    const qint64 ms = qint64(t.hour() * 3600 + t.minute() * 60 + t.second()) * 1000 + t.msec();
    return now.date().toString(QStringLiteral("yyMMdd")) + QString::number(ms).rightJustified(8, QLatin1Char('0'))
        + QString::number(random).rightJustified(2, QLatin1Char('0'));
}

QString MakeTimeStampId(TDM& dm)
{
    return MakeTimeStampId(dm.clk().now(), int(QRandomGenerator::global()->bounded(99)));
}

QString ZeroString(int n)
{
    return n > 0 ? QString(n, QLatin1Char('0')) : QString();
}

QString ZeroPadNumber(int width, qint64 n)
{
    if (width <= 0)
        return {};
    return QString::number(n + 100000000).right(qMin(width, 8));
}

} // namespace core
