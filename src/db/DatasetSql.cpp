// The Dataset's reading of its statement text: the names it spells, its
// parameters, its FROM table, and the same statement in a total order for
// reading in pages.
#include "db/DatasetPrivate.h"
#include "db/Schema.h"

namespace db {

namespace {

bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool identPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The tables the plain items of the first SELECT list are read from:
// "b.State" (or "b.State AS State") over "... JOIN Sale_Master b" gives
// state -> Sale_Master. Items that compute something are left out.
// toks: the statement's words (qualified names whole), commas and other
// signs outside parentheses, a parenthesised part one "()" sign and a text
// one "''" (scanSql gathers them).
QHash<QString, QString> selectSources(const QStringList& toks)
{
    auto is = [](const QString& t, const char* w) { return t.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    QHash<QString, QString> qualifier;   // column -> its qualifier, lower-cased
    qsizetype k = 0;
    while (k < toks.size() && !is(toks[k], "SELECT"))
        ++k;
    if (k == toks.size())
        return {};
    ++k;
    qsizetype from = k;
    while (from < toks.size() && !is(toks[from], "FROM"))
        ++from;
    for (qsizetype start = k; start < from;) {
        qsizetype end = start;
        while (end < from && toks[end] != QLatin1String(","))
            ++end;
        QStringList item = toks.mid(start, end - start);
        if (!item.isEmpty() && is(item.front(), "DISTINCT"))
            item.removeFirst();
        const QStringList parts = item.value(0).split(QLatin1Char('.'));
        const QString column = parts.value(1).toLower();
        const bool named = item.size() == 1
            || (item.size() == 2 && item[1].toLower() == column)
            || (item.size() == 3 && is(item[1], "AS") && item[2].toLower() == column);
        if (parts.size() == 2 && named && !qualifier.contains(column))
            qualifier.insert(column, parts.front().toLower());
        start = end + 1;
    }
    if (qualifier.isEmpty())
        return {};
    // The tables after FROM, JOIN and the FROM list's commas, by alias and name.
    auto notAlias = [&](const QString& w) {
        for (const char* k : { "ON", "WHERE", "LEFT", "RIGHT", "INNER", "OUTER", "FULL", "CROSS", "JOIN", "GROUP", "ORDER",
                               "HAVING", "UNION", "LIMIT", "NATURAL", "USING", "WINDOW" })
            if (is(w, k))
                return true;
        return false;
    };
    QHash<QString, QString> tables;
    bool inFrom = false;
    for (qsizetype t = from; t < toks.size(); ++t) {
        const QString& x = toks[t];
        if (is(x, "WHERE") || is(x, "GROUP") || is(x, "ORDER") || is(x, "HAVING") || is(x, "UNION"))
            inFrom = false;
        if (!(is(x, "FROM") || is(x, "JOIN") || (inFrom && x == QLatin1String(","))))
            continue;
        inFrom = inFrom || is(x, "FROM");
        if (t + 1 >= toks.size() || !identStart(toks[t + 1].at(0)))
            continue;
        // The first SELECT's tables come first; a later part (after UNION)
        // may use its aliases for other tables.
        const QString table = toks[t + 1].section(QLatin1Char('.'), -1);
        if (!tables.contains(table.toLower()))
            tables.insert(table.toLower(), table);
        qsizetype a = t + 2;
        if (a < toks.size() && is(toks[a], "AS"))
            ++a;
        if (a < toks.size() && identStart(toks[a].at(0)) && !notAlias(toks[a]) && !tables.contains(toks[a].toLower()))
            tables.insert(toks[a].toLower(), table);
    }
    QHash<QString, QString> out;
    for (auto it = qualifier.cbegin(); it != qualifier.cend(); ++it)
        if (const auto table = tables.constFind(it.value()); table != tables.cend())
            out.insert(ciKey(it.key()), table.value());
    return out;
}

SqlScan scanSql(const QString& s)
{
    SqlScan out;
    QStringList toks;   // for selectSources
    // A word after "." at the top level joins the name before it.
    auto noteTopWord = [&](const QString& word) {
        if (word.isEmpty())
            return;
        if (toks.size() >= 2 && toks.last() == QLatin1String(".") && identStart(toks.at(toks.size() - 2).at(0))) {
            toks.removeLast();
            toks.last() += QLatin1Char('.') + word;
        } else {
            toks << word;
        }
    };
    int depth = 0;
    bool afterFrom = false;
    auto noteIdent = [&](const QString& word) {
        const QString key = word.toLower();
        auto it = out.spelling.find(key);
        // Prefer a spelling with capitals: "listno" in one place and "ListNO"
        // in another means the author's spelling is "ListNO".
        if (it == out.spelling.end())
            out.spelling.insert(key, word);
        else if (it.value() == key && word != key)
            it.value() = word;
    };
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const int end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (s.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
            afterFrom = false;
            if (depth == 0)
                toks << QStringLiteral("''");
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
            const int end = s.indexOf(close, i + 1);
            const QString word = s.mid(i + 1, (end < 0 ? n : end) - i - 1);
            noteIdent(word);
            if (depth == 0)
                noteTopWord(word);
            if (afterFrom && depth == 0 && out.fromTable.isEmpty())
                out.fromTable = word;
            afterFrom = false;
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == QLatin1Char(':')) {
            const bool cast = (i > 0 && s.at(i - 1) == QLatin1Char(':')) || (i + 1 < n && s.at(i + 1) == QLatin1Char(':'));
            if (!cast && i + 1 < n && identStart(s.at(i + 1))) {
                int j = i + 1;
                while (j < n && identPart(s.at(j)))
                    ++j;
                const QString p = s.mid(i + 1, j - i - 1);
                if (!out.params.contains(p))
                    out.params << p;
                if (depth == 0)
                    toks << s.mid(i, j - i);
                i = j;
                continue;
            }
            if (depth == 0)
                toks << QString(c);
            ++i;
            continue;
        }
        if (c.isDigit()) {
            const int start = i;
            while (i < n && (identPart(s.at(i)) || s.at(i) == QLatin1Char('.')))
                ++i;
            if (depth == 0)
                toks << s.mid(start, i - start);
            continue;
        }
        if (identStart(c)) {
            int j = i;
            while (j < n && identPart(s.at(j)))
                ++j;
            QString word = s.mid(i, j - i);
            if (afterFrom && depth == 0 && out.fromTable.isEmpty()) {
                // schema.table: keep the table part
                int k = j;
                while (k + 1 < n && s.at(k) == QLatin1Char('.') && identStart(s.at(k + 1))) {
                    int m = k + 1;
                    while (m < n && identPart(s.at(m)))
                        ++m;
                    word = s.mid(k + 1, m - k - 1);
                    k = m;
                }
                out.fromTable = word;
                afterFrom = false;
            } else if (word.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 && depth == 0) {
                afterFrom = true;
            } else {
                afterFrom = false;
            }
            noteIdent(word);
            if (depth == 0) {
                out.top.push_back({ word.toUpper(), i });
                noteTopWord(s.mid(i, j - i));
            }
            i = j;
            continue;
        }
        if (depth == 0 && (c == QLatin1Char(',') || c == QLatin1Char(';')))
            out.top.push_back({ QString(c), i });
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0)
                toks << QStringLiteral("()");
        } else if (depth == 0 && !c.isSpace()) {
            toks << QString(c);
        }
        if (!c.isSpace())
            afterFrom = false;
        ++i;
    }
    out.sourceTable = selectSources(toks);
    return out;
}
} // namespace

// The scan of a statement text, kept: a window opens the same few texts
// again and again, and the scan depends on nothing but the text. Kept per
// thread: connections used from two threads at once (two workstations in
// one process) must not change one table under each other.
std::shared_ptr<const SqlScan> keptScan(const QString& text)
{
    thread_local QHash<QString, std::shared_ptr<const SqlScan>> kept;
    auto it = kept.constFind(text);
    if (it != kept.cend())
        return it.value();
    if (kept.size() >= 64)
        kept.clear();
    auto scan = std::make_shared<const SqlScan>(scanSql(text));
    kept.insert(text, scan);
    return scan;
}

std::optional<PagedStatement> pagedStatement(const QString& text, const SqlScan& scan, bool sqlite)
{
    const auto& w = scan.top;
    if (w.empty() || w.front().word != QLatin1String("SELECT"))
        return std::nullopt;
    const TableDef* t = scan.fromTable.isEmpty() ? nullptr : SchemaRegistry::instance().table(scan.fromTable);
    if (!t || t->primaryKey.isEmpty())
        return std::nullopt;
    static const QStringList refused{ QStringLiteral("UNION"), QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
                                      QStringLiteral("JOIN"), QStringLiteral("GROUP"), QStringLiteral("HAVING"),
                                      QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("FETCH"),
                                      QStringLiteral("FOR"), QStringLiteral("DISTINCT"), QStringLiteral("TOP"),
                                      QStringLiteral("WINDOW"), QStringLiteral(";") };
    int orderAt = -1;
    size_t orderWord = 0;
    bool inFrom = false;
    for (size_t k = 0; k < w.size(); ++k) {
        const QString& x = w[k].word;
        if (refused.contains(x))
            return std::nullopt;
        if (x == QLatin1String("FROM"))
            inFrom = true;
        else if (x == QLatin1String("WHERE") || x == QLatin1String("ORDER"))
            inFrom = false;
        else if (inFrom && x == QLatin1String(","))
            return std::nullopt;   // a second table
        if (x == QLatin1String("ORDER") && k + 1 < w.size() && w[k + 1].word == QLatin1String("BY")) {
            orderAt = w[k].at;
            orderWord = k + 2;
        }
    }
    if (orderAt < 0)
        return std::nullopt;
    QSet<QString> ordered;
    for (size_t k = orderWord; k < w.size(); ++k)
        ordered.insert(w[k].word);
    PagedStatement out;
    out.text = text.trimmed();
    out.key = t->primaryKey;
    QStringList unordered;
    for (const QString& col : t->primaryKey)
        if (!ordered.contains(col.toUpper()))
            unordered << col;
    // Ties of the order are broken by the key; on SQLite by the row id
    // instead, which every index holds after its columns, so an index on the
    // ordered columns still gives the rows in order without a sort of them.
    if (sqlite && !unordered.isEmpty())
        unordered = QStringList{ QStringLiteral("rowid") };
    for (const QString& col : std::as_const(unordered))
        out.text += QStringLiteral("\n, ") + col;   // on its own line: the text may end in a comment
    return out;
}

// The page clause: limit rows (< 0: all the rest) after the first offset.
QString pageClause(const Dialect& dialect, int limit, int offset)
{
    if (limit >= 0)
        return QStringLiteral("\nLIMIT %1 OFFSET %2").arg(limit).arg(offset);
    return dialect.isSQLite() ? QStringLiteral("\nLIMIT -1 OFFSET %1").arg(offset) : QStringLiteral("\nOFFSET %1").arg(offset);
}

} // namespace db
