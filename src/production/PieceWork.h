#pragma once
// Piece-work rows of the wage database (the sister wage product pays piece
// wages from its table PieceWorkData): what an output bill or an output card
// puts there when it is audited (replacing what an earlier audit put there;
// un-auditing leaves the rows), and what the export rebuilds for a range of
// bill dates.
//
// Two kinds of output share Output_Master / Output_Item and are told apart by
// the header: an output card names its production line (MakeID set), an
// output bill does not.
//   bill  one row per line: the line's worker, its piece count JJQty, the
//         line's process key;
//   card  up to two rows per line, one per worker (A: EmployeeID / Qty, B:
//         EmployeeID1 / Qty1) with an id and a quantity, the process key
//         being the card's serial number + "-" + the line's ID.
// Every row carries MakeID = the output line's ID. Rows with an empty MakeID
// belong to the wage product and are never touched here.
//
// The wage database is reached on the main connection (a schema on
// PostgreSQL, an attached file on SQLite), so the statements run inside the
// caller's transaction together with the audit or the export.

#include <QDate>
#include <QString>
#include <QStringList>

namespace core {
class TDM;
}

namespace production {

// The message every wage step shows when the wage database cannot be used.
QString WageDatabaseRefusal();

// Whether name can be used as the wage database: a plain identifier naming a
// database that holds PieceWorkData and Employee. On SQLite a name not yet
// attached is attached from its existing file (never created); while a wage
// file is attached the main file keeps a rollback journal, so that one
// transaction over both files commits or rolls back on both. Must be called
// outside a transaction. Runs nothing else; never throws.
bool PrepareWageDatabase(core::TDM& dm, const QString& name);

struct PieceWorkSteps {
    QStringList before;   // before the audit state is written
    QStringList after;    // after it
};

// The rows of one output bill or card (listNO) in the wage database hr: the
// old rows replaced by the rows of its lines, then every row without its
// employee number named from Employee and the rows of output lines that no
// longer exist removed.
PieceWorkSteps AuditPieceWork(core::TDM& dm, const QString& hr, const QString& listNO);
// The rows of one output bill or card removed (before its audit writes them again).
QString RemovePieceWork(core::TDM& dm, const QString& hr, const QString& listNO);

// Rebuilds the rows of every output bill and card dated from `from` to `to`
// (whole days) from the audited ones, in one transaction; rows of output
// lines that no longer exist are removed whatever their date. hr must have
// passed PrepareWageDatabase. Throws db::DbError, having rolled back.
void ExportPieceWork(core::TDM& dm, const QString& hr, const QDate& from, const QDate& to);

} // namespace production
