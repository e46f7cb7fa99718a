#pragma once
// Spreading lines picked as totals over the open source lines they draw on
// (order lines, production lines, receipt batches ...) at save.
//
// The allocating save of a window:
//   auto used = core::CreateSizeTempTable(dm, "Tmp_Used" + core::MakeTimeStampId(dm), "ProductID");
//   for each line:
//     summary line: candidate SQL subtracting the rows of used->name() for this ListNO,
//         ok = core::AllocateSizeQty(dm, line, detail, "DetailNO1", byTotal, candidateSql, "ProductID");
//         core::AppendUsedRows(dm, used->name(), line, detail, linkNo, true, "ProductID", "DetailNO1");
//     line tied to one source line:
//         core::AppendUsedRows(dm, used->name(), line, detail, linkNo, false, "ProductID", "DetailNO1");
//   the scratch table goes when `used` does (also after an error).
// The recording dataset's size fields should carry the row total
// (AddSizeFields with total) so each recorded size updates the row's quantity.

#include "core/DataModule.h"
#include "db/ProcedureRegistry.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace db {
class Dataset;
}

namespace core {

// ---- the pure spreading --------------------------------------------------

// The open quantity of a source line per field (size columns and "Qty"). A
// line has a few such figures, each set once: a list searched in order costs
// less than a hash of them.
class OpenFigures {
public:
    OpenFigures() = default;
    OpenFigures(std::initializer_list<std::pair<QString, double>> figures) : m_figures(figures) {}
    void reserve(size_t fields) { m_figures.reserve(fields); }
    // The figure of a field not set yet.
    void append(const QString& field, double figure) { m_figures.emplace_back(field, figure); }
    double value(const QString& field, double otherwise = 0) const
    {
        for (const auto& f : m_figures)
            if (f.first == field)
                return f.second;
        return otherwise;
    }

private:
    std::vector<std::pair<QString, double>> m_figures;
};

// One open source line: its key and its open figures, in the candidate
// query's order.
struct AllocCandidate {
    qint64 key = 0;
    OpenFigures open;
};

// One take: quantity of field charged to the source line key.
struct AllocTake {
    qint64 key = 0;
    QString field;
    double qty = 0;
    bool operator==(const AllocTake& o) const { return key == o.key && field == o.field && qty == o.qty; }
};

// Spreads each (field, quantity) of a line, in order, over the candidates:
// a positive quantity is taken from the candidates with open quantity above 0
// in their order, each giving what it has up to what remains (equality takes
// all and stops); what remains after the last is charged to the last
// candidate of the whole set, as is every negative quantity. Zero quantities
// are skipped. No candidates: no takes.
std::vector<AllocTake> SpreadLine(const std::vector<AllocCandidate>& candidates,
                                  const std::vector<std::pair<QString, double>>& need);

// SpreadLine for a line spread size by size over candidates that carry
// their open quantity ("Qty"); weights give what one of each field counts
// for in that quantity (a foot half a pair). No candidate is charged more
// than its open quantity while another still has some open. Where
// SpreadLine's takes would do so (a size beyond the open sizes of them all,
// charged whole to the last, or a candidate whose open sizes hold more than
// its open quantity), each candidate's quantity is what it takes within its
// open sizes and its open quantity, oldest first (GivenWithinOpenQty); when
// that covers the line, those are the takes. Else the pairs beyond count
// for those with quantity still open, newest first (what none has room for
// on the last); those quantities are then dealt out newest first, each
// candidate taking within its open sizes and then the sizes beyond them,
// the oldest the rest: a size's surplus stays on one candidate as an
// over-taken size. With a quantity below 0: SpreadLine's.
std::vector<AllocTake> SpreadLineWithinOpenQty(const std::vector<AllocCandidate>& candidates,
                                               const std::vector<std::pair<QString, double>>& need,
                                               const std::vector<double>& weights);
// What the candidates give of each field of need, field by field and oldest
// first, within their open figure of the field and within what their open
// quantity ("Qty") still holds after the fields before (weighted as in
// SpreadLineWithinOpenQty): what they can cover without charging any of them
// beyond a size or beyond its quantity. byCandidate, when given, receives
// what each candidate gives of each field ([candidate][field of need]).
std::vector<double> GivenWithinOpenQty(const std::vector<AllocCandidate>& candidates, const std::vector<std::pair<QString, double>>& need,
                                       const std::vector<double>& weights, std::vector<std::vector<double>>* byCandidate = nullptr);
// The weight of each field of need in a line's quantity (a foot half a
// pair where feet are not counted as pairs, a size or Qty one).
std::vector<double> PairWeights(TDM& dm, const std::vector<std::pair<QString, double>>& need);

// ---- the database side ----------------------------------------------------

// The session-local scratch table of one save: ID identity, ListNO
// varchar(16), keyColumn integer, Qty float and one float column per size.
// Dropped when the returned object goes, also after an error.
std::unique_ptr<db::TempTable> CreateSizeTempTable(TDM& dm, const QString& tableName, const QString& keyColumn);
// The column definitions of that table (ID, ListNO, keyColumn, Qty, sizes).
QString SizeTempTableColumns(TDM& dm, const QString& keyColumn);

// Spreads the current line of `line` over the rows of candidateSql (key
// column, Qty and one column per size: what is still open, in the order of
// use) and records each take in `recording` as the row of (source key, the
// line's linkColumn value): added to an existing row, else appended with
// ListNO, link and key. byTotal spreads Qty alone, else every size. False,
// recording nothing, when candidateSql returns no row.
bool AllocateSizeQty(TDM& dm, db::Dataset& line, db::Dataset& recording, const QString& linkColumn, bool byTotal,
                     const QString& candidateSql, const QString& keyColumn);

// The recording rows of one save by (source key, link), for a caller that
// records many lines into one dataset: a take finds its row without reading
// the rows recorded before. Holds while the recording dataset only gains rows
// at its end (no filter, sort or delete in between).
class TakeIndex {
public:
    int find(qint64 key, const QString& link) const { return m_rows.value({ key, link }, -1); }
    void add(qint64 key, const QString& link, int row);
    // The rows of one link, in the order they were recorded.
    QList<int> rowsOf(const QString& link) const { return m_byLink.value(link); }

private:
    QHash<QPair<qint64, QString>, int> m_rows;
    QHash<QString, QList<int>> m_byLink;
};

// The rows of candidateSql as candidates: the key column and, per field
// named, its value. A field the query lacks stays out of `open` and is
// listed in missing; without missing it is a DbError naming it, as is a
// lacking key column, once the query gives a row.
std::vector<AllocCandidate> ReadCandidates(TDM& dm, const QString& candidateSql, const QString& keyColumn, const QStringList& fields,
                                           QStringList* missing = nullptr);
// The fields a line spreads: "Qty" alone (byTotal) or every size.
QStringList SpreadFields(TDM& dm, bool byTotal);
// AllocateSizeQty with the candidates at hand (each must hold every field
// the line spreads): records the takes of the current line of `line` in
// `recording`, finding the rows through index when given. withinOpenQty (by
// size, the candidates carrying "Qty"): spread by SpreadLineWithinOpenQty.
// finishRow, when given, is called on each row recorded, current and still
// in editing, once its takes are in. False, recording nothing, when there is
// no candidate.
bool RecordTakes(TDM& dm, db::Dataset& line, db::Dataset& recording, const QString& linkColumn, bool byTotal,
                 const std::vector<AllocCandidate>& candidates, const QString& keyColumn, TakeIndex* index = nullptr,
                 bool withinOpenQty = false, const std::function<void(db::Dataset&)>& finishRow = {});

// Appends to the scratch table either the takes of one document line (the
// recording rows whose linkColumn equals linkNumber) or, not fromRecording,
// the current line itself (a line tied to one source line): ListNO, the key
// column, the non-zero sizes and Qty.
void AppendUsedRows(TDM& dm, const QString& usedTable, db::Dataset& line, db::Dataset& recording, int linkNumber,
                    bool fromRecording, const QString& keyColumn, const QString& linkColumn);

} // namespace core
