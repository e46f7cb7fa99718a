#pragma once
// The application's handler of every error no window handled: the driver's
// and the field editors' texts become Chinese messages, and a few harmless
// errors are swallowed. Pure: what to show is returned, the caller shows it.

#include "core/Prompter.h"
#include "db/Connection.h"

#include <QString>

namespace core {

struct TranslatedError {
    bool show = true;            // false: nothing is shown
    QString text;
    QString caption = QStringLiteral("系统提示");
    Icon icon = Icon::Information;
};

// The rows are tried in order; the first whose test text occurs in the
// message decides. The PostgreSQL and SQLite texts of a unique or not-null
// violation and of a lost connection are translated like their SQL Server
// counterparts.
TranslatedError TranslateException(const QString& message);

// Shows the translated message through the prompter (at most one box).
void ShowException(Prompter& prompter, const QString& message);

// A statement that failed while a window re-read its data: a lost session is
// told as the network message, any other refusal (busy, read-only, full, a
// missing right) by its own cause.
void ShowDbError(Prompter& prompter, const db::DbError& error);

} // namespace core
