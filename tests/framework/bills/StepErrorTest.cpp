// A step that fails on the database shows the program's Chinese message for
// the driver's words (either back end), and keeps texts of our own as they are.

#include "db/Connection.h"
#include "fixtures/ScriptedPrompter.h"
#include "framework/StepError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct StepErrorCase {
    const char* name;
    bool fromDatabase;
    const char* raised;
    const char* shown;
};

TEST(StepError, DriverWordsBecomeTheProgramsMessage)
{
    const StepErrorCase cases[] = {
        { "sqlite unique", true, "UNIQUE constraint failed: Order_Master.BillNO", "主键值输入重复，请检查！" },
        { "pgsql unique", true, "ERROR:  duplicate key value violates unique constraint \"order_master_pkey\"",
          "主键值输入重复，请检查！" },
        { "pgsql not null", true, "ERROR:  null value in column \"billno\" violates not-null constraint",
          "数据不完整。" },
        { "our own text", true, "该单据已经审核，不能删除！", "该单据已经审核，不能删除！" },
        { "not from the database", false, "UNIQUE constraint failed: x", "UNIQUE constraint failed: x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScriptedPrompter p;
        p.expectMessage(QString::fromUtf8(c.shown));
        if (c.fromDatabase)
            framework::ShowStepError(p, db::DbError(QString::fromUtf8(c.raised)));
        else
            framework::ShowStepError(p, std::runtime_error(c.raised));
        ASSERT_EQ(p.messageTexts().size(), 1);
        EXPECT_EQ(p.messageTexts().first(), QString::fromUtf8(c.shown));
    }
}

} // namespace
