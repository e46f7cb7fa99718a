// After a save the lines show what the table holds, whether the window keeps
// the lines it wrote or reads them again: the same rows, values, identities
// and cursor as a fresh read of the bill's lines.

#include "db/Schema.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"

#include <gtest/gtest.h>

#include <memory>

using testsupport::TestBillForm;

namespace {

// Lines with a column the query works out: the database's amount must show.
class ComputedLinesForm : public TestBillForm {
public:
    explicit ComputedLinesForm(core::TDM& dm) : TestBillForm(dm)
    {
        // SELECT and FROM must stay on two separate lines: expectAsRead keeps the first two lines
        // of this text and puts its own WHERE after them.
        AdoItem.setSql(QStringLiteral("SELECT i.*, i.Qty * i.Price AS Amount\nFROM TestBill_Item i"));
    }
};

// Lines of a table with a flag the database fills when a line leaves it out.
class FlaggedLinesForm : public TestBillForm {
public:
    explicit FlaggedLinesForm(core::TDM& dm) : TestBillForm(dm)
    {
        AdoItem.setSql(QStringLiteral("SELECT *\nFROM TestBill_Flagged"));
    }
    void FormActivate() override
    {
        TestBillForm::FormActivate();
        // Set after the base activation, so this name stands whatever the base put there. It has
        // to match the table in the query, since the test counts this form's saved lines in
        // TestBill_Flagged.
        dm().form.ItemTable = QStringLiteral("TestBill_Flagged");
    }
};

class SavedLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::installTestBillTables(conn());
        // The definition has to be in the registry before the lookup below, which dereferences the
        // result without a null check.
        db::TableBuilder(db::SchemaRegistry::instance(), QStringLiteral("TestBill_Flagged"), QStringLiteral("tests"))
            .identity(QStringLiteral("ID")).key()
            .text(QStringLiteral("ListNO"), 20)
            .integer(QStringLiteral("DetailNO"))
            .text(QStringLiteral("GoodsNO"), 20)
            .flt(QStringLiteral("Qty"))
            .flt(QStringLiteral("Price"))
            .flag(QStringLiteral("Closed"));
        const db::TableDef& flagged = *db::SchemaRegistry::instance().table(QStringLiteral("TestBill_Flagged"));
        for (const QString& sql : db::SchemaInstaller(conn()).createStatements(flagged, {}))
            conn().exec(sql);
        testsupport::grantModuleRights(conn(), mdb.dm.CurrentUserId, TestBillForm::ModuleNo, QStringLiteral("1111111111"));
        mdb.dm.prompter = &prompter;
        mdb.clock.set(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
    }

    db::Connection& conn() { return mdb.conn(); }

    // The ASSERT_TRUE here leaves this helper only: a refused bbAdd is recorded as a failure, but
    // the calling test runs on. Price is the same 9.5 on every line, which the Amount check relies
    // on.
    void typeLine(TestBillForm& form, int detailNO, const QString& goods, double qty)
    {
        ASSERT_TRUE(form.runTool(QStringLiteral("bbAdd")));
        form.AdoItem.setValue(QStringLiteral("DetailNO"), detailNO);
        form.AdoItem.setValue(QStringLiteral("GoodsNO"), goods);
        form.AdoItem.setValue(QStringLiteral("Qty"), qty);
        form.AdoItem.setValue(QStringLiteral("Price"), 9.5);
        form.AdoItem.post();
    }

    // The lines as a fresh read of the bill shows them, row by row.
    void expectAsRead(TestBillForm& form)
    {
        db::Dataset& lines = form.AdoItem;
        db::Dataset fresh(&conn());
        // Rebuilds the form's query from its SELECT and FROM lines, dropping whatever follows
        // them, and limits it to this bill. Computed columns such as Amount therefore come from
        // the database again.
        fresh.setSql(lines.sql().mid(0, 2).join(QLatin1Char('\n')) + QStringLiteral("\nWHERE ListNO=")
                     + db::quoted(form.AdoMaster.asString(QStringLiteral("ListNO"))));
        fresh.open();
        fresh.fetchAll();
        EXPECT_FALSE(lines.hasPendingUpdates());
        ASSERT_EQ(lines.recordCount(), fresh.recordCount());
        // Checked before the loop, because locate() below moves the cursor.
        EXPECT_EQ(lines.recNo(), 1);
        for (int i = 1; i <= fresh.recordCount(); ++i) {
            fresh.setRecNo(i);
            // Rows are paired by ID, not by position. With equal counts, a saved line that lacks
            // its database identity has no partner and fails here.
            ASSERT_TRUE(lines.locate(QStringLiteral("ID"), fresh.value(QStringLiteral("ID"))));
            for (const QString& f : fresh.fieldNames())
                EXPECT_EQ(lines.value(f), fresh.value(f)) << qPrintable(f) << " of line " << i;
        }
        // Puts the cursor back on the first line, as the save left it; the test edits whichever
        // line is current after this.
        lines.first();
    }

    testsupport::ModuleDb mdb{ false };
    testsupport::ScriptedPrompter prompter;
};

TEST_F(SavedLines, ShowWhatTheTableHoldsAfterEverySave)
{
    TestBillForm plain(mdb.dm);
    ComputedLinesForm computed(mdb.dm);
    FlaggedLinesForm flagged(mdb.dm);
    // The list type is spelled out because the three addresses have different pointer types, from
    // which no common type would be deduced.
    for (TestBillForm* form : std::initializer_list<TestBillForm*>{ &plain, &computed, &flagged }) {
        SCOPED_TRACE(form->AdoItem.sqlText().toStdString());
        form->open();
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南鞋业"));
        typeLine(*form, 1, QStringLiteral("G-01"), 2);
        typeLine(*form, 2, QStringLiteral("G-02"), 0.5);
        typeLine(*form, 3, QStringLiteral("G-03"), 4);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbSave")));
        ASSERT_FALSE(form->editing());
        expectAsRead(*form);
        if (form == &computed) {
            ASSERT_TRUE(form->AdoItem.locate(QStringLiteral("DetailNO"), 1));
            // Quantity 2 times price 9.5; the test never types an Amount, so the value can come
            // only from the query.
            EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Amount")), 19.0);
        }
        if (form == &flagged) {
            ASSERT_TRUE(form->AdoItem.locate(QStringLiteral("DetailNO"), 1));
            // typeLine never sets Closed, so a 0 here shows that the database's own value reached
            // the window.
            EXPECT_EQ(form->AdoItem.asInt(QStringLiteral("Closed")), 0);
        }

        // A line changed, one removed, one added: saved and shown again.
        ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
        form->AdoItem.setValue(QStringLiteral("Qty"), 6.25);
        form->AdoItem.post();
        ASSERT_TRUE(form->AdoItem.locate(QStringLiteral("DetailNO"), 2));
        ASSERT_TRUE(form->runTool(QStringLiteral("bbDel")));
        typeLine(*form, 4, QStringLiteral("G-04"), 1);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbSave")));
        // The changed line now has quantity 6.25, so in the computed form its Amount must have
        // followed to 59.375 (6.25 × 9.5). The added line must carry its new ID as well.
        expectAsRead(*form);
        // Counts in the table itself, past the form's dataset: three lines typed, one removed and
        // one added leave 3.
        EXPECT_EQ(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = :l")
                                    .arg(form == &flagged ? QStringLiteral("TestBill_Flagged") : QStringLiteral("TestBill_Item")),
                                { { QStringLiteral("l"), form->AdoMaster.asString(QStringLiteral("ListNO")) } })
                      .toInt(),
                  3);
    }
}

} // namespace
