// The output card: a production line taken by its serial number, the
// processes of its product type, two workers per process and their
// piece-work rows; the serial-number picker offers lines without a card.

#include "OutputFixture.h"
#include "production/MPrice.h"
#include "production/OutputCard.h"

namespace {

using production::TfrmGetMakeItem;
using production::TfrmOutput_LaL;

// Each test starts from two production lines, LS001 with 45 pairs and LS002 with 10, two priced
// processes of 男鞋 and the cardless bill B0. The helpers work on the database or on the base
// fixture's form, so setLine always writes to the window that openForm opened last.
class OutputCard : public outputtest::OutputTest {
protected:
    void SetUp() override
    {
        // The base runs first because the rows below refer to L1 and L2, and the worker cells are
        // looked up among the employees it inserts.
        OutputTest::SetUp();
        // insertMake returns the IDs of the lines it made; with one line given, first() is that
        // line's Make_Item ID.
        first = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 45 } }).first();
        second = insertMake(QStringLiteral("M2"), QStringLiteral("S240305-02"), QStringLiteral("A"), { { L2, 10 } }).first();
        conn().exec(QStringLiteral("UPDATE Make_Master SET State = 1"));
        // The serial number is written straight to the line by its ID, since the card finds a
        // production line by MakeNO.
        conn().exec(QStringLiteral("UPDATE Make_Item SET MakeNO = 'LS001' WHERE ID = :i"), { { QStringLiteral("i"), first } });
        conn().exec(QStringLiteral("UPDATE Make_Item SET MakeNO = 'LS002' WHERE ID = :i"), { { QStringLiteral("i"), second } });
        // The two processes reach the card as rows 1 and 2, so setLine(1, ...) means 裁断 at 0.2 and
        // setLine(2, ...) means 车面 at 0.3.
        for (const auto& [no, name, p] : { std::tuple{ "1", "裁断", 0.2 }, std::tuple{ "2", "车面", 0.3 } })
            conn().exec(QStringLiteral("INSERT INTO MPrice (Type, ProcessNO, ProcessName, Price) VALUES ('男鞋', :n, :m, :p)"),
                        { { QStringLiteral("n"), QString::fromUtf8(no) }, { QStringLiteral("m"), QString::fromUtf8(name) },
                          { QStringLiteral("p"), p } });
        // An output bill names no production line.
        conn().exec(QStringLiteral("INSERT INTO Output_Master (ListNO, BillNO, State) VALUES ('B0', '240301-001', 0)"));
    }

public:
    // Builds a new picker on each call, so the list reflects the cards saved up to that moment.
    // The serials come back in the picker's own order, and callers compare that order too.
    QStringList offeredSerials()
    {
        TfrmGetMakeItem p(dm());
        p.find();
        QStringList out;
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
            out << p.AdoGetData.asString(QStringLiteral("MakeNO"));
        return out;
    }

    // Row counts from 1. Each call is a complete edit and post of one cell, and it leaves the
    // dataset on that row, which is why tests read the same line right afterwards without moving
    // to it.
    void setLine(int row, const char* field, const QVariant& v)
    {
        form->AdoItem.setRecNo(row);
        form->AdoItem.edit();
        form->AdoItem.setValue(QLatin1String(field), v);
        form->AdoItem.post();
    }

    int first = 0, second = 0;
};

TEST_F(OutputCard, SerialNumberTwoWorkersAndTheirPieceWork)
{
    // B0 is stored without a MakeID. In SQL a NOT IN against a list holding a null matches
    // nothing, so seeing both serials here also shows that such a bill does not empty the offer.
    EXPECT_EQ(offeredSerials(), (QStringList{ QStringLiteral("LS001"), QStringLiteral("LS002") }));
    TfrmOutput_LaL& f = openForm<TfrmOutput_LaL>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("MakeNO"), QStringLiteral("LS001"));   // one line: taken without a dialog
    // Setting MakeNO alone has to bring the line's ID, its quantity of 45 and one row for each of
    // the two processes.
    EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("MakeID")), first);
    EXPECT_EQ(f.AdoMaster.asFloat(QStringLiteral("Qty")), 45);
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    f.AdoItem.first();
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProcessName")), QStringLiteral("裁断"));
    // The second worker's quantity starts at the full 45, like the first's. The split therefore
    // has to be keyed: 30 and 15 on row 1, and 0 for the second worker on row 2.
    EXPECT_EQ(f.AdoItem.asFloat(QStringLiteral("Qty1")), 45);

    setLine(1, "EmployeeNO", QStringLiteral("001"));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("EmployeeName")), QStringLiteral("王一"));
    // The suffix 1 marks the second worker's cells. A lookup works from either side: the number
    // above brought the name, and this name brings the ID.
    setLine(1, "EmployeeName1", QStringLiteral("王二"));
    EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("EmployeeID1")), 2);
    setLine(1, "Qty", 30);
    setLine(1, "Qty1", 15);
    setLine(2, "EmployeeName", QStringLiteral("李三"));
    setLine(2, "EmployeeName1", QStringLiteral("王二"));
    // With no pairs, 王二 gets no piece-work row for this process although he is named on it. Qty
    // was not touched on this row, so 李三 keeps all 45.
    setLine(2, "Qty1", 0);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Money")), 45 * 0.3);
    ASSERT_TRUE(save());
    audit(true);

    // The table holds just this card's two lines, so the smallest and largest IDs are those of
    // rows 1 and 2.
    const int id1 = conn().scalar(QStringLiteral("SELECT MIN(ID) FROM Output_Item")).toInt();
    const int id2 = conn().scalar(QStringLiteral("SELECT MAX(ID) FROM Output_Item")).toInt();
    QStringList got;
    for (const auto& r : pieces())
        got << QStringLiteral("%1/%2/%3/%4/%5").arg(r.makeID).arg(r.employeeName).arg(r.qty).arg(r.price).arg(r.processID);
    // QString::arg replaces every %1, so the line's ID is expected twice: as the piece row's
    // MakeID, which is the Output_Item ID and not that of the production line, and after the
    // serial number in ProcessID. Three rows result: 30 and 15 pairs at 0.2, then 45 at 0.3,
    // sorted by line and then by employee.
    EXPECT_EQ(got, (QStringList{ QStringLiteral("%1/王一/30/0.2/LS001-%1").arg(id1), QStringLiteral("%1/王二/15/0.2/LS001-%1").arg(id1),
                                 QStringLiteral("%1/李三/45/0.3/LS001-%1").arg(id2) }));

    // A line with a card is offered no more; the bill without one hides nothing.
    EXPECT_EQ(offeredSerials(), QStringList{ QStringLiteral("LS002") });
}

// A stored card line of 王一 (A) and 王二 (B): a number or name that names
// no working employee, or a chooser the clerk closes, leaves that worker as
// it was (as read, or as the last lookup filled it), the other untouched,
// and the save stores it so; an emptied cell empties that worker, another
// employee is taken.
TEST_F(OutputCard, WorkerTextThatNamesNoEmployeeLeavesTheWorkerItHad)
{
    TfrmOutput_LaL& card = openForm<TfrmOutput_LaL>();
    ASSERT_TRUE(card.runTool(QStringLiteral("bbAddList")));
    card.AdoMaster.setValue(QStringLiteral("MakeNO"), QStringLiteral("LS001"));
    setLine(1, "EmployeeNO", QStringLiteral("001"));
    setLine(1, "EmployeeName1", QStringLiteral("王二"));
    ASSERT_TRUE(save());
    // Row 1 of the saved card, the one given both workers; every case below resets and edits this
    // same record.
    const int stored = conn().scalar(QStringLiteral("SELECT MIN(ID) FROM Output_Item")).toInt();
    // The order matters: the workers lambda below takes entries 0 to 2 as the first worker and 3
    // to 5 as the second.
    const QStringList columns = { QStringLiteral("EmployeeID"), QStringLiteral("EmployeeNO"), QStringLiteral("EmployeeName"),
                                  QStringLiteral("EmployeeID1"), QStringLiteral("EmployeeNO1"), QStringLiteral("EmployeeName1") };
    const char* const a = "1/001/王一";
    const char* const b = "2/002/王二";
    const char* const c3 = "3/003/李三";
    // An empty ID is turned into 0 before comparing, so a cleared worker matches whether the
    // column holds null or 0.
    const char* const none = "0//";
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> typed;   // cell, text; in turn
        const char* workerA;   // id/number/name
        const char* workerB;
    };
    // The two-step cases tell the last lookup from the stored value. After 李三 is typed for the
    // second worker, 999 finds nobody and 李三 stays, not the stored 王二. After the cell is emptied,
    // zz leaves it empty and does not bring 王二 back.
    const Case cases[] = {
        { "unknown number", { { "EmployeeNO", "999" } }, a, b },
        { "unknown name", { { "EmployeeName", "zz" } }, a, b },
        { "unknown number of B", { { "EmployeeNO1", "999" } }, a, b },
        { "unknown name of B", { { "EmployeeName1", "zz" } }, a, b },
        { "a chooser closed", { { "EmployeeName1", "王" } }, a, b },
        { "another worker by number", { { "EmployeeNO", "003" } }, c3, b },
        { "another worker, then unknown text", { { "EmployeeName1", "李三" }, { "EmployeeNO1", "999" } }, a, c3 },
        { "emptied", { { "EmployeeName", "" } }, none, b },
        { "emptied, then unknown text", { { "EmployeeNO1", "" }, { "EmployeeName1", "zz" } }, a, none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the stored row back to 王一 and 王二 behind the window's back, so no case inherits what
        // the one before it saved.
        conn().exec(QStringLiteral("UPDATE Output_Item SET EmployeeID = 1, EmployeeNO = '001', EmployeeName = :a,"
                                   " EmployeeID1 = 2, EmployeeNO1 = '002', EmployeeName1 = :b WHERE ID = :i"),
                    { { QStringLiteral("a"), QStringLiteral("王一") }, { QStringLiteral("b"), QStringLiteral("王二") },
                      { QStringLiteral("i"), stored } });
        // Opened after the reset so that it reads the fresh row. This also destroys the window of
        // the previous pass, and references to that one end here.
        TfrmOutput_LaL& f = openForm<TfrmOutput_LaL>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
        ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("ID"), stored));
        // setLine addresses rows by number, so the position found by ID is kept for the edits that
        // follow.
        const int row = f.AdoItem.recNo();
        for (const auto& [cell, text] : c.typed) {
            // Returning false closes the chooser without a choice. It is announced before setLine,
            // because the lookup runs while the value is being set.
            if (QString::fromUtf8(text) == QStringLiteral("王"))   // 王一 and 王二: the chooser, closed
                prompter.expectDialog(QStringLiteral("GetEmployee"), [](core::DialogForm&) { return false; });
            setLine(row, cell, QString::fromUtf8(text));
        }
        // For 王 this proves that the chooser really opened; without it the unchanged worker would
        // say nothing about closing one.
        EXPECT_EQ(prompter.pending(), 0);
        const QString expected = QString::fromUtf8(c.workerA) + QLatin1Char('|') + QString::fromUtf8(c.workerB);
        // The cells are read before the save and the columns after it, so a worker that is right
        // on screen but stored differently still fails.
        QStringList shown, saved;
        for (const QString& column : columns)
            shown << f.AdoItem.asString(column);
        ASSERT_TRUE(save());
        for (const QString& column : columns)
            saved << conn().scalar(QStringLiteral("SELECT %1 FROM Output_Item WHERE ID = :i").arg(column), { { QStringLiteral("i"), stored } }).toString();
        auto workers = [](const QStringList& v) {
            return QStringLiteral("%1/%2/%3|%4/%5/%6").arg(v[0].isEmpty() ? QStringLiteral("0") : v[0], v[1], v[2],
                                                           v[3].isEmpty() ? QStringLiteral("0") : v[3], v[4], v[5]);
        };
        EXPECT_EQ(workers(shown).toStdString(), expected.toStdString());
        EXPECT_EQ(workers(saved).toStdString(), expected.toStdString());
    }
}

// Output bills share the card's tables: with the plain bill B0 (no running
// number) and two cards, the card window lists the two cards only, in the
// same order on both back ends (running number, newest first), at opening
// and after every 刷新, and 删除 there never reaches a plain bill.
TEST_F(OutputCard, TheCardWindowListsCardsOnly)
{
    // C1 has the higher bill number but is inserted first. Sorting by bill number, highest first,
    // would give C1, C2; the expected C2, C1 follows the order of insertion, newest first.
    conn().exec(QStringLiteral("INSERT INTO Output_Master (ListNO, BillNO, State, MakeID, MakeNO) VALUES"
                               " ('C1', '240305-002', 0, :f, 'LS001'), ('C2', '240305-001', 0, :s, 'LS002')"),
                { { QStringLiteral("f"), first }, { QStringLiteral("s"), second } });
    // B1 stores MakeID 0 while B0 stores none, so both ways of having no production line must stay
    // off the list.
    conn().exec(QStringLiteral("INSERT INTO Output_Master (ListNO, BillNO, State, MakeID) VALUES ('B1', '240301-002', 0, 0)"));
    TfrmOutput_LaL& f = openForm<TfrmOutput_LaL>();
    // valueAt counts rows from 0, unlike setRecNo, which counts from 1.
    const auto listed = [&f] {
        QStringList out;
        for (int r = 0; r < f.AdoMaster.recordCount(); ++r)
            out << f.AdoMaster.valueAt(r, QStringLiteral("ListNO")).toString();
        return out;
    };
    EXPECT_EQ(listed(), (QStringList{ QStringLiteral("C2"), QStringLiteral("C1") }));
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("ListNO")), QStringLiteral("C2"));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbRefresh")));
    EXPECT_EQ(listed(), (QStringList{ QStringLiteral("C2"), QStringLiteral("C1") }));
    // Activating the window again must not widen the list, so the refresh is repeated after it.
    f.FormActivate();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbRefresh")));
    EXPECT_EQ(listed(), (QStringList{ QStringLiteral("C2"), QStringLiteral("C1") }));

    // Each pass confirms one deletion, and two passes use up the two listed cards.
    for (int i = 0; i < 2; ++i) {
        prompter.expectMessage(QStringLiteral("真的要删除"), core::Yes);
        f.runTool(QStringLiteral("bbAlldel"));
        EXPECT_EQ(prompter.pending(), 0);
    }
    EXPECT_TRUE(listed().isEmpty());
    // With the list empty no question is announced; the counts below show that this call took
    // neither B0 nor B1.
    f.runTool(QStringLiteral("bbAlldel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Master WHERE ListNO IN ('B0', 'B1')")), 2);
    // Together with the count above, a total of 2 means that both cards are gone from the table
    // and not merely from the list.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Master")), 2);
}

// An empty cell and an unknown number are refused with different messages. The final count of 1 is
// B0 alone, so neither attempt left a header behind.
TEST_F(OutputCard, SaveNeedsAKnownSerialNumber)
{
    TfrmOutput_LaL& f = openForm<TfrmOutput_LaL>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    prompter.expectMessage(QStringLiteral("[流水号]不能为空，请先输入！"));
    EXPECT_FALSE(save());
    f.AdoMaster.setValue(QStringLiteral("MakeNO"), QStringLiteral("ZZ9"));
    // The cell accepts an unknown number; what marks it as unknown is that MakeID stays null, and
    // the refusal comes at the save.
    EXPECT_TRUE(f.AdoMaster.isNull(QStringLiteral("MakeID")));
    prompter.expectMessage(QStringLiteral("所输入的流水号不存在，请核对！"));
    EXPECT_FALSE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Output_Master")), 1);
}

// 显示工序 over existing lines: Yes replaces them, No appends the type's processes again.
TEST_F(OutputCard, ShowProcessesAsksBeforeReplacing)
{
    TfrmOutput_LaL& f = openForm<TfrmOutput_LaL>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("MakeNO"), QStringLiteral("LS002"));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    // Choosing the serial number has already brought two lines. No adds two more, making 4; Yes
    // further down clears those 4 and leaves 2.
    prompter.expectMessage(QStringLiteral("工序信息已存在，是否覆盖现在的数据？"), core::No);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetProcess")));
    EXPECT_EQ(f.AdoItem.recordCount(), 4);
    prompter.expectMessage(QStringLiteral("工序信息已存在，是否覆盖现在的数据？"), core::Yes);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGetProcess")));
    EXPECT_EQ(f.AdoItem.recordCount(), 2);
}

} // namespace
