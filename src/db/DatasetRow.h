#pragma once
// The values of one Dataset row, packed into one shared buffer: a table of
// cell offsets, then per cell a type byte and its bytes (numbers as they are,
// text as Latin-1 when it fits, else UTF-16, dates as day and milliseconds).
// A QVariant costs 32 bytes a cell plus an allocation per text; this costs
// the bytes of the value and a few more. Copies share the buffer until one
// of them changes (the stored values of an unchanged row cost nothing).
// Every value reads back exactly as it was set: types the buffer has no
// form for are kept as QVariants beside it. Part of the Dataset's inside.
//
// Rows read together are packed side by side into large blocks of a
// RowArena rather than allocated one by one: a load of many rows then costs
// few allocations and, for large results, touches memory a huge page at a
// time. A block lives while any row in it does, so copies of rows may
// outlive the arena and the Dataset that made them.

#include <QAtomicInt>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QVariantList>

#include <cstring>
#include <functional>
#include <vector>

namespace db {

class RowArena;

class RowValues {
public:
    RowValues() = default;
    explicit RowValues(int count);                   // count nulls
    RowValues(const RowValues& other) noexcept : m_buf(other.m_buf) { retain(); }
    RowValues(RowValues&& other) noexcept : m_buf(other.m_buf) { other.m_buf = nullptr; }
    RowValues& operator=(const RowValues& other) noexcept;
    RowValues& operator=(RowValues&& other) noexcept;
    ~RowValues() { release(); }

    static RowValues fromList(const QVariantList& values);
    QVariantList toList() const;

    int size() const;
    bool isEmpty() const { return size() == 0; }
    QVariant at(int i) const;                        // i must be in range
    QVariant operator[](int i) const { return at(i); }
    QVariant value(int i) const { return i >= 0 && i < size() ? at(i) : QVariant(); }
    void set(int i, const QVariant& v);              // i must be in range
    // Sets many cells at once (the last value of an index counts), each as
    // convert gives it when set: the row is put together once, the cells
    // not named copied as they are.
    void setMany(const QList<QPair<int, QVariant>>& values,
                 const std::function<QVariant(int, const QVariant&)>& convert = {});
    void append(const QVariant& v);
    void removeAt(int i);

    // Cell tags: a type byte before each cell's bytes.
    enum Tag : quint8 { Null, Int, LongLong, Double, Bool, Latin1, Utf16, Bytes, LocalStamp, UtcStamp, EmptyText, Extra };
    // The tag of cell i (in range) and where the bytes after it start: a
    // writer takes numbers and text from there without making a QVariant.
    // Latin1 cells hold ASCII only; text and byte cells start with a
    // quint32 length (UTF-16 units for Utf16), then the unaligned bytes.
    Tag cellAt(int i, const char** data) const;

    // Builds a row cell by cell, in order, without a copy per cell. The
    // fixed-size cells are written inline: a load calls them for every value.
    // With an arena the rows taken are packed into its blocks.
    class Builder {
    public:
        explicit Builder(int count, RowArena* arena = nullptr);
        ~Builder();
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;
        void add(const QVariant& v);
        // The same cells as add() makes of these values, without a QVariant.
        void addNull() { *cell(1) = char(Null); }
        void addInt(qint32 v) { fixedCell(Int, v); }
        void addDouble(double v) { fixedCell(Double, v); }
        void addLocalStamp(qint64 julianDay, qint32 msecsOfDay) // a local date-time
        {
            char* p = cell(13);
            *p = char(LocalStamp);
            std::memcpy(p + 1, &julianDay, 8);
            std::memcpy(p + 9, &msecsOfDay, 4);
        }
        void addText(const QString& s) { addUtf16(reinterpret_cast<const char16_t*>(s.constData()), s.size()); } // not null
        // The cell addText makes of the text of these n UTF-16 units.
        void addUtf16(const char16_t* s, qsizetype n);
        // The cell addText makes of the text of these n ASCII bytes.
        void addAscii(const char* s, qsizetype n)
        {
            if (n == 0) {
                *cell(1) = char(EmptyText);
                return;
            }
            char* out = cell(5 + n);
            *out = char(Latin1);
            const quint32 len = quint32(n);
            std::memcpy(out + 1, &len, sizeof len);
            std::memcpy(out + 5, s, size_t(n));
        }
        RowValues take();               // the row; the builder starts again

    private:
        friend class RowValues;
        template <typename T>
        void fixedCell(quint8 tag, T v)
        {
            char* p = cell(1 + sizeof(T));
            *p = char(tag);
            std::memcpy(p + 1, &v, sizeof(T));
        }
        // Room for the next cell of the given bytes, its offset noted.
        char* cell(qsizetype bytes)
        {
            Q_ASSERT(m_at < m_count);
            m_offsets[size_t(m_at++)] = quint32(m_size);
            if (m_size + bytes > m_capacity)
                grow(bytes);
            char* p = m_cells + m_size;
            m_size += bytes;
            return p;
        }
        void grow(qsizetype bytes);

        int m_count;
        int m_at = 0;
        RowArena* m_arena;
        char* m_cells = nullptr;
        qsizetype m_size = 0;
        qsizetype m_capacity = 0;
        std::vector<quint32> m_offsets;
        QVariantList m_extras;
    };

private:
    friend class RowArena;
    // The shared buffer: this header, then the packed row (quint16 count,
    // quint8 offset width 2 or 4, the offsets, the cells).
    struct Buf {
        QAtomicInt ref;
        quint32 block;          // bytes back to the arena block holding it; 0: a heap block of its own
        QVariantList* extras;   // values without a packed form; null when none
        char* row() { return reinterpret_cast<char*>(this + 1); }
        const char* row() const { return reinterpret_cast<const char*>(this + 1); }
    };
    static Buf* makeBuf(const char* cells, qsizetype size, const std::vector<quint32>& offsets, RowArena* arena);
    // A buffer for a packed row of rowBytes, held once, nothing written yet.
    static Buf* newBuf(qsizetype rowBytes, RowArena* arena);
    static void freeBuf(Buf* b);
    void retain() const
    {
        if (m_buf)
            m_buf->ref.ref();
    }
    void release()
    {
        if (m_buf && !m_buf->ref.deref())
            freeBuf(m_buf);
        m_buf = nullptr;
    }
    qsizetype rowBytes() const;     // the packed row's length

    Buf* m_buf = nullptr;
};

// Blocks that the rows of one read are packed into. Each block is freed when
// the last row in it goes; the arena itself only hands out room.
class RowArena {
public:
    RowArena() = default;
    ~RowArena() { reset(); }
    RowArena(const RowArena&) = delete;
    RowArena& operator=(const RowArena&) = delete;
    // Rows made from now on go to new blocks, small ones first (after the
    // rows held were dropped, so that a reload starts afresh).
    void reset();
    // Bytes held in blocks mapped as huge pages (the rest comes from the
    // heap), over all arenas; for measuring.
    static qint64 mappedBytes();

private:
    friend class RowValues;
    struct Block;
    // Room for bytes, 8-aligned, and its distance from its block's start;
    // null when the row is better off in a heap block of its own.
    void* allocate(qsizetype bytes, quint32* back);
    static void dropBlock(Block* b);

    Block* m_block = nullptr;
    qsizetype m_used = 0;
    qsizetype m_nextSize = 0;
};

} // namespace db
