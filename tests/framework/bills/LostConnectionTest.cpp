// A bill window whose database session is gone (killed on the server, or the
// handle closed) must not trap the user: 保存 says the network is down, 取消
// and closing finish locally, and no message box is ever empty.

#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"

#include <gtest/gtest.h>

#include <QThread>

using testsupport::TestBillForm;

namespace {

const QString kNetworkDown = QStringLiteral("网络连接断开，请检查网络是否正常。   \r\n如果要继续操作，请重新打开软件。");

// Ends the main connection's session the way a crashing network or an
// administrator would: PostgreSQL kills it on the server and waits until it
// is gone; SQLite closes the handle under the program's feet.
void loseConnection(testsupport::ModuleDb& mdb)
{
    db::Connection& c = mdb.conn();
    if (!c.dialect().isPostgres()) {
        c.database().close();
        return;
    }
    const qint64 pid = c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    auto admin = mdb.tdb.openAnother();
    const db::Params p{ { QStringLiteral("p"), pid } };
    admin->exec(QStringLiteral("SELECT pg_terminate_backend(:p)"), p);
    for (int i = 0; i < 500 && admin->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = :p"), p).toInt() > 0; ++i)
        QThread::msleep(10);
}

struct Ending {
    const char* name;
    bool cancelFirst;   // 取消, then close; else close answering 否
};

class LostConnection : public ::testing::TestWithParam<Ending> {};

TEST_P(LostConnection, SaveSaysTheNetworkIsDownAndTheWindowStillCloses)
{
    testsupport::ModuleDb mdb(false);
    testsupport::installTestBillTables(mdb.conn());
    testsupport::grantModuleRights(mdb.conn(), mdb.dm.CurrentUserId, TestBillForm::ModuleNo, QStringLiteral("1111111111"));
    testsupport::ScriptedPrompter prompter;
    mdb.dm.prompter = &prompter;
    mdb.clock.set(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
    TestBillForm form(mdb.dm);
    form.open();
    ASSERT_TRUE(form.runTool(QStringLiteral("bbAddList")));
    form.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("甲"));
    ASSERT_TRUE(form.runTool(QStringLiteral("bbAdd")));
    form.AdoItem.setValue(QStringLiteral("DetailNO"), 1);
    form.AdoItem.setValue(QStringLiteral("Qty"), 2);

    loseConnection(mdb);

    prompter.expectMessage(kNetworkDown);
    EXPECT_TRUE(form.runTool(QStringLiteral("bbSave")));
    EXPECT_TRUE(form.editing());   // nothing lost yet: the user decides

    if (GetParam().cancelFirst) {
        // The bill is dropped here; the list cannot be read again, which is
        // said with the same message.
        prompter.expectMessage(kNetworkDown);
        EXPECT_TRUE(form.runTool(QStringLiteral("bbCancel")));
        EXPECT_FALSE(form.editing());
        EXPECT_FALSE(form.toolState(QStringLiteral("bbCancel")).enabled);
        EXPECT_TRUE(form.closeWindow());
    } else {
        prompter.expectMessage(QStringLiteral("的更改？"), core::No);
        EXPECT_TRUE(form.closeWindow());
    }
    for (const auto& m : prompter.messages()) {
        EXPECT_FALSE(m.text.trimmed().isEmpty());
        if (m.text == kNetworkDown) {
            EXPECT_EQ(m.caption, QStringLiteral("网络断开"));
            EXPECT_EQ(m.icon, core::Icon::Warning);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bills, LostConnection,
                         ::testing::Values(Ending{ "cancel_then_close", true }, Ending{ "close_answering_no", false }),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
