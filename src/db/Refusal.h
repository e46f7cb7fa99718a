#pragma once
// Why the database refused a statement, where the cause is one the user can
// act on, and the program's Chinese words for it. A failed statement that
// is such a refusal becomes a DbError whose message is refusalText() (see
// statementError, Connection.cpp), whatever path then shows it.

#include "db/Dialect.h"

#include <QString>

namespace db {

// Another workstation holds the write lock (busy), the database may only be
// read, the disk is full; on PostgreSQL also a right the role lacks.
enum class Refusal { None, Busy, ReadOnly, Full, Denied };

// The refusal a database's error names: SQLite's result code or
// PostgreSQL's SQLSTATE first, then (a code that names none, or none at all)
// the database's words.
Refusal refusalOf(Backend backend, const QString& nativeCode, const QString& text);

// The refusal whose message (refusalText, up to the end of its first line)
// a text starts with; None for any other text.
Refusal refusalOfText(const QString& message);

// The server's reason as the message tells it: a cause known by its
// SQLSTATE, or by the server's words where no code came back (a lock waited
// for too long, two sessions waiting for each other, a serialisation
// failure), in the program's Chinese words; any other reason as given.
QString serverReasonWords(const QString& nativeCode, const QString& serverReason);

// The message of a refusal: the cause and what to do, followed by the
// server's reason when a server gave one (SQLite's words are not shown).
QString refusalText(Refusal why, const QString& serverReason = {});

// The read-only refusal of the SQLite database file: its cause sentence,
// then where to look - the folder when SQLite could not make its files
// beside the database (besideFile) or the folder may not be written, the
// file when only it may not be written, both when neither tells.
QString sqliteReadOnlyText(const QString& file, bool besideFile);

} // namespace db
