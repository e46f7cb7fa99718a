#pragma once
// The start-up sequence, headless: program folder, database connection (a
// fresh file database is created and installed), server date, update script
// and schema upgrade, login, user name, system parameters, main window.
// Every failure shows one message through the prompter and ends the start;
// the windows (splash, main window) are reached through hooks.

#include "db/Connection.h"

#include <QString>
#include <functional>

namespace core {

class TDM;

inline const QString AppVersion = QStringLiteral("V3.71");
// The splash's text while the start brings an older database up to date, or
// waits for another workstation doing so.
inline const QString UpgradingText = QStringLiteral("正在升级数据...");

struct StartupHooks {
    // The splash window's progress (text, step, n); may be empty.
    std::function<void(const QString& text, int step, int n)> showProgress;
    std::function<void()> hideSplash;
    // Installs schema and initial data into a database that has none.
    std::function<void(db::Connection&)> installDatabase;
    // Brings the data of an older database in line with this program, after
    // its tables and columns are complete; runs at every start under the
    // upgrade lock, so each of its steps must be cheap once done. It calls
    // upgrading before a step that has work to do, and while it waits for
    // another workstation's, so that the splash says what the start does.
    std::function<void(db::Connection&, const std::function<void()>& upgrading)> upgradeData;
    // Shows the main window at 990 x 730, maximised when asked.
    std::function<void(bool maximised)> showMainWindow;
};

// Steps up to the login and the user name. False when the program must end
// (the message, if any, has been shown). appPath ends with '/'.
bool RunStartup(TDM& dm, const QString& appPath, const StartupHooks& hooks);

// After a good login: progress, system parameters, main window.
bool ShowMainAfterLogin(TDM& dm, const StartupHooks& hooks);

// Both, in order; false when the program must end.
bool StartProgram(TDM& dm, const QString& appPath, const StartupHooks& hooks);

// Installs schema and initial data (install) into a database that has none,
// or that an interrupted start left with tables but no user: as one
// transaction, under a lock that a second workstation starting on the same
// database at the same moment waits for (PostgreSQL: an advisory lock;
// SQLite: the write lock); that one then finds it installed. True when this
// call installed.
bool InstallDatabaseOnce(db::Connection& c, const std::function<void(db::Connection&)>& install);

// The message of a failed connection: the network sentence, then the reason
// (what the database said) when there is one; a refusal of the database
// reached (read-only, full) is its own message alone.
QString ConnectionFailureText(const QString& reason);

// The main window's start state: true (maximised) unless WindowState is 0.
bool MainWindowMaximised(const QString& appPath);

} // namespace core
