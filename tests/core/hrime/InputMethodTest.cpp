// Input methods over stand-in fcitx5 and IBus tools: a program folder of
// scripts put first (and alone) on PATH, each recording how it was asked to
// switch, and a config folder holding the fcitx5 profile.

#include "core/DataModule.h"
#include "core/InputMethod.h"
#include "core/Settings.h"
#include "db/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class InputMethodTest : public ::testing::Test {
protected:
    InputMethodTest() : oldPath(qgetenv("PATH")), oldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        QDir(tmp.path()).mkpath(QStringLiteral("bin"));
        QDir(tmp.path()).mkpath(QStringLiteral("config/fcitx5"));
        qputenv("PATH", (tmp.path() + QStringLiteral("/bin")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
        dm.AppPath = tmp.path() + QLatin1Char('/');
    }
    ~InputMethodTest() override
    {
        qputenv("PATH", oldPath);
        if (oldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
        core::InstalledInputMethods();   // forget the stand-ins
    }
    // A tool that logs its switching calls and runs body.
    void tool(const QString& name, const QString& logWhen, const QString& body)
    {
        QFile f(tmp.path() + QStringLiteral("/bin/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nif %1; then printf '%s\\n' \"%2 $*\" >> '%3/calls'; fi\n%4\n")
                    .arg(logWhen, name, tmp.path(), body)
                    .toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // Both keep the method in use in the file "current" (-s / engine with a
    // name switch, -n / engine alone tell it); only switches are logged.
    void fcitx5(const char* state)
    {
        tool(QStringLiteral("fcitx5-remote"), QStringLiteral("[ \"$1\" = -s ]"),
             QStringLiteral("case \"$1\" in -s) printf '%s' \"$2\" > '%2/current';; -n) { read -r x < '%2/current'; } 2>/dev/null; printf '%s' \"$x\";;"
                            " '') printf '%1\\n';; esac; exit 0")
                 .arg(QLatin1String(state), tmp.path()));
    }
    void ibus(const QString& engines)
    {
        tool(QStringLiteral("ibus"), QStringLiteral("[ \"$1\" = engine ] && [ $# -gt 1 ]"),
             engines.isEmpty()
                 ? QStringLiteral("echo \"Can't connect to IBus.\" >&2; exit 1")
                 : QStringLiteral("case \"$1\" in list-engine) printf '%1';; engine) if [ $# -gt 1 ]; then printf '%s' \"$2\" > "
                                  "'%2/current'; else { read -r x < '%2/current'; } 2>/dev/null; printf '%s' \"$x\"; fi;; esac; exit 0")
                       .arg(engines, tmp.path()));
    }
    // The method the user has in use, switched outside the program.
    void useMethod(const QString& id)
    {
        QFile f(tmp.path() + QStringLiteral("/current"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(id.toUtf8());
    }
    void profile(const QString& text)
    {
        QFile f(tmp.path() + QStringLiteral("/config/fcitx5/profile"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QStringList calls() const
    {
        QFile f(tmp.path() + QStringLiteral("/calls"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList names() const
    {
        QStringList out;
        for (const core::InputMethodInfo& m : core::InstalledInputMethods())
            out << m.name;
        return out;
    }
    void activateAll(const QStringList& tries)
    {
        for (const QString& n : tries)
            core::ActivateIme(dm, n);
    }

    QTemporaryDir tmp;
    QByteArray oldPath, oldConfig;
    core::TDM dm;
};

const QString Profile = QStringLiteral(
    "[Groups/0]\nName=默认\nDefault Layout=us\nDefaultIM=pinyin\n\n"
    "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n"
    "[Groups/1]\nName=Other\n\n[Groups/1/Items/0]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=默认\n1=Other\n");

// With no framework running, even a stale profile or an installed but idle
// IBus gives no list, and no name switches anything.
TEST_F(InputMethodTest, NoFrameworkMeansNoListAndNoSwitch)
{
    const QStringList tries = { QStringLiteral("pinyin"), QStringLiteral("智能拼音"), QString() };
    EXPECT_TRUE(names().isEmpty());   // neither tool installed
    activateAll(tries);

    profile(Profile);
    fcitx5("0");
    ibus(QString());
    EXPECT_TRUE(names().isEmpty());
    activateAll(tries);
    EXPECT_TRUE(calls().isEmpty()) << calls().join(QLatin1Char('|')).toStdString();
}

TEST_F(InputMethodTest, Fcitx5ListsProfileMethodsOnceAndSwitches)
{
    profile(Profile);
    fcitx5("2");
    ibus(QStringLiteral("language: x\\n  libpinyin - 智能拼音\\n"));   // fcitx5 wins when both run
    EXPECT_EQ(names(), (QStringList { QStringLiteral("keyboard-us"), QStringLiteral("pinyin") }));

    // An empty name leaves the keyboard as it is, and so does an unknown one
    // while no other method was in use before.
    activateAll({ QString(), QStringLiteral("   "), QStringLiteral("wubi"), QStringLiteral("PinYin") });
    EXPECT_EQ(calls(), QStringList { QStringLiteral("fcitx5-remote -s pinyin") });
}

// A name that is not installed (typed into the dialog) sends the keyboard back
// to the method used before the current one: the one the program switched
// away from, or the one the user left by hand since.
TEST_F(InputMethodTest, AnUnknownNameSwitchesBackToThePreviousMethod)
{
    const struct {
        const char* tool;
        const char* wanted;
        const char* start;
        const char* other;
        const char* switchCall;
    } cases[] = {
        { "fcitx5", "PINYIN", "keyboard-us", "pinyin", "fcitx5-remote -s " },
        { "ibus", "智能拼音", "xkb:us::eng", "libpinyin", "ibus engine " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        QFile::remove(tmp.path() + QStringLiteral("/calls"));
        profile(Profile);
        const bool onFcitx = QLatin1String(c.tool) == QLatin1String("fcitx5");
        fcitx5(onFcitx ? "2" : "0");
        ibus(QStringLiteral("language: x\\n  libpinyin - 智能拼音\\n  xkb:us::eng - English (US)\\n"));
        useMethod(QLatin1String(c.start));
        ASSERT_FALSE(names().isEmpty());   // fresh: nothing switched yet

        const QString start = QLatin1String(c.switchCall) + QLatin1String(c.start);
        const QString other = QLatin1String(c.switchCall) + QLatin1String(c.other);
        core::ActivateIme(dm, QString::fromUtf8(c.wanted));
        core::ActivateIme(dm, QStringLiteral("五笔"));   // not installed: back to where it was
        EXPECT_EQ(calls(), (QStringList { other, start }));
        core::ActivateIme(dm, QStringLiteral("五笔"));   // already there
        EXPECT_EQ(calls().size(), 2);

        useMethod(QLatin1String(c.other));               // the user switches by hand
        core::ActivateIme(dm, QStringLiteral("五笔"));
        EXPECT_EQ(calls(), (QStringList { other, start, start }));
    }
}

TEST_F(InputMethodTest, IBusListsDescriptionsAndSwitchesByEitherName)
{
    ibus(QStringLiteral("language: 中文（中国）\\n  libpinyin - 智能拼音\\n  table:wubi-jidian86 - 五笔86\\n"
                        "language: English\\n  xkb:us::eng - English (US)\\n"));
    EXPECT_EQ(names(), (QStringList { QStringLiteral("智能拼音"), QStringLiteral("五笔86"), QStringLiteral("English (US)") }));
    // "拼音" is not installed: back to the method used before.
    activateAll({ QStringLiteral("english (us)"), QStringLiteral("LIBPINYIN"), QStringLiteral("拼音") });
    EXPECT_EQ(calls(), (QStringList { QStringLiteral("ibus engine xkb:us::eng"), QStringLiteral("ibus engine libpinyin"),
                                      QStringLiteral("ibus engine xkb:us::eng") }));
}

// The dialog shows the stored name with the installed list and stores the
// trimmed text, Chinese included, into the existing file whatever its case.
TEST_F(InputMethodTest, DialogStoresTheTrimmedChoice)
{
    ibus(QStringLiteral("language: x\\n  libpinyin - 智能拼音\\n"));
    db::IniFile(dm.AppPath + QStringLiteral("setting.ini")).writeString(core::UserSettingSection, QStringLiteral("User"), QStringLiteral("u1"));
    dm.ImeName = QStringLiteral("wubi");
    core::TfrmSetIME f(dm);
    f.FormShow();
    EXPECT_EQ(f.ComboBox1Text, QStringLiteral("wubi"));
    EXPECT_EQ(f.ComboBox1Items, QStringList { QStringLiteral("智能拼音") });

    f.ComboBox1Text = QStringLiteral("  智能拼音 ");
    f.BitBtn1Click();
    EXPECT_EQ(dm.ImeName, QStringLiteral("智能拼音"));
    const core::UserSettings s = core::ReadUserSettings(dm.AppPath);
    EXPECT_EQ(s.ImeName, QStringLiteral("智能拼音"));
    EXPECT_EQ(s.User, QStringLiteral("u1"));
    EXPECT_FALSE(QFile::exists(dm.AppPath + core::SettingFileName));
}

} // namespace
