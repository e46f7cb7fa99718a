#include "framework/printing/ReportEngine.h"

#include "db/Dataset.h"
#include "db/FigureText.h"
#include "framework/printing/PrintSettings.h"
#include "framework/printing/ReportRender.h"

#include <QFontMetricsF>
#include <QHash>
#include <QGuiApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace printing {

namespace {

// ---- expressions ------------------------------------------------------------

struct Node {
    enum Kind { Num, Str, Field, Var, Neg, Bin, Call } kind = Num;
    int depth = 1;      // levels of the tree below and including this node
    double num = 0;
    QString text;       // Str value, Field data set, Var name, Bin operator, Call name
    QString field;
    std::vector<std::unique_ptr<Node>> args;
    // A field's column as last found: a data band reads the same fields of
    // the same data set row after row.
    mutable const db::Dataset* fieldSet = nullptr;
    mutable int fieldColumn = -1;
    // Which source a field node reads, from its data set name (compared
    // without case once, not for every row printed).
    enum Source : signed char { Unknown, Detail, SubDetail, Master, Other };
    mutable Source source = Unknown;
};
using NodePtr = std::unique_ptr<Node>;

// No real memo nests expressions anywhere near this deep. A deeper one comes
// from a damaged or hostile template: parsing and evaluating it would
// recurse until the stack is gone.
constexpr int kMaxExpressionDepth = 200;

class Parser {
public:
    explicit Parser(const QString& s) : m_s(s) {}
    NodePtr parse()
    {
        NodePtr n = expr();
        skip();
        if (!n || m_pos != m_s.size())
            return nullptr;
        return n;
    }

private:
    [[noreturn]] void tooDeep() const
    {
        throw PrintError(QStringLiteral("报表模板已损坏：表达式的嵌套超过 %1 层（%2…）。")
                             .arg(kMaxExpressionDepth)
                             .arg(m_s.left(40)));
    }
    // A node whose children are complete: its depth, refused past the limit.
    NodePtr grown(NodePtr n)
    {
        for (const NodePtr& a : n->args)
            n->depth = std::max(n->depth, a->depth + 1);
        if (n->depth > kMaxExpressionDepth)
            tooDeep();
        return n;
    }
    // One level of the parser's own recursion (brackets, signs, calls).
    struct Level {
        explicit Level(Parser& p) : m_p(p)
        {
            if (++m_p.m_nesting > kMaxExpressionDepth)
                m_p.tooDeep();
        }
        ~Level() { --m_p.m_nesting; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        Parser& m_p;
    };
    void skip()
    {
        while (m_pos < m_s.size() && m_s.at(m_pos).isSpace())
            ++m_pos;
    }
    bool eat(QChar c)
    {
        skip();
        if (m_pos < m_s.size() && m_s.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    NodePtr bin(const QString& op, NodePtr a, NodePtr b)
    {
        if (!a || !b)
            return nullptr;
        auto n = std::make_unique<Node>();
        n->kind = Node::Bin;
        n->text = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return grown(std::move(n));
    }
    NodePtr expr()
    {
        NodePtr n = term();
        for (;;) {
            if (eat(QLatin1Char('+')))
                n = bin(QStringLiteral("+"), std::move(n), term());
            else if (eat(QLatin1Char('-')))
                n = bin(QStringLiteral("-"), std::move(n), term());
            else
                return n;
        }
    }
    NodePtr term()
    {
        NodePtr n = factor();
        for (;;) {
            if (eat(QLatin1Char('*')))
                n = bin(QStringLiteral("*"), std::move(n), factor());
            else if (eat(QLatin1Char('/')))
                n = bin(QStringLiteral("/"), std::move(n), factor());
            else
                return n;
        }
    }
    QString quotedName()
    {
        // "Field name" after the data set's dot.
        skip();
        if (m_pos < m_s.size() && m_s.at(m_pos) == QLatin1Char('"')) {
            const qsizetype end = m_s.indexOf(QLatin1Char('"'), m_pos + 1);
            if (end < 0)
                return {};
            const QString f = m_s.mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return f;
        }
        return ident();
    }
    QString ident()
    {
        skip();
        const qsizetype start = m_pos;
        while (m_pos < m_s.size() && (m_s.at(m_pos).isLetterOrNumber() || m_s.at(m_pos) == QLatin1Char('_')))
            ++m_pos;
        return m_s.mid(start, m_pos - start);
    }
    NodePtr factor()
    {
        const Level level(*this);
        skip();
        if (m_pos >= m_s.size())
            return nullptr;
        const QChar c = m_s.at(m_pos);
        if (c == QLatin1Char('-')) {
            ++m_pos;
            auto n = std::make_unique<Node>();
            n->kind = Node::Neg;
            NodePtr a = factor();
            if (!a)
                return nullptr;
            n->args.push_back(std::move(a));
            return grown(std::move(n));
        }
        if (c == QLatin1Char('(')) {
            ++m_pos;
            NodePtr n = expr();
            return eat(QLatin1Char(')')) ? std::move(n) : nullptr;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = m_s.indexOf(c, m_pos + 1);
            if (end < 0)
                return nullptr;
            auto n = std::make_unique<Node>();
            n->kind = Node::Str;
            n->text = m_s.mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return n;
        }
        if (c.isDigit() || c == QLatin1Char('.')) {
            const qsizetype start = m_pos;
            while (m_pos < m_s.size() && (m_s.at(m_pos).isDigit() || m_s.at(m_pos) == QLatin1Char('.')))
                ++m_pos;
            auto n = std::make_unique<Node>();
            n->num = m_s.mid(start, m_pos - start).toDouble();
            return n;
        }
        if (c == QLatin1Char('<')) {
            ++m_pos;
            NodePtr n = reference();
            return n && eat(QLatin1Char('>')) ? std::move(n) : nullptr;
        }
        return reference();
    }
    // frxDBDetail."F", Page#, Date, Name(args)
    NodePtr reference()
    {
        const QString name = ident();
        if (name.isEmpty())
            return nullptr;
        auto n = std::make_unique<Node>();
        if (eat(QLatin1Char('.'))) {
            n->kind = Node::Field;
            n->text = name;
            n->field = quotedName();
            return n->field.isEmpty() ? nullptr : std::move(n);
        }
        if (eat(QLatin1Char('#'))) {
            n->kind = Node::Var;
            n->text = name + QLatin1Char('#');
            return n;
        }
        if (eat(QLatin1Char('('))) {
            n->kind = Node::Call;
            n->text = name;
            if (eat(QLatin1Char(')')))
                return n;
            do {
                NodePtr a = expr();
                if (!a)
                    return nullptr;
                n->args.push_back(std::move(a));
            } while (eat(QLatin1Char(',')));
            return eat(QLatin1Char(')')) ? grown(std::move(n)) : nullptr;
        }
        n->kind = Node::Var;
        n->text = name;
        return n;
    }

    const QString& m_s;
    qsizetype m_pos = 0;
    int m_nesting = 0;
};

// The values of one sub-detail row as it stood under its detail row (by
// lower-case field name): the source is reloaded as the detail cursor moves,
// so its rows are kept when the band is laid out.
using SubValues = std::shared_ptr<const QHash<QString, QVariant>>;

struct EvalState {
    const DataSources* src = nullptr;
    SubValues sub;             // frxDBSubDetail references
    int row = -1;              // detail row for frxDBDetail references
    int page = 0;              // 1-based
    int totalPages = 0;
    int from = 0, to = 0;      // detail rows an aggregate covers
};

bool isAggregate(const QString& n)
{
    static const QStringList names{ QStringLiteral("SUM"), QStringLiteral("MAX"), QStringLiteral("MIN"),
                                    QStringLiteral("AVG"), QStringLiteral("COUNT"), QStringLiteral("NAMES") };
    return names.contains(n.toUpper());
}

double toNumber(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    return v.toDouble();
}

bool isNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::Long:
        return true;
    default:
        return false;
    }
}

QVariant eval(const Node& n, EvalState& st);
int columnOf(const Node& n, const db::Dataset& set);

// The decimals an amount of the lines prints with, as its window shows it;
// -1 for anything else (a quantity, a formula, a field without a mask). A
// SUM of such a field adds its figures as they print, so that the total is
// what the lines above it add up to.
int placesOfLines(const Node& n, const EvalState& st)
{
    if (n.kind != Node::Field || n.source != Node::Detail || !st.src->detail)
        return -1;
    const int fi = columnOf(n, *st.src->detail);
    if (fi < 0)
        return -1;
    const db::FieldDef& f = st.src->detail->fieldAt(fi);
    if (!f.totalAsShown || f.type != db::FieldType::Float || f.displayFormat.trimmed().isEmpty())
        return -1;
    return db::maskDecimals(f.displayFormat);
}

QVariant aggregate(const Node& n, EvalState& st)
{
    const QString f = n.text.toUpper();
    const Node* arg = n.args.empty() ? nullptr : n.args.front().get();
    // NAMES(<frxDBDetail."Creator">): the texts of the band's rows, each once
    // in the order first met, blanks left out, joined by "、" - who made (or
    // audited) the rows of a list printed as one sheet.
    const bool names = f == QLatin1String("NAMES");
    QStringList texts;
    const int saved = st.row;
    double sum = 0, best = 0;
    int count = 0;
    int places = -2;   // not yet known
    for (int r = st.from; r < st.to; ++r) {
        st.row = r;
        if (names) {
            const QString v = arg ? eval(*arg, st).toString().trimmed() : QString();
            if (!v.isEmpty() && !texts.contains(v))
                texts << v;
            continue;
        }
        if (!arg || (arg->kind == Node::Var && !arg->text.endsWith(QLatin1Char('#')))) {
            ++count;   // COUNT(MasterData1): rows of the band
            continue;
        }
        const QVariant v = eval(*arg, st);
        if (!v.isValid() || v.isNull())
            continue;
        if (places == -2)
            places = placesOfLines(*arg, st);
        const double d = places < 0 || f != QLatin1String("SUM") ? toNumber(v) : db::figureShown(toNumber(v), places);
        if (count == 0 || (f == QLatin1String("MAX") ? d > best : d < best))
            best = d;
        sum += d;
        ++count;
    }
    st.row = saved;
    if (names)
        return texts.join(QStringLiteral("、"));
    if (f == QLatin1String("COUNT"))
        return count;
    if (f == QLatin1String("AVG"))
        return count ? sum / count : 0.0;
    // A sum over cells that are all blank is blank, as the cells are (a
    // column filled only on some bills); over no rows it is 0.
    if (f == QLatin1String("SUM"))
        return count || st.from >= st.to ? QVariant(sum) : QVariant();
    return count ? best : 0.0;
}

// The column of a field node in a data set, looked up by name only when the
// column last found no longer carries that name.
int columnOf(const Node& n, const db::Dataset& set)
{
    if (n.fieldSet == &set && n.fieldColumn >= 0 && n.fieldColumn < set.fieldCount()
        && set.fieldAt(n.fieldColumn).name == n.field)
        return n.fieldColumn;
    const int fi = set.fieldIndex(n.field);
    n.fieldSet = &set;
    n.fieldColumn = fi;
    return fi;
}

QVariant fieldValue(const Node& n, const EvalState& st)
{
    const DataSources& s = *st.src;
    if (n.source == Node::Unknown) {
        n.source = n.text.compare(QLatin1String("frxDBDetail"), Qt::CaseInsensitive) == 0      ? Node::Detail
            : n.text.compare(QLatin1String("frxDBSubDetail"), Qt::CaseInsensitive) == 0        ? Node::SubDetail
            : n.text.compare(QLatin1String("frxDBMaster"), Qt::CaseInsensitive) == 0           ? Node::Master
                                                                                                 : Node::Other;
    }
    try {
        if (n.source == Node::Detail && s.detail && s.detail->active()) {
            const int fi = columnOf(n, *s.detail);
            if (fi < 0)
                return {};
            if (st.row >= 0 && st.row < s.detail->recordCount())
                return s.detail->valueAt(st.row, fi);
            return s.detail->isEmpty() ? QVariant() : s.detail->value(fi);
        }
        if (n.source == Node::SubDetail)
            return st.sub ? st.sub->value(n.field.toLower()) : QVariant();
        if (n.source == Node::Master && s.master && s.master->active()) {
            const int fi = columnOf(n, *s.master);
            if (fi < 0 || s.master->isEmpty())
                return {};
            return s.master->value(fi);
        }
    } catch (const std::exception&) {
    }
    return {};
}

QVariant eval(const Node& n, EvalState& st)
{
    switch (n.kind) {
    case Node::Num: return n.num;
    case Node::Str: return n.text;
    case Node::Field: return fieldValue(n, st);
    case Node::Var: {
        const QString v = n.text.toLower();
        if (v == QLatin1String("page#"))
            return st.page;
        if (v == QLatin1String("totalpages#"))
            return st.totalPages;
        if (v == QLatin1String("line#"))
            return st.row + 1;
        if (v == QLatin1String("date"))
            return st.src->now.date();
        if (v == QLatin1String("time"))
            return st.src->now.time();
        return {};
    }
    case Node::Neg: return -toNumber(eval(*n.args[0], st));
    case Node::Bin: {
        const QVariant a = eval(*n.args[0], st);
        const QVariant b = eval(*n.args[1], st);
        if (n.text == QLatin1String("+") && !(isNumeric(a) && isNumeric(b)))
            return a.toString() + b.toString();
        const double x = toNumber(a), y = toNumber(b);
        if (n.text == QLatin1String("+")) return x + y;
        if (n.text == QLatin1String("-")) return x - y;
        if (n.text == QLatin1String("*")) return x * y;
        return y == 0 ? QVariant(0.0) : QVariant(x / y);
    }
    case Node::Call: {
        if (isAggregate(n.text))
            return aggregate(n, st);
        QVariantList args;
        for (const auto& a : n.args)
            args << eval(*a, st);
        if (st.src->userFunction)
            return st.src->userFunction(n.text, args);
        return {};
    }
    }
    return {};
}

// ---- display formats --------------------------------------------------------

// Delphi date-time patterns (m after h is minutes, n is minutes) to Qt's.
QString qtDatePattern(const QString& f)
{
    QString out;
    bool afterHour = false;
    for (int i = 0; i < f.size();) {
        const QChar c = f.at(i).toLower();
        int run = 1;
        while (i + run < f.size() && f.at(i + run).toLower() == c)
            ++run;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = f.indexOf(f.at(i), i + 1);
            const QString lit = f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            out += QLatin1Char('\'') + lit + QLatin1Char('\'');
            i = end < 0 ? int(f.size()) : int(end) + 1;
            continue;
        }
        if (c == QLatin1Char('y')) {
            out += run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        } else if (c == QLatin1Char('m')) {
            out += afterHour ? (run >= 2 ? QStringLiteral("mm") : QStringLiteral("m")) : QString(run, QLatin1Char('M'));
            afterHour = false;
        } else if (c == QLatin1Char('n')) {
            out += run >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
        } else if (c == QLatin1Char('d')) {
            out += QString(std::min(run, 4), QLatin1Char('d'));
        } else if (c == QLatin1Char('h')) {
            out += run >= 2 ? QStringLiteral("hh") : QStringLiteral("h");
            afterHour = true;
        } else if (c == QLatin1Char('s')) {
            out += run >= 2 ? QStringLiteral("ss") : QStringLiteral("s");
        } else if (c == QLatin1Char('z')) {
            out += QStringLiteral("zzz");
        } else if (c.isLetter()) {
            out += QLatin1Char('\'') + f.mid(i, run) + QLatin1Char('\'');
        } else {
            out += f.mid(i, run);
        }
        i += run;
    }
    return out;
}

QString withThousands(const QString& fixed)
{
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? fixed : fixed.left(dot);
    const QString rest = dot < 0 ? QString() : fixed.mid(dot);
    const bool neg = intPart.startsWith(QLatin1Char('-'));
    if (neg)
        intPart.remove(0, 1);
    for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
        intPart.insert(i, QLatin1Char(','));
    return (neg ? QStringLiteral("-") : QString()) + intPart + rest;
}

// A number as fifteen significant digits with trailing zeros dropped, the
// text QString::number(v, 'g', 15) gives, without its arbitrary-precision
// digit generation for the values reports hold (amounts, prices,
// quantities). When v times 10^k rounds to an integer n below 10^15, v lies
// within 2^-53 of n / 10^k relative to it, far inside half a step of the
// fifteen-digit grid n / 10^k is on, so n / 10^k is v rounded to fifteen
// digits. Zero, tiny, huge and unending values go the long way.
QString fifteenDigits(double v)
{
    static constexpr double kPow10[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    const double a = std::fabs(v);
    if (a >= 1e-3 && a < 1e15) {
        for (int k = 0; k < 16; ++k) {
            const double m = a * kPow10[k];
            if (m >= 1e15)
                break;
            if (m != std::floor(m))
                continue;
            auto n = quint64(m);
            int decimals = k;
            while (decimals > 0 && n % 10 == 0) {
                n /= 10;
                --decimals;
            }
            char digits[24];
            int len = 0;
            do {
                digits[len++] = char('0' + n % 10);
                n /= 10;
            } while (n);
            while (len <= decimals)
                digits[len++] = '0';
            char16_t out[28];
            int o = 0;
            if (v < 0)
                out[o++] = u'-';
            for (int i = len - 1; i >= 0; --i) {
                out[o++] = char16_t(digits[i]);
                if (i == decimals && i > 0)
                    out[o++] = u'.';
            }
            return QString(reinterpret_cast<const QChar*>(out), o);
        }
    }
    return QString::number(v, 'g', 15);
}

QString defaultText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fifteenDigits(v.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

// ---- layout -----------------------------------------------------------------

struct Placement {
    const Band* band = nullptr;
    int page = 0;              // 0-based
    double y = 0;              // top within the printable area
    int row = -1;              // data band: its row
    int from = 0, to = 0;      // rows the band's aggregates cover
    int subRow = -1;           // sub-detail band: its row under row
    SubValues sub;
};

// The rows of the sub-detail source under detail row r: the detail cursor is
// put on r first (the window reloads the source as its lines scroll).
std::vector<SubValues> subDetailRows(const DataSources& src, int r)
{
    std::vector<SubValues> rows;
    if (!src.subDetail)
        return rows;
    if (src.detail && src.detail->active() && r < src.detail->recordCount() && src.detail->currentRow() != r)
        src.detail->setRecNo(r + 1);
    db::Dataset& sub = *src.subDetail;
    if (!sub.active())
        return rows;
    for (int i = 0; i < sub.recordCount(); ++i) {
        auto values = std::make_shared<QHash<QString, QVariant>>();
        for (int f = 0; f < sub.fieldCount(); ++f)
            values->insert(sub.fieldAt(f).name.toLower(), sub.valueAt(i, f));
        rows.push_back(std::move(values));
    }
    return rows;
}

} // namespace

QVariant evaluateExpression(const QString& expr, const DataSources& sources)
{
    Parser p(expr);
    NodePtr n = p.parse();
    if (!n)
        return {};
    EvalState st;
    st.src = &sources;
    st.page = st.totalPages = 1;
    if (sources.detail && sources.detail->active())
        st.to = sources.detail->recordCount();
    return eval(*n, st);
}

namespace {

// The "%x.yf" part of a number format, found once per format: a report
// formats every cell of a column with the same one.
struct NumberPattern {
    bool found = false;
    qsizetype start = 0, length = 0;
    int decimals = -1;   // none given
    QChar conv;          // lower case
};

NumberPattern numberPattern(const QString& format)
{
    thread_local QHash<QString, NumberPattern> known;
    const auto hit = known.constFind(format);
    if (hit != known.cend())
        return *hit;
    static const QRegularExpression re(QStringLiteral("%-?(\\d*)(?:\\.(\\d+))?([dfgnemDFGNEM])"));
    const auto m = re.match(format);
    NumberPattern p;
    if (m.hasMatch()) {
        p.found = true;
        p.start = m.capturedStart(0);
        p.length = m.capturedLength(0);
        p.decimals = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
        p.conv = m.captured(3).at(0).toLower();
    }
    if (known.size() > 1000)
        known.clear();
    known.insert(format, p);
    return p;
}

} // namespace

QString formatValue(const QVariant& value, const DisplayFormat& format)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (format.hideZeros) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && d == 0)
            return {};
    }
    if (format.format.isEmpty())
        return defaultText(value);
    switch (format.kind) {
    case FormatKind::Number: {
        const NumberPattern m = numberPattern(format.format);
        if (!m.found)
            return defaultText(value);
        if (value.typeId() == QMetaType::QString) {
            bool ok = false;
            value.toString().trimmed().toDouble(&ok);
            if (!ok)
                return value.toString();
        }
        const double d = toNumber(value);
        const int decimals = m.decimals < 0 ? 2 : m.decimals;
        const QChar conv = m.conv;
        QString body;
        if (conv == QLatin1Char('d')) {
            // "%.4d": at least four digits, zeros in front, as Format has it.
            const QString digits = db::fixedAsRead(std::fabs(d), 0);
            body = digits.rightJustified(std::max(m.decimals, 0), QLatin1Char('0'));
            if (d < 0 && digits != QLatin1String("0"))
                body.prepend(QLatin1Char('-'));
        }
        else if (conv == QLatin1Char('g'))
            body = QString::number(d, 'g', m.decimals < 0 ? 15 : decimals);
        else if (conv == QLatin1Char('e'))
            body = QString::number(d, 'e', decimals);
        else   // as the window shows the figure: 0.705 at two places is 0.71 on both
            body = db::figureAtPlaces(d, decimals);
        if (conv == QLatin1Char('n'))
            body = withThousands(body);
        QString out = format.format;
        out.replace(m.start, m.length, body);
        return out;
    }
    case FormatKind::DateTime: {
        QDateTime dt = value.toDateTime();
        if (value.typeId() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        if (!dt.isValid())
            return value.toString();
        return dt.toString(qtDatePattern(format.format));
    }
    case FormatKind::Boolean: {
        const qsizetype comma = format.format.indexOf(QLatin1Char(','));
        const QString falseText = comma < 0 ? format.format : format.format.left(comma);
        const QString trueText = comma < 0 ? QString() : format.format.mid(comma + 1);
        bool truth = value.toBool();
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            truth = s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        }
        return truth ? trueText : falseText;
    }
    case FormatKind::Text:
        return defaultText(value);
    }
    return defaultText(value);
}

namespace {

// Text widths for one prepared report. Metrics made for a font look its
// engines up afresh, so each font of the report gets its metrics once.
class TextMeasure {
public:
    double width(const QString& text, const Font& font)
    {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // Without a GUI: CJK characters are square, others about half as wide.
            const double px = font.size * 96.0 / 72.0;
            double w = 0;
            for (const QChar c : text)
                w += c.unicode() >= 0x2E80 ? px : px * 0.55;
            return w;
        }
        auto known = std::find_if(m_metrics.begin(), m_metrics.end(), [&](const Metrics& m) { return m.font == font; });
        if (known == m_metrics.end())
            known = m_metrics.insert(m_metrics.end(), { font, QFontMetricsF(qtFont(font)), {} });
        // Page headers and footers print the same texts on every page:
        // each is measured (laid out) once.
        const auto seen = known->widths.constFind(text);
        if (seen != known->widths.cend())
            return *seen;
        double w = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            w = std::max(w, known->metrics.horizontalAdvance(line));
        known->widths.insert(text, w);
        return w;
    }

private:
    struct Metrics {
        Font font;
        QFontMetricsF metrics;
        QHash<QString, double> widths;
    };
    std::vector<Metrics> m_metrics;
};

} // namespace

double textWidth(const QString& text, const Font& font) { return TextMeasure().width(text, font); }

namespace {

// A text object's text cut into what prints as written and its
// [expressions], parsed once for all the times the object prints (a data
// band's objects print once per row).
struct TextPiece {
    QString literal;
    NodePtr expr;       // null: the literal
};
struct ParsedText {
    std::vector<TextPiece> pieces;
    std::unique_ptr<Node> field; // bound objects: their field
};

ParsedText parseText(const ReportObject& o)
{
    ParsedText out;
    if (!o.dataField.isEmpty() && !o.dataSet.isEmpty()) {
        out.field = std::make_unique<Node>();
        out.field->kind = Node::Field;
        out.field->text = o.dataSet;
        out.field->field = o.dataField;
        return out;
    }
    // Every [expression] of the text, brackets inside quotes or <...> kept.
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty())
            out.pieces.push_back({ std::move(literal), nullptr });
        literal.clear();
    };
    const QString& s = o.text;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        int depth = 0;
        qsizetype j = i;
        QChar quote;
        for (; j < s.size(); ++j) {
            const QChar d = s.at(j);
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
                continue;
            }
            if (d == QLatin1Char('"') || d == QLatin1Char('\''))
                quote = d;
            else if (d == QLatin1Char('['))
                ++depth;
            else if (d == QLatin1Char(']') && --depth == 0)
                break;
        }
        if (j >= s.size()) {
            literal += s.mid(i);
            break;
        }
        const QString inner = s.mid(i + 1, j - i - 1);
        Parser p(inner);
        NodePtr n = p.parse();
        if (n && !(n->kind == Node::Var && !n->text.endsWith(QLatin1Char('#'))
                   && n->text.compare(QLatin1String("Date"), Qt::CaseInsensitive) != 0
                   && n->text.compare(QLatin1String("Time"), Qt::CaseInsensitive) != 0)) {
            flush();
            out.pieces.push_back({ QString(), std::move(n) });
        } else {
            literal += s.mid(i, j - i + 1);   // not an expression: printed as written
        }
        i = j + 1;
    }
    flush();
    return out;
}

QString evaluateText(const ReportObject& o, const ParsedText& text, EvalState& st)
{
    if (text.field)
        return formatValue(eval(*text.field, st), o.format);
    if (text.pieces.size() == 1 && text.pieces.front().expr)
        return formatValue(eval(*text.pieces.front().expr, st), o.format);
    QString out;
    for (const TextPiece& p : text.pieces)
        out += p.expr ? formatValue(eval(*p.expr, st), o.format) : p.literal;
    return out;
}

int dataRowCount(const Band& b, const DataSources& s)
{
    if (b.dataSet.compare(QLatin1String("frxDBMaster"), Qt::CaseInsensitive) == 0)
        return s.master && s.master->active() && !s.master->isEmpty() ? 1 : 0;
    return s.detail && s.detail->active() ? s.detail->recordCount() : 0;
}

void layoutPage(const ReportPage& page, const DataSources& src, int firstPage, std::vector<Placement>& out, int& pages)
{
    auto find = [&](BandType t) -> const Band* {
        for (const auto& b : page.bands)
            if (b.type == t)
                return &b;
        return nullptr;
    };
    const Band* title = find(BandType::ReportTitle);
    const Band* header = find(BandType::PageHeader);
    const Band* colHeader = find(BandType::ColumnHeader);
    const Band* data = find(BandType::MasterData);
    const Band* colFooter = find(BandType::ColumnFooter);
    const Band* summary = find(BandType::ReportSummary);
    const Band* footer = find(BandType::PageFooter);
    const Band* subData = data ? find(BandType::DetailData) : nullptr;
    const double height = page.contentHeight();
    const double footerH = footer ? footer->height : 0;
    const double limit = height - footerH;
    const int rows = data ? dataRowCount(*data, src) : 0;

    int pg = firstPage;
    double y = 0;
    int pageFrom = 0;
    auto place = [&](const Band* b, int row, int from, int to) {
        if (!b)
            return;
        out.push_back(Placement{ b, pg, y, row, from, to });
        y += b->height;
    };
    auto startPage = [&](bool first) {
        y = 0;
        if (first)
            place(title, -1, 0, rows);
        place(header, -1, 0, rows);
        place(colHeader, -1, 0, rows);
    };
    auto endPage = [&](int rowEnd) {
        place(colFooter, -1, pageFrom, rowEnd);
        if (footer)
            out.push_back(Placement{ footer, pg, height - footer->height, -1, pageFrom, rowEnd });
    };
    startPage(true);
    const double colFooterH = colFooter ? colFooter->height : 0;
    // Where the detail cursor was, to put it back after the sub-detail walk.
    const int cursor = subData && src.detail && src.detail->active() ? src.detail->recNo() : 0;
    for (int r = 0; r < rows; ++r) {
        if (r > pageFrom && y + data->height + colFooterH > limit + 0.01) {
            endPage(r);
            ++pg;
            pageFrom = r;
            startPage(false);
        }
        place(data, r, r, r + 1);
        if (!subData)
            continue;
        const std::vector<SubValues> subRows = subDetailRows(src, r);
        for (int k = 0; k < int(subRows.size()); ++k) {
            // A sub-detail row that does not fit starts the next page; its
            // detail row's page sums stay on the page the detail row is on.
            if (y + subData->height + colFooterH > limit + 0.01) {
                endPage(r + 1);
                ++pg;
                pageFrom = r + 1;
                startPage(false);
            }
            out.push_back(Placement{ subData, pg, y, r, r, r + 1, k, subRows[k] });
            y += subData->height;
        }
    }
    if (cursor > 0 && src.detail->active() && src.detail->recNo() != cursor)
        src.detail->setRecNo(cursor);
    if (summary) {
        if (rows > pageFrom && y + colFooterH + summary->height > limit + 0.01) {
            endPage(rows);
            ++pg;
            pageFrom = rows;
            startPage(false);
            place(summary, -1, 0, rows);
            if (footer)
                out.push_back(Placement{ footer, pg, height - footer->height, -1, pageFrom, rows });
        } else {
            place(colFooter, -1, pageFrom, rows);
            place(summary, -1, 0, rows);
            if (footer)
                out.push_back(Placement{ footer, pg, height - footer->height, -1, pageFrom, rows });
        }
    } else {
        endPage(rows);
    }
    pages = pg + 1;
}

} // namespace

PreparedReport prepareReport(const Report& report, const DataSources& sources)
{
    PreparedReport out;
    struct Section {
        const ReportPage* page;
        std::vector<Placement> placements;
        int firstPage;
    };
    std::vector<Section> sections;
    int pages = 0;
    for (const auto& p : report.pages) {
        Section s{ &p, {}, pages };
        layoutPage(p, sources, pages, s.placements, pages);
        sections.push_back(std::move(s));
    }
    out.pages.resize(pages);
    // Each page's items in place from the start: a page of a long list
    // holds hundreds, moved again at every growth otherwise.
    std::vector<size_t> itemsOnPage(size_t(pages), 0);
    for (const auto& s : sections)
        for (const Placement& pl : s.placements)
            itemsOnPage[size_t(pl.page)] += pl.band->objects.size();
    for (int i = 0; i < pages; ++i)
        out.pages[size_t(i)].items.reserve(itemsOnPage[size_t(i)]);
    std::unordered_map<const ReportObject*, ParsedText> parsed;
    TextMeasure measure;
    for (const auto& s : sections) {
        const ReportPage& p = *s.page;
        const double w = (p.landscape ? std::max(p.paperWidth, p.paperHeight) : p.paperWidth) * kUnitsPerMM;
        const double h = (p.landscape ? std::min(p.paperWidth, p.paperHeight) : p.paperHeight) * kUnitsPerMM;
        for (int i = s.firstPage; i < pages; ++i) {
            out.pages[i].width = w;
            out.pages[i].height = h;
        }
        const double ox = p.leftMargin * kUnitsPerMM;
        const double oy = p.topMargin * kUnitsPerMM;
        for (const Placement& pl : s.placements) {
            EvalState st;
            st.src = &sources;
            st.row = pl.row;
            st.page = pl.page + 1;
            st.totalPages = pages;
            st.from = pl.from;
            st.to = pl.to;
            st.sub = pl.sub;
            for (const ReportObject& o : pl.band->objects) {
                PreparedItem it;
                it.objectName = o.name;
                it.band = pl.band->type;
                it.row = pl.row;
                it.subRow = pl.subRow;
                it.frame = o.frame;
                it.rect = QRectF(ox + o.left, oy + pl.y + o.top, o.width, o.height);
                if (o.type == ObjectType::Line) {
                    it.kind = PreparedItem::Line;
                } else if (o.type == ObjectType::Picture) {
                    it.kind = PreparedItem::Picture;
                    it.picture = o.picture;
                } else {
                    auto text = parsed.find(&o);
                    if (text == parsed.end())
                        text = parsed.emplace(&o, parseText(o)).first;
                    it.text = evaluateText(o, text->second, st);
                    it.font = o.font;
                    it.hAlign = o.hAlign;
                    it.vAlign = o.vAlign;
                    it.wordWrap = o.wordWrap;
                    if (o.autoWidth)
                        it.rect.setWidth(std::max(o.width, measure.width(it.text, o.font) + 4));
                }
                out.pages[pl.page].items.push_back(std::move(it));
            }
        }
    }
    return out;
}

std::vector<const PreparedItem*> PreparedReport::texts(int page, BandType band) const
{
    std::vector<const PreparedItem*> r;
    if (page < 0 || page >= int(pages.size()))
        return r;
    for (const auto& it : pages[page].items)
        if (it.kind == PreparedItem::Text && it.band == band)
            r.push_back(&it);
    std::stable_sort(r.begin(), r.end(), [](const PreparedItem* a, const PreparedItem* b) {
        if (std::fabs(a->rect.top() - b->rect.top()) > 0.5)
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    return r;
}

QStringList PreparedReport::rowTexts(int page, BandType band, int row) const
{
    QStringList r;
    for (const PreparedItem* it : texts(page, band))
        if (row < 0 || it->row == row)
            r << it->text;
    return r;
}

} // namespace printing
