// Client-side filter and sort of the Dataset: the small filter language the
// forms write ("IsGet= 1", "State=0 and Qty>0", "Name like '张%'") and the
// sort texts of the grid titles ("F1 DESC, F2").
#include "db/DatasetImpl.h"

namespace db {

struct FilterOperand {
    bool isField = false;
    QString field;
    QVariant value;
};

// Op decides which members count: And and Or use left and right, Not only left, and the leaf kinds
// use a, plus b for Compare and Like or list for In. Unused operands keep isField false, so
// checkFilterFields passes over them.
struct FilterNode {
    enum Op { And, Or, Not, Compare, Like, IsNull, In, Truth } op = Truth;
    std::shared_ptr<FilterNode> left, right;
    FilterOperand a, b;
    QList<FilterOperand> list;  // In
    QString cmp;                // = <> < > <= >=
    bool negate = false;        // not like, is not null, not in
    // Compiled once while parsing, so evalFilter does not build a pattern for every row. It stays
    // unset when the pattern comes from a field.
    QRegularExpression re;      // like with a literal pattern
};

namespace {

// Ident and Symbol tokens carry text, while Number, String and Date carry value. The error message
// in parse() therefore tries both.
struct Token {
    enum Kind { End, Ident, Number, String, Date, Symbol } kind = End;
    QString text;
    QVariant value;
};

DbError filterError(const QString& text, const QString& why)
{
    return DbError(QStringLiteral("过滤条件“%1”有误：%2").arg(text, why));
}

// Cuts the text into tokens from left to right and throws a DbError on the first piece it cannot
// read. Blanks only separate tokens.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString v;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s.at(j) == c) {
                    // A doubled quote inside a string stands for one quote: 'it''s' gives it's.
                    // Only the kind of quote that opened the string can close it, so "it's" needs
                    // no doubling.
                    if (j + 1 < n && s.at(j + 1) == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                v += s.at(j++);
            }
            if (!closed)
                throw filterError(s, QStringLiteral("引号没有配对"));
            t.kind = Token::String;
            t.value = v;
            i = j + 1;
        } else if (c == QLatin1Char('#')) {
            const int j = s.indexOf(QLatin1Char('#'), i + 1);
            if (j < 0)
                throw filterError(s, QStringLiteral("日期缺少结尾的 #"));
            // The date between the # marks is parsed here, so a bad date fails when the filter is
            // set and not while rows are being tested.
            const QDateTime dt = parseDateTime(s.mid(i + 1, j - i - 1));
            if (!dt.isValid())
                throw filterError(s, QStringLiteral("“%1”不是有效的日期").arg(s.mid(i + 1, j - i - 1)));
            t.kind = Token::Date;
            t.value = dt;
            i = j + 1;
        } else if (c == QLatin1Char('[')) {
            const int j = s.indexOf(QLatin1Char(']'), i + 1);
            if (j < 0)
                throw filterError(s, QStringLiteral("方括号没有配对"));
            // Brackets let a field name hold blanks or signs that would otherwise end it, as in
            // [Unit Price].
            t.kind = Token::Ident;
            t.text = s.mid(i + 1, j - i - 1).trimmed();
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s.at(i + 1).isDigit())) {
            int j = i;
            while (j < n && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.')))
                ++j;
            bool ok = false;
            const double v = s.mid(i, j - i).toDouble(&ok);
            if (!ok)
                throw filterError(s, QStringLiteral("“%1”不是有效的数字").arg(s.mid(i, j - i)));
            t.kind = Token::Number;
            t.value = v;
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('_') || s.at(j) == QLatin1Char('.')))
                ++j;
            t.kind = Token::Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
            // Two-character operators must win over their first character. Otherwise "<=5" would
            // give "<" and then "=", which operand() refuses.
            static const char* two[] = { "<>", "<=", ">=", "!=" };
            QString op = c;
            for (const char* o : two)
                if (s.mid(i, 2) == QLatin1String(o))
                    op = QString::fromLatin1(o);
            static const QString allowed = QStringLiteral("=<>(),-");
            if (op.size() == 1 && !allowed.contains(c))
                throw filterError(s, QStringLiteral("不认识的符号“%1”").arg(c));
            i += int(op.size());
            t.kind = Token::Symbol;
            // Both spellings of "not equal" become "<>", so the parser and evalFilter know only
            // one. The position has already moved by the two characters read.
            t.text = op == QLatin1String("!=") ? QStringLiteral("<>") : op;
        }
        out.push_back(t);
    }
    // The closing End token lets peek() look ahead without a bounds check. Only operand() can take
    // it, and it throws at once when it does.
    out.push_back(Token());
    return out;
}

// Recursive descent over the tokens, one method per level of binding: or is loosest, then and,
// then not, then a single comparison. Each method leaves m_pos on the first token it did not use.
class Parser {
public:
    Parser(const QString& text) : m_text(text), m_tokens(tokenize(text)) {}

    std::shared_ptr<FilterNode> parse()
    {
        auto n = parseOr();
        // Tokens left over mean the text goes on after a complete condition. "A=1 B=2" stops at B
        // and is refused, where otherwise its second half would be dropped silently.
        if (peek().kind != Token::End)
            throw filterError(m_text, QStringLiteral("“%1”处无法识别").arg(peek().text.isEmpty() ? peek().value.toString() : peek().text));
        return n;
    }

private:
    const Token& peek() const { return m_tokens[m_pos]; }
    Token take() { return m_tokens[m_pos++]; }
    bool keyword(const char* kw) const
    {
        return peek().kind == Token::Ident && peek().text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool symbol(const char* s) const { return peek().kind == Token::Symbol && peek().text == QLatin1String(s); }

    std::shared_ptr<FilterNode> binary(FilterNode::Op op, std::shared_ptr<FilterNode> l, std::shared_ptr<FilterNode> r)
    {
        auto n = std::make_shared<FilterNode>();
        n->op = op;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    std::shared_ptr<FilterNode> parseOr()
    {
        // Each side is a whole and-chain, so "A=1 or B=2 and C=3" becomes Or(A=1, And(B=2, C=3)).
        // Repeated or's nest to the left.
        auto l = parseAnd();
        while (keyword("or")) {
            take();
            l = binary(FilterNode::Or, l, parseAnd());
        }
        return l;
    }

    std::shared_ptr<FilterNode> parseAnd()
    {
        auto l = parseNot();
        while (keyword("and")) {
            take();
            l = binary(FilterNode::And, l, parseNot());
        }
        return l;
    }

    std::shared_ptr<FilterNode> parseNot()
    {
        // Not binds tighter than and: "not A=1 and B=2" becomes And(Not(A=1), B=2). The recursion
        // accepts "not not A=1" as well.
        if (keyword("not")) {
            take();
            return binary(FilterNode::Not, parseNot(), nullptr);
        }
        // A parenthesis here always opens a nested condition, never a value, so a comparison
        // cannot start with a bracketed operand.
        if (symbol("(")) {
            take();
            auto n = parseOr();
            if (!symbol(")"))
                throw filterError(m_text, QStringLiteral("括号没有配对"));
            take();
            return n;
        }
        return parseComparison();
    }

    // Reads one field or literal. A minus sign is accepted only before a number; before a string,
    // a date or a name it ends in the error below.
    FilterOperand operand()
    {
        FilterOperand o;
        bool negative = false;
        if (symbol("-")) {
            take();
            negative = true;
        }
        const Token t = take();
        switch (t.kind) {
        case Token::Number:
            o.value = negative ? -t.value.toDouble() : t.value.toDouble();
            return o;
        case Token::String:
        case Token::Date:
            if (!negative) {
                o.value = t.value;
                return o;
            }
            break;
        case Token::Ident:
            if (negative)
                break;
            if (t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                // The words true and false become 1 and 0, so "IsGet=true" is the same comparison
                // as "IsGet=1".
                o.value = 1;
            } else if (t.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                o.value = 0;
            } else if (t.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
                o.value = QVariant();
            } else {
                o.isField = true;
                o.field = t.text;
            }
            return o;
        default:
            break;
        }
        throw filterError(m_text, t.kind == Token::End ? QStringLiteral("条件不完整") : QStringLiteral("“%1”处应为字段或值").arg(t.text));
    }

    // The first operand is read before the kind of condition is known; the token after it then
    // picks the node type.
    std::shared_ptr<FilterNode> parseComparison()
    {
        auto n = std::make_shared<FilterNode>();
        n->a = operand();
        bool negate = false;
        if (keyword("not")) {
            take();
            negate = true;
            // After an operand, not may only introduce like or in. The not before a whole
            // condition was already taken by parseNot.
            if (!keyword("like") && !keyword("in"))
                throw filterError(m_text, QStringLiteral("not 之后应为 like 或 in"));
        }
        if (keyword("like")) {
            take();
            n->op = FilterNode::Like;
            n->negate = negate;
            n->b = operand();
            if (!n->b.isField)
                n->re = likePattern(n->b.value.toString());
            return n;
        }
        if (keyword("in")) {
            take();
            n->op = FilterNode::In;
            n->negate = negate;
            if (!symbol("("))
                throw filterError(m_text, QStringLiteral("in 之后应为括号"));
            take();
            // The list needs at least one entry, so "F in ()" fails in operand(). Entries may be
            // fields as well as literals.
            n->list << operand();
            while (symbol(",")) {
                take();
                n->list << operand();
            }
            if (!symbol(")"))
                throw filterError(m_text, QStringLiteral("括号没有配对"));
            take();
            return n;
        }
        if (keyword("is")) {
            take();
            n->op = FilterNode::IsNull;
            if (keyword("not")) {
                take();
                n->negate = true;
            }
            if (!keyword("null"))
                throw filterError(m_text, QStringLiteral("is 之后应为 null"));
            take();
            return n;
        }
        // Any other token is left for the caller. In "(IsGet)" the closing parenthesis is no
        // operator, so the field falls through to the truth test and parseNot takes the
        // parenthesis.
        if (peek().kind == Token::Symbol && QStringList{ "=", "<>", "<", ">", "<=", ">=" }.contains(peek().text)) {
            n->op = FilterNode::Compare;
            n->cmp = take().text;
            n->b = operand();
            return n;
        }
        // A field alone: true when its value is not zero ("IsGet").
        if (!n->a.isField)
            throw filterError(m_text, QStringLiteral("缺少比较符号"));
        n->op = FilterNode::Truth;
        return n;
    }

public:
    // Turns a like pattern into a regular expression: % and * match any run of characters, _ and ?
    // exactly one. Everything else is escaped, so the point in '1.5%' matches only a point.
    static QRegularExpression likePattern(const QString& p)
    {
        QString re;
        for (const QChar c : p) {
            if (c == QLatin1Char('%') || c == QLatin1Char('*'))
                re += QStringLiteral(".*");
            else if (c == QLatin1Char('_') || c == QLatin1Char('?'))
                re += QLatin1Char('.');
            else
                re += QRegularExpression::escape(QString(c));
        }
        // Anchoring makes the pattern cover the whole value: without it, like 'A' would also
        // accept "BAC". Case is ignored, and % can run across line breaks in a value.
        return QRegularExpression(QRegularExpression::anchoredPattern(re),
                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    }

private:
    QString m_text;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

// Gives the literal itself or the row's current value. A field the dataset does not have reads as
// null here, since a filter set while the dataset is closed has not been through checkFilterFields
// in setFilter.
QVariant operandValue(const FilterOperand& o, const Dataset& ds, const DsRow& row)
{
    if (!o.isField)
        return o.value;
    const int i = ds.fieldIndex(o.field);
    return i >= 0 ? row.values[i] : QVariant();
}

void checkOperand(const FilterOperand& o, const Dataset& ds)
{
    if (o.isField && ds.fieldIndex(o.field) < 0)
        throw DbError(QStringLiteral("过滤条件中的字段“%1”不存在").arg(o.field));
}

} // namespace

// Blank text gives a null tree, meaning no condition at all. Callers must test for it before they
// use the result.
std::shared_ptr<FilterNode> parseFilter(const QString& text)
{
    if (text.trimmed().isEmpty())
        return nullptr;
    return Parser(text).parse();
}

// Walks the whole tree and throws at the first unknown field name, so that a misspelled field is
// reported and does not just behave as null in evalFilter.
void checkFilterFields(const FilterNode& n, const Dataset& ds)
{
    if (n.left)
        checkFilterFields(*n.left, ds);
    if (n.right)
        checkFilterFields(*n.right, ds);
    checkOperand(n.a, ds);
    checkOperand(n.b, ds);
    for (const FilterOperand& o : n.list)
        checkOperand(o, ds);
}

// Tests one row. Logic is two-valued: a comparison with null is simply false. With F null, "F<>1"
// is false, yet "not F=1" is true because Not flips that false.
bool evalFilter(const FilterNode& n, const Dataset& ds, const DsRow& row)
{
    switch (n.op) {
    case FilterNode::And:
        return evalFilter(*n.left, ds, row) && evalFilter(*n.right, ds, row);
    case FilterNode::Or:
        return evalFilter(*n.left, ds, row) || evalFilter(*n.right, ds, row);
    case FilterNode::Not:
        return !evalFilter(*n.left, ds, row);
    case FilterNode::IsNull:
        // Comparing with negate flips the result only when it is set: a null value gives true for
        // "is null" and false for "is not null". Like and In use the same form.
        return isNullValue(operandValue(n.a, ds, row)) != n.negate;
    case FilterNode::Truth: {
        const QVariant v = operandValue(n.a, ds, row);
        return !isNullValue(v) && compareValues(v, 0) != 0;
    }
    case FilterNode::Compare: {
        const QVariant a = operandValue(n.a, ds, row), b = operandValue(n.b, ds, row);
        if (isNullValue(a) || isNullValue(b))
            return false;
        const int c = compareValues(a, b);
        if (n.cmp == QLatin1String("="))
            return c == 0;
        if (n.cmp == QLatin1String("<>"))
            return c != 0;
        if (n.cmp == QLatin1String("<"))
            return c < 0;
        if (n.cmp == QLatin1String(">"))
            return c > 0;
        if (n.cmp == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }
    case FilterNode::Like: {
        const QVariant a = operandValue(n.a, ds, row);
        if (isNullValue(a))
            return false;
        if (n.b.isField) {
            const QVariant p = operandValue(n.b, ds, row);
            if (isNullValue(p))
                return false;
            // The pattern comes from this row's own field, so it has to be built anew for each
            // row.
            return Parser::likePattern(p.toString()).match(a.toString()).hasMatch() != n.negate;
        }
        return n.re.match(a.toString()).hasMatch() != n.negate;
    }
    case FilterNode::In: {
        const QVariant a = operandValue(n.a, ds, row);
        if (isNullValue(a))
            return false;
        bool found = false;
        for (const FilterOperand& o : n.list) {
            // Null entries are skipped and cannot match, so "F not in (1, null)" is true for F=2,
            // unlike in SQL. A null F has already returned false, with or without not.
            const QVariant b = operandValue(o, ds, row);
            if (!isNullValue(b) && compareValues(a, b) == 0) {
                found = true;
                break;
            }
        }
        return found != n.negate;
    }
    }
    return false;
}

// "F1 DESC, F2" gives F1 with desc set and then F2, in order of priority. Empty parts between
// commas are skipped, and field names are not checked here.
std::vector<SortKey> parseSort(const QString& text)
{
    std::vector<SortKey> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString p = part.trimmed();
        if (p.isEmpty())
            continue;
        SortKey k;
        // Only the last word can be a direction. For "[Unit Price] desc" it is desc and gets cut
        // off; for "[Unit Price]" it is "Price]", so the text stays whole and only loses its
        // brackets below.
        const int sp = p.lastIndexOf(QLatin1Char(' '));
        if (sp > 0) {
            const QString dir = p.mid(sp + 1).trimmed();
            if (dir.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0) {
                k.desc = true;
                p = p.left(sp).trimmed();
            } else if (dir.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0) {
                p = p.left(sp).trimmed();
            }
        }
        if (p.startsWith(QLatin1Char('[')) && p.endsWith(QLatin1Char(']')))
            p = p.mid(1, p.size() - 2).trimmed();
        k.field = p;
        out.push_back(k);
    }
    return out;
}

// ---- Dataset members ------------------------------------------------------------

void Dataset::setFilter(const QString& text)
{
    // Parsing, the field check and checkBrowseMode all come before the first assignment, so an
    // exception from them leaves the old filter in force. On a closed dataset only the syntax is
    // checked.
    auto tree = parseFilter(text);
    if (tree && d->active)
        checkFilterFields(*tree, *this);
    if (d->active)
        d->checkBrowseMode();
    d->filterText = text;
    d->filterTree = tree;
    // A real condition also switches filtering on. Blank text removes the tree but leaves the
    // filtered flag as it was.
    if (tree)
        d->filtered = true;
    if (d->active) {
        // The bookmark is taken before the view is rebuilt, because it names the row that was
        // current in the old view. The other setters here keep the same order.
        const qint64 oldId = bookmark();
        d->rebuildView(oldId);
        d->reshaped(oldId);
    }
}

QString Dataset::filter() const { return d->filterText; }

// A filter given as code and not as text. It is stored beside the text filter without replacing
// it, and like that filter it turns filtering on when it is not empty.
void Dataset::setFilterPredicate(RowPredicate p)
{
    if (d->active)
        d->checkBrowseMode();
    d->predicate = std::move(p);
    if (d->predicate)
        d->filtered = true;
    if (d->active) {
        const qint64 oldId = bookmark();
        d->rebuildView(oldId);
        d->reshaped(oldId);
    }
}

void Dataset::setFiltered(bool on)
{
    if (d->filtered == on)
        return;
    if (d->active)
        d->checkBrowseMode();
    d->filtered = on;
    if (d->active) {
        const qint64 oldId = bookmark();
        d->rebuildView(oldId);
        d->reshaped(oldId);
    }
}

bool Dataset::filtered() const { return d->filtered; }

void Dataset::setGridFilter(RowPredicate p)
{
    // Clearing a grid filter that is not set returns early, which spares checkBrowseMode and a
    // rebuild of the view.
    if (!p && !d->gridPredicate)
        return;
    if (d->active)
        d->checkBrowseMode();
    d->gridPredicate = std::move(p);
    if (d->active) {
        const qint64 oldId = bookmark();
        d->rebuildView(oldId);
        d->reshaped(oldId);
    }
}

bool Dataset::hasGridFilter() const { return bool(d->gridPredicate); }

void Dataset::setGridFilterLifted(bool lifted)
{
    if (d->gridLifted == lifted)
        return;
    // Stored before the early return, so the setting is remembered even while the dataset is
    // closed or has no grid filter. Unlike the other setters, this one does not call
    // checkBrowseMode, so a row may be in edit here.
    d->gridLifted = lifted;
    if (!d->active || !d->gridPredicate)
        return;
    const qint64 oldId = bookmark();
    // Lifted, every row the form's filter passes is shown, the current one
    // too: its row, its state and its values stay as they are. Put back,
    // a row being edited keeps its place until it is posted.
    const bool editing = d->state == DatasetState::Edit || d->state == DatasetState::Insert;
    // Set only for the length of the rebuild. Both the normal path and the catch block clear it,
    // so no pointer to the row outlives this call.
    d->keepShown = editing ? d->current() : nullptr;
    try {
        d->rebuildView(oldId);
    } catch (...) {
        d->keepShown = nullptr;
        throw;
    }
    d->keepShown = nullptr;
    if (lifted)
        d->notifyReset();
    else
        d->reshaped(oldId);
}

bool Dataset::gridFilterLifted() const { return d->gridLifted; }

void Dataset::setSort(const QString& sort)
{
    if (d->active) {
        // Unknown sort fields are refused before anything changes, but only while the dataset is
        // open, since the names are checked against its fields.
        for (const SortKey& k : parseSort(sort))
            if (fieldIndex(k.field) < 0)
                throw DbError(QStringLiteral("排序字段“%1”不存在").arg(k.field));
        d->checkBrowseMode();
    }
    d->sortText = sort;
    if (d->active) {
        const qint64 oldId = bookmark();
        d->rebuildView(oldId);
        d->reshaped(oldId);
    }
}

QString Dataset::sort() const { return d->sortText; }

} // namespace db
