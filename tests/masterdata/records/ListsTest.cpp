// The small lists: the lookup lists with their type tree, depots, workshops
// and supplier types.
#include "masterdata/Lists.h"
#include "masterdata/MasterFixture.h"

using masterdata::TfrmBaseInfo;
using masterdata::TfrmDepot;
using masterdata::TfrmWorkshop;

namespace {

// T_System holds both levels of the lists: a row of SystemType 基础类型 names a list, and a row whose
// SystemType is that name is one of its items.
class Lists : public mastertest::MasterFixture {
protected:
    // The installation's first lists are left out: each test brings its own.
    void SetUp() override
    {
        // The base set-up runs first, because rows it put in after the delete would survive it.
        MasterFixture::SetUp();
        db.conn().exec(QStringLiteral("DELETE FROM T_System"));
    }
    void item(const QString& type, const QString& no, const QString& name, const QString& memo = {})
    {
        db.conn().exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName, Memo) VALUES (:t, :n, :m, :o)"),
                       { { QStringLiteral("t"), type }, { QStringLiteral("n"), no }, { QStringLiteral("m"), name },
                         { QStringLiteral("o"), memo } });
    }
    // Reads the children of the first root. value(0) yields an empty node when there is no root,
    // so the result is then an empty list. A text's position in the result is also the second step
    // of the path selectNode takes.
    QStringList nodeTexts(const TfrmBaseInfo& f)
    {
        QStringList out;
        for (const framework::SideNode& n : f.treeNodes.value(0).children)
            out << n.text;
        return out;
    }
    // Two lists: 颜色 is plain, 部位名称 carries the memo 扩展, which makes each of its items a list of
    // its own. Such a list's items are stored under the joined name, as 头皮 is under 部位名称-鞋面. The
    // colours go in as 2 then 1, so a list in insertion order would fail the order check.
    void fillLists()
    {
        item(QStringLiteral("基础类型"), QStringLiteral("01"), QStringLiteral("颜色"));
        item(QStringLiteral("基础类型"), QStringLiteral("02"), QStringLiteral("部位名称"), QStringLiteral("扩展"));
        item(QStringLiteral("部位名称"), QStringLiteral("1"), QStringLiteral("鞋面"));
        item(QStringLiteral("部位名称"), QStringLiteral("2"), QStringLiteral("鞋底"));
        item(QStringLiteral("颜色"), QStringLiteral("2"), QStringLiteral("红"));
        item(QStringLiteral("颜色"), QStringLiteral("1"), QStringLiteral("黑"));
        item(QStringLiteral("部位名称-鞋面"), QStringLiteral("1"), QStringLiteral("头皮"));
    }
};

TEST_F(Lists, TheTreeHoldsEveryListAndTheExtendedOnesItems)
{
    fillLists();
    auto f = open<TfrmBaseInfo>();
    ASSERT_EQ(f->treeNodes.size(), 1);
    EXPECT_EQ(f->treeNodes.first().text, QStringLiteral("设置基础资料"));
    const QStringList nodes = nodeTexts(*f);
    // Two lists plus one node for each of the two items of the extended list make 4; the two
    // colours add no nodes.
    EXPECT_EQ(nodes.size(), 4);
    EXPECT_TRUE(nodes.contains(QStringLiteral("部位名称-鞋面")));
    EXPECT_TRUE(nodes.contains(QStringLiteral("部位名称-鞋底")));
    EXPECT_TRUE(nodes.contains(QStringLiteral("颜色")));

    // The node is found by its text, so the test does not depend on the order of the nodes.
    f->selectNode({ 0, int(nodes.indexOf(QStringLiteral("颜色"))) });
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("SystemName")), QStringLiteral("黑")) << "ordered by SystemNO";
    EXPECT_EQ(f->statusText(0), QStringLiteral("  记录数：2"));

    f->selectNode({ 0, int(nodes.indexOf(QStringLiteral("部位名称-鞋面"))) });
    ASSERT_EQ(f->AdoItem.recordCount(), 1);
    f->runTool(QStringLiteral("bbAdd"));
    // A foreign type is set on the new row to show that the save stores the selected node's type
    // instead: the count below reaches 2 only if 包头 joins 头皮 under 部位名称-鞋面.
    f->AdoItem.setValue(QStringLiteral("SystemType"), QStringLiteral("别的"));
    f->AdoItem.setValue(QStringLiteral("SystemNO"), QStringLiteral("2"));
    f->AdoItem.setValue(QStringLiteral("SystemName"), QStringLiteral("包头"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_System WHERE SystemType = '部位名称-鞋面'")), 2);

    // The root: the last list stays shown, nothing can be added or typed.
    f->selectNode({ 0 });
    EXPECT_FALSE(f->toolState(QStringLiteral("bbAdd")).enabled);
    EXPECT_TRUE(f->gridReadOnly());
    // The two rows are 头皮 and the 包头 just saved, still there from the list selected before the
    // root.
    EXPECT_EQ(f->AdoItem.recordCount(), 2);
    // Going back to a list node lifts the lock again, so the lock belongs to the node and not to
    // the window.
    f->selectNode({ 0, 0 });
    EXPECT_TRUE(f->toolState(QStringLiteral("bbAdd")).enabled);
    EXPECT_FALSE(f->gridReadOnly());
}

TEST_F(Lists, ARefusedRightOneStaysRefusedAfterNodeClicks)
{
    fillLists();
    // The first place of the rights string is 0, which withholds right one.
    auto f = open<TfrmBaseInfo>(QStringLiteral("011111"));
    // The path goes from a list to the root and on to another list. A list node normally switches
    // adding back on, and that must not override the missing right.
    for (const QList<int>& path : { QList<int>{ 0, 1 }, QList<int>{ 0 }, QList<int>{ 0, 2 } }) {
        f->selectNode(path);
        EXPECT_FALSE(f->toolState(QStringLiteral("bbAdd")).enabled);
        EXPECT_TRUE(f->gridReadOnly());
    }
}

TEST_F(Lists, WithoutListTypesOnlyTheRootAndAnEmptyReadOnlyGrid)
{
    // An item whose list has no 基础类型 row makes no node, so the tree stays empty although the table
    // is not.
    item(QStringLiteral("颜色"), QStringLiteral("1"), QStringLiteral("黑"));
    auto f = open<TfrmBaseInfo>();
    EXPECT_TRUE(nodeTexts(*f).isEmpty());
    EXPECT_EQ(f->AdoItem.recordCount(), 0);
    EXPECT_TRUE(f->gridReadOnly());
    EXPECT_FALSE(f->toolState(QStringLiteral("bbAdd")).enabled);
}

TEST_F(Lists, TheDepotTypePickListIsNeverRepeated)
{
    auto f = open<TfrmDepot>();
    // Two refreshes on top of the opening: a pick list that was appended to instead of rebuilt
    // would show its two entries several times.
    f->runTool(QStringLiteral("bbRefresh"));
    f->runTool(QStringLiteral("bbRefresh"));
    EXPECT_EQ(f->AdoItem.field(QStringLiteral("DepotType")).pickList,
              (QStringList{ QStringLiteral("材料仓库"), QStringLiteral("成品仓库") }));
    f->runTool(QStringLiteral("bbAdd"));
    f->AdoItem.setValue(QStringLiteral("DepotNO"), QStringLiteral("01"));
    f->AdoItem.setValue(QStringLiteral("DepotType"), QStringLiteral("成品仓库"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT DepotType FROM Depot")).toString(), QStringLiteral("成品仓库"));

    // DepotNO is the key: a second 01 fails the save and writes nothing.
    f->runTool(QStringLiteral("bbAdd"));
    f->AdoItem.setValue(QStringLiteral("DepotNO"), QStringLiteral("01"));
    f->AdoItem.setValue(QStringLiteral("DepotType"), QStringLiteral("材料仓库"));
    prompter.expectMessage(QString());
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Depot")), 1);
}

// A depot's type is one of the two the bills choose their depots by: the
// save refuses any other type it would write - typed, left empty, or stored
// before and kept on a row changed now - naming the column, writes nothing
// and stands on that row; a row stored so and left alone stops no save.
TEST_F(Lists, TheSaveRefusesADepotTypeOutsideItsList)
{
    // Two cases share this refusal, since in both the type about to be written is 仓库: typed on a
    // new depot, or kept on the stored one.
    const QString otherType = QStringLiteral("[仓库类型]只能是“材料仓库”或“成品仓库”，不能是“仓库”，请重新选择！");
    const struct {
        const char* name;
        const char* depotNO;   // the row changed: a new one 01, or the stored 09 (type 仓库)
        const char* type;      // the type it is given; nullptr: left as it is
        QString refusal;       // empty: saved
    } cases[] = {
        { "a new depot of another type", "01", "仓库", otherType },
        { "a new depot of no type", "01", nullptr, QStringLiteral("[仓库类型]不能为空，只能是“材料仓库”或“成品仓库”，请选择！") },
        { "the stored depot renamed, its old type kept", "09", nullptr, otherType },
        { "the stored depot given a type of the list", "09", "材料仓库", {} },
        { "a new depot of the list beside the stored one", "01", "成品仓库", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is reset before the window opens, so each case loads just the stored depot 09
        // with its old type.
        db.conn().exec(QStringLiteral("DELETE FROM Depot"));
        db.conn().exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('09', '旧仓', '仓库')"));
        auto f = open<TfrmDepot>();
        const bool added = QLatin1String(c.depotNO) == QLatin1String("01");
        if (added) {
            f->runTool(QStringLiteral("bbAdd"));
            f->AdoItem.setValue(QStringLiteral("DepotNO"), QStringLiteral("01"));
            f->AdoItem.setValue(QStringLiteral("Depot"), QStringLiteral("新仓"));
        } else {
            ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("DepotNO"), QStringLiteral("09")));
            f->AdoItem.edit();
            f->AdoItem.setValue(QStringLiteral("Depot"), QStringLiteral("改名仓"));
        }
        // Without a type a new row stays empty and the stored row keeps 仓库, which gives the two
        // nullptr cases their different refusals.
        if (c.type)
            f->AdoItem.setValue(QStringLiteral("DepotType"), QString::fromUtf8(c.type));
        // The edit is posted to the dataset and the cursor sent to the first row before saving.
        // With two rows in the window the save therefore has to return to the refused row by
        // itself, which the last check looks at.
        f->AdoItem.post();
        f->AdoItem.first();
        const bool refused = !c.refusal.isEmpty();
        if (refused)
            prompter.expectMessage(c.refusal);
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        // Two rows are left only when a new depot was saved beside 09. A refused new one and a
        // changed 09 both leave one.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Depot")), added && !refused ? 2 : 1);
        // The stored row must be untouched after a refusal and when a new depot was added beside
        // it. Only the accepted change of 09 itself turns this to 0, as it then has a new name and
        // type.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Depot WHERE Depot = '旧仓' AND DepotType = '仓库'")),
                  refused || added ? 1 : 0);
        if (refused) {
            EXPECT_TRUE(f->AdoItem.hasPendingUpdates()) << "the edits stay in the window";
            EXPECT_EQ(f->AdoItem.asString(QStringLiteral("DepotNO")), QLatin1String(c.depotNO)) << "on the refused row";
        }
    }
}

TEST_F(Lists, WorkshopsAreListedBySectionThenNumber)
{
    // The rows go in unsorted, and the numbers are chosen so that sorting by number alone would
    // begin with A1 of section 2 instead of A2 of section 1.
    const struct {
        int section;
        const char* no;
    } rows[] = { { 2, "B1" }, { 1, "C1" }, { 2, "A1" }, { 1, "A2" } };
    for (const auto& r : rows)
        db.conn().exec(QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName) VALUES (:s, :n, 'x')"),
                       { { QStringLiteral("s"), r.section }, { QStringLiteral("n"), QLatin1String(r.no) } });
    auto f = open<TfrmWorkshop>();
    QStringList order;
    for (f->AdoItem.first(); !f->AdoItem.eof(); f->AdoItem.next())
        order << f->AdoItem.asString(QStringLiteral("WShopNO"));
    EXPECT_EQ(order, (QStringList{ QStringLiteral("A2"), QStringLiteral("C1"), QStringLiteral("A1"), QStringLiteral("B1") }));
    // The ID column is part of the dataset but must not be shown to the user.
    EXPECT_FALSE(f->AdoItem.field(QStringLiteral("ID")).visible);
}

} // namespace
