/*
 * Writes desktop entry files that start a given program. CreateShortcuts takes the name from
 * dm.sys, so the system parameters must be loaded before it runs; it finds the two folders and has
 * CreateShortcut build and save each entry.
 */
#include "core/Shortcuts.h"

#include "core/DataModule.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace core {

namespace {

// A desktop entry's Exec argument: quoted, with its reserved characters escaped.
QString execArgument(const QString& program)
{
    QString s;
    for (const QChar ch : program) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\'))
            s += QLatin1Char('\\');
        s += ch;
    }
    // A percent sign starts a field code in Exec, so a literal one is doubled: /opt/50%/app comes
    // out as "/opt/50%%/app".
    return QLatin1Char('"') + s.replace(QLatin1Char('%'), QStringLiteral("%%")) + QLatin1Char('"');
}

// Line breaks would start new keys.
QString oneLine(QString s)
{
    return s.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

} // namespace

bool CreateShortcut(const QString& program, const QString& name, const QString& path, const QString& description)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + oneLine(name) + QStringLiteral("\nComment=")
        + oneLine(description) + QStringLiteral("\nExec=") + execArgument(program) + QStringLiteral("\nPath=")
        + oneLine(QFileInfo(program).absolutePath()) + QStringLiteral("\nTerminal=false\n");
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing entry as
    // it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    if (!f.commit())
        return false;
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

bool CreateShortcuts(TDM& dm, const QString& program)
{
    const QString name = dm.sys.DesktopName;
    // The name becomes a file name in both folders; a separator or ".." could lead outside them.
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QStringLiteral("..")))
        return false;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (desktop.isEmpty() || apps.isEmpty())
        return false;
    // Both calls run before their results are combined, so a failed desktop entry does not keep
    // the menu entry from being written.
    const bool onDesktop = CreateShortcut(program, name, desktop + QLatin1Char('/') + name + QStringLiteral(".desktop"), AppTitle);
    const bool inMenu = CreateShortcut(program, name, apps + QStringLiteral("/青石软件/") + name + QStringLiteral(".desktop"), AppTitle);
    return onDesktop && inMenu;
}

} // namespace core
