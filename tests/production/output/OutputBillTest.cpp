// The output bill as a workshop clerk uses it: production lines picked per
// press kind and process, the reject rate and labour price, the save checks,
// and the audit that puts the bill's piece-work into the wage database.

#include "OutputFixture.h"
#include "production/OutputPickers.h"

namespace {

using outputtest::PieceRow;
using production::TfrmGetOrder3;
using production::TfrmOutput;
using production::TfrmOutputPicker;

class OutputBill : public outputtest::OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        line = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"),
                          { { L1, 45, { { "Size38", 15 }, { "Size39", 20 }, { "Size40", 10 } } } })
                   .first();
        conn().exec(QStringLiteral("UPDATE Make_Master SET MakeType = '大压机'"));
    }

public:
    static void choose(TfrmGetOrder3& p, const QString& press, const QString& process)
    {
        p.setFilterText(QLatin1String(TfrmOutputPicker::PressFilter), press);
        p.filterEdited(QLatin1String(TfrmOutputPicker::PressFilter));
        p.setFilterText(QLatin1String(TfrmOutputPicker::ProcessFilter), process);
    }

    // What TfrmGetOrder3 offers per production line for the process.
    QMap<int, double> offered(const QString& process)
    {
        TfrmGetOrder3 p(dm());
        choose(p, QStringLiteral("大压机"), process);
        p.find();
        QMap<int, double> out;
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
            out[p.AdoGetData.asInt(QStringLiteral("MakeID"))] = p.AdoGetData.asFloat(QStringLiteral("SQty"));
        return out;
    }

    // A new bill with every open production line picked for 压机 on the big press.
    void newBillPickingAll()
    {
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        pickAll(QStringLiteral("压机"));
    }

    // Every open production line picked for the process on the big press;
    // said: the message the pick then shows, when it shows one.
    void pickAll(const QString& process, const QString& said = {})
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [process](core::DialogForm& dlg) {
            auto& p = dynamic_cast<TfrmGetOrder3&>(dlg);
            choose(p, QStringLiteral("大压机"), process);
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                p.DBGridEh1DblClick();
            return true;
        });
        if (!said.isEmpty())
            prompter.expectMessage(said);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbGet")));
    }

    // The production line made 40 = 38:10 39:20 40:10, as its order line L1.
    void lineOfForty()
    {
        conn().exec(QStringLiteral("UPDATE Make_Item SET Qty = 40, Size38 = 10 WHERE ID = :i"), { { QStringLiteral("i"), line } });
    }

    // The output lines of a process, {Qty, Size38, Size39, Size40} summed.
    QList<double> output(const QString& process)
    {
        const QVariantMap r = conn()
                                  .rows(QStringLiteral("SELECT SUM(Qty) AS q, SUM(Size38) AS s38, SUM(Size39) AS s39, SUM(Size40) AS s40"
                                                       " FROM Output_Item WHERE ProcessName = :p"),
                                        { { QStringLiteral("p"), process } })
                                  .front();
        QList<double> v;
        for (const char* f : { "q", "s38", "s39", "s40" })
            for (auto it = r.cbegin(); it != r.cend(); ++it)
                if (it.key().compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
                    v << it.value().toDouble();
        return v;
    }

    // What the production line (40 = 10/20/10) has open for the process.
    QList<double> openFor(const QString& process)
    {
        QList<double> open{ 40, 10, 20, 10 };
        const QList<double> done = output(process);
        for (int i = 0; i < open.size() && i < done.size(); ++i)
            open[i] -= done.at(i);
        return open;
    }

    void editLine(int row, const char* field, const QVariant& value)
    {
        form->AdoItem.setRecNo(row);
        form->AdoItem.edit();
        form->AdoItem.setValue(QLatin1String(field), value);
        form->AdoItem.post();
    }

    int line = 0;
};

TEST_F(OutputBill, PressKindOffersItsProcesses)
{
    TfrmGetOrder3 p(dm());
    EXPECT_EQ(p.filterText(QLatin1String(TfrmOutputPicker::PressFilter)), QStringLiteral("小压机"));
    choose(p, QStringLiteral("大压机"), {});
    EXPECT_EQ(production::TfrmOutputPicker::ProcessFilter, std::string_view("cbProcess"));
    EXPECT_EQ(framework::findFilter(p.filters, QLatin1String(TfrmOutputPicker::ProcessFilter))->items,
              (QStringList{ QStringLiteral("出片"), QStringLiteral("压机") }));
    p.setFilterText(QLatin1String(TfrmOutputPicker::PressFilter), QStringLiteral("小压机"));
    p.filterEdited(QLatin1String(TfrmOutputPicker::PressFilter));
    EXPECT_EQ(framework::findFilter(p.filters, QLatin1String(TfrmOutputPicker::ProcessFilter))->items, QStringList{ QStringLiteral("压机") });
    // The small press offers nothing of a big-press order.
    p.find();
    EXPECT_EQ(p.AdoGetData.recordCount(), 0);
}

// 45 pairs on the big press, 10 % rejects at a labour price of 0.5: 40.5
// pieces earning 20.25, and one piece-work row per audit.
TEST_F(OutputBill, PickedPricedSavedAndAudited)
{
    EXPECT_EQ(offered(QStringLiteral("压机")), (QMap<int, double>{ { line, 45 } }));
    TfrmOutput& f = openForm<TfrmOutput>();
    newBillPickingAll();
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    f.AdoItem.first();
    EXPECT_EQ(f.AdoItem.asFloat(QStringLiteral("Qty")), 45);
    EXPECT_EQ(f.AdoItem.asFloat(QStringLiteral("Size39")), 20);
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProcessName")), QStringLiteral("压机"));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Process")), QStringLiteral("大压机"));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProcessID")), QStringLiteral("%1-01").arg(L1));
    EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("MakeID")), line);

    editLine(1, "SpoilRate", 10);
    editLine(1, "EmployeeName", QStringLiteral("王一"));
    EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("EmployeeID")), 1);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("JJQty")), 40.5);

    price("A100", "压机", 0.5);
    price("A100", "出片", 0.3);
    EXPECT_TRUE(f.runTool(QStringLiteral("bbgetMPrice")));   // no mouse range yet: nothing
    EXPECT_EQ(f.AdoItem.asFloat(QStringLiteral("MPrice")), 0);
    f.DBGrid1MouseDown(1);
    f.DBGrid1MouseUp(1);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbgetMPrice")));   // one price of the process: no dialog
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("MPrice")), 0.5);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Money")), 20.25);
    ASSERT_TRUE(save());
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("240305-001"));

    EXPECT_TRUE(offered(QStringLiteral("压机")).isEmpty());
    EXPECT_EQ(offered(QStringLiteral("出片")), (QMap<int, double>{ { line, 45 } }));

    const int outputLine = conn().scalar(QStringLiteral("SELECT ID FROM Output_Item")).toInt();
    const QList<PieceRow> expected = { { outputLine, 1, QStringLiteral("001"), QStringLiteral("王一"),
                                         QStringLiteral("%1-01").arg(L1), QStringLiteral("压机"), 40.5, 0.5 } };
    auto same = [](const QList<PieceRow>& a, const QList<PieceRow>& b) {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (a[i].makeID != b[i].makeID || a[i].employeeID != b[i].employeeID || a[i].employeeNo != b[i].employeeNo
                || a[i].employeeName != b[i].employeeName || a[i].processID != b[i].processID || a[i].processName != b[i].processName
                || qAbs(a[i].qty - b[i].qty) > 1e-9 || qAbs(a[i].price - b[i].price) > 1e-9)
                return false;
        return true;
    };
    audit(true);
    EXPECT_TRUE(same(pieces(), expected));
    const auto rows = conn().rows(QStringLiteral("SELECT WorkDate, CreateDate, Creater, SourceType FROM %1 WHERE MakeID IS NOT NULL")
                                      .arg(wage(QStringLiteral("PieceWorkData"))));
    ASSERT_EQ(rows.size(), 1u);
    const QVariantMap row = rows.front();
    auto col = [&row](const char* name) {
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    EXPECT_EQ(col("WorkDate").toDateTime().date(), QDate(2024, 3, 5));
    EXPECT_EQ(col("CreateDate").toDateTime().date(), QDate(2024, 3, 5));
    EXPECT_EQ(col("Creater").toString(), dm().CurrentUserName);
    EXPECT_EQ(col("SourceType").toInt(), 1);

    audit(false);
    EXPECT_TRUE(same(pieces(), expected));   // kept until the bill is audited again
    audit(true);
    EXPECT_TRUE(same(pieces(), expected));   // replaced, never doubled
    EXPECT_TRUE(ownRowUntouched());
}

// Where the site uses no sizes, an output line lowered and raised again
// takes what its production line (40 = 10/20/10) still has open for the
// line's process, in size order: 压机 30 keeps 10/20/0; with 出片 40 picked
// beside it on the bill (a process of its own), 压机 35 takes 5 of 40
// (10/20/5) and 40 the other 5. After each save the line has open for each
// process sizes that add up to its open quantity, none below 0.
TEST_F(OutputBill, ARaisedPartWhereSizesAreNotUsedTakesWhatItsLineHasOpenForItsProcess)
{
    lineOfForty();
    dm().sys.isNoUseSize = true;
    TfrmOutput& f = openForm<TfrmOutput>();
    newBillPickingAll();
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    editLine(1, "EmployeeName", QStringLiteral("王一"));
    editLine(1, "Qty", 30);
    ASSERT_TRUE(save());
    EXPECT_EQ(output(QStringLiteral("压机")), (QList<double>{ 30, 10, 20, 0 }));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
    pickAll(QStringLiteral("出片"));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("ProcessName"), QStringLiteral("出片")));
    editLine(f.AdoItem.recNo(), "EmployeeName", QStringLiteral("王二"));
    ASSERT_TRUE(save());
    EXPECT_EQ(output(QStringLiteral("出片")), (QList<double>{ 40, 10, 20, 10 }));
    const struct {
        double qty;
        QList<double> stored;
    } raises[] = { { 35, { 35, 10, 20, 5 } }, { 40, { 40, 10, 20, 10 } } };
    for (const auto& r : raises) {
        SCOPED_TRACE(r.qty);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
        ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("ProcessName"), QStringLiteral("压机")));
        editLine(f.AdoItem.recNo(), "Qty", r.qty);
        ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(output(QStringLiteral("压机")), r.stored);
        EXPECT_EQ(output(QStringLiteral("出片")), (QList<double>{ 40, 10, 20, 10 }));
        EXPECT_EQ(openFor(QStringLiteral("压机")), (QList<double>{ 40 - r.qty, 0, 0, 40 - r.qty }));
        expectSizesAddUp(QStringLiteral("Output_Item"));
    }
    EXPECT_EQ(prompter.pending(), 0);
}

// The production line 40 = 10/20/10 output for 压机 as 20/10/0 (30, sizes
// moved): it has 10 open, 38 open below 0. The next pick takes 10 = 0/10/0
// and names 38 as taken beyond; saved, the line has 0 open with 38 at -10
// (the over-output named) and 40 at 10, as the clerk moved them.
TEST_F(OutputBill, APickTakesOnlySizesOpenAboveZeroAndNamesTheOthers)
{
    lineOfForty();
    TfrmOutput& f = openForm<TfrmOutput>();
    newBillPickingAll();
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    editLine(1, "EmployeeName", QStringLiteral("王一"));
    editLine(1, "Size38", 20);
    editLine(1, "Size39", 10);
    editLine(1, "Size40", 0);
    editLine(1, "Qty", 30);
    ASSERT_TRUE(save());
    EXPECT_EQ(openFor(QStringLiteral("压机")), (QList<double>{ 10, -10, 10, 10 }));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    pickAll(QStringLiteral("压机"), QStringLiteral("下列明细的尺码已超出订单数量，超出的尺码未带入，其余尺码按数量从小码取齐，请核对各尺码数量：\n"
                                                  "S240305-01 A100：38码超出10双"));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    QList<double> taken;
    for (const char* col : { "Qty", "Size38", "Size39", "Size40" })
        taken << f.AdoItem.asFloat(QLatin1String(col));
    EXPECT_EQ(taken, (QList<double>{ 10, 0, 10, 0 }));
    editLine(1, "EmployeeName", QStringLiteral("王二"));
    ASSERT_TRUE(save());
    EXPECT_EQ(openFor(QStringLiteral("压机")), (QList<double>{ 0, -10, 0, 10 }));
    expectSizesAddUp(QStringLiteral("Output_Item"));
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(OutputBill, AuditNeedsAUsableWageDatabase)
{
    openForm<TfrmOutput>();
    newBillPickingAll();
    editLine(1, "EmployeeName", QStringLiteral("王二"));
    ASSERT_TRUE(save());
    const QString listNO = form->AdoMaster.asString(QStringLiteral("ListNO"));
    auto state = [&] { return count(QStringLiteral("SELECT COALESCE(State, 0) FROM Output_Master WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } }); };

    // No wage database named: refused before anything is asked or run.
    setWageDatabase(QString());
    openForm<TfrmOutput>();
    prompter.expectMessage(QStringLiteral("\"工资数据库\"设置不正确,请先修正相关设置！"));
    ASSERT_TRUE(form->runTool(QStringLiteral("bbCheckup")));
    EXPECT_EQ(prompter.messages().last().caption, QStringLiteral("信息提示"));
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(pieces().isEmpty());

    // A wage table the statements fail on: the audit is rolled back whole.
    setWageDatabase(hr);
    openForm<TfrmOutput>();
    conn().exec(QStringLiteral("DROP TABLE %1").arg(wage(QStringLiteral("PieceWorkData"))));
    conn().exec(QStringLiteral("CREATE TABLE %1 (MakeID integer, EmployeeID integer)").arg(wage(QStringLiteral("PieceWorkData"))));
    prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok).expectMessage(QString());
    ASSERT_TRUE(form->runTool(QStringLiteral("bbCheckup")));
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1").arg(wage(QStringLiteral("PieceWorkData")))), 0);
}

TEST_F(OutputBill, UnAuditKeepsThePieceWorkUntilTheNextAuditReplacesIt)
{
    openForm<TfrmOutput>();
    newBillPickingAll();
    editLine(1, "EmployeeName", QStringLiteral("王一"));
    ASSERT_TRUE(save());
    audit(true);
    const int outputLine = conn().scalar(QStringLiteral("SELECT ID FROM Output_Item")).toInt();
    auto paid = [this] {
        QList<QPair<int, double>> out;
        for (const PieceRow& r : pieces())
            out << qMakePair(r.makeID, r.qty);
        return out;
    };
    const struct {
        const char* wageDatabase;
        QString name;   // the wage database the un-audit meets
        double corrected;
    } cases[] = {
        { "reachable", hr, 40 },
        { "unreachable", QStringLiteral("QZHR_GONE"), 30 },
    };
    double qty = 45;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wageDatabase);
        dm().HRDatabase = c.name;
        audit(false);
        EXPECT_EQ(count(QStringLiteral("SELECT COALESCE(State, 0) FROM Output_Master")), 0);
        // The workers keep what they were paid for until the bill is audited again.
        EXPECT_EQ(paid(), (QList<QPair<int, double>>{ { outputLine, qty } }));
        dm().HRDatabase = hr;
        ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
        form->AdoItem.setRecNo(1);
        form->AdoItem.edit();
        setQtyWithoutSizes(c.corrected);
        form->AdoItem.post();
        ASSERT_TRUE(save());
        audit(true);
        qty = c.corrected;
        // The corrected figure takes the place of the old one, never beside it.
        EXPECT_EQ(paid(), (QList<QPair<int, double>>{ { outputLine, qty } }));
    }
    EXPECT_TRUE(ownRowUntouched());
}

TEST_F(OutputBill, SaveRefusesIncompleteLines)
{
    struct Case {
        const char* what;
        std::function<void(OutputBill&)> change;
        const char* message;
    };
    const Case cases[] = {
        { "no worker", [](OutputBill&) {}, "[生产人]输入有误，与工资系统中的资料没有对应，请先修正！" },
        { "no quantity", [](OutputBill& t) { t.editLine(1, "EmployeeName", QStringLiteral("王一")); t.editLine(1, "Qty", 0); },
          "[产量]不能为零，请先输入！" },
        { "no process", [](OutputBill& t) { t.editLine(1, "EmployeeName", QStringLiteral("王一")); t.editLine(1, "ProcessName", QString()); },
          "[工序]不能为空，请先输入！" },
        { "sizes disagree",
          [](OutputBill& t) {
              t.editLine(1, "EmployeeName", QStringLiteral("王一"));
              t.form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
              t.editLine(1, "Size38", 16);
              t.editLine(1, "Qty", 45);
          },
          "[产量]与各尺码的数量之和不相等，请修正！" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openForm<TfrmOutput>();
        newBillPickingAll();
        c.change(*this);
        prompter.expectMessage(QString::fromUtf8(c.message));
        EXPECT_FALSE(save());
        EXPECT_TRUE(form->editing());
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Output_Item")), 0);
        form->AdoItem.cancelUpdates();
        form->AdoMaster.cancel();
        form.reset();
    }
    // A negative quantity passes, and so do its pieces.
    openForm<TfrmOutput>();
    newBillPickingAll();
    editLine(1, "EmployeeName", QStringLiteral("王一"));
    editLine(1, "Qty", -4);
    EXPECT_EQ(form->AdoItem.asFloat(QStringLiteral("JJQty")), -4);
}

TEST_F(OutputBill, GridShortcutsWorkOnTheMouseRange)
{
    TfrmOutput& f = openForm<TfrmOutput>();
    newBillPickingAll();
    editLine(1, "EmployeeName", QStringLiteral("王二"));
    editLine(1, "SpoilRate", 20);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbRedo")));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbRedo")));
    ASSERT_EQ(f.AdoItem.recordCount(), 3);
    for (int row = 1; row <= 3; ++row) {
        f.AdoItem.setRecNo(row);
        EXPECT_EQ(f.AdoItem.asFloat(QStringLiteral("JJQty")), 36) << row;
        EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("MakeID")), line) << row;
    }
    editLine(2, "EmployeeName", QStringLiteral("李三"));
    editLine(3, "EmployeeName", QStringLiteral("王一"));
    f.DBGrid1MouseDown(2);
    f.DBGrid1MouseUp(1);   // dragged upwards: rows 1 to 2
    ASSERT_TRUE(f.runTool(QStringLiteral("bbTheSame")));
    QList<int> workers;
    for (int row = 1; row <= 3; ++row) {
        f.AdoItem.setRecNo(row);
        workers << f.AdoItem.asInt(QStringLiteral("EmployeeID"));
    }
    EXPECT_EQ(workers, (QList<int>{ 2, 2, 1 }));
}

// A one-worker bill's 生产人: a name or number the wage database holds fills
// the worker; text that names no working employee leaves the bill with the
// worker it had, none included.
TEST_F(OutputBill, OneWorkerTextThatNamesNoEmployeeLeavesTheWorkerItHad)
{
    dm().sys.isUseOM_EName = true;
    TfrmOutput& f = openForm<TfrmOutput>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    struct Typed {
        const char* text;
        const char* name;
        int id;
    };
    const Typed typed[] = {
        { "zz", "", 0 }, { "王一", "王一", 1 }, { "zz", "王一", 1 }, { "002", "王二", 2 }, { "zz", "王二", 2 },
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        f.AdoMaster.setValue(QStringLiteral("EmployeeName"), QString::fromUtf8(t.text));
        EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("EmployeeName")), QString::fromUtf8(t.name));
        EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("EmployeeID")), t.id);
    }
}

// A stored line of 王一: text in its 生产人 that names no working employee,
// or a chooser the clerk closes, leaves the line with the worker it had (as
// read, or as the last lookup filled it), and the save stores it so; an
// emptied cell empties the worker, another employee is taken.
TEST_F(OutputBill, LineTextThatNamesNoEmployeeLeavesTheWorkerItHad)
{
    openForm<TfrmOutput>();
    newBillPickingAll();
    editLine(1, "EmployeeName", QStringLiteral("王一"));
    ASSERT_TRUE(save());
    struct Case {
        const char* what;
        std::vector<const char*> typed;   // in turn
        int id;
        const char* name;
    };
    const Case cases[] = {
        { "unknown text", { "zz" }, 1, "王一" },
        { "a chooser closed", { "王" }, 1, "王一" },
        { "another worker", { "002" }, 2, "王二" },
        { "another worker, then unknown text", { "王二", "zz" }, 2, "王二" },
        { "emptied", { "" }, 0, "" },
        { "emptied, then unknown text", { "", "zz" }, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn().exec(QStringLiteral("UPDATE Output_Item SET EmployeeID = 1, EmployeeName = :n"), { { QStringLiteral("n"), QStringLiteral("王一") } });
        TfrmOutput& f = openForm<TfrmOutput>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
        for (const char* text : c.typed) {
            if (QString::fromUtf8(text) == QStringLiteral("王"))   // 王一 and 王二: the chooser, closed
                prompter.expectDialog(QStringLiteral("GetEmployee"), [](core::DialogForm&) { return false; });
            editLine(1, "EmployeeName", QString::fromUtf8(text));
        }
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("EmployeeID")), c.id);
        EXPECT_EQ(f.AdoItem.asString(QStringLiteral("EmployeeName")).toStdString(), c.name);
        if (c.id == 0) {
            // A line without a worker is not saved.
            prompter.expectMessage(QStringLiteral("[生产人]输入有误，与工资系统中的资料没有对应，请先修正！"));
            EXPECT_FALSE(save());
            f.AdoItem.cancelUpdates();
            f.AdoMaster.cancel();
            continue;
        }
        ASSERT_TRUE(save());
        EXPECT_EQ(count(QStringLiteral("SELECT EmployeeID FROM Output_Item")), c.id);
        EXPECT_EQ(conn().scalar(QStringLiteral("SELECT EmployeeName FROM Output_Item")).toString().toStdString(), c.name);
    }
}

} // namespace
