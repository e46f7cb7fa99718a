/*
 * Works out the address of the update information file, fetches it and reports whether it was
 * there. The host comes from the settings file or the database server's name, and both the menu
 * address and the automatic check start from it. Downloads block the caller in a local event loop,
 * and the fetched copies in TempPath are deleted before the functions return.
 */
#include "core/OnlineUpdate.h"

#include "core/DataModule.h"
#include "core/Settings.h"
#include "db/IniFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace core {

// With http empty, "SRV\A,1433" and port "8080" give "SRV:8080": the cut at the backslash already
// drops the comma part. A configured http is not cut, but the port is still appended to it.
QString UpdateHost(const QString& http, const QString& serverName, const QString& updatePort)
{
    QString h = http;
    if (h.isEmpty()) {
        h = serverName;
        if (h.contains(QLatin1Char('\\')))
            h = h.section(QLatin1Char('\\'), 0, 0);
        if (h.contains(QLatin1Char(',')))
            h = h.section(QLatin1Char(','), 0, 0);
    }
    if (h.isEmpty())
        h = QStringLiteral("127.0.0.1");
    if (!updatePort.isEmpty())
        h += QLatin1Char(':') + updatePort;
    return h;
}

QString UpdateAddress(const QString& host, const QString& file)
{
    // The host goes in as it is, so it must already carry its port and must not bring a scheme.
    return QStringLiteral("http://") + host + QStringLiteral("/Korvex/") + file;
}

bool DownloadFile(const QString& address, const QString& file, int timeoutMs)
{
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Redirects from http to https are followed, but not from https back to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    // The transfer timeout restarts whenever data moves; this timer limits the whole request.
    // abort() makes the reply emit finished, which ends the loop with an error set.
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    guard.start(timeoutMs);
    // Other events of this thread are still handled while waiting, so callers must expect their
    // state to change meanwhile.
    loop.exec();
    // Without an HTTP answer the attribute is empty and converts to 0, which fails the range
    // check.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    reply->deleteLater();
    if (!ok)
        return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The data goes to a temporary file that replaces the target only in commit(); leaving early
    // discards it.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size())
        return false;
    return out.commit();
}

namespace {

// The update host the workstation is set up for: Setting.INI's http first.
QString configuredUpdateHost(const TDM& dm)
{
    QString http;
    try {
        // A settings file that cannot be read leaves http empty, so the server name is used
        // instead.
        http = db::IniFile(SettingFile(dm.AppPath)).readString(UserSettingSection, QStringLiteral("http"));
    } catch (const std::exception&) {
    }
    return UpdateHost(http, dm.ServerName, dm.sys.sUpdatePort);
}

} // namespace

QString ResolveUpdateAddress(TDM& dm)
{
    const QString host = configuredUpdateHost(dm);
    QString address = UpdateAddress(host);
    const QString local = dm.TempPath + QStringLiteral("Ver.inf");
    if (DownloadFile(address, local)) {
        QFile f(local);
        // The host is searched for with its port, exactly as built. A failed download or open
        // keeps the Ver.inf address.
        if (f.open(QIODevice::ReadOnly) && !QString::fromLocal8Bit(f.readAll()).contains(host))
            address = UpdateAddress(host, QStringLiteral("Ver_W.inf"));
    }
    QFile::remove(local);
    return address;
}

bool AutomaticUpdateCheck(TDM& dm)
{
    // NoInfoFile is left out of the set, so a failed check at start stays silent.
    return CheckForUpdate(dm, UpdateAddress(configuredUpdateHost(dm)),
                          { UpdateMessage::AskUpgrade, UpdateMessage::PasswordRequest });
}

bool CheckForUpdate(TDM& dm, const QString& address, const QList<UpdateMessage>& messages)
{
    const QString local = dm.TempPath + QStringLiteral("Update.inf");
    const bool found = DownloadFile(address, local);
    // The copy is deleted unread, because the successful download alone is the answer.
    QFile::remove(local);
    if (found && messages.contains(UpdateMessage::AskUpgrade))
        dm.prompt().message(QStringLiteral("已找到升级信息：") + address + QStringLiteral("\r\n请通过系统的软件包管理器安装新版本。"),
                            AppTitle, Icon::Information, Ok, Ok);
    else if (!found && messages.contains(UpdateMessage::NoInfoFile))
        dm.prompt().message(QStringLiteral("找不到升级信息文件：") + address, AppTitle, Icon::Warning, Ok, Ok);
    return found;
}

} // namespace core
