#include "core/InputMethod.h"

#include "core/DataModule.h"
#include "core/Settings.h"
#include "db/IniFile.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace core {

namespace {

enum class Framework { None, Fcitx5, IBus };

struct ImeState {
    Framework framework = Framework::None;
    QList<InputMethodInfo> list;
    bool loaded = false;
    // The method in use as last seen (after the program's own switch, or as
    // the framework reported it), and the one in use before that: where an
    // unknown name sends the keyboard back to.
    QString lastSeen;
    QString previous;
};

ImeState& state()
{
    static ImeState s;
    return s;
}

QString runTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return {};
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(2000)) {
        p.kill();
        p.waitForFinished(500);
        return {};
    }
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// fcitx5 keeps the user's input methods in its profile, group by group.
QList<InputMethodInfo> fcitx5Methods()
{
    QList<InputMethodInfo> out;
    const QString profile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/fcitx5/profile");
    db::IniFile ini(profile);
    for (const QString& section : ini.sections()) {
        if (!section.contains(QStringLiteral("/Items/")))
            continue;
        const QString name = ini.readString(section, QStringLiteral("Name")).trimmed();
        if (name.isEmpty())
            continue;
        // One method may sit in several groups; the list names it once.
        bool seen = false;
        for (const InputMethodInfo& m : out)
            seen = seen || m.id.compare(name, Qt::CaseInsensitive) == 0;
        if (!seen)
            out.append({ name, name });
    }
    return out;
}

// "ibus list-engine": a language line, then indented "  id - description" lines.
QList<InputMethodInfo> ibusMethods()
{
    QList<InputMethodInfo> out;
    const QStringList lines = runTool(QStringLiteral("ibus"), { QStringLiteral("list-engine") }).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1Char(' ')))
            continue;
        const int dash = line.indexOf(QStringLiteral(" - "));
        const QString id = (dash > 0 ? line.left(dash) : line).trimmed();
        const QString desc = dash > 0 ? line.mid(dash + 3).trimmed() : id;
        if (!id.isEmpty())
            out.append({ desc, id });
    }
    return out;
}

void load()
{
    ImeState& s = state();
    s.loaded = true;
    s.list.clear();
    s.framework = Framework::None;
    s.lastSeen.clear();
    s.previous.clear();
    int code = -1;
    // fcitx5-remote prints 0 when fcitx5 is not running.
    const QString fcitx = runTool(QStringLiteral("fcitx5-remote"), {}, &code).trimmed();
    if (!fcitx.isEmpty() && fcitx != QLatin1String("0")) {
        s.framework = Framework::Fcitx5;
        s.list = fcitx5Methods();
        return;
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("ibus")).isEmpty()) {
        s.list = ibusMethods();
        if (!s.list.isEmpty())
            s.framework = Framework::IBus;
    }
}

// The framework's method in use now; empty when it does not say.
QString currentMethod(const ImeState& s)
{
    if (s.framework == Framework::Fcitx5)
        return runTool(QStringLiteral("fcitx5-remote"), { QStringLiteral("-n") }).trimmed();
    if (s.framework == Framework::IBus)
        return runTool(QStringLiteral("ibus"), { QStringLiteral("engine") }).trimmed();
    return {};
}

void switchTo(const ImeState& s, const QString& id)
{
    if (s.framework == Framework::Fcitx5)
        runTool(QStringLiteral("fcitx5-remote"), { QStringLiteral("-s"), id });
    else if (s.framework == Framework::IBus)
        runTool(QStringLiteral("ibus"), { QStringLiteral("engine"), id });
}

} // namespace

QList<InputMethodInfo> InstalledInputMethods()
{
    load();
    return state().list;
}

void ActivateIme(TDM& dm, const QString& name)
{
    (void)dm;
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return;
    if (!state().loaded)
        load();
    ImeState& s = state();
    if (s.list.isEmpty())
        return;
    // A change the user made since the last look makes the method left the
    // previous one.
    QString now = currentMethod(s);
    if (now.isEmpty())
        now = s.lastSeen;
    if (now != s.lastSeen) {
        if (!s.lastSeen.isEmpty())
            s.previous = s.lastSeen;
        s.lastSeen = now;
    }
    for (const InputMethodInfo& m : s.list) {
        if (m.name.compare(wanted, Qt::CaseInsensitive) != 0 && m.id.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (!now.isEmpty() && now != m.id)
            s.previous = now;
        switchTo(s, m.id);
        s.lastSeen = m.id;
        return;
    }
    // A name that is not installed: back to the method used before the
    // current one, as the system's own "previous layout" does.
    if (!s.previous.isEmpty() && s.previous != now) {
        switchTo(s, s.previous);
        s.lastSeen = s.previous;
    }
}

void TfrmSetIME::FormShow()
{
    ComboBox1Text = m_dm.ImeName;
    ComboBox1Items.clear();
    for (const InputMethodInfo& m : InstalledInputMethods())
        ComboBox1Items << m.name;
}

void TfrmSetIME::BitBtn1Click()
{
    m_dm.ImeName = ComboBox1Text.trimmed();
    db::IniFile ini(SettingFile(m_dm.AppPath));
    ini.writeString(UserSettingSection, QStringLiteral("ImeName"), m_dm.ImeName);
}

} // namespace core
