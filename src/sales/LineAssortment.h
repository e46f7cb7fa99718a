#pragma once
// LineAssortment: the assortment columns of a bill line (配码 SizeSpec, the
// carton count 件数 Piece and the hidden start size SizeTag), the same on
// every bill that offers them. Typing digits into 配码 asks for the start size
// and writes digit × cartons into consecutive size columns (every other size
// becomes 0, the quantity follows the sizes); a new carton count applies the
// stored digits again from the stored start. Text that is not all digits is
// not taken: 配码 keeps what the line held before.

#include <QString>
#include <QVariant>

namespace core {
class TDM;
}
namespace db {
class Dataset;
}

namespace sales {

class LineAssortment {
public:
    // Handles a change of field in line (master: the bill, for its size
    // type); the values written meanwhile run with quiet raised. False for
    // any field other than SizeSpec and Piece.
    bool fieldChanged(core::TDM& dm, const db::Dataset& master, db::Dataset& line, const QString& field, bool& quiet);
    // Another line became current: its 配码 is what a refused entry keeps.
    void lineChanged(const db::Dataset& line);

private:
    void apply(core::TDM& dm, db::Dataset& line, const QString& digits, const QString& start);
    QVariant m_previous;
};

} // namespace sales
