#pragma once
// The one entry point that makes a database complete: every table of every
// area (missing tables and columns added to an older database) and the data
// a new installation needs, in one transaction. Safe to run at every start.

#include "db/Connection.h"

#include <QString>
#include <functional>

class QIODevice;
class QTextStream;

namespace app {

// textKey: the cipher key of the workstation's settings (empty = built-in),
// used only to encipher the administrator's empty password of a new database.
void installDatabase(db::Connection& c, const QString& textKey = {});

// The one-time data steps an upgrade to this program needs, each run once on
// a database (in a transaction of its own, then marked done in DataUpgrade),
// so that a start after them costs one look-up: lines typed with a model
// before typed models were linked are linked to their product; the numbers
// of customers, suppliers and materials and the codes of depots, workshops,
// supplier types and size types that stored rows still name after their
// record was deleted by an older version are retired; the charges of
// outside issues lose the sizes older versions gave them (the material
// sent out leaves by its quantity alone). upgrading
// (when given) is told before a step runs, and again each time the step
// finds the database busy with another workstation's write (on SQLite, that
// workstation running the same step): the step then waits and tries again.
void upgradeDatabaseData(db::Connection& c, const std::function<void()>& upgrading = {});

// The switch of the program that replaces the installer's one task a site
// cannot do by hand: writing PassWord. "QZDRP --encipher-password [folder]"
// reads the password as one line from in (only the line end is removed:
// blanks are part of the password) and writes to out the text to put as
// PassWord into the Setting.INI of the program folder folder (the program's
// own folder in main): the password enciphered under that file's
// [Security] TextKey. Returns the exit code; err gets the notes and errors.
inline const char* const EncipherPasswordSwitch = "--encipher-password";
int encipherPasswordCommand(const QString& folder, QIODevice& in, QTextStream& out, QTextStream& err);

} // namespace app
