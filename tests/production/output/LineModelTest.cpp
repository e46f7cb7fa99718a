// A line of 产量录入 tied to a production line records what that line made:
// it keeps the production line's model, whatever the order line behind it
// reads - one changed after production, or one a production line stored
// long ago never matched. Picked with 选取指令 or copied with Ctrl+R from a
// stored output line, it saves; typed over in the cell it goes back to the
// production line's model.

#include "OutputFixture.h"
#include "fixtures/SourceBooks.h"
#include "production/OutputPickers.h"

#include <functional>

namespace {

using production::TfrmOutputPicker;

class LineModel : public outputtest::OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        dm().sys.isUseOrderForOutput = false;
        // 订单必须审核: the order is audited again after its change.
        dm().sys.isMustCheck = true;
        a100 = conn().scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'A100'")).toInt();
        b200 = conn().scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'B200'")).toInt();
        production = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"),
                                { { L1, 40, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } } })
                         .first();
        conn().exec(QStringLiteral("UPDATE Make_Master SET MakeType = '大压机', State = 1"));
    }

public:   // case tables call these through the test object
    using outputtest::OutputTest::conn;
    using outputtest::OutputTest::prompter;

    // The order line L1 and its production line both of A100, no output.
    void afresh()
    {
        for (const char* t : { "Output_Master", "Output_Item", "Output_Detail" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        setModel(QStringLiteral("Order_Item"), QStringLiteral("ProductID"), L1, QStringLiteral("A100"), a100);
        setModel(QStringLiteral("Make_Item"), QStringLiteral("ID"), production, QStringLiteral("A100"), a100);
    }

    void setModel(const QString& table, const QString& key, int id, const QString& model, int product)
    {
        conn().exec(QStringLiteral("UPDATE %1 SET ProductNO = :m, P_ID = :p WHERE %2 = :i").arg(table, key),
                    { { QStringLiteral("m"), model }, { QStringLiteral("p"), product }, { QStringLiteral("i"), id } });
    }

    // An output bill stored before, of 10 = 38:5 39:5 pressed by 王一 on the
    // production line, with the model it made.
    void storedOutput(const QString& model)
    {
        conn().exec(QStringLiteral("INSERT INTO Output_Master (ListNO, BillNO, State, IsUseSize, SizeTypeNO, Creator, Create_Date)"
                                   " VALUES ('P1', '240304-001', 0, 1, '01', 'system', :d)"),
                    { { QStringLiteral("d"), QDateTime(QDate(2024, 3, 4), QTime(9, 0)) } });
        conn().exec(QStringLiteral("INSERT INTO Output_Item (ListNO, Make_ListNO, Make_BillNO, MakeID, ProductID, ProductNO, Type, Unit,"
                                   " ProcessID, ProcessNo, ProcessName, EmployeeID, EmployeeName, Qty, JJQty, Size38, Size39)"
                                   " VALUES ('P1', 'M1', 'S240305-01', :m, :p, :n, '男鞋', '双', :k, :k, '压机', 1, '王一', 10, 10, 5, 5)"),
                    { { QStringLiteral("m"), production },
                      { QStringLiteral("p"), L1 },
                      { QStringLiteral("n"), model },
                      { QStringLiteral("k"), QStringLiteral("%1-01").arg(L1) } });
    }

    void pickProductionLine()
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [this](core::DialogForm& dlg) {
            auto& p = dynamic_cast<TfrmOutputPicker&>(dlg);
            p.setFilterText(QLatin1String(TfrmOutputPicker::DateBox), QStringLiteral("0"));
            p.setFilterText(QLatin1String(TfrmOutputPicker::PressFilter), QStringLiteral("大压机"));
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (p.AdoGetData.asInt(QStringLiteral("MakeID")) == production)
                    p.DBGridEh1DblClick();
            return true;
        });
        ASSERT_TRUE(form->runTool(QStringLiteral("bbGet")));
    }

    int a100 = 0, b200 = 0, production = 0;
};

struct History {
    const char* name;
    const char* made;      // the production line's model
    const char* ordered;   // its order line's
    std::function<void(LineModel&)> apply;
};

struct PickForm {
    const char* name;
    // Brings the line into a bill being edited; made: the production line's model.
    std::function<void(LineModel&, const QString& made, const QString& ordered)> take;
    int lines;   // output lines stored after the save
};

TEST_F(LineModel, ALineOfAProductionLineKeepsItsModelWhateverItsOrderLineReads)
{
    const History histories[] = {
        { "order line changed from A100 to B200 after production", "A100", "B200",
          [](LineModel& t) {
              t.conn().exec(QStringLiteral("UPDATE Order_Master SET State = 0 WHERE ListNO = 'O1'"));
              t.setModel(QStringLiteral("Order_Item"), QStringLiteral("ProductID"), t.L1, QStringLiteral("B200"), t.b200);
              t.conn().exec(QStringLiteral("UPDATE Order_Master SET State = 1 WHERE ListNO = 'O1'"));
          } },
        { "production line stored by an older version as B200, its order line A100", "B200", "A100",
          [](LineModel& t) { t.setModel(QStringLiteral("Make_Item"), QStringLiteral("ID"), t.production, QStringLiteral("B200"), t.b200); } },
    };
    const PickForm forms[] = {
        { "选取指令",
          [](LineModel& t, const QString& made, const QString& ordered) {
              ASSERT_TRUE(t.form->runTool(QStringLiteral("bbAddList")));
              t.form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
              t.pickProductionLine();
              ASSERT_EQ(t.form->AdoItem.recordCount(), 1);
              EXPECT_EQ(t.form->AdoItem.asString(QStringLiteral("ProductNO")), made);
              // The order line's model typed over it goes back.
              t.form->AdoItem.edit();
              t.prompter.expectMessage(QStringLiteral("选取的生产指令单明细行不能修改[型号]！"));
              t.form->AdoItem.setValue(QStringLiteral("ProductNO"), ordered);
              EXPECT_EQ(t.form->AdoItem.asString(QStringLiteral("ProductNO")), made);
              t.form->AdoItem.setValue(QStringLiteral("EmployeeName"), QStringLiteral("王一"));
              t.form->AdoItem.post();
          },
          1 },
        { "Ctrl+R of a stored output line",
          [](LineModel& t, const QString& made, const QString&) {
              t.storedOutput(made);
              t.openForm<production::TfrmOutput>();
              ASSERT_TRUE(t.form->AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("P1")));
              ASSERT_TRUE(t.form->runTool(QStringLiteral("bbEdit")));
              t.form->AdoItem.first();
              ASSERT_TRUE(t.form->runTool(QStringLiteral("bbRedo")));
              ASSERT_EQ(t.form->AdoItem.recordCount(), 2);
          },
          2 },
    };
    for (const History& h : histories)
        for (const PickForm& f : forms) {
            SCOPED_TRACE(std::string(h.name) + " / " + f.name);
            afresh();
            h.apply(*this);
            const QMap<int, double> produced = testsupport::NetProduction(conn());
            openForm<production::TfrmOutput>();
            f.take(*this, QString::fromUtf8(h.made), QString::fromUtf8(h.ordered));
            EXPECT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Item WHERE MakeID = :m AND ProductNO = :n"),
                            { { QStringLiteral("m"), production }, { QStringLiteral("n"), QString::fromUtf8(h.made) } }),
                      f.lines);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Item")), f.lines);
            expectSizesAddUp(QStringLiteral("Output_Item"));
            EXPECT_EQ(testsupport::RowsNamingMissingSources(conn()), QStringList());
            EXPECT_EQ(testsupport::OpenSizesOffTheirQuantity(conn()), QStringList());
            EXPECT_EQ(testsupport::NetProduction(conn()), produced);
            form.reset();
        }
}

// A stored output line of A100 whose production line reads B200 since (it
// was changed with 订单必须审核 on): Ctrl+R copies it with the production
// line's model, as the cell would put it back, and the bill saves without
// a word to the clerk; the stored line keeps what it recorded.
TEST_F(LineModel, ACtrlRCopyTakesTheModelItsProductionLineReadsNow)
{
    afresh();
    storedOutput(QStringLiteral("A100"));
    setModel(QStringLiteral("Make_Item"), QStringLiteral("ID"), production, QStringLiteral("B200"), b200);
    const QMap<int, double> produced = testsupport::NetProduction(conn());
    openForm<production::TfrmOutput>();
    ASSERT_TRUE(form->AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("P1")));
    ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
    form->AdoItem.first();
    ASSERT_TRUE(form->runTool(QStringLiteral("bbRedo")));
    ASSERT_EQ(form->AdoItem.recordCount(), 2);
    EXPECT_EQ(form->AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("B200"));
    EXPECT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompter.pending(), 0);
    for (const char* model : { "A100", "B200" })
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Item WHERE MakeID = :m AND ProductNO = :n"),
                        { { QStringLiteral("m"), production }, { QStringLiteral("n"), QLatin1String(model) } }),
                  1)
            << model;
    expectSizesAddUp(QStringLiteral("Output_Item"));
    EXPECT_EQ(testsupport::RowsNamingMissingSources(conn()), QStringList());
    EXPECT_EQ(testsupport::OpenSizesOffTheirQuantity(conn()), QStringList());
    EXPECT_EQ(testsupport::NetProduction(conn()), produced);
    EXPECT_EQ(testsupport::LinesWhoseProductAndModelDisagree(conn()), QStringList());
}

} // namespace
