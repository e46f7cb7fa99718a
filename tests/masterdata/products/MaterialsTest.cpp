// Materials: the code proposed per category, the checks before a material is
// written (the rate pair among them), the key given inside the write, and the
// delete guard over the tables that use a material.
#include "masterdata/MasterFixture.h"
#include "masterdata/Materials.h"
#include "masterdata/Parties.h"

using masterdata::TfrmGoods;


namespace {

// Two categories, 01 and 0101 below it, are stored before a test opens its window, because the
// category tree is expected to hold them from the start. Tests insert materials straight through
// SQL, act through the window's tool names and read the result back from the tables. The prompter
// holds the messages a test awaits; pending() at 0 means that they were shown.
class Materials : public mastertest::MasterFixture {
protected:
    // The number serves as the name too. The id returned is the highest TypeID, which is the new
    // row's as long as ids rise and nothing else inserts in between.
    int addType(const QString& no, int parent)
    {
        db.conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES (:n, :n, :p)"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("p"), parent } });
        return db.conn().scalar(QStringLiteral("SELECT MAX(TypeID) FROM GoodsType")).toInt();
    }
    // Written past the window, so neither its checks nor its key assignment take part: the test
    // picks key, code and category itself.
    void addGoods(int no, const QString& code, int typeId, const QString& name)
    {
        db.conn().exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, Recoll) "
                                      "VALUES (:g, :c, :m, :t, '米', 'X')"),
                       { { QStringLiteral("g"), no }, { QStringLiteral("c"), code }, { QStringLiteral("m"), name },
                         { QStringLiteral("t"), typeId } });
    }
    int top = 0, sub = 0;
    void SetUp() override
    {
        MasterFixture::SetUp();
        top = addType(QStringLiteral("01"), 0);
        sub = addType(QStringLiteral("0101"), top);
    }
};

TEST_F(Materials, NewCodesFollowTheCategorysHighestCode)
{
    // The window is opened before the materials are inserted, so the codes expected below must
    // come from what the table holds at the call, not from the list read on opening.
    auto f = open<TfrmGoods>();
    EXPECT_EQ(f->CurrentTypeID, QString::number(sub)) << "the second node of the tree";
    EXPECT_EQ(f->NextGoodsCode(sub), QString()) << "empty category";
    addGoods(1, QStringLiteral("A09"), sub, QStringLiteral("布"));
    EXPECT_EQ(f->NextGoodsCode(sub), QStringLiteral("A10"));
    addGoods(2, QStringLiteral("A9"), top, QStringLiteral("线"));
    addGoods(3, QStringLiteral("A10"), top, QStringLiteral("扣"));
    // As text '9' is above '1', so A9 outranks the A10 stored beside it, and 9 + 1 gives A10.
    EXPECT_EQ(f->NextGoodsCode(top), QStringLiteral("A10")) << "A9 is the highest in text order";

    // No materials in a top-level category: 新增 says so and adds nothing.
    f->selectNode({ 0 });
    // The tool stays enabled on such a category; the refusal comes as a message when it is run,
    // and the dataset must then still be browsing.
    EXPECT_TRUE(f->toolState(QStringLiteral("bbAdd")).enabled);
    prompter.expectMessage(QStringLiteral("物料要建在子类别下，请先在左边选择一个子类别再新增"));
    f->runTool(QStringLiteral("bbAdd"));
    EXPECT_EQ(f->AdoItem.state(), db::DatasetState::Browse);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Goods")), 3);
    // A path holds child indexes from the top: the first child of the first node is category 0101,
    // whose highest code is A09.
    f->selectNode({ 0, 0 });
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("GoodsNO_BM")), QStringLiteral("A10"));
    // A10 is free within 0101 but taken by material 3 in category 01, so the refusal shows that
    // codes are compared across categories.
    f->AdoItem.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("A10"));
    f->AdoItem.setValue(QStringLiteral("GoodsName"), QStringLiteral("新布"));
    f->AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("米"));
    prompter.expectMessage(QStringLiteral("物料编号已存在，物料编号不能重复！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Goods")), 3);
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(Materials, ChecksInOrderThenTheKeyIsMaxPlusOne)
{
    // Key 41 is the highest one stored, which makes 42 the key expected for the new material.
    addGoods(41, QStringLiteral("B01"), sub, QStringLiteral("旧布"));
    auto f = open<TfrmGoods>();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    struct Step {
        const char* field;
        QVariant value;
        const char* message;   // the refusal after setting the field; nullptr: saved
    };
    // Each step sets the one field the save before it complained about, so the same open row gets
    // one check further every time and the list order is the order of the checks. The name 旧布,
    // already taken, passes unnoticed in the third step because the missing unit is reported
    // first.
    const QList<Step> steps = {
        { "GoodsNO_BM", QStringLiteral(""), "物料编号不能为空！" },
        { "GoodsNO_BM", QStringLiteral("B02"), "物料名称不能为空！" },
        { "GoodsName", QStringLiteral("旧布"), "主单位不能为空！" },
        { "Unit", QStringLiteral("米"), "物料名称已存在，物料名称不能重复！" },
        { "GoodsName", QStringLiteral("新布"), nullptr },
    };
    // The rate pair: one without the other is refused, both empty pass.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.field);
        f->AdoItem.setValue(QLatin1String(s.field), s.value);
        // The pair is tried in the last step, with the other fields already valid and the row not
        // yet saved. A rate of 2.5 without a unit and the unit 码 without a rate are each refused;
        // both are set back to null so that the save below goes through.
        if (QLatin1String(s.field) == QLatin1String("GoodsName") && s.message == nullptr) {
            f->AdoItem.setValue(QStringLiteral("Rate1"), 2.5);
            prompter.expectMessage(QStringLiteral("辅助单位不能为空！"));
            f->runTool(QStringLiteral("bbSave"));
            f->AdoItem.setValue(QStringLiteral("Rate1"), QVariant());
            f->AdoItem.setValue(QStringLiteral("Unit1"), QStringLiteral("码"));
            prompter.expectMessage(QStringLiteral("换算率不能为空！"));
            f->runTool(QStringLiteral("bbSave"));
            f->AdoItem.setValue(QStringLiteral("Unit1"), QVariant());
        }
        if (s.message)
            prompter.expectMessage(QString::fromUtf8(s.message));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
    }
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT GoodsNO FROM Goods WHERE GoodsNO_BM = 'B02'")).toInt(), 42);
    // The test sets no Recoll, so a value here was filled in by the window.
    EXPECT_FALSE(f->AdoItem.asString(QStringLiteral("Recoll")).isEmpty());
    // An unchanged stored material passes its own uniqueness tests.
    f->runTool(QStringLiteral("bbEdit"));
    f->runTool(QStringLiteral("bbSave"));
    // Six is four refusals from the steps plus two from the rate pair.
    EXPECT_EQ(prompter.messages().size(), 6) << "no message for the unchanged material";
}

// The key bills name a material by is never given to another: the newest
// material deleted, the next one stored is keyed past it.
TEST_F(Materials, ADeletedMaterialsKeyIsNeverGivenAgain)
{
    addGoods(41, QStringLiteral("B01"), sub, QStringLiteral("旧布"));
    addGoods(42, QStringLiteral("B02"), sub, QStringLiteral("新布"));
    auto f = open<TfrmGoods>();
    // bbDel works on the current row, so the newest material has to be made current first.
    ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("GoodsNO"), 42));
    prompter.expectMessage(QStringLiteral("真的要删除 \"新布\" 的物料资料吗？"), core::Ok);
    f->runTool(QStringLiteral("bbDel"));
    // With 41 as the highest key left, counting from the table alone would hand out 42 again; the
    // 43 expected below needs a memory of the deleted key.
    ASSERT_EQ(count(QStringLiteral("SELECT MAX(GoodsNO) FROM Goods")), 41);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    f->AdoItem.setValue(QStringLiteral("GoodsName"), QStringLiteral("帆布"));
    f->AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("米"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT GoodsNO FROM Goods WHERE GoodsName = '帆布'")), 43);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Goods WHERE GoodsNO = 42")), 0);
}

TEST_F(Materials, DeleteGuardLooksAtEveryTableThatUsesAMaterial)
{
    struct Use {
        const char* insert;
        const char* phrase;
    };
    // Each row uses material 7 in one table. The GoodsOutTW_Item row has it in GoodsNO1, with 1 in
    // GoodsNO, so the guard must look at that second column as well.
    const QList<Use> uses = {
        { "INSERT INTO GoodsIN_Item (ListNO, GoodsNO) VALUES ('L', 7)", " 在入库单中已经使用" },
        { "INSERT INTO GoodsOut_Item (ListNO, GoodsNO) VALUES ('L', 7)", " 在出库单中已经使用" },
        { "INSERT INTO GoodsOutTW_Item (ListNO, GoodsNO, GoodsNO1) VALUES ('L', 1, 7)", " 在托外出库单中已经使用" },
        { "INSERT INTO GoodsBOM_Item (ListNO, GoodsNO) VALUES ('L', 7)", " 在村料BOM中已经使用，不能删除此物料！" },
        { "INSERT INTO BOM_Item (ListNO, GoodsNO) VALUES ('L', 7)", " 在产品BOM中已经使用" },
        { "INSERT INTO GoodsMove_Item (ListNO, GoodsNO) VALUES ('L', 7)", " 在调拨单中已经使用" },
        { "INSERT INTO GoodsCheck_Item (ListNO, GoodsNO) VALUES ('L', 7)", " 在盘点表中已经使用" },
    };
    addGoods(7, QStringLiteral("C01"), sub, QStringLiteral("皮"));
    auto f = open<TfrmGoods>();
    const int logged = logRows().size();
    for (const Use& u : uses) {
        SCOPED_TRACE(u.insert);
        db.conn().exec(QString::fromUtf8(u.insert));
        // The question comes first and is answered with Ok; the tables are searched after that, so
        // the refusal is the second message.
        prompter.expectMessage(QStringLiteral("真的要删除 \"皮\" 的物料资料吗？"), core::Ok)
            .expectMessage(QStringLiteral("物料 \"皮\"") + QString::fromUtf8(u.phrase));
        f->runTool(QStringLiteral("bbDel"));
        EXPECT_EQ(prompter.pending(), 0);
        // The third word of the statement is the table: "INSERT INTO GoodsIN_Item (..." gives
        // GoodsIN_Item. Emptying it lets the next refusal come from the next table alone.
        const QString table = QString::fromUtf8(u.insert).section(QLatin1Char(' '), 2, 2);
        db.conn().exec(QStringLiteral("DELETE FROM %1").arg(table));
    }
    EXPECT_EQ(logRows().size(), logged) << "nothing logged on refusal";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Goods")), 1);
    // With the tables empty again the same delete goes through, which proves that the refusals
    // came from the inserted rows. A part of the message text is enough to match it.
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok);
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Goods")), 0);
    EXPECT_EQ(logRows().last(), QStringLiteral("物料 \"皮\" 被删除"));
}

} // namespace

// The windows that list the rows of their first category while they are
// created: a user granted every right finds 另存为 and 打印 in reach, as on
// a window that lists its rows when shown.
TEST_F(Materials, EveryRightGrantedLeavesSaveAsAndPrintInReach)
{
    // The supplier window needs a first category to list; the material window has its own from
    // SetUp.
    db.conn().exec(QStringLiteral("INSERT INTO ProvidersType (TypeNO, TypeName) VALUES ('01', '面料')"));
    const auto check = [](const char* window, const framework::ToolForm& opened) {
        SCOPED_TRACE(window);
        for (const char* item : { "bbSaveAs", "bbPrints", "bbPrint", "bbPrintSetup", "bbIsPrintPreview", "bbFind" })
            EXPECT_TRUE(opened.toolState(QLatin1String(item)).enabled) << item;
    };
    // Rights are given as a string of digits, here all 1. What open returns lives until the end of
    // the statement, so the window still exists while check reads its tools.
    check("物料资料", *open<TfrmGoods>(QStringLiteral("111111")));
    check("供应商资料", *open<masterdata::TfrmProviders>(QStringLiteral("111111")));
}
