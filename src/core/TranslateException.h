#pragma once
// The application's handler of every error no window handled: the driver's
// and the field editors' texts become Chinese messages, and a few harmless
// errors are swallowed. Pure: what to show is returned, the caller shows it.

#include "core/Prompter.h"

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

} // namespace core
