// The update host and information file, the HTTP download against a small
// server of the test, and the desktop entries under a test home.

#include "core/DataModule.h"
#include "core/OnlineUpdate.h"
#include "core/Settings.h"
#include "core/Shortcuts.h"
#include "db/IniFile.h"
#include "fixtures/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Answers every request for /Korvex/Ver.inf with 200 and body, anything else with 404.
class TinyHttp {
public:
    // Listens on the loopback address without naming a port, so the system picks a free one and
    // port() tells which. The server lives in the test's own thread: its callbacks run only while
    // the code under test spins an event loop during its wait.
    explicit TinyHttp(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections, so they are
            // taken until nextPendingConnection() returns null.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    // The space after the path makes the match exact: a request for Ver_W.inf or
                    // Nope.inf gets the 404.
                    const bool known = request.startsWith("GET /Korvex/Ver.inf ");
                    // The 404 carries a body too, so a downloader that saved whatever bytes
                    // arrived, without looking at the status, would leave a file behind and be
                    // caught.
                    const QByteArray body = known ? m_body : QByteArray("not here");
                    s->write((known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") + QByteArray("Content-Length: ")
                             + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes only after the bytes just queued have been written, so the answer is
                    // not cut short.
                    s->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // The body is read when a request is answered, so a new one counts from the next request on,
    // with the same port.
    void setBody(const QByteArray& body) { m_body = body; }

private:
    QTcpServer m_server;
    QByteArray m_body;
};

} // namespace

// The http setting wins when it is filled; otherwise the server name is cut at its backslash or
// comma, and with both empty the loopback address is left. The 1433 after the comma belongs to the
// database and is never carried over; only the separate update port is appended, as in the row
// with 8080.
TEST(OnlineUpdate, HostFromSettingServerNameAndPort)
{
    const struct {
        const char *http, *server, *port, *host;
    } cases[] = {
        { "", "192.168.1.5\\SQL2005,1433", "", "192.168.1.5" },
        { "", "192.168.1.5\\SQL2005,1433", "8080", "192.168.1.5:8080" },
        { "", "db.local,1433", "", "db.local" },
        { "update.example", "192.168.1.5", "", "update.example" },
        { "", "", "", "127.0.0.1" },
    };
    for (const auto& k : cases)
        EXPECT_EQ(core::UpdateHost(k.http, k.server, k.port), QString::fromLatin1(k.host)) << k.server;
    // A port already inside the host string passes through unchanged.
    EXPECT_EQ(core::UpdateAddress(QStringLiteral("h:81")), QStringLiteral("http://h:81/Korvex/Ver.inf"));
}

TEST(OnlineUpdate, DownloadFileKeepsOnlyWhatWasReallyFetched)
{
    QTemporaryDir dir;
    TinyHttp http("version=3.72 host");
    const QString base = QStringLiteral("http://127.0.0.1:%1/Korvex/").arg(http.port());
    // The folder "sub" does not exist in the fresh temporary directory, so the download has to
    // create it.
    const QString target = dir.filePath(QStringLiteral("sub/Ver.inf"));

    ASSERT_TRUE(core::DownloadFile(base + QStringLiteral("Ver.inf"), target));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("version=3.72 host"));
    f.close();

    const QString missing = dir.filePath(QStringLiteral("missing.inf"));
    EXPECT_FALSE(core::DownloadFile(base + QStringLiteral("Nope.inf"), missing));   // 404
    EXPECT_FALSE(QFile::exists(missing));
    // Listening for a moment and closing again yields a port number that was free just now, so the
    // connection is refused at once instead of waiting for a timeout.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 refusedPort = closed.serverPort();
    closed.close();
    EXPECT_FALSE(core::DownloadFile(QStringLiteral("http://127.0.0.1:%1/Korvex/Ver.inf").arg(refusedPort), missing));   // refused
    EXPECT_FALSE(QFile::exists(missing));
    // On a Unix system this file normally exists and can be read, so the refusal concerns the kind
    // of address and not a missing file.
    EXPECT_FALSE(core::DownloadFile(QStringLiteral("file:///etc/passwd"), missing));
}

TEST(OnlineUpdate, AnInformationFileNotNamingTheHostSwitchesToVerW)
{
    QTemporaryDir dir;
    TinyHttp http("no mention here");
    core::TDM dm;
    // Both paths need their closing slash, because file names are appended to them directly.
    dm.AppPath = dir.path() + QLatin1Char('/');
    dm.TempPath = dm.AppPath + QStringLiteral("Temp/");
    dm.ServerName = QStringLiteral("127.0.0.1\\INST,1433");
    // The server name cut at its backslash gives the loopback host, and this port leads the
    // request to the test's own server.
    dm.sys.sUpdatePort = QString::number(http.port());
    const QString host = QStringLiteral("127.0.0.1:%1").arg(http.port());
    // The server answers 404 for Ver_W.inf, yet that address is expected: the switch follows from
    // the content of Ver.inf, not from the other file being there.
    EXPECT_EQ(core::ResolveUpdateAddress(dm), QStringLiteral("http://%1/Korvex/Ver_W.inf").arg(host));
    // The fetched copy is only read for the host's name and must not stay in the temporary folder.
    EXPECT_FALSE(QFile::exists(dm.TempPath + QStringLiteral("Ver.inf")));

    // A file that names the host keeps the address.
    http.setBody(("server=" + host).toUtf8());
    // The same dm is asked a second time and must fetch again, not repeat its earlier answer. The
    // text looked for is the host together with its port.
    EXPECT_EQ(core::ResolveUpdateAddress(dm), QStringLiteral("http://%1/Korvex/Ver.inf").arg(host));
}

// The automatic check after start asks the host the workstation is set up
// for: Setting.INI's http when set (the database server, here another
// loopback address with nothing listening, is then not asked), else the
// database server's host.
TEST(OnlineUpdate, TheAutomaticCheckAsksTheHostOfTheSettingFile)
{
    // This body does not name the host, and still the message expected below gives Ver.inf: the
    // automatic check does not make the switch to Ver_W.inf.
    TinyHttp http("version=3.72");
    const struct {
        const char *setting, *server;
    } cases[] = {
        { "127.0.0.1", "127.0.0.2\\INST,1433" },
        { "", "127.0.0.1\\INST,1433" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        QTemporaryDir dir;
        core::TDM dm;
        testsupport::ScriptedPrompter prompter;
        dm.prompter = &prompter;
        dm.AppPath = dir.path() + QLatin1Char('/');
        dm.TempPath = dm.AppPath + QStringLiteral("Temp/");
        // AppPath must be set before this, as the setting file's place is derived from it. The
        // second case writes an empty value, so a key that is present but empty must also fall
        // back to the database server.
        db::IniFile(core::SettingFile(dm.AppPath)).writeString(core::UserSettingSection, QStringLiteral("http"),
                                                                 QLatin1String(c.setting));
        dm.ServerName = QLatin1String(c.server);
        dm.sys.sUpdatePort = QString::number(http.port());
        // Both cases expect the same address by different routes. In the first, asking the
        // database server's host would put the other loopback address into the message.
        prompter.expectMessage(QStringLiteral("已找到升级信息：http://127.0.0.1:%1/Korvex/Ver.inf").arg(http.port()));
        EXPECT_TRUE(core::AutomaticUpdateCheck(dm));
    }
}

TEST(Shortcuts, DesktopEntriesAreWrittenUnderTheHomeAndBadNamesWriteNothing)
{
    QTemporaryDir home;
    // Must come before the first CreateShortcuts, or the entries would land in the real home. The
    // XDG variables are removed because they take precedence over the defaults under HOME: one
    // could move the menu folder, the other the file that names the desktop folder.
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    core::TDM dm;
    const QString program = QStringLiteral("/opt/青石/QZDRP");
    const QString desktop = home.path() + QStringLiteral("/Desktop/青石送货.desktop");
    const QString menu = home.path() + QStringLiteral("/.local/share/applications/青石软件/青石送货.desktop");

    // An empty name means no shortcut at all, not a file called ".desktop".
    dm.sys.DesktopName.clear();
    EXPECT_FALSE(core::CreateShortcuts(dm, program));
    EXPECT_FALSE(QFile::exists(desktop));

    dm.sys.DesktopName = QStringLiteral("青石送货");
    ASSERT_TRUE(core::CreateShortcuts(dm, program));
    ASSERT_TRUE(QFile::exists(desktop));
    ASSERT_TRUE(QFile::exists(menu));
    QFile f(desktop);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The program path has to stand in double quotes, which the Exec key needs for a path holding
    // a space or other reserved characters.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/青石/QZDRP\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("Name=青石送货")));
    EXPECT_TRUE(core::CreateShortcuts(dm, program));   // made again at every start

    // The name becomes part of a file name, so a separator could lead out of the folder.
    // "../escape" under Desktop would end as escape.desktop directly in the home, which is the
    // file looked for after the loop.
    for (const char* bad : { "../escape", "a/b", "a\\b" }) {
        dm.sys.DesktopName = QString::fromLatin1(bad);
        EXPECT_FALSE(core::CreateShortcuts(dm, program)) << bad;
    }
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/escape.desktop")));
}
