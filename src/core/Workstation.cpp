/*
 * Reads the host name, the network adapters and the process list from the running Linux system
 * through QSysInfo, getifaddrs, /sys and /proc. Adapter names tie the two network sources
 * together: the MAC comes from /sys/class/net, and the address list is then searched for the same
 * name. Nothing is cached, so a call sees the state of that moment, and what cannot be read is
 * left empty or skipped.
 */
#include "core/Workstation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace core {

namespace {

QString readLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readLine()).trimmed();
}

// Adapter name -> first IPv4 address, in the system's order.
QList<QPair<QString, QString>> ipv4Addresses()
{
    QList<QPair<QString, QString>> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        char buf[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf))
            out.append({ QString::fromLatin1(a->ifa_name), QString::fromLatin1(buf) });
    }
    freeifaddrs(list);
    return out;
}

} // namespace

WorkstationIdentity ReadWorkstationIdentity()
{
    WorkstationIdentity w;
    w.computerName = QSysInfo::machineHostName();
    const QList<QPair<QString, QString>> ips = ipv4Addresses();
    QDir net(QStringLiteral("/sys/class/net"));
    // Sorting by name makes the choice of adapter repeatable: eth0 is taken before wlan0.
    QStringList adapters = net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : adapters) {
        const QString mac = readLine(net.filePath(name + QStringLiteral("/address")));
        if (name == QLatin1String("lo") || mac.isEmpty() || mac == QLatin1String("00:00:00:00:00:00"))
            continue;
        // For example, 0a:1b:2c:3d:4e:5f becomes 0A-1B-2C-3D-4E-5F.
        w.mac = mac.toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
        for (const auto& ip : ips)
            if (ip.first == name) {
                w.ip = ip.second;
                break;
            }
        break;
    }
    if (w.ip.isEmpty() && !ips.isEmpty())
        w.ip = ips.first().second;
    return w;
}

bool IsProcessRunning(const QString& name)
{
    const QString wanted = name.toUpper();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (exe.isEmpty()) {
            // Another user's process: its command line still names the program.
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
            // NUL bytes separate the arguments, so the first part is the program as it was
            // started.
            if (f.open(QIODevice::ReadOnly))
                exe = QString::fromLocal8Bit(f.readAll().split('\0').value(0));
        }
        // Only the file name is compared, so a name given with a folder never matches.
        if (!exe.isEmpty() && QFileInfo(exe).fileName().toUpper() == wanted)
            return true;
    }
    return false;
}

} // namespace core
