#include "db/DatasetRow.h"

#include <QDateTime>
#include <cstring>

namespace db {

namespace {

// Buffer: quint16 count, quint8 offset width (2 or 4), offsets (from the start
// of the cells), cells.
enum Tag : quint8 { Null, Int, LongLong, Double, Bool, Latin1, Utf16, Bytes, LocalStamp, UtcStamp, EmptyText, Extra };

constexpr int kHeader = 3;

template <typename T>
void put(QByteArray& b, T v)
{
    b.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

template <typename T>
T get(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

bool fitsLatin1(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Appends the cell of v; values without a packed form go to extras.
void encode(QByteArray& cells, QVariantList& extras, const QVariant& v)
{
    if (!v.isValid()) {
        put<quint8>(cells, Null);
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Int:
        if (v.isNull())
            break;
        put<quint8>(cells, Int);
        put<qint32>(cells, *static_cast<const int*>(v.constData()));
        return;
    case QMetaType::LongLong:
        if (v.isNull())
            break;
        put<quint8>(cells, LongLong);
        put<qint64>(cells, *static_cast<const qlonglong*>(v.constData()));
        return;
    case QMetaType::Double:
        if (v.isNull())
            break;
        put<quint8>(cells, Double);
        put<double>(cells, *static_cast<const double*>(v.constData()));
        return;
    case QMetaType::Bool:
        if (v.isNull())
            break;
        put<quint8>(cells, Bool);
        put<quint8>(cells, *static_cast<const bool*>(v.constData()) ? 1 : 0);
        return;
    case QMetaType::QString: {
        const QString& s = *static_cast<const QString*>(v.constData());
        if (v.isNull() || s.isNull())
            break;
        const qsizetype n = s.size();
        if (n == 0) {
            put<quint8>(cells, EmptyText);
        } else {
            // Tag, length and the characters in one growth of the buffer.
            const bool narrow = fitsLatin1(s);
            const qsizetype at = cells.size();
            cells.resize(at + 5 + (narrow ? n : n * 2));
            char* out = cells.data() + at;
            *out = char(narrow ? Latin1 : Utf16);
            const quint32 len = quint32(n);
            std::memcpy(out + 1, &len, sizeof len);
            out += 5;
            if (narrow) {
                const QChar* in = s.constData();
                for (qsizetype i = 0; i < n; ++i)
                    out[i] = char(in[i].unicode());
            } else {
                std::memcpy(out, s.utf16(), size_t(n) * 2);
            }
        }
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray& a = *static_cast<const QByteArray*>(v.constData());
        if (v.isNull() || a.isNull())
            break;
        put<quint8>(cells, Bytes);
        put<quint32>(cells, quint32(a.size()));
        cells.append(a);
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime& t = *static_cast<const QDateTime*>(v.constData());
        if (v.isNull() || !t.isValid() || (t.timeSpec() != Qt::LocalTime && t.timeSpec() != Qt::UTC))
            break;
        put<quint8>(cells, t.timeSpec() == Qt::UTC ? UtcStamp : LocalStamp);
        put<qint64>(cells, t.date().toJulianDay());
        put<qint32>(cells, t.time().msecsSinceStartOfDay());
        return;
    }
    default:
        break;
    }
    put<quint8>(cells, Extra);
    put<quint32>(cells, quint32(extras.size()));
    extras.append(v);
}

QByteArray assemble(const QByteArray& cells, const std::vector<quint32>& offsets)
{
    const int n = int(offsets.size());
    const quint8 width = cells.size() <= 0xFFFF ? 2 : 4;
    QByteArray b(kHeader + n * width + cells.size(), Qt::Uninitialized);
    char* out = b.data();
    const quint16 count = quint16(n);
    std::memcpy(out, &count, sizeof count);
    out[2] = char(width);
    out += kHeader;
    for (quint32 o : offsets) {
        if (width == 2) {
            const quint16 narrow = quint16(o);
            std::memcpy(out, &narrow, 2);
        } else {
            std::memcpy(out, &o, 4);
        }
        out += width;
    }
    std::memcpy(out, cells.constData(), size_t(cells.size()));
    return b;
}

} // namespace

RowValues::RowValues(int count)
{
    Builder b(count);
    for (int i = 0; i < count; ++i)
        b.add(QVariant());
    *this = b.take();
}

RowValues RowValues::fromList(const QVariantList& values)
{
    Builder b(int(values.size()));
    for (const QVariant& v : values)
        b.add(v);
    return b.take();
}

QVariantList RowValues::toList() const
{
    QVariantList out;
    const int n = size();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(at(i));
    return out;
}

int RowValues::size() const { return m_buf.isEmpty() ? 0 : get<quint16>(m_buf.constData()); }

QVariant RowValues::at(int i) const
{
    const char* b = m_buf.constData();
    const int n = get<quint16>(b);
    const quint8 width = quint8(b[2]);
    const quint32 off = width == 2 ? get<quint16>(b + kHeader + i * 2) : get<quint32>(b + kHeader + i * 4);
    const char* p = b + kHeader + n * width + off;
    const char* d = p + 1;
    switch (Tag(quint8(*p))) {
    case Null:
        return {};
    case Int:
        return QVariant(get<qint32>(d));
    case LongLong:
        return QVariant(qlonglong(get<qint64>(d)));
    case Double:
        return QVariant(get<double>(d));
    case Bool:
        return QVariant(bool(*d));
    case Latin1:
        return QVariant(QString::fromLatin1(d + 4, qsizetype(get<quint32>(d))));
    case Utf16: {
        const qsizetype len = qsizetype(get<quint32>(d));
        QString s(len, Qt::Uninitialized);
        std::memcpy(s.data(), d + 4, size_t(len) * 2);
        return QVariant(s);
    }
    case EmptyText:
        return QVariant(QString(QLatin1String("")));
    case Bytes:
        return QVariant(QByteArray(d + 4, qsizetype(get<quint32>(d))));
    case LocalStamp:
    case UtcStamp:
        return QVariant(QDateTime(QDate::fromJulianDay(get<qint64>(d)), QTime::fromMSecsSinceStartOfDay(get<qint32>(d + 8)),
                                  Tag(quint8(*p)) == UtcStamp ? Qt::UTC : Qt::LocalTime));
    case Extra:
        return m_extras.at(qsizetype(get<quint32>(d)));
    }
    return {};
}

void RowValues::set(int i, const QVariant& v)
{
    // A cell of the same length (numbers, dates, text of the same length)
    // is written in place; otherwise the cells are put together again,
    // which keeps the reading side simple and the buffer tight.
    QByteArray cell;
    QVariantList noExtras;
    encode(cell, noExtras, v);
    if (noExtras.isEmpty()) {
        const char* b = m_buf.constData();
        const int n = get<quint16>(b);
        const quint8 width = quint8(b[2]);
        auto offsetOf = [&](int k) {
            return width == 2 ? quint32(get<quint16>(b + kHeader + k * 2)) : get<quint32>(b + kHeader + k * 4);
        };
        const qsizetype base = kHeader + n * width;
        const quint32 from = offsetOf(i);
        const quint32 to = i + 1 < n ? offsetOf(i + 1) : quint32(m_buf.size() - base);
        if (to - from == quint32(cell.size()) && quint8(b[base + from]) != Extra) {
            std::memcpy(m_buf.data() + base + from, cell.constData(), size_t(cell.size()));
            return;
        }
    }
    if (noExtras.isEmpty() && m_extras.isEmpty()) {
        // A cell of another length (an identity written back, a longer
        // text): the cells after it move, the offsets after it shift.
        const char* b = m_buf.constData();
        const int n = get<quint16>(b);
        const quint8 width = quint8(b[2]);
        std::vector<quint32> offsets(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            offsets[size_t(k)] = width == 2 ? quint32(get<quint16>(b + kHeader + k * 2)) : get<quint32>(b + kHeader + k * 4);
        const qsizetype base = kHeader + n * width;
        const quint32 from = offsets[size_t(i)];
        const quint32 to = i + 1 < n ? offsets[size_t(i) + 1] : quint32(m_buf.size() - base);
        QByteArray cells;
        cells.reserve(m_buf.size() - base - (to - from) + cell.size());
        cells.append(b + base, from);
        cells.append(cell);
        cells.append(b + base + to, m_buf.size() - base - to);
        const qint64 shift = qint64(cell.size()) - qint64(to - from);
        for (int k = i + 1; k < n; ++k)
            offsets[size_t(k)] = quint32(qint64(offsets[size_t(k)]) + shift);
        m_buf = assemble(cells, offsets);
        return;
    }
    QVariantList all = toList();
    all[i] = v;
    *this = fromList(all);
}

void RowValues::append(const QVariant& v)
{
    QVariantList all = toList();
    all.append(v);
    *this = fromList(all);
}

void RowValues::removeAt(int i)
{
    QVariantList all = toList();
    all.removeAt(i);
    *this = fromList(all);
}

RowValues::Builder::Builder(int count) : m_count(count) { m_offsets.reserve(size_t(count)); }

void RowValues::Builder::add(const QVariant& v)
{
    m_offsets.push_back(quint32(m_cells.size()));
    encode(m_cells, m_extras, v);
}

void RowValues::Builder::addNull()
{
    m_offsets.push_back(quint32(m_cells.size()));
    put<quint8>(m_cells, Null);
}

namespace {

// Appends a cell of a tag and fixed-size parts in one growth of the buffer.
template <typename... Parts>
void appendCell(QByteArray& cells, quint8 tag, Parts... parts)
{
    char cell[1 + (sizeof(Parts) + ... + 0)];
    cell[0] = char(tag);
    size_t at = 1;
    ((std::memcpy(cell + at, &parts, sizeof parts), at += sizeof parts), ...);
    cells.append(cell, qsizetype(sizeof cell));
}

} // namespace

void RowValues::Builder::addInt(qint32 v)
{
    m_offsets.push_back(quint32(m_cells.size()));
    appendCell(m_cells, Int, v);
}

void RowValues::Builder::addDouble(double v)
{
    m_offsets.push_back(quint32(m_cells.size()));
    appendCell(m_cells, Double, v);
}

void RowValues::Builder::addLocalStamp(qint64 julianDay, qint32 msecsOfDay)
{
    m_offsets.push_back(quint32(m_cells.size()));
    appendCell(m_cells, LocalStamp, julianDay, msecsOfDay);
}

RowValues RowValues::Builder::take()
{
    Q_ASSERT(int(m_offsets.size()) == m_count);
    RowValues r;
    r.m_buf = assemble(m_cells, m_offsets);
    r.m_extras = std::move(m_extras);
    m_cells.truncate(0);
    m_offsets.clear();
    m_extras = QVariantList();
    return r;
}

} // namespace db
