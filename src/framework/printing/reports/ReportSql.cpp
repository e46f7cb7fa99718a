/*
 * Turns stored report rows into SQL and runs it under read-only conditions. ReadReportControls
 * supplies the controls, EditInitialText and DateInitialValue give their starting values, and
 * BuildReportSQL joins the filled-in values as conditions between the report's two SQL pieces.
 * OpenReadOnly takes a finished statement, has IsSingleStatement check it, and opens the dataset
 * with writing switched off in the way each database offers.
 */
#include "framework/printing/reports/ReportSql.h"

#include "core/ServiceUtil.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "framework/ToolForm.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace printing {

ReportControlDef ReportControlFromRow(const QVariantMap& r)
{
    using core::detail::column;
    ReportControlDef d;
    d.kind = column(r, QStringLiteral("KindID")).toInt();
    d.number = column(r, QStringLiteral("Number")).toInt();
    // The trimmed name is the key under which BuildReportSQL looks up the control's value, so
    // values must be keyed by the same trimmed name.
    d.name = column(r, QStringLiteral("KJName")).toString().trimmed();
    d.rect = QRect(column(r, QStringLiteral("KJLeft")).toInt(), column(r, QStringLiteral("KJTop")).toInt(),
                   column(r, QStringLiteral("KJWidth")).toInt(), column(r, QStringLiteral("KJHeight")).toInt());
    d.cs = column(r, QStringLiteral("CS")).toString();
    d.isNum = core::detail::toFlag(column(r, QStringLiteral("IsNum")));
    d.operSign = column(r, QStringLiteral("OperSign")).toString();
    d.defaultValue = column(r, QStringLiteral("DefaultValue")).toString();
    return d;
}

QList<ReportControlDef> ReadReportControls(db::Connection& c, int reportId)
{
    QList<ReportControlDef> out;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT * FROM ReportConfig WHERE GroupID = :id ORDER BY KindID, KJName"),
                                       { { QStringLiteral("id"), reportId } }))
        out << ReportControlFromRow(r);
    return out;
}

bool IsNumberList(const QString& text)
{
    // Each comma needs a number after it, and a decimal point needs digits on both sides: "1,",
    // ".5", "1e5" and an empty text are all refused.
    static const QRegularExpression re(
        QStringLiteral("^\\s*[-+]?\\d+(\\.\\d+)?\\s*(,\\s*[-+]?\\d+(\\.\\d+)?\\s*)*$"));
    return re.match(text).hasMatch();
}

bool BuildReportSQL(const QString& frontSQL, const QString& lastSQL, const QList<ReportControlDef>& controls,
                    const QVariantMap& values, QString& sql, QString& error)
{
    QString s = frontSQL;
    // Holds the word that joins the next condition. A front piece with WHERE in any letter case
    // starts with AND; otherwise the first condition brings WHERE and add() switches to AND.
    // "SELECT * FROM T" with the numeric expression Qty and the value "3,5" gives "SELECT * FROM T
    // WHERE Qty in(3,5)".
    QString c = frontSQL.toUpper().contains(QLatin1String("WHERE")) ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ");
    auto add = [&](const QString& condition) {
        s += c + condition;
        c = QStringLiteral(" AND ");
    };
    // "Contains" finds the text as typed, as the finders do: its '%', '_'
    // and '\' are characters, not wildcards; a text too long to be in any
    // column is refused.
    auto textCondition = [&](const ReportControlDef& d, const QString& e, const QString& v) {
        // An expression that ends in "=" asks for an exact match: "Code=" with the value A1 adds
        // Code='A1'. The length check below concerns only the search for contained text.
        if (e.endsWith(QLatin1Char('='))) {
            add(e + db::quoted(v));
            return true;
        }
        if (const QString refusal = db::Dialect::searchTextRefusal(v); !refusal.isEmpty()) {
            error = QStringLiteral("“%1”：%2").arg(d.name, refusal);
            return false;
        }
        add(e + QStringLiteral(" like ") + db::Dialect::containsPattern(v) + db::Dialect::likeEscape());
        return true;
    };
    for (const ReportControlDef& d : controls) {
        const QString e = d.cs.trimmed();
        // Labels keep their caption in cs, so it must not be read as a condition.
        if (d.kind == KindLabel || e.isEmpty())
            continue;
        const QVariant value = values.value(d.name);
        if (d.kind == KindEdit) {
            const QString v = value.toString().trimmed();
            if (v.isEmpty())
                continue;
            if (d.isNum) {
                // The value goes into the statement unquoted, so it must be
                // nothing but numbers.
                if (!IsNumberList(v)) {
                    error = QStringLiteral("“%1”只能输入以逗号分隔的数字：%2").arg(d.name, v);
                    return false;
                }
                add(e + QStringLiteral(" in(") + v + QLatin1Char(')'));
            } else if (!textCondition(d, e, v)) {
                return false;
            }
        } else if (d.kind == KindDate) {
            QString o = d.operSign.trimmed();
            const QDate date = value.toDate();
            // A date picker without an operator or a valid date adds no condition, just as an
            // empty edit does not.
            if (o.isEmpty() || !date.isValid())
                continue;
            QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
            // A day starts at midnight: bounds from 00:00:00, so values
            // stored at midnight are not missed.
            if (o == QLatin1String("<=") || o == QLatin1String(">"))
                day += QStringLiteral(" 23:59:59");
            else if (o == QLatin1String(">=") || o == QLatin1String("<"))
                day += QStringLiteral(" 00:00:00");
            else if (o == QLatin1String("=")) {
                // Equality becomes a range over the whole day. For 2024-05-01 this adds >=
                // '2024-05-01 00:00:00', and the shared add below closes it with <= '2024-05-01
                // 23:59:59'.
                add(e + QStringLiteral(">=") + db::quoted(day + QStringLiteral(" 00:00:00")));
                o = QStringLiteral("<=");
                day += QStringLiteral(" 23:59:59");
            }
            add(e + o + db::quoted(day));
        } else if (d.kind == KindCombo) {
            const QString v = value.toString().trimmed();
            if (!v.isEmpty() && !textCondition(d, e, v))
                return false;
        }
    }
    // The output is assigned only here, so a refused value leaves the caller's sql as it was.
    sql = s + QLatin1Char(' ') + lastSQL;
    return true;
}

bool IsSingleStatement(const QString& sql)
{
    const int n = int(sql.size());
    auto at = [&](int i) { return i < n ? sql.at(i) : QChar(); };
    for (int i = 0; i < n; ++i) {
        const QChar ch = sql.at(i);
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            // 'text' with '' inside (E'..' also takes \'), "identifier" with "" inside.
            const bool backslash = ch == QLatin1Char('\'') && i > 0
                                   && (sql.at(i - 1) == QLatin1Char('E') || sql.at(i - 1) == QLatin1Char('e'));
            // Leaves i on the closing quote, and the outer loop then steps past it. A doubled
            // quote is skipped as a pair, so 'a''; b' is one literal and its semicolon does not
            // count.
            for (++i; i < n; ++i) {
                if (backslash && sql.at(i) == QLatin1Char('\\')) {
                    ++i;
                    continue;
                }
                if (sql.at(i) == ch) {
                    if (at(i + 1) == ch) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
        } else if (ch == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (ch == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            // Stops on the final slash of the comment; an unclosed comment runs to the end of the
            // text.
            i = end < 0 ? n : end + 1;
        } else if (ch == QLatin1Char('$')) {
            // $tag$ ... $tag$ (PostgreSQL's dollar quoting).
            int j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            // A tag may be empty ($$) but may not start with a digit, so a parameter such as $1
            // does not open a quoted text.
            if (at(j) == QLatin1Char('$') && !(j > i + 1 && sql.at(i + 1).isDigit())) {
                const QString tag = sql.mid(i, j - i + 1);
                const int end = int(sql.indexOf(tag, j + 1));
                i = end < 0 ? n : end + int(tag.size()) - 1;
            }
        } else if (ch == QLatin1Char(';')) {
            // White space may follow the semicolon, so "SELECT 1; " passes. Anything else counts
            // as a second statement, even a comment.
            if (!sql.mid(i + 1).trimmed().isEmpty())
                return false;
        }
    }
    return true;
}

void OpenReadOnly(db::Connection& c, db::Dataset& ds, const QString& sql)
{
    ds.close();
    ds.clearParams();
    ds.setConnection(&c);
    ds.setSql(sql);
    // Neither driver may be handed a second statement: PostgreSQL's would
    // run after the first, outside anything set up here.
    if (!IsSingleStatement(sql))
        throw db::DbError(QStringLiteral("报表语句只能是一条查询语句。"), sql);
    if (c.dialect().isPostgres()) {
        // The read-only setting and the rollback below would hit the caller's own transaction and
        // discard its work.
        if (c.inTransaction())
            throw db::DbError(QStringLiteral("报表语句不能在事务中运行。"), sql);
        db::Transaction t(c);
        c.exec(QStringLiteral("SET TRANSACTION READ ONLY"));
        ds.open();
        t.rollback();
    } else {
        // SQLite's prepare compiles one statement and refuses a second.
        {
            QSqlQuery probe(c.database());
            if (!probe.prepare(sql))
                throw db::DbError(QStringLiteral("报表语句只能是一条查询语句：") + probe.lastError().text(), sql);
        }
        c.exec(QStringLiteral("PRAGMA query_only = ON"));
        // query_only belongs to the connection and not to the statement. It must be switched off
        // again even when open() throws, or later writes on this connection would fail. Errors are
        // swallowed because this runs during scope exit, possibly while another exception is on
        // its way.
        framework::ScopeExit off([&c] {
            try {
                c.exec(QStringLiteral("PRAGMA query_only = OFF"));
            } catch (const db::DbError&) {
            }
        });
        ds.open();
    }
}

QString EditInitialText(const QString& defaultValue, const QDate& today)
{
    const QString v = defaultValue.trimmed();
    if (v.compare(QLatin1String("YEAR"), Qt::CaseInsensitive) == 0)
        return QString::number(today.year());
    if (v.compare(QLatin1String("MONTH"), Qt::CaseInsensitive) == 0)
        return QString::number(today.month());
    return v;
}

bool DateInitialValue(const QString& defaultValue, const QDate& today, QDate& out)
{
    const QString v = defaultValue.trimmed();
    // Set before the default is parsed, so the caller has today's date even when the result is
    // false.
    out = today;
    if (v.isEmpty())
        return true;
    bool ok = false;
    const int days = v.toInt(&ok);
    if (!ok)
        return false;
    // On 2024-03-10 the default "-7" gives 2024-03-03 and "0" gives 2024-03-01.
    out = days == 0 ? QDate(today.year(), today.month(), 1) : today.addDays(days);
    return true;
}

} // namespace printing
