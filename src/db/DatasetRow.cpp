/*
 * Packs a row's values into one reference-counted buffer of tagged cells behind a table of
 * offsets, and reads and edits them there. A Builder encodes the values in column order into a
 * scratch buffer, and take() copies the result into a Buf that is placed in a RowArena block or on
 * the heap. Copies of a RowValues share the Buf, so set() gives a shared row a buffer of its own
 * before it writes. Values without a packed form sit in a QVariantList beside the row, and their
 * cell holds the index. A block lives until the arena and the rows placed in it have let go of it.
 */
#include "db/DatasetRow.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace db {

namespace {

// Packed row: quint16 count, quint8 offset width (2 or 4), offsets (from the
// start of the cells), cells.
constexpr int kHeader = 3;

// Goes through memcpy because the 3-byte header and the cells of varying length leave numbers at
// unaligned addresses, where reading through a cast pointer would be undefined.
template <typename T>
T get(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Offset of cell k from the start of the cells; k must be below the row's count. With width 2, the
// entry of cell 2 is read at byte 3 + 2 * 2 = 7.
quint32 offsetAt(const char* row, int k)
{
    return quint8(row[2]) == 2 ? quint32(get<quint16>(row + kHeader + k * 2)) : get<quint32>(row + kHeader + k * 4);
}

// Bytes of the cell at p, its tag included.
qsizetype cellSize(const char* p)
{
    // Fixed cells are the tag plus 4, 8 or 12 bytes. Text and bytes add a 4-byte length, which for
    // Utf16 counts code units: three units take 5 + 2 * 3 = 11 bytes. A new tag needs its size
    // here, since rowBytes() and setMany() rely on it.
    switch (RowValues::Tag(quint8(*p))) {
    case RowValues::Null:
    case RowValues::EmptyText:
        return 1;
    case RowValues::Bool:
        return 2;
    case RowValues::Int:
    case RowValues::Extra:
        return 5;
    case RowValues::LongLong:
    case RowValues::Double:
        return 9;
    case RowValues::LocalStamp:
    case RowValues::UtcStamp:
        return 13;
    case RowValues::Latin1:
    case RowValues::Bytes:
        return 5 + qsizetype(get<quint32>(p + 1));
    case RowValues::Utf16:
        return 5 + 2 * qsizetype(get<quint32>(p + 1));
    }
    return 1;
}

// Writes the packed row (header, offsets, cells) to out.
void writeRow(char* out, const char* cells, qsizetype size, const std::vector<quint32>& offsets, quint8 width)
{
    const quint16 count = quint16(offsets.size());
    std::memcpy(out, &count, sizeof count);
    out[2] = char(width);
    out += kHeader;
    for (quint32 o : offsets) {
        // Narrowing loses nothing: makeBuf chooses width 2 only when the cells take at most 0xFFFF
        // bytes, so an offset into them fits in 16 bits.
        if (width == 2) {
            const quint16 narrow = quint16(o);
            std::memcpy(out, &narrow, 2);
        } else {
            std::memcpy(out, &o, 4);
        }
        out += width;
    }
    std::memcpy(out, cells, size_t(size));
}

// Blocks up to this size come from the heap, doubling from the first; from
// it on they are mapped on their own, aligned so that the system can back
// them with huge pages.
constexpr qsizetype kFirstBlock = 4096;
constexpr qsizetype kLargeBlock = qsizetype(2) << 20;

// Bytes held in mapped blocks over all arenas: allocate adds a block's size, dropBlock takes it
// off. Blocks from malloc are not counted.
std::atomic<qint64> g_mappedBytes{ 0 };

} // namespace

// ---- arena -------------------------------------------------------------------

struct RowArena::Block {
    QAtomicInt ref;     // rows in it, and the arena while it fills it
    bool mapped = false;
    qsizetype size = 0; // this header included
};

// Gives up only the arena's own reference: rows still in the block keep it alive, and the last of
// them frees it. The next allocation starts again with a small block.
void RowArena::reset()
{
    if (m_block)
        dropBlock(m_block);
    m_block = nullptr;
    m_used = 0;
    m_nextSize = 0;
}

qint64 RowArena::mappedBytes() { return g_mappedBytes.load(std::memory_order_relaxed); }

// Hands out room in the current block and takes a reference on that block for the row. Returns
// nullptr when the row is too large for a block, and newBuf then uses malloc. Space of a freed row
// is not reused; it comes back with the whole block.
void* RowArena::allocate(qsizetype bytes, quint32* back)
{
    static_assert(sizeof(Block) % 8 == 0 && sizeof(RowValues::Buf) % 8 == 0, "rows are packed 8-aligned");
    // Rounded up to a multiple of 8 (100 becomes 104), so that the next Buf header starts aligned
    // too.
    bytes = (bytes + 7) & ~qsizetype(7);
    if (!m_block || m_used + bytes > m_block->size) {
        // A row much larger than a block gets a heap block of its own.
        qsizetype size = m_nextSize ? m_nextSize : kFirstBlock;
        // Doubles until the row takes at most a quarter of the block, which also leaves room for
        // the Block header. A row of 1032 bytes is over 4096 / 4, so it gets a block of 8192. At 2
        // MiB the doubling stops, and rows over 512 KiB are turned away.
        while (size < kLargeBlock && bytes > size / 4)
            size *= 2;
        if (bytes > size / 4)
            return nullptr;
        void* mem = nullptr;
        bool mapped = false;
#ifdef Q_OS_LINUX
        if (size >= kLargeBlock) {
            // mmap promises only page alignment, so 2 MiB more than needed is mapped and the
            // surplus cut off. If the mapping starts 1 MiB past a 2 MiB boundary, 1 MiB is
            // unmapped in front and 1 MiB behind. If the mapping fails, malloc below serves
            // instead.
            void* raw = mmap(nullptr, size_t(size + kLargeBlock), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (raw != MAP_FAILED) {
                const auto first = reinterpret_cast<std::uintptr_t>(raw);
                const std::uintptr_t start = (first + std::uintptr_t(kLargeBlock) - 1) & ~std::uintptr_t(kLargeBlock - 1);
                if (start > first)
                    munmap(raw, start - first);
                if (const std::uintptr_t tail = first + std::uintptr_t(size + kLargeBlock) - (start + std::uintptr_t(size)))
                    munmap(reinterpret_cast<void*>(start + std::uintptr_t(size)), tail);
                mem = reinterpret_cast<void*>(start);
                madvise(mem, size_t(size), MADV_HUGEPAGE); // a hint: without huge pages the block still works
                mapped = true;
            }
        }
#endif
        if (!mem) {
            mem = std::malloc(size_t(size));
            if (!mem)
                throw std::bad_alloc();
        }
        auto* b = new (mem) Block;
        // This first reference is the arena's own; it is dropped when the arena moves on to
        // another block or is reset.
        b->ref.storeRelaxed(1);
        b->mapped = mapped;
        b->size = size;
        if (mapped)
            g_mappedBytes.fetch_add(size, std::memory_order_relaxed);
        if (m_block)
            dropBlock(m_block);
        m_block = b;
        m_used = sizeof(Block);
        m_nextSize = std::min(size * 2, kLargeBlock);
    }
    // The distance back to the block's start is stored in the Buf so that freeBuf can find the
    // block. It is never 0 here, because the Block header comes first; 0 is left to mean a buffer
    // from malloc.
    char* p = reinterpret_cast<char*>(m_block) + m_used;
    *back = quint32(m_used);
    m_used += bytes;
    m_block->ref.ref();
    return p;
}

// Drops one reference, the arena's or a row's, and releases the memory with the last one.
void RowArena::dropBlock(Block* b)
{
    if (b->ref.deref())
        return;
    // Read out before the destructor runs, since the header lies inside the memory being released
    // and munmap needs the full size.
    const qsizetype size = b->size;
    const bool mapped = b->mapped;
    b->~Block();
#ifdef Q_OS_LINUX
    if (mapped) {
        g_mappedBytes.fetch_sub(size, std::memory_order_relaxed);
        munmap(b, size_t(size));
        return;
    }
#endif
    Q_UNUSED(size);
    Q_UNUSED(mapped);
    std::free(b);
}

// ---- buffers -------------------------------------------------------------------

RowValues::Buf* RowValues::makeBuf(const char* cells, qsizetype size, const std::vector<quint32>& offsets, RowArena* arena)
{
    // The width depends on the bytes of the cells, not on their number. Ten cells of 50 bytes in
    // all make a row of 3 + 10 * 2 + 50 = 73 bytes; cells of 70000 bytes in all need 4-byte
    // offsets.
    const quint8 width = size <= 0xFFFF ? 2 : 4;
    Buf* b = newBuf(kHeader + qsizetype(offsets.size()) * width + size, arena);
    writeRow(b->row(), cells, size, offsets, width);
    return b;
}

// Makes an unfilled buffer with one reference, which belongs to the caller. Without an arena, or
// when the arena declines the size, the memory comes from malloc.
RowValues::Buf* RowValues::newBuf(qsizetype rowBytes, RowArena* arena)
{
    const qsizetype bytes = qsizetype(sizeof(Buf)) + rowBytes;
    quint32 back = 0;
    void* mem = arena ? arena->allocate(bytes, &back) : nullptr;
    if (!mem) {
        mem = std::malloc(size_t(bytes));
        if (!mem)
            throw std::bad_alloc();
        back = 0;
    }
    Buf* b = new (mem) Buf;
    b->ref.storeRelaxed(1);
    b->block = back;
    b->extras = nullptr;
    return b;
}

void RowValues::freeBuf(Buf* b)
{
    delete b->extras;
    // Must be read before the destructor ends the Buf; it decides whether the memory goes back to
    // a block or to free.
    const quint32 back = b->block;
    b->~Buf();
    if (back)
        RowArena::dropBlock(reinterpret_cast<RowArena::Block*>(reinterpret_cast<char*>(b) - back));
    else
        std::free(b);
}

// Shares the buffer instead of copying cells. When both already hold the same buffer,
// self-assignment included, nothing changes.
RowValues& RowValues::operator=(const RowValues& other) noexcept
{
    if (m_buf != other.m_buf) {
        other.retain();
        release();
        m_buf = other.m_buf;
    }
    return *this;
}

RowValues& RowValues::operator=(RowValues&& other) noexcept
{
    if (this != &other) {
        release();
        m_buf = other.m_buf;
        // Leaves other without a buffer, so the reference moves over and the count stays as it is.
        other.m_buf = nullptr;
    }
    return *this;
}

// The length is not stored but worked out: cells lie in column order, so the row ends where its
// last cell ends. For an Int and a Null, base is 3 + 2 * 2 = 7, the last offset is 5 and its cell
// 1 byte, 13 in all.
qsizetype RowValues::rowBytes() const
{
    const char* b = m_buf->row();
    const int n = get<quint16>(b);
    const qsizetype base = kHeader + n * quint8(b[2]);
    if (n == 0)
        return base;
    const quint32 last = offsetAt(b, n - 1);
    return base + last + cellSize(b + base + last);
}

// ---- values --------------------------------------------------------------------

RowValues::RowValues(int count)
{
    Builder b(count);
    for (int i = 0; i < count; ++i)
        b.addNull();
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

// A RowValues without a buffer counts as a row of no cells.
int RowValues::size() const { return m_buf ? get<quint16>(m_buf->row()) : 0; }

// Decodes one cell into a new QVariant. The index is not checked, and the row must have a buffer.
QVariant RowValues::at(int i) const
{
    const char* b = m_buf->row();
    const int n = get<quint16>(b);
    const char* p = b + kHeader + n * quint8(b[2]) + offsetAt(b, i);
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
        // The day is 8 bytes and the milliseconds of the day follow at d + 8. They are clock
        // readings without a zone; the tag alone says whether they are UTC or local time.
        return QVariant(QDateTime(QDate::fromJulianDay(get<qint64>(d)), QTime::fromMSecsSinceStartOfDay(get<qint32>(d + 8)),
                                  Tag(quint8(*p)) == UtcStamp ? Qt::UTC : Qt::LocalTime));
    case Extra:
        return m_buf->extras->at(qsizetype(get<quint32>(d)));
    }
    return {};
}

// Gives the cell's tag and a pointer just past it, without building a QVariant. For text and bytes
// the 4-byte length comes first there. The pointer leads into the row's buffer, so it must not be
// used after that buffer is replaced or freed.
RowValues::Tag RowValues::cellAt(int i, const char** data) const
{
    const char* b = m_buf->row();
    const char* p = b + kHeader + get<quint16>(b) * quint8(b[2]) + offsetAt(b, i);
    *data = p + 1;
    return Tag(quint8(*p));
}

namespace {

// The cell of v when v is no value or a number (most cells set one by one),
// written to out (9 bytes at most); 0 otherwise.
qsizetype smallCell(const QVariant& v, char* out)
{
    auto fixed = [out](RowValues::Tag tag, const void* value, qsizetype bytes) {
        out[0] = char(tag);
        std::memcpy(out + 1, value, size_t(bytes));
        return 1 + bytes;
    };
    if (!v.isValid()) {
        out[0] = char(RowValues::Null);
        return 1;
    }
    // A null that still has a type is not the same as an invalid QVariant. Returning 0 sends it on
    // to Builder::add, which keeps it with its type among the extras.
    if (v.isNull())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::Int:
        return fixed(RowValues::Int, v.constData(), 4);
    case QMetaType::LongLong:
        return fixed(RowValues::LongLong, v.constData(), 8);
    case QMetaType::Double:
        return fixed(RowValues::Double, v.constData(), 8);
    case QMetaType::Bool: {
        const quint8 b = *static_cast<const bool*>(v.constData()) ? 1 : 0;
        return fixed(RowValues::Bool, &b, 1);
    }
    default:
        return 0;
    }
}

} // namespace

// Index i must lie within the row. A row with extras, or a value that needs them, is rebuilt from
// a list unless the new cell can be written in place.
void RowValues::set(int i, const QVariant& v)
{
    // A cell of the same length (numbers, dates, text of the same length)
    // is written in place; otherwise the cells are put together again,
    // which keeps the reading side simple and the buffer tight.
    char small[16];
    const qsizetype smallBytes = smallCell(v, small);
    // For text, dates and other values smallCell does not take, a Builder of one cell does the
    // encoding; its scratch buffer is read directly and take() is never called.
    std::optional<Builder> one;
    if (smallBytes == 0) {
        one.emplace(1);
        one->add(v);
    }
    const char* cell = one ? one->m_cells : small;
    const qsizetype cellBytes = one ? one->m_size : smallBytes;
    const bool noExtras = !one || one->m_extras.isEmpty();
    const char* b = m_buf->row();
    const int n = get<quint16>(b);
    const qsizetype base = kHeader + n * quint8(b[2]);
    const qsizetype total = rowBytes();
    const quint32 from = offsetAt(b, i);
    // A cell's length is the gap to the next offset, or to the end of the row for the last cell.
    const quint32 to = i + 1 < n ? offsetAt(b, i + 1) : quint32(total - base);
    // An Extra cell is 5 bytes, just like an Int, so equal length is not enough: overwriting it
    // would leave its value in the extras with no cell pointing to it.
    if (noExtras && to - from == quint32(cellBytes) && quint8(b[base + from]) != Extra) {
        if (m_buf->ref.loadRelaxed() != 1) {
            // Shared with a copy (the stored values): this one gets its own.
            Buf* own = static_cast<Buf*>(std::malloc(sizeof(Buf) + size_t(total)));
            if (!own)
                throw std::bad_alloc();
            new (own) Buf;
            own->ref.storeRelaxed(1);
            // This copy comes from malloc, even if the shared row lay in an arena, and 0 makes
            // freeBuf return it with free.
            own->block = 0;
            own->extras = m_buf->extras ? new QVariantList(*m_buf->extras) : nullptr;
            std::memcpy(own->row(), b, size_t(total));
            release();
            m_buf = own;
        }
        // Goes through m_buf again, because b may still point to the buffer the other copies use.
        std::memcpy(m_buf->row() + base + from, cell, size_t(cellBytes));
        return;
    }
    if (noExtras && !m_buf->extras) {
        // A cell of another length (a number into a null, an identity
        // written back, a longer text): the cells after it move, the offsets
        // after it shift. Written straight into the new buffer.
        const qsizetype size = total - base - (to - from) + cellBytes;
        // Chosen anew, since the longer or shorter cell can take the row across the 0xFFFF limit
        // in either direction.
        const quint8 width = size <= 0xFFFF ? 2 : 4;
        const qsizetype head = kHeader + qsizetype(n) * width;
        Buf* spliced = newBuf(head + size, nullptr);
        char* out = spliced->row();
        const quint16 count = quint16(n);
        std::memcpy(out, &count, sizeof count);
        out[2] = char(width);
        const qint64 shift = qint64(cellBytes) - qint64(to - from);
        for (int k = 0; k < n; ++k) {
            // The changed cell keeps its start; only later ones move. Putting an Int into the
            // first of three nulls gives a shift of 5 - 1 = 4, and offsets 0, 1, 2 become 0, 5, 6.
            const quint32 o = k <= i ? offsetAt(b, k) : quint32(qint64(offsetAt(b, k)) + shift);
            if (width == 2) {
                const quint16 narrow = quint16(o);
                std::memcpy(out + kHeader + k * 2, &narrow, 2);
            } else {
                std::memcpy(out + kHeader + k * 4, &o, 4);
            }
        }
        char* cells = out + head;
        std::memcpy(cells, b + base, size_t(from));
        std::memcpy(cells + from, cell, size_t(cellBytes));
        std::memcpy(cells + from + cellBytes, b + base + to, size_t(total - base - to));
        release();
        m_buf = spliced;
        return;
    }
    // With extras in play the row is encoded afresh, which numbers the extras again from 0.
    QVariantList all = toList();
    all[i] = v;
    *this = fromList(all);
}

// Replaces several cells in a single rebuild, where repeated set() calls could each build a new
// buffer. Indexes must lie within the row; if one occurs twice, the later value wins. A convert
// function, if given, is applied to the new values only.
void RowValues::setMany(const QList<QPair<int, QVariant>>& values, const std::function<QVariant(int, const QVariant&)>& convert)
{
    const int n = size();
    std::vector<const QVariant*> given(size_t(n), nullptr);
    for (const auto& [i, v] : values)
        given[size_t(i)] = &v;
    const char* b = m_buf->row();
    const qsizetype base = kHeader + n * quint8(b[2]);
    Builder out(n);
    for (int i = 0; i < n; ++i) {
        const char* p = b + base + offsetAt(b, i);
        if (given[size_t(i)]) {
            out.add(convert ? convert(i, *given[size_t(i)]) : *given[size_t(i)]);
        } else if (Tag(quint8(*p)) == Extra) {
            // The index in this cell refers to the old row's extras, so the bytes cannot be
            // copied; adding the value again gives it an index in the new list.
            out.add(at(i));
        } else {
            const qsizetype bytes = cellSize(p);
            std::memcpy(out.cell(bytes), p, size_t(bytes));
        }
    }
    *this = out.take();
}

// Decodes and encodes the whole row, as removeAt does, so the cost grows with the row's length.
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

// The offset table gets its full size at once, so exactly count cells have to be added before
// take().
RowValues::Builder::Builder(int count, RowArena* arena) : m_count(count), m_arena(arena), m_offsets(size_t(count)) {}

RowValues::Builder::~Builder() { std::free(m_cells); }

void RowValues::Builder::grow(qsizetype bytes)
{
    // At least doubles, starting from 256 bytes: with 250 of 256 used, 20 more bytes lead to 512,
    // not 270. The block may move, so a pointer from an earlier cell() call must not be kept
    // across another.
    const qsizetype want = std::max(m_size + bytes, std::max<qsizetype>(m_capacity * 2, 256));
    char* p = static_cast<char*>(std::realloc(m_cells, size_t(want)));
    if (!p)
        throw std::bad_alloc();
    m_cells = p;
    m_capacity = want;
}

void RowValues::Builder::addUtf16(const char16_t* in, qsizetype n)
{
    if (n == 0) {
        *cell(1) = char(EmptyText);
        return;
    }
    // The units are ORed together: the result stays below 0x80 only if all of them are ASCII.
    // Three ASCII letters then take 5 + 3 = 8 bytes instead of 11. A single é (0xE9) makes the
    // whole text Utf16, although Latin-1 could hold it.
    char16_t all = 0;
    for (qsizetype i = 0; i < n; ++i)
        all |= in[i];
    const bool narrow = all < 0x80;
    char* out = cell(5 + (narrow ? n : n * 2));
    *out = char(narrow ? Latin1 : Utf16);
    const quint32 len = quint32(n);
    std::memcpy(out + 1, &len, sizeof len);
    out += 5;
    if (narrow) {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = char(in[i]);
    } else {
        std::memcpy(out, in, size_t(n) * 2);
    }
}

// Values without a packed form, and typed nulls inside a valid QVariant
// (a null text is not an empty one), go to the extras as they are.
void RowValues::Builder::add(const QVariant& v)
{
    char small[16];
    if (const qsizetype bytes = smallCell(v, small)) {
        std::memcpy(cell(bytes), small, size_t(bytes));
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::QString: {
        const QString& s = *static_cast<const QString*>(v.constData());
        if (v.isNull() || s.isNull())
            break;
        addText(s);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray& a = *static_cast<const QByteArray*>(v.constData());
        if (v.isNull() || a.isNull())
            break;
        char* out = cell(5 + a.size());
        *out = char(Bytes);
        const quint32 len = quint32(a.size());
        std::memcpy(out + 1, &len, sizeof len);
        std::memcpy(out + 5, a.constData(), size_t(a.size()));
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime& t = *static_cast<const QDateTime*>(v.constData());
        // The two stamp tags know only local time and UTC. A date-time with a fixed offset or a
        // named zone would lose it in them, so it goes to the extras whole, as an invalid one
        // does.
        if (v.isNull() || !t.isValid() || (t.timeSpec() != Qt::LocalTime && t.timeSpec() != Qt::UTC))
            break;
        char* out = cell(13);
        *out = char(t.timeSpec() == Qt::UTC ? UtcStamp : LocalStamp);
        const qint64 day = t.date().toJulianDay();
        const qint32 ms = t.time().msecsSinceStartOfDay();
        std::memcpy(out + 1, &day, 8);
        std::memcpy(out + 9, &ms, 4);
        return;
    }
    default:
        break;
    }
    // The list's size before the append is the index the value is about to get, so the cell has to
    // be written first.
    fixedCell(Extra, quint32(m_extras.size()));
    m_extras.append(v);
}

// Copies the cells into a buffer of exact size and empties the Builder, which keeps its scratch
// memory and can build another row of the same count. The check for a full row is an assertion,
// which works only where assertions are compiled in.
RowValues RowValues::Builder::take()
{
    Q_ASSERT(m_at == m_count);
    RowValues r;
    r.m_buf = makeBuf(m_cells, m_size, m_offsets, m_arena);
    if (!m_extras.isEmpty()) {
        r.m_buf->extras = new QVariantList(std::move(m_extras));
        m_extras = QVariantList();
    }
    m_size = 0;
    m_at = 0;
    return r;
}

} // namespace db
