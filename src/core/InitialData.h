#pragma once
// The data a new installation needs to run: the modules of the main window
// with their operations, the operation captions, the administrator role and
// the user "system", the one row of system parameters and the names of the
// lookup lists. Nothing else (no sizes, customers, products or documents).

#include "db/Connection.h"

#include <QList>
#include <QString>

namespace core {

// Operation captions ([Sign] rows) by the letter a module's Operation uses.
struct SignSeed {
    QChar id;
    QString name;
};

// One row of [Module]: a main module holds "0"; a window's Operation has one
// letter per position of its rights string, in rights-string order.
struct ModuleSeed {
    int moduleNo;
    QString name;
    QString operation;
};

const QList<SignSeed>& signSeeds();
const QList<ModuleSeed>& moduleSeeds();

// The user id of the administrator a new installation is given.
inline const QString SystemUserId = QStringLiteral("system");

// Inserts what is missing; running it again changes nothing. The
// administrator role and the user "system" (empty password, enciphered with
// textKey; empty textKey = the built-in key) are created only while the
// database has no user at all, so a deliberately removed administrator does
// not come back with an empty password at the next start.
void installInitialData(db::Connection& c, const QString& textKey = {});

} // namespace core
