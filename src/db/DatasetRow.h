#pragma once
// The values of one Dataset row, packed into one shared buffer: a table of
// cell offsets, then per cell a type byte and its bytes (numbers as they are,
// text as Latin-1 when it fits, else UTF-16, dates as day and milliseconds).
// A QVariant costs 32 bytes a cell plus an allocation per text; this costs
// the bytes of the value and a few more. Copies share the buffer until one
// of them changes (the stored values of an unchanged row cost nothing).
// Every value reads back exactly as it was set: types the buffer has no
// form for are kept as QVariants beside it. Part of the Dataset's inside.

#include <QByteArray>
#include <QVariant>
#include <QVariantList>

namespace db {

class RowValues {
public:
    RowValues() = default;
    explicit RowValues(int count);                   // count nulls
    static RowValues fromList(const QVariantList& values);
    QVariantList toList() const;

    int size() const;
    bool isEmpty() const { return size() == 0; }
    QVariant at(int i) const;                        // i must be in range
    QVariant operator[](int i) const { return at(i); }
    QVariant value(int i) const { return i >= 0 && i < size() ? at(i) : QVariant(); }
    void set(int i, const QVariant& v);              // i must be in range
    void append(const QVariant& v);
    void removeAt(int i);

    // Builds a row cell by cell, in order, without a copy per cell.
    class Builder {
    public:
        explicit Builder(int count);
        void add(const QVariant& v);
        // The same cells as add() makes of these values, without a QVariant.
        void addNull();
        void addInt(qint32 v);
        void addDouble(double v);
        void addLocalStamp(qint64 julianDay, qint32 msecsOfDay); // a local date-time
        RowValues take();                            // the row; the builder starts again

    private:
        int m_count;
        QByteArray m_cells;
        std::vector<quint32> m_offsets;
        QVariantList m_extras;
    };

private:
    QByteArray m_buf;       // header, offsets, cells
    QVariantList m_extras;  // values without a packed form
};

} // namespace db
