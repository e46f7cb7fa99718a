// The application-wide error translator: each row of its table, the
// PostgreSQL and SQLite texts of the same errors, and its edge cases.

#include "core/TranslateException.h"
#include "db/Refusal.h"
#include "fixtures/ScriptedPrompter.h"

#include <gtest/gtest.h>

using core::Icon;

// Rows do not depend on one another, and every check is an EXPECT labelled with the input message,
// so one broken row is named and the rest still run. Several rows pair texts of different back
// ends with one result: the three wordings of a missing value all give 数据不完整。
TEST(TranslateException, EachRowGivesItsMessageCaptionAndIcon)
{
    const struct {
        const char* message;
        const char* text;     // nullptr: nothing is shown
        Icon icon;
    } cases[] = {
        { "Invalid value for field 'Qty'", "'Qty' 字段的值输入错误，请重新输入！", Icon::Information },
        { "'abc' is not a valid integer value", "'abc' 不是一个有效的整数，请重新输入！", Icon::Information },
        { "'x' is not a valid floating point value", "'x' 不是一个有效的小数，请重新输入！", Icon::Information },
        { "Invalid input value.  Use escape key to abandon changes", "数据输入错误，请按Esc键后重输！", Icon::Information },
        { "Cannot insert the value NULL into column 'BillNO'", "数据不完整。", Icon::Information },
        { "null value in column \"billno\" of relation \"order_master\" violates not-null constraint", "数据不完整。", Icon::Information },
        { "NOT NULL constraint failed: Order_Master.BillNO", "数据不完整。", Icon::Information },
        { "Violation of PRIMARY KEY constraint 'PK_Order'", "主键值输入重复，请检查！", Icon::Information },
        { "duplicate key value violates unique constraint \"userinfo_pkey\"", "主键值输入重复，请检查！", Icon::Information },
        { "UNIQUE constraint failed: UserInfo.UserId", "主键值输入重复，请检查！", Icon::Information },
        { "Field 'BillNO' must have a value", "'BillNO' 不能为空，请重新输入。", Icon::Warning },
        { "Record locked by another user", "你现在不能修改这笔资料,因为其它用户正在修改该笔资料。", Icon::Information },
        { "There is no default printer currently selected", "没有默认打印机，请检查打印机设置！", Icon::Warning },
        { "Error loading IMFNT5.DLL", "请检查打印机是否正常连接！", Icon::Warning },
        { "Printer is not currently printing", nullptr, Icon::None },
        { "Value out of bounds", "数据超出范围，请重新输入。", Icon::Warning },
        { "CommandText does not return a result set", nullptr, Icon::None },
        { "database is locked Unable to fetch row", "数据库正忙：另一台工作站正在保存数据，这次操作没有完成。\r\n请稍等片刻后再试一次。", Icon::Warning },
        { "attempt to write a readonly database", "数据库只允许读取，不能写入，这次操作没有完成。\r\n请检查数据库文件及其所在文件夹的写入权限，或请系统管理员处理。", Icon::Warning },
        { "database or disk is full", "数据库所在的磁盘已满，数据写不进去，这次操作没有完成。\r\n请清理出磁盘空间后再试一次。", Icon::Warning },
        { "ERROR:  canceling statement due to lock timeout", "数据库正忙：另一台工作站正在保存数据，这次操作没有完成。\r\n请稍等片刻后再试一次。", Icon::Warning },
        { "ERROR:  cannot execute INSERT in a read-only transaction", "数据库只允许读取，不能写入，这次操作没有完成。\r\n请检查数据库文件及其所在文件夹的写入权限，或请系统管理员处理。", Icon::Warning },
        { "数据库正忙：另一台工作站正在保存数据，这次操作没有完成。\r\n请稍等片刻后再试一次。\r\n\r\n服务器的原因：canceling statement due to lock timeout",
          "数据库正忙：另一台工作站正在保存数据，这次操作没有完成。\r\n请稍等片刻后再试一次。\r\n\r\n服务器的原因：canceling statement due to lock timeout", Icon::Warning },
        { "别的错误", "别的错误", Icon::Information },
    };
    // Where a message quotes a field or value, the quoted part is carried over: "Invalid value for
    // field 'Qty'" must come out as 'Qty' followed by the Chinese sentence.
    for (const auto& k : cases) {
        const core::TranslatedError e = core::TranslateException(QString::fromUtf8(k.message));
        // Compared for every row, so a message wrongly swallowed fails here as surely as one
        // wrongly shown.
        EXPECT_EQ(e.show, k.text != nullptr) << k.message;
        // A row that shows nothing has no wording to compare, so its icon and caption are left out
        // as well.
        if (!k.text)
            continue;
        EXPECT_EQ(e.text, QString::fromUtf8(k.text)) << k.message;
        EXPECT_EQ(e.icon, k.icon) << k.message;
        EXPECT_EQ(e.caption, QStringLiteral("系统提示")) << k.message;
    }
}

// "is not a valid date" is the beginning of "is not a valid date and time", so a match on the
// shorter words alone would treat both messages alike. The order or exactness of that match
// decides which result the user gets.
TEST(TranslateException, DatesKeepTheQuotedTextOnlyWithoutTheWordsAndTime)
{
    // The expected text starts directly at 不是: the quoted '2008-13-01' is dropped here and kept in
    // the next case. Both hold a bare \r, without \n, before the format hint.
    EXPECT_EQ(core::TranslateException(QStringLiteral("'2008-13-01' is not a valid date")).text,
              QStringLiteral("不是一个有效的日期，请重新输入！\r  正确格式：2008-10-01"));
    EXPECT_EQ(core::TranslateException(QStringLiteral("'2008-13-01' is not a valid date and time")).text,
              QStringLiteral("'2008-13-01' 不是一个有效的日期，请重新输入！\r  正确格式：2008-10-01"));
}

TEST(TranslateException, ALostConnectionOnEitherBackEndGetsTheConnectionMessage)
{
    // One text is Chinese with a driver's tag in front, the others are the PostgreSQL client's
    // English; all must end in the same caption and icon.
    for (const char* m : { "[DBNETLIB]连接失败", "server closed the connection unexpectedly",
                           "no connection to the server", "connection to server at \"10.0.0.1\", port 5432 failed" }) {
        const core::TranslatedError e = core::TranslateException(QString::fromUtf8(m));
        EXPECT_EQ(e.caption, QStringLiteral("连接失败")) << m;
        EXPECT_EQ(e.icon, Icon::Error) << m;
        // Only the opening sentence and the blank line after it are fixed here; what follows them
        // is left open.
        EXPECT_TRUE(e.text.startsWith(QStringLiteral("客户端连接数据库服务器中断。\r\n\r\n"))) << m;
    }
    // The loader's own error is an ordinary message here.
    EXPECT_EQ(core::TranslateException(QStringLiteral("Error loading MIDAS.DLL")).text, QStringLiteral("Error loading MIDAS.DLL"));
}

// A window re-reading its data after a failed statement tells a lost
// session as the network message and any other refusal by its cause: a busy
// database is not reported as a broken network.
TEST(TranslateException, AWindowsFailedReadIsToldByItsCause)
{
    // Taken from the same function that words the refusals, so a change of wording does not have
    // to be repeated in this test.
    const QString busy = db::refusalText(db::Refusal::Busy);
    struct Case {
        db::DbError error;
        QString text;
        QString caption;
    };
    // The captions differ as well as the texts: a lost session brings its own, while a busy
    // database gets the ordinary 系统提示.
    const Case cases[] = {
        { db::DbError::lostConnection(), db::DbError::lostConnectionText(), db::DbError::lostConnectionCaption() },
        { db::DbError(busy), busy, QStringLiteral("系统提示") },
    };
    for (const Case& c : cases) {
        // A new prompter for each case keeps the count of messages below from including the
        // previous case's.
        testsupport::ScriptedPrompter prompter;
        // Has to be scripted before ShowDbError runs. The first eight characters are enough here,
        // since the full text is compared afterwards on what the prompter recorded.
        prompter.expectMessage(c.text.left(8));
        core::ShowDbError(prompter, c.error);
        // An ASSERT, because front() on an empty list is undefined; more than one message for a
        // single error is a failure too.
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_EQ(prompter.messages().front().text, c.text);
        EXPECT_EQ(prompter.messages().front().caption, c.caption);
    }
}
