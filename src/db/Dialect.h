#pragma once
// The one place where SQL differs between the two back ends. Everything else
// is written once in the portable subset that SQLite and PostgreSQL accept.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace db {

enum class Backend { SQLite, PostgreSQL };

// A text literal: single quotes, an embedded quote doubled. Safe for any text.
QString quoted(const QString& text);

class Dialect {
public:
    explicit Dialect(Backend b = Backend::SQLite) : m_backend(b) {}
    Backend backend() const { return m_backend; }
    bool isPostgres() const { return m_backend == Backend::PostgreSQL; }
    bool isSQLite() const { return m_backend == Backend::SQLite; }
    // "MSSQL" for the server back end, "ACCESS" for the file one: the names
    // the system's rules branch on.
    QString dbTypeName() const { return isPostgres() ? QStringLiteral("MSSQL") : QStringLiteral("ACCESS"); }

    // " LIMIT n" to append to a SELECT (both back ends take LIMIT).
    QString limit(int n) const;
    // COALESCE(a, b): the portable ISNULL.
    QString isNull(const QString& expr, const QString& fallback) const;
    // ISO literals: 'yyyy-MM-dd' and 'yyyy-MM-dd hh:mm:ss'.
    QString dateLiteral(const QDate& d) const;
    QString dateTimeLiteral(const QDateTime& dt) const;
    // Start of the day and start of the next day, for "date within day" tests.
    QString dayStartLiteral(const QDate& d) const { return dateTimeLiteral(QDateTime(d, QTime(0, 0))); }
    // Current date and time of the database.
    QString now() const;
    // The date part of a date-time expression, as text 'yyyy-MM-dd' on both.
    QString dateOnly(const QString& expr) const;
    // Text 'yyyy-MM-dd hh:mm:ss' of a date-time expression.
    QString dateTimeText(const QString& expr) const;
    // Expression plus n days (n may be an expression).
    QString addDays(const QString& expr, const QString& days) const;
    // Whole days from a to b (b - a).
    QString daysBetween(const QString& a, const QString& b) const;
    // Year and month numbers of a date-time expression.
    QString year(const QString& expr) const;
    QString month(const QString& expr) const;
    // Case-insensitive LIKE. The pattern is an SQL expression (e.g. a quoted()
    // literal); when escaped is true the pattern uses '\' as its escape character.
    QString likeCI(const QString& expr, const QString& pattern, bool escaped = false) const;
    // The user's text made literal inside a LIKE pattern ('%', '_' and '\' escaped);
    // use with escaped = true.
    static QString escapeLike(const QString& text);
    // " ESCAPE '\'": the escape clause of a pattern made with escapeLike. The
    // literal relies on standard_conforming_strings, which every PostgreSQL
    // session of the program turns on (db::Connection).
    static QString likeEscape();
    // The widest text column of the schema: a search text longer than this
    // cannot match any column, and SQLite refuses very long patterns outright.
    static constexpr int kMaxSearchText = 1000;
    // The refusal of a search text longer than maxChars (kMaxSearchText when
    // 0 or less): a message for the user; empty when the text may be searched.
    static QString searchTextRefusal(const QString& text, int maxChars = 0);
    // quoted("%" + escapeLike(text) + "%") for "contains" (use with escaped =
    // true or likeEscape()). Throws DbError with searchTextRefusal()'s message
    // when the text is too long to match.
    static QString containsPattern(const QString& text);
    // Casts.
    QString castText(const QString& expr) const;
    QString castInt(const QString& expr) const;
    QString castFloat(const QString& expr) const;
    // Concatenation of expressions (||).
    QString concat(const QStringList& parts) const;
    // String functions: substring (1-based), length.
    QString substr(const QString& expr, const QString& from, const QString& count) const;
    // Column type for an identity (auto-numbered) column.
    QString identityType() const;
    // CREATE TEMPORARY TABLE / VIEW (session-local on both back ends).
    QString createTempTable(const QString& name, const QString& columnsOrAsSelect) const;
    QString createTempView(const QString& name, const QString& select) const;
    QString dropTable(const QString& name) const { return QStringLiteral("DROP TABLE IF EXISTS ") + name; }
    QString dropView(const QString& name) const { return QStringLiteral("DROP VIEW IF EXISTS ") + name; }
    // Type names.
    QString textType(int width) const;   // varchar(n); 0 → unbounded text
    QString memoType() const;            // unbounded text
    QString intType() const;
    QString bigIntType() const;
    QString floatType() const;           // double precision
    QString realType() const;            // single precision on PostgreSQL
    QString numericType(int precision, int scale) const;
    QString dateTimeType() const;        // timestamp / text
    QString blobType() const;            // bytea / blob
    // Qualified name of a table in the wage database.
    QString hrTable(const QString& hrDatabase, const QString& table) const;

private:
    Backend m_backend;
};

} // namespace db
