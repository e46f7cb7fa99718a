#pragma once
// Inside of the bill base, shared by its source files (Base2.cpp,
// Base2_Save.cpp, Base2_Audit.cpp, Base2_Print.cpp). Not for other code.

#include "db/Dataset.h"

#include <QString>

namespace framework {

inline const QString kListNO = QStringLiteral("ListNO");
inline const QString kState = QStringLiteral("State");
constexpr qint64 kRepeatWindowMs = 5000;

// "SELECT *" or a plain list of columns over "FROM <table>" alone: rows of
// that query show nothing but the table's own columns.
bool readsOneTable(const db::Dataset& ds, const QString& table);
void keepFirstTwoLines(db::Dataset& ds);
bool isEditingState(const db::Dataset& ds);
// A value as read and as it stands now mean the same (numbers by value,
// a missing value as an empty text): a post that rewrote a cell with what
// it held is no change.
bool sameAsRead(const QVariant& now, const QVariant& read);
// Re-reads the State of bill listNO in master inside the running transaction
// (on PostgreSQL locking its row: a second workstation waits there, then sees
// the new state). The refusal when the stored state is refusedState (0 open,
// 1 audited; any other value: never), that the bill is gone when it is, else
// empty. A master without
// State (a bill never audited) is only looked for.
QString StoredStateRefusal(db::Connection& c, const QString& master, const QString& listNO, int refusedState,
                           const QString& refusal);

} // namespace framework
