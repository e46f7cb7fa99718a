/*
 * Turns raw error text into the message box the user sees. TranslateException compares the text
 * with a fixed sequence of known phrases and returns a TranslatedError, built by row or silent,
 * without showing anything itself. ShowException passes that result to the prompter unless it is
 * marked as not to be shown. ShowDbError stands in front for database errors: it handles a lost
 * connection itself and hands the rest to ShowException.
 */
#include "core/TranslateException.h"

#include "db/Refusal.h"

#include <QStringList>

namespace core {

namespace {

// Plain, case-sensitive substring search, so the phrases must be spelled just as the driver writes
// them.
bool hasAny(const QString& m, const QStringList& tests)
{
    for (const QString& t : tests)
        if (m.contains(t))
            return true;
    return false;
}

// The start of m up to and including the blank that begins phrase; nothing
// when the phrase is absent.
QString startBefore(const QString& m, const QString& phrase)
{
    const int at = m.indexOf(phrase);
    return at < 0 ? QString() : m.left(at + 1);
}

// The caption stays at the default of TranslatedError; a caller that needs another one sets it on
// the result.
TranslatedError row(const QString& text, Icon icon = Icon::Information)
{
    TranslatedError e;
    e.text = text;
    e.icon = icon;
    return e;
}

// The text stays empty, so whoever shows the result must look at show first.
TranslatedError silent()
{
    TranslatedError e;
    e.show = false;
    return e;
}

} // namespace

// Since the first match wins, a new test belongs above any broader one that its messages would
// also satisfy. Lost connections come first, ahead of the refusals and the field errors.
TranslatedError TranslateException(const QString& m)
{
    // The server's own words for a broken connection, then the ones our
    // connection layer and the two drivers use.
    if (hasAny(m, { QStringLiteral("连接失败"), QStringLiteral("server closed the connection unexpectedly"),
                    QStringLiteral("no connection to the server"), QStringLiteral("could not connect to server"),
                    QStringLiteral("terminating connection"), QStringLiteral("connection to server"),
                    QStringLiteral("数据库连接已断开") })) {
        TranslatedError e = row(QStringLiteral("客户端连接数据库服务器中断。\r\n\r\n网络可能出现间歇性断开，或SQL数据库服务被关闭。\r\n"
                                               "也有可能服务器（计算机）被关机或正在重启。\r\n\r\n请先关闭软件，并尝试重新打开。"),
                                Icon::Error);
        e.caption = QStringLiteral("连接失败");
        return e;
    }
    // A refusal of the database (busy, read-only, full): told as the
    // database layer words it, its server's reason included; its English
    // that reached here as bare text gets the same Chinese.
    if (db::refusalOfText(m) != db::Refusal::None)
        return row(m, Icon::Warning);
    if (const db::Refusal why = db::refusalOf(db::Backend::SQLite, QString(), m); why != db::Refusal::None)
        return row(db::refusalText(why), Icon::Warning);
    // "Invalid value for field" has 23 characters and a blank follows, so mid(24) keeps the rest:
    // "Invalid value for field 'Qty'" leaves 'Qty'. This counts on the message starting with the
    // phrase.
    if (m.contains(QStringLiteral("Invalid value for field")))
        return row(m.mid(24) + QStringLiteral(" 字段的值输入错误，请重新输入！"));
    if (m.contains(QStringLiteral("is not a valid date")))
        return row(startBefore(m, QStringLiteral(" is not a valid date and time")) + QStringLiteral("不是一个有效的日期，请重新输入！")
                   + QLatin1Char('\r') + QStringLiteral("  正确格式：2008-10-01"));
    // The rejected input is kept in front of the Chinese text: from "'12a' is not a valid integer
    // value" the part '12a' and its blank remain.
    if (m.contains(QStringLiteral("is not a valid integer value")))
        return row(startBefore(m, QStringLiteral(" is not a valid integer value")) + QStringLiteral("不是一个有效的整数，请重新输入！"));
    if (m.contains(QStringLiteral("not a valid floating point value")))
        return row(startBefore(m, QStringLiteral(" is not a valid floating point value")) + QStringLiteral("不是一个有效的小数，请重新输入！"));
    if (m.contains(QStringLiteral("Invalid input value.  Use escape key to abandon changes")))
        return row(QStringLiteral("数据输入错误，请按Esc键后重输！"));
    if (hasAny(m, { QStringLiteral("insert the value NULL into"), QStringLiteral("violates not-null constraint"),
                    QStringLiteral("NOT NULL constraint failed") }))
        return row(QStringLiteral("数据不完整。"));
    if (hasAny(m, { QStringLiteral("PRIMARY KEY"), QStringLiteral("duplicate key value violates unique constraint"),
                    QStringLiteral("UNIQUE constraint failed") }))
        return row(QStringLiteral("主键值输入重复，请检查！"));
    if (m.contains(QStringLiteral("must have a value"))) {
        const int field = m.indexOf(QStringLiteral("Field"));
        const int end = m.indexOf(QStringLiteral("must have a value"));
        // Skips the five letters of "Field" and the blank after them. In "Field 'Name' must have a
        // value" from is 6 and end is 13, which leaves 'Name' and a blank. Without "Field" all
        // text before the phrase is kept.
        const int from = field < 0 ? 0 : field + 6;
        // The qMax is needed because mid takes a negative length as "up to the end"; should
        // "Field" stand after the phrase, the name is left empty instead.
        return row(m.mid(from, qMax(0, end - from)) + QStringLiteral("不能为空，请重新输入。"), Icon::Warning);
    }
    if (m.contains(QStringLiteral("Record locked by another user")))
        return row(QStringLiteral("你现在不能修改这笔资料,因为其它用户正在修改该笔资料。"));
    if (m.contains(QStringLiteral("no default printer")))
        return row(QStringLiteral("没有默认打印机，请检查打印机设置！"), Icon::Warning);
    if (m.contains(QStringLiteral("IMFNT5.DLL")))
        return row(QStringLiteral("请检查打印机是否正常连接！"), Icon::Warning);
    if (m.contains(QStringLiteral("Printer is not currently printing")))
        return silent();
    if (m.contains(QStringLiteral("Value out of bounds")))
        return row(QStringLiteral("数据超出范围，请重新输入。"), Icon::Warning);
    if (m.contains(QStringLiteral("does not return a result set")))
        return silent();
    // Text that no test knows is shown unchanged, so an unfamiliar error still reaches the user.
    return row(m);
}

void ShowException(Prompter& prompter, const QString& message)
{
    const TranslatedError e = TranslateException(message);
    if (e.show)
        prompter.message(e.text, e.caption, e.icon, Ok, Ok);
}

void ShowDbError(Prompter& prompter, const db::DbError& error)
{
    // The error's own state decides here, so a lost connection is recognised whatever its message
    // says; only the other errors depend on the phrase tests.
    if (error.connectionLost())
        prompter.message(db::DbError::lostConnectionText(), db::DbError::lostConnectionCaption(), Icon::Warning, Ok, Ok);
    else
        ShowException(prompter, error.message());
}

} // namespace core
