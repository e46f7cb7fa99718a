#pragma once
// The one entry point that makes a database complete: every table of every
// area (missing tables and columns added to an older database) and the data
// a new installation needs. Safe to run at every start.

#include "db/Connection.h"

#include <QString>

namespace app {

// textKey: the cipher key of the workstation's settings (empty = built-in),
// used only to encipher the administrator's empty password of a new database.
void installDatabase(db::Connection& c, const QString& textKey = {});

} // namespace app
