#pragma once
// Online update: where the update information file lives, fetching it over
// HTTP, and the check the help menu and the start-up timer run. Installing a
// new version is the package manager's job; the check only says whether the
// information file was found, as far as the caller's message set allows.

#include <QList>
#include <QString>

namespace core {

class TDM;

// The update server: Setting.INI's http, else ServerName up to its first "\"
// and then its first ",", else "127.0.0.1"; followed by ":" + port when set.
QString UpdateHost(const QString& http, const QString& serverName, const QString& updatePort);
// "http://" + host + "/Korvex/" + file.
QString UpdateAddress(const QString& host, const QString& file = QStringLiteral("Ver.inf"));

// A plain HTTP GET of address into file: true for a 2xx answer within the
// timeout; on any failure no file is left behind (an older one is kept).
bool DownloadFile(const QString& address, const QString& file, int timeoutMs = 15000);

// The information file's address for the menu command: Ver.inf of the host,
// or Ver_W.inf when the downloaded Ver.inf does not mention the host.
QString ResolveUpdateAddress(TDM& dm);

// Messages the update component may show.
enum class UpdateMessage { AskUpgrade, ConnLost, HostUnreachable, NoInfoFile, NoUpdateAvailable, PasswordRequest, LostFile };

// Fetches the information file at address and reports through the prompter
// what the message set allows. True when it was found.
bool CheckForUpdate(TDM& dm, const QString& address, const QList<UpdateMessage>& messages);

// The one automatic check after start: Ver.inf of the same host as the menu
// command (Setting.INI's http when set), speaking only when an update is
// found (or a password is asked for).
bool AutomaticUpdateCheck(TDM& dm);

} // namespace core
