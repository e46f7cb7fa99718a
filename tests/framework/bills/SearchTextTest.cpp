// Texts the user types into the combined finder reach SQL literally: "包含"
// treats '%', '_' and '\' as characters, and a text too long to match any
// column is refused before it is sent.

#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"
#include "framework/Find.h"
#include "framework/FindList.h"

#include <gtest/gtest.h>

using testsupport::TestBillForm;

namespace {

class SearchText : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::installTestBillTables(mdb.conn());
        testsupport::grantModuleRights(mdb.conn(), mdb.dm.CurrentUserId, TestBillForm::ModuleNo, QStringLiteral("1111111111"));
        mdb.dm.prompter = &prompter;
        // The last search outlives a single finder, so it is cleared before this one is built;
        // otherwise an earlier test's conditions could carry over.
        framework::LastFind() = {};
        int n = 0;
        // The customers come in pairs that differ only where a wildcard or escape would blur them:
        // as a pattern, 50% also fits 500双, and a_b also fits axb. Each row's ListNO and BillNO
        // share one n, since braced lists are evaluated left to right.
        for (const char* customer : { "50%折扣", "500双", "a_b", "axb", "C:\\鞋", "C:鞋" })
            mdb.conn().exec(QStringLiteral("INSERT INTO TestBill_Master (ListNO, BillNO, Customer, State) VALUES (:l, :b, :c, 0)"),
                            { { QStringLiteral("l"), QStringLiteral("24011500%1").arg(++n) },
                              { QStringLiteral("b"), QStringLiteral("TB-%1").arg(n) },
                              { QStringLiteral("c"), QString::fromUtf8(customer) } });
        form = std::make_unique<TestBillForm>(mdb.dm);
        form->open();
        finder = std::make_unique<framework::TfrmFindList>(mdb.dm);
        finder->LoadFieldList(&form->AdoMaster, &form->AdoItem);
        finder->FormActivate();
        // The field is looked up by name, so its position in the finder's list does not matter.
        for (int i = 0; i < finder->FieldCDS.size(); ++i)
            if (finder->FieldCDS[i].FieldName == QLatin1String("Customer"))
                finder->selectField(i);
        finder->operatorIndex = 6;   // 包含
    }

    // The customers the finder's condition selects, as the bill list would.
    QStringList found()
    {
        QStringList r;
        // FindWhere is appended straight after the view name, so it must bring its own leading
        // space and WHERE. The sort gives the case with two matches a fixed order to compare.
        for (const auto& row : mdb.conn().rows(QStringLiteral("SELECT Customer FROM V_TestBill") + mdb.dm.form.FindWhere
                                               + QStringLiteral(" ORDER BY Customer")))
            r << row.first().toString();
        return r;
    }

    testsupport::ModuleDb mdb{ false };
    testsupport::ScriptedPrompter prompter;
    std::unique_ptr<TestBillForm> form;
    // Declared after form and so destroyed before it, while the datasets passed to LoadFieldList
    // still exist.
    std::unique_ptr<framework::TfrmFindList> finder;
};

TEST_F(SearchText, ContainsTakesWildcardsAndBackslashLiterally)
{
    // Ties the bare index 6 used in SetUp to its operator, so a reordered list fails here and not
    // in a puzzling search result.
    ASSERT_EQ(finder->operators.value(6), QStringLiteral("包含"));
    // Unescaped, "_" would match every customer, as each has at least one character. "鞋" is the
    // plain text among them and must find both shoe customers.
    const QList<QPair<const char*, QStringList>> cases = {
        { "50%", { QStringLiteral("50%折扣") } },
        { "_", { QStringLiteral("a_b") } },
        { "\\", { QStringLiteral("C:\\鞋") } },
        { "0%折", { QStringLiteral("50%折扣") } },
        { "鞋", { QStringLiteral("C:\\鞋"), QStringLiteral("C:鞋") } },
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        finder->editText = QString::fromUtf8(text);
        ASSERT_TRUE(finder->btFindClick());
        EXPECT_EQ(found(), expected);
    }
}

TEST_F(SearchText, TextLongerThanTheColumnIsRefusedBeforeItIsSent)
{
    // Longer than any text column of the schema, with 包含 and with 等于.
    for (int op : { 6, 0 }) {
        finder->operatorIndex = op;
        // 1001 is the first length over the limit of 1000; the others lie far beyond it.
        for (int length : { 1001, 17000, 32000 }) {
            SCOPED_TRACE(std::to_string(op) + ", " + std::to_string(length));
            // The character is 鞋, one QChar but three bytes in UTF-8, so the limit is shown to
            // count characters, not bytes.
            finder->editText = QString(length, QChar(0x978B));
            prompter.expectMessage(QStringLiteral("查找的内容太长（%1 个字符）").arg(length));
            EXPECT_FALSE(finder->btFindClick());
            EXPECT_EQ(finder->BuildCondition(), QString());
            EXPECT_EQ(prompter.messages().last().text,
                      QStringLiteral("查找的内容太长（%1 个字符），最多只能有 1000 个字符，请缩短后再查找。").arg(length));
            // Nor is it added as a condition of its own.
            prompter.expectMessage(QStringLiteral("查找的内容太长（%1 个字符）").arg(length));
            finder->btAddClick();
            // The finder is shared by all six rounds, so a condition added in any of them would
            // still show here.
            EXPECT_EQ(finder->ClientDataSet1.recordCount(), 0);
        }
    }
    finder->operatorIndex = 6;
    // Exactly 1000 characters is still accepted. The search runs and finds nothing, as the longest
    // customer stored has five.
    finder->editText = QString(1000, QChar(0x978B));
    EXPECT_TRUE(finder->btFindClick());
    EXPECT_EQ(found(), QStringList());

    // The pickers' "contains" patterns are refused the same way.
    try {
        // This path has no prompter: the refusal arrives as a DbError, and the line after the call
        // is reached only if nothing was thrown.
        db::Dialect::containsPattern(QString(17000, QChar(0x978B)));
        ADD_FAILURE() << "a 17,000-character pattern was accepted";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("查找的内容太长（17000 个字符），最多只能有 1000 个字符")));
    }
}

} // namespace
