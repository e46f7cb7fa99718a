#pragma once
// The update script Run.txt that an update package drops into the program
// folder, the data patches it may carry, and the schema upgrade that adds
// what an older database lacks. Both run at start-up before the login.
//
// A data patch is a 7-Zip archive (packed under the patch password) holding
// config.qdx, one row per step (RecNO, DataSQL, ExecSQL, ReadOnlyField), and
// for every data step the rows to insert in <RecNO>.qdx. Both kinds of file
// are recordset files in the Dataset's own format (Dataset::saveToFile /
// loadFromFile); the older binary recordset formats cannot be read here.

#include "db/Schema.h"

#include <QString>
#include <QStringList>

namespace core {

class TDM;

// The parts of text between separators, the last one included even when
// empty ("a,b," gives a, b and ""); empty for an empty text or separator.
QStringList SplitText(const QString& text, const QString& separator);

// Applies AppPath + "Run.txt" and deletes it. Nothing happens without the
// file. Every path an entry names (its file, where it is unpacked or copied
// to) must lie inside the program folder: an entry with a path leading out
// of it is refused whole and the entries after it still run. The result
// holds one line per refused entry, "entry：why"; Run.txt then stays with
// just those entries in its FileList. An error ends the script and
// propagates; the failing entry is dropped (it may be half done), the
// entries not reached stay in Run.txt, and without any it is deleted. When
// entries were refused before the error, the error's text goes on with
// UpdateScriptRefusalText of them, so that one message tells both.
QStringList ApplyUpdateScript(TDM& dm);

// What the user is told of the refused entries (one "entry：why" a line):
// which they are and that they wait in Run.txt for the next start.
QString UpdateScriptRefusalText(const QStringList& refused);

// Whether a data step's ReadOnlyField ("ID,Memo,") keeps column out: the
// column's name, followed by ",", as a whole name of the list, in any case.
bool ReadOnlyFieldListed(const QString& readOnlyFields, const QString& column);

// Applies one data patch archive. Steps run in ascending RecNO without a
// surrounding transaction; a failing step ends the patch with its error.
void RunDataPatch(TDM& dm, const QString& archive);

// Adds the column when the table exists and lacks it.
void AddMissingColumn(TDM& dm, const QString& table, const db::ColumnDef& column);

// The installer's missing tables and columns, the delivery header's contact
// columns and one Product column "Col" + ID per FieldDefine row. A database
// the installer has just made needs no installer pass (justInstalled).
void UpgradeSchema(TDM& dm, bool justInstalled = false);

} // namespace core
