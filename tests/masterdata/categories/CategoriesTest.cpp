// Product and material categories, one table of cases run over both pairs of
// tables: the tree, the toolbar on the root, adding under the selection, the
// duplicate test, the heir offer, the delete that moves items and children,
// and that delete meeting another workstation's save that names the category.
#include "masterdata/MasterFixture.h"

#include "fixtures/Workstations.h"
#include "framework/FormTypes.h"
#include "masterdata/CategoryForm.h"
#include "masterdata/ChooseType.h"
#include "masterdata/Materials.h"
#include "masterdata/Products.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

using masterdata::TfrmCategory;

namespace {

// Each entry describes one pair of tables, a category table and the items that point into it,
// together with the windows that edit them. The fixtures pick an entry by the test parameter and
// build their SQL from its names, so one test body covers both pairs. The plain tree tests use
// make, categories, items and itemInsert. The two-workstation tests also ready an item window with
// typeNewItem, save it later, and read the result back with newItemType.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<TfrmCategory>(core::TDM&)> make;
    const char* categories;
    const char* items;
    const char* itemInsert;   // an item with :id, :type
    // The item window, a new item typed into category typeId (not saved).
    std::function<std::shared_ptr<framework::TfrmBase1>(core::TDM&, int typeId)> typeNewItem;
    const char* newItemType;  // the category of that item once stored
    const char* noun;         // of the category in the item window's words
    // The module number under which rights are granted for the item window, as Tag() supplies it
    // for the category window.
    int itemModule;
};

// Calls the window events by hand in the order create, show, activate. The result is shared so
// that it converts to the base pointer typeNewItem returns and can be captured in a copyable
// std::function.
template <class Form>
std::shared_ptr<Form> shown(core::TDM& dm)
{
    auto f = std::make_shared<Form>(dm);
    f->FormCreate();
    f->FormShow();
    f->FormActivate();
    return f;
}

// The test parameter is an index into this array: 0 is products, 1 is materials. A further entry
// runs only after its index is added to both INSTANTIATE_TEST_SUITE_P lists below.
const Kind kKinds[] = {
    { "products", [](core::TDM& dm) { return std::make_unique<masterdata::TfrmProductType>(dm); }, "ProductType", "Product",
      "INSERT INTO Product (ID, ProductNO, TypeID) VALUES (:id, 'P', :type)",
      [](core::TDM& dm, int typeId) -> std::shared_ptr<framework::TfrmBase1> {
          auto f = shown<masterdata::TfrmProduct>(dm);
          f->runTool(QStringLiteral("bbAdd"));
          // P9 sets the typed product apart from rows inserted through itemInsert, which carry P,
          // so newItemType finds just this one.
          f->AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("P9"));
          f->AdoItem.setValue(QStringLiteral("TypeID"), typeId);
          return f;
      },
      "SELECT TypeID FROM Product WHERE ProductNO = 'P9'", "产品类别", 602 },
    { "materials", [](core::TDM& dm) { return std::make_unique<masterdata::TfrmGoodsType>(dm); }, "GoodsType", "Goods",
      "INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID) VALUES (:id, 'G', 'G', :type)",
      [](core::TDM& dm, int typeId) -> std::shared_ptr<framework::TfrmBase1> {
          auto f = shown<masterdata::TfrmGoods>(dm);
          f->runTool(QStringLiteral("bbAdd"));
          f->AdoItem.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("N1"));
          // 新布 plays the part of P9 here: rows inserted through itemInsert are named G.
          f->AdoItem.setValue(QStringLiteral("GoodsName"), QStringLiteral("新布"));
          f->AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("米"));
          f->AdoItem.setValue(QStringLiteral("TypeID"), typeId);
          return f;
      },
      "SELECT TypeID FROM Goods WHERE GoodsName = '新布'", "物料类别", 508 },
};

class Categories : public mastertest::MasterFixture, public ::testing::WithParamInterface<int> {
protected:
    // The index is used unchecked, so parameters have to stay within the array.
    const Kind& kind() const { return kKinds[GetParam()]; }
    QString table() const { return QLatin1String(kind().categories); }

    // 10 [01] 男鞋 (items 1, 2) with children 11 [03] 皮鞋 (item 3) and 12 [02] 布鞋,
    // 11 with child 13 [04] 短靴; 20 [05] 女鞋.
    void tree()
    {
        // Numbers and ids run in opposite order among the children of 男鞋: id 11 has number 03, id
        // 12 has 02. A tree sorted by id would therefore fail the tests. Parents stand before
        // their children.
        const struct {
            int id;
            const char* no;
            const char* name;
            int parent;
        } rows[] = { { 10, "01", "男鞋", 0 }, { 11, "03", "皮鞋", 10 }, { 12, "02", "布鞋", 10 }, { 13, "04", "短靴", 11 }, { 20, "05", "女鞋", 0 } };
        for (const auto& r : rows)
            db.conn().exec(QStringLiteral("INSERT INTO %1 (TypeID, TypeNO, TypeName, ParentID) VALUES (:i, :n, :m, :p)").arg(table()),
                           { { QStringLiteral("i"), r.id }, { QStringLiteral("n"), QLatin1String(r.no) },
                             { QStringLiteral("m"), QString::fromUtf8(r.name) }, { QStringLiteral("p"), r.parent } });
        for (auto [id, type] : { std::pair{ 1, 10 }, std::pair{ 2, 10 }, std::pair{ 3, 11 } })
            db.conn().exec(QLatin1String(kind().itemInsert), { { QStringLiteral("id"), id }, { QStringLiteral("type"), type } });
    }
    // The first digit of rights covers adding and editing, the second deleting: 01 leaves just the
    // delete, 10 takes it away.
    std::unique_ptr<TfrmCategory> openForm(const QString& rights = QStringLiteral("11"))
    {
        auto f = kind().make(db.dm);
        // The number comes from the window itself, so the window is made first, and the right is
        // stored before its events run.
        grant(f->Tag(), rights);
        f->FormCreate();
        f->FormShow();
        f->FormActivate();
        return f;
    }
    int itemType(int id)
    {
        // itemInsert puts :id into ID for products but into GoodsNO for materials, so the lookup
        // has to follow suit.
        const QString key = kind().items == QLatin1String("Product") ? QStringLiteral("ID") : QStringLiteral("GoodsNO");
        return db.conn().scalar(QStringLiteral("SELECT TypeID FROM %1 WHERE %2 = :id").arg(QLatin1String(kind().items), key),
                                { { QStringLiteral("id"), id } }).toInt();
    }
    // A category that does not exist also reads as 0, the same as one at the top, because an
    // invalid value converts to 0. Test for its presence separately where that matters.
    int parentOf(int id)
    {
        return db.conn().scalar(QStringLiteral("SELECT ParentID FROM %1 WHERE TypeID = :id").arg(table()), { { QStringLiteral("id"), id } }).toInt();
    }
    // Turns a tree into text by recursion, with children in brackets after their parent and
    // separated by commas. 皮鞋 with its one child becomes [03] 皮鞋([04] 短靴). The list has one entry
    // for each node of the level passed in.
    QStringList texts(const QList<framework::SideNode>& nodes)
    {
        QStringList out;
        for (const framework::SideNode& n : nodes)
            out << n.text + (n.children.isEmpty() ? QString() : QStringLiteral("(") + texts(n.children).join(QLatin1Char(',')) + QStringLiteral(")"));
        return out;
    }
    // Deletes the selected category choosing heir (by name; empty: keep the preselection).
    masterdata::TfrmChooseType deleteSelected(TfrmCategory& f, const QString& heir = {}, const QString& thenMessage = {})
    {
        masterdata::TfrmChooseType seen;
        prompter.expectDialog(QStringLiteral("ChooseType"), [&](core::DialogForm& form) {
            auto& d = dynamic_cast<masterdata::TfrmChooseType&>(form);
            // Copied before the heir is changed below, so the caller sees the offer and the
            // preselection as the dialog opened.
            seen.items = d.items;
            seen.itemIndex = d.itemIndex;
            seen.Edit1 = d.Edit1;
            if (!heir.isEmpty())
                d.itemIndex = int(d.items.indexOf(heir));
            return true;
        });
        // Scripted after the dialog, since the message is expected once the choice has been
        // confirmed.
        if (!thenMessage.isEmpty())
            prompter.expectMessage(thenMessage);
        f.runTool(QStringLiteral("bbDel"));
        return seen;
    }
};

TEST_P(Categories, TheTreeShowsNumberAndNameInNumberOrderFirstCategorySelected)
{
    tree();
    auto f = openForm();
    // The root shows the window's caption. 布鞋 comes before 皮鞋 because 02 sorts before 03, although
    // its id is the higher one.
    EXPECT_EQ(texts(f->treeNodes), QStringList{ f->caption() + QStringLiteral("([01] 男鞋([02] 布鞋,[03] 皮鞋([04] 短靴)),[05] 女鞋)") });
    // A path lists child positions from the top: the first 0 is the root, the second its first
    // child, 男鞋.
    EXPECT_EQ(f->treePath, (QList<int>{ 0, 0 }));
    EXPECT_EQ(f->CurrentTypeID, QStringLiteral("10"));
    EXPECT_EQ(f->AdoType.asString(QStringLiteral("TypeName")), QStringLiteral("男鞋"));
    EXPECT_TRUE(f->toolState(QStringLiteral("bbEdit")).enabled);
}

TEST_P(Categories, TheRootStandsForNoCategory)
{
    tree();
    auto f = openForm();
    // A path of one element is the root. Its type id is 0, which is also the ParentID stored for
    // categories at the top.
    f->selectNode({ 0 });
    EXPECT_EQ(f->CurrentTypeID, QStringLiteral("0"));
    EXPECT_FALSE(f->toolState(QStringLiteral("bbEdit")).enabled);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbDel")).enabled);
    EXPECT_TRUE(f->toolState(QStringLiteral("bbAdd")).enabled);
    f->runTool(QStringLiteral("bbAdd"));
    f->AdoType.setValue(QStringLiteral("TypeNO"), QStringLiteral("A1"));
    f->AdoType.setValue(QStringLiteral("TypeName"), QStringLiteral("童鞋"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT ParentID FROM %1 WHERE TypeNO = 'A1'").arg(table())).toInt(), 0);
    EXPECT_EQ(f->treePath, (QList<int>{ 0, 0 })) << "after a rebuild the first category is selected";
}

TEST_P(Categories, ANewCategoryGoesUnderTheSelectedOne)
{
    tree();
    auto f = openForm();
    f->selectNode({ 0, 0, 1 });   // [03] 皮鞋
    EXPECT_EQ(f->CurrentTypeID, QStringLiteral("11"));
    f->runTool(QStringLiteral("bbAdd"));
    // While a new category is being typed the tree is locked, so the selected parent cannot change
    // before the save.
    EXPECT_FALSE(f->treeEnabled);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbRefresh")).enabled);
    f->AdoType.setValue(QStringLiteral("TypeNO"), QStringLiteral("06"));
    f->AdoType.setValue(QStringLiteral("TypeName"), QStringLiteral("长靴"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT ParentID FROM %1 WHERE TypeNO = '06'").arg(table())).toInt(), 11);
    EXPECT_TRUE(f->treeEnabled);
    EXPECT_TRUE(logRows().isEmpty()) << "adding a category is not logged";
}

TEST_P(Categories, SaveChecksInOrder)
{
    tree();
    // A refused save leaves the window editing, a successful one does not. Number and name are
    // tested separately for duplicates: 07/女鞋 fails by its name alone, 05/男鞋 by its number alone.
    // The case 01/男鞋 makes sure that an unchanged record does not collide with itself.
    const struct {
        const char* no;
        const char* name;
        bool editOwn;          // edit [01] 男鞋 instead of adding
        const char* message;   // empty: saved
    } cases[] = {
        { " ", "新", false, "类别编号不能为空！" },
        { "07", " ", false, "类别名称不能为空！" },
        { "0-7", "新", false, "“类别编号”只能由数字或字母构成" },
        { "01", "新", false, "输入的类别已存在，类别的编号及名称都不能重复！" },
        { "07", "女鞋", false, "输入的类别已存在，类别的编号及名称都不能重复！" },
        { "05", "男鞋", true, "输入的类别已存在，类别的编号及名称都不能重复！" },
        { "01", "男鞋", true, "" },
        { " 07 ", "新", false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.no) + "/" + c.name);
        auto f = openForm();
        // A fresh window has the first category selected, so bbEdit opens 男鞋 without any
        // selecting.
        f->runTool(QLatin1String(c.editOwn ? "bbEdit" : "bbAdd"));
        f->AdoType.setValue(QStringLiteral("TypeNO"), QString::fromUtf8(c.no));
        f->AdoType.setValue(QStringLiteral("TypeName"), QString::fromUtf8(c.name));
        if (*c.message)
            prompter.expectMessage(QString::fromUtf8(c.message));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(f->editing(), *c.message != 0);
        // Leaves edit mode after a refused case, so the next window does not start beside an
        // unfinished edit.
        f->runTool(QStringLiteral("bbCancel"));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TypeNO = '07'").arg(table())), 1) << "written trimmed";
    // The five categories of tree() and the one accepted as 07; none of the refused cases wrote a
    // row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table())), 6);
}

TEST_P(Categories, TheHeirOfferLeavesOutTheSubtreeAndPrefersTheParent)
{
    tree();
    // Deleting 11 rules out 11 itself and its child 13. That leaves 10, 12 and 20, listed by
    // number as 01, 02, 05.
    const masterdata::HeirOffer sub = masterdata::OfferHeirs(db.conn(), table(), 11);
    EXPECT_EQ(sub.typeNames, (QStringList{ QStringLiteral("男鞋"), QStringLiteral("布鞋"), QStringLiteral("女鞋") }));
    EXPECT_EQ(sub.preselected, 0) << "the parent 男鞋";
    EXPECT_EQ(sub.deletedName, QStringLiteral("皮鞋"));
    // 10 heads four of the five categories, so 女鞋 is the one candidate left.
    const masterdata::HeirOffer top = masterdata::OfferHeirs(db.conn(), table(), 10);
    EXPECT_EQ(top.typeNames, QStringList{ QStringLiteral("女鞋") });
    EXPECT_EQ(top.preselected, 0) << "no parent: the first";
    const masterdata::HeirOffer leaf = masterdata::OfferHeirs(db.conn(), table(), 13);
    // preselected is a position in typeNames, not a type id, so the name is looked up through it.
    EXPECT_EQ(leaf.typeNames.at(leaf.preselected), QStringLiteral("皮鞋"));
}

TEST_P(Categories, DeletingMovesItsItemsAndDirectChildrenToTheHeir)
{
    tree();
    auto f = openForm();
    f->selectNode({ 0, 0 });   // [01] 男鞋
    const masterdata::TfrmChooseType seen = deleteSelected(*f);
    EXPECT_EQ(seen.Edit1, QStringLiteral("男鞋"));
    EXPECT_EQ(seen.items, QStringList{ QStringLiteral("女鞋") });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TypeID = 10").arg(table())), 0);
    // Only rows that name 10 directly are moved: items 1 and 2, and the categories 11 and 12. Item
    // 3 and category 13 name 11 and travel along with it unchanged.
    EXPECT_EQ(itemType(1), 20);
    EXPECT_EQ(itemType(2), 20);
    EXPECT_EQ(itemType(3), 11) << "items of a sub-category stay with it";
    EXPECT_EQ(parentOf(11), 20);
    EXPECT_EQ(parentOf(12), 20);
    EXPECT_EQ(parentOf(13), 11);
    EXPECT_EQ(logRows(), QStringList{ QStringLiteral("删除 [男鞋]") });
    EXPECT_EQ(texts(f->treeNodes), QStringList{ f->caption() + QStringLiteral("([05] 女鞋([02] 布鞋,[03] 皮鞋([04] 短靴)))") });
}

TEST_P(Categories, CancelledOrFailedDeletesChangeNothing)
{
    tree();
    auto f = openForm();
    // Returning false from the dialog stands for cancelling it.
    prompter.expectDialog(QStringLiteral("ChooseType"), [](core::DialogForm&) { return false; });
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table())), 5);

    // Makes the delete on the category table fail after the dialog was confirmed. Items and
    // children are checked too, because moving them has to be undone along with it.
    failOn(table(), QStringLiteral("DELETE"));
    deleteSelected(*f, {}, QStringLiteral("injected"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table())), 5);
    EXPECT_EQ(itemType(1), 10);
    EXPECT_EQ(parentOf(11), 10);
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_P(Categories, WithoutAnHeirItemsGoToNoCategoryAndChildrenToTheTop)
{
    tree();
    // With 女鞋 gone, all remaining categories lie under 男鞋, so no heir can be offered.
    db.conn().exec(QStringLiteral("DELETE FROM %1 WHERE TypeID = 20").arg(table()));
    auto f = openForm();
    const masterdata::TfrmChooseType seen = deleteSelected(*f);   // [01] 男鞋, nothing left outside its subtree
    EXPECT_TRUE(seen.items.isEmpty());
    // 0 is stored as the category of the items and as the parent of the children, which puts 皮鞋
    // and 布鞋 at the top of the tree.
    EXPECT_EQ(itemType(1), 0);
    EXPECT_EQ(parentOf(11), 0);
    EXPECT_EQ(parentOf(12), 0);
    EXPECT_EQ(texts(f->treeNodes), QStringList{ f->caption() + QStringLiteral("([02] 布鞋,[03] 皮鞋([04] 短靴))") });
}

TEST_P(Categories, AnHeirInsideTheSubtreeIsRefused)
{
    tree();
    // 13 lies under 10 by way of 11. As heir it would become the parent of 11 while 11 is its own
    // parent, a ring cut off from the root. The call is made directly because the dialog does not
    // offer such an heir.
    EXPECT_THROW(masterdata::DeleteCategory(db.dm, { table(), QLatin1String(kind().items) }, 10, 13, QStringLiteral("x")), db::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table())), 5);
}

TEST_P(Categories, RightsSwitchOffAddEditAndDelete)
{
    tree();
    // The refusal reaches the record fields as well as the buttons: without the first right they
    // are read-only.
    auto f = openForm(QStringLiteral("01"));
    EXPECT_FALSE(f->toolState(QStringLiteral("bbAdd")).enabled);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbEdit")).enabled);
    EXPECT_TRUE(f->toolState(QStringLiteral("bbDel")).enabled);
    EXPECT_TRUE(f->recordReadOnly);
    auto g = openForm(QStringLiteral("10"));
    EXPECT_TRUE(g->toolState(QStringLiteral("bbAdd")).enabled);
    EXPECT_FALSE(g->toolState(QStringLiteral("bbDel")).enabled);
}

// An edit of [05] 女鞋, which another workstation deleted or renamed since
// the tree was read, is refused with the row back as read and the tree read
// again, the window browsing: the next new category is stored alone, and
// nothing of the refused edit with it.
TEST_P(Categories, AnEditOfACategoryAnotherWorkstationDeletedOrChangedGoesBackAsRead)
{
    const struct {
        const char* what;
        const char* other;   // the other workstation's statement on TypeID 20
        const char* told;
        const char* tree;    // the tree read again
    } cases[] = {
        { "deleted", "DELETE FROM %1 WHERE TypeID = 20", "要保存的记录已被其他工作站删除，您的修改没有保存。请刷新后重新修改！",
          "([01] 男鞋([02] 布鞋,[03] 皮鞋([04] 短靴)))" },
        { "changed", "UPDATE %1 SET TypeName = '女靴' WHERE TypeID = 20", "要保存的记录已被其他工作站修改，您的修改没有保存。请刷新后重新修改！",
          "([01] 男鞋([02] 布鞋,[03] 皮鞋([04] 短靴)),[05] 女靴)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // tree() inserts fixed ids, so both tables are emptied before the second case builds it
        // again.
        db.conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kind().items)));
        db.conn().exec(QStringLiteral("DELETE FROM %1").arg(table()));
        tree();
        auto f = openForm();
        f->selectNode({ 0, 1 });   // [05] 女鞋
        ASSERT_EQ(f->CurrentTypeID, QStringLiteral("20"));
        f->runTool(QStringLiteral("bbEdit"));
        f->AdoType.setValue(QStringLiteral("TypeName"), QStringLiteral("凉鞋"));
        // Runs on a connection of its own, after the edit has begun and before it is saved, so the
        // window still holds the row as it was read.
        db.tdb.openAnother()->exec(QString::fromUtf8(c.other).arg(table()));

        prompter.expectMessage(QString::fromUtf8(c.told));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_FALSE(f->editing());
        // A pending change left behind here would be sent along with the next save, which the rest
        // of the loop tests.
        EXPECT_FALSE(f->AdoType.hasPendingUpdates());
        EXPECT_TRUE(f->treeEnabled);
        EXPECT_TRUE(f->toolState(QStringLiteral("bbRefresh")).enabled);
        EXPECT_EQ(texts(f->treeNodes), QStringList{ f->caption() + QString::fromUtf8(c.tree) });

        f->selectNode({ 0 });
        f->runTool(QStringLiteral("bbAdd"));
        f->AdoType.setValue(QStringLiteral("TypeNO"), QStringLiteral("06"));
        f->AdoType.setValue(QStringLiteral("TypeName"), QStringLiteral("童鞋"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_FALSE(f->editing());
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TypeNO = '06' AND ParentID = 0").arg(table())), 1);
        // 凉鞋 is the name typed in the refused edit; finding it would mean the edit got through
        // after all.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TypeName = '凉鞋'").arg(table())), 0);
    }
}

// Two workstations, each with a window readied, step at the same moment: a
// save that names category 皮鞋 (11) - a new item into it, a new category
// under it, the delete of 布鞋 (12) handing its items to it - and the delete
// of 皮鞋 handing everything to 女鞋 (20). Whichever goes first, nothing is
// left naming a category that is gone: the save first, the delete moves what
// it stored; the delete first, the save is refused by name and writes
// nothing. The second step waits for the first at the clerk's last moment
// (before 保存, the delete's question answered); on PostgreSQL the first
// then stays uncommitted until the second is seen waiting for it (or is
// done), so the two meet inside their transactions; on SQLite, one writer at
// a time, the first commits before the second goes on.
class CategoryMeetings : public Categories {
protected:
    // Readies a window and returns the step that meets the other
    // workstation: it calls meet() at the clerk's last moment and tells
    // whether the window is still editing afterwards.
    using Step = std::function<bool(const std::function<void()>& meet)>;
    using Side = std::function<Step(testsupport::Workstation&)>;

    // The window is opened and filled in while the side is being readied, so that only the save
    // itself is left for after the meeting point. The step reports true if the record is still
    // being edited.
    Side savingItem(int typeId)
    {
        return [this, typeId](testsupport::Workstation& w) -> Step {
            std::shared_ptr<framework::TfrmBase1> f = kind().typeNewItem(w.dm, typeId);
            return [f](const std::function<void()>& meet) {
                meet();
                f->runTool(QStringLiteral("bbSave"));
                return f->AdoItem.state() != db::DatasetState::Browse;
            };
        };
    }
    Side savingChild(int parentId)
    {
        return [this, parentId](testsupport::Workstation& w) -> Step {
            // Shared ownership is needed because the step is kept in a std::function, which
            // requires a closure that can be copied. release() hands the window over from the
            // unique_ptr.
            std::shared_ptr<TfrmCategory> f(kind().make(w.dm).release());
            f->FormCreate();
            f->FormShow();
            f->FormActivate();
            f->selectNode(f->tree.pathOf(parentId, true));
            f->runTool(QStringLiteral("bbAdd"));
            f->AdoType.setValue(QStringLiteral("TypeNO"), QStringLiteral("09"));
            f->AdoType.setValue(QStringLiteral("TypeName"), QStringLiteral("新类"));
            return [f](const std::function<void()>& meet) {
                meet();
                f->runTool(QStringLiteral("bbSave"));
                return f->editing();
            };
        };
    }
    // The meeting point lies inside the dialog here, because answering it is the last thing the
    // clerk does. By then the heirs have been offered and one is chosen, and the other workstation
    // may still change them before the delete runs.
    Side deleting(int typeId, int heirTypeId)
    {
        return [this, typeId, heirTypeId](testsupport::Workstation& w) -> Step {
            std::shared_ptr<TfrmCategory> f(kind().make(w.dm).release());
            f->FormCreate();
            f->FormShow();
            f->FormActivate();
            f->selectNode(f->tree.pathOf(typeId, true));
            // w is captured by reference, so the step has to run while the workstation lives;
            // meet() does so inside the same callback that received it.
            return [f, &w, heirTypeId](const std::function<void()>& meet) {
                w.prompter.dialog = [&, heirTypeId](core::DialogForm& form) {
                    auto& d = dynamic_cast<masterdata::TfrmChooseType&>(form);
                    // The heir is chosen by its id through itemTypeIds, whose positions match
                    // those of the choices. An id that is not offered gives -1, which is no
                    // choice.
                    d.itemIndex = int(d.itemTypeIds.indexOf(heirTypeId));
                    meet();
                    return true;
                };
                f->runTool(QStringLiteral("bbDel"));
                return f->editing();
            };
        };
    }

    // Each side writes its own fields, and the test reads them after RunTogether has returned, so
    // they need no lock.
    struct Met {
        QStringList errors;
        QStringList firstTold, secondTold;
        bool secondEditing = false;
    };
    // Runs both sides at once and forces their order with two latches. The second reports that it
    // has reached its last moment, the first then carries out its whole step, and the second goes
    // on after that. Both sides ready their windows before calling release(). The order of the
    // arguments thus decides who goes first.
    Met meet(const Side& first, const Side& second)
    {
        const bool pg = testsupport::testBackend() == db::Backend::PostgreSQL;
        std::latch secondAtMeeting(1), firstStepped(1);
        std::atomic<qint64> secondPid{ 0 };
        std::atomic<bool> secondDone{ false };
        Met met;
        met.errors = testsupport::RunTogether(db, 2, [&](testsupport::Workstation& w, int i, const std::function<void()>& release) {
            db::Connection& c = w.dm.conn();
            if (i == 1) {
                // Set on every way out, exceptions included, so that the first side does not keep
                // looking for a lock wait that will not come.
                framework::ScopeExit done([&] { secondDone = true; });
                bool arrived = false;
                // If the second side fails before its meeting point, the first would wait for it
                // for good. The flag keeps the latch from being counted down twice, which
                // std::latch does not allow.
                framework::ScopeExit unblock([&] {
                    if (!arrived)
                        secondAtMeeting.count_down();
                });
                const Step step = second(w);
                // The server process is asked for now, as this connection cannot answer once it is
                // blocked. The first side uses the number to find it in pg_locks.
                if (pg)
                    secondPid = c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
                release();
                met.secondEditing = step([&] {
                    arrived = true;
                    secondAtMeeting.count_down();
                    firstStepped.wait();
                });
                met.secondTold = w.prompter.texts;
                return;
            }
            bool stepped = false;
            // The mirror image of the guard above: a failure of the first side before or during
            // its step still lets the second one go on.
            framework::ScopeExit unblock([&] {
                if (!stepped)
                    firstStepped.count_down();
            });
            const Step step = first(w);
            release();
            secondAtMeeting.wait();
            // The outer transaction keeps the step's changes uncommitted after the step has
            // returned, so the second side can run into them.
            db::Transaction tx(c);
            // The first side has nobody to wait for, so its meeting point does nothing.
            step([] {});
            // SQLite admits one writer at a time, so the commit has to come before the latch
            // opens; otherwise the second side could not write.
            if (!pg)
                tx.commit();
            stepped = true;
            firstStepped.count_down();
            // A bound against a hang only: the second is seen waiting (or
            // done) long before it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // A lock that is not granted to the second's process shows that it is blocked. The
            // loop ends then, or when that side is done, or at the time limit. On SQLite it ends
            // at the first test.
            while (pg && !secondDone && std::chrono::steady_clock::now() < until
                   && c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE pid = :p AND NOT granted"),
                               { { QStringLiteral("p"), secondPid.load() } })
                              .toInt()
                          == 0)
                std::this_thread::yield();
            // Frees the second side, which now goes on and sees what the first has stored.
            if (pg)
                tx.commit();
            met.firstTold = w.prompter.texts;
        });
        return met;
    }

    // Rows naming a category the table no longer holds.
    int orphans()
    {
        // 0 stands for no category and is left out in both counts. The first looks at the items,
        // the second at the parents of categories within the same table.
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TypeID <> 0 AND TypeID NOT IN (SELECT TypeID FROM %2)")
                         .arg(QLatin1String(kind().items), table()))
            + count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ParentID <> 0 AND ParentID NOT IN (SELECT TypeID FROM %1)").arg(table()));
    }
};

TEST_P(CategoryMeetings, ASaveNamingACategoryAndItsDeleteMeetInEitherOrder)
{
    // Rights for both windows are needed, as the saver may work in the item window while the
    // deleter uses the category window.
    grant(kind().make(db.dm)->Tag(), QStringLiteral("11"));
    grant(kind().itemModule, QStringLiteral("11"));
    const QString itemKey = kind().items == QLatin1String("Product") ? QStringLiteral("ID") : QStringLiteral("GoodsNO");
    // The savers store an item in 11, a category under 11, or hand the items of 12 to 11. In the
    // third case item 900 starts in 12 and goes to 11, then to 20 when the other delete follows.
    // If 11 is deleted first, the refused delete leaves it in 12.
    const struct {
        const char* what;
        Side saver;
        QString stored;           // where the saver's row stands
        QString told;             // the saver's refusal when the delete went first
        bool keptTyping;          // the saver's window still holds what was typed then
        int whenDeletedFirst;     // the stored row's category then (0: none stored)
    } cases[] = {
        { "a new item", savingItem(11), QString::fromUtf8(kind().newItemType),
          QStringLiteral("%1“皮鞋”已被删除，请重新选择%1！").arg(QString::fromUtf8(kind().noun)), true, 0 },
        { "a new category", savingChild(11), QStringLiteral("SELECT ParentID FROM %1 WHERE TypeNO = '09'").arg(table()),
          QStringLiteral("上级类别“皮鞋”已被删除，请取消后刷新，在其他类别下新增！"), true, 0 },
        { "the delete of another category", deleting(12, 11),
          QStringLiteral("SELECT TypeID FROM %1 WHERE %2 = 900").arg(QLatin1String(kind().items), itemKey),
          QStringLiteral("要移入的类别已被删除，请刷新后重新删除！"), false, 12 },
    };
    for (const auto& c : cases) {
        for (const bool saveFirst : { true, false }) {
            SCOPED_TRACE(std::string(c.what) + (saveFirst ? ", saved first" : ", deleted first"));
            db.conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kind().items)));
            db.conn().exec(QStringLiteral("DELETE FROM %1").arg(table()));
            tree();
            // Only 布鞋's item, numbered apart: a new product takes the next
            // number of the table's identity, which rows given theirs leave as it is.
            db.conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kind().items)));
            db.conn().exec(QLatin1String(kind().itemInsert), { { QStringLiteral("id"), 900 }, { QStringLiteral("type"), 12 } });
            const Side deleter = deleting(11, 20);
            // The saver and the deleter just swap places; the checks below take the refused side
            // from the second position.
            const Met met = saveFirst ? meet(c.saver, deleter) : meet(deleter, c.saver);
            EXPECT_EQ(met.errors.join(QString()), QString());
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TypeID = 11").arg(table())), 0);
            EXPECT_EQ(orphans(), 0);
            const QVariant category = db.conn().scalar(c.stored);
            // Whichever side goes first meets no obstacle, so it must not show a message in either
            // order.
            EXPECT_EQ(met.firstTold, QStringList());
            if (saveFirst) {
                EXPECT_EQ(category.toInt(), 20) << "what the save stored went to the heir";
                EXPECT_EQ(met.secondTold, QStringList());
            } else {
                EXPECT_EQ(category.toInt(), c.whenDeletedFirst);
                // An absent row and a row with category 0 both convert to 0. Validity tells them
                // apart: after a refused new item or category no row may exist at all.
                EXPECT_EQ(category.isValid(), c.whenDeletedFirst != 0);
                const QString told = met.secondTold.join(QLatin1Char('|'));
                EXPECT_EQ(met.secondTold.size(), 1) << told.toStdString();
                EXPECT_TRUE(told.contains(c.told)) << told.toStdString();
                // A refused save keeps the window open with the typed values, while a refused
                // delete has nothing typed to keep.
                EXPECT_EQ(met.secondEditing, c.keptTyping);
            }
        }
    }
}

// The derived fixture is a suite of its own and needs its own list of parameters. The entry's name
// becomes the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(BothTrees, CategoryMeetings, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kKinds[i.param].name); });

INSTANTIATE_TEST_SUITE_P(BothTrees, Categories, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kKinds[i.param].name); });

TEST(CategoryNumbers, OnlyLettersAndDigitsPassTheKeyFilter)
{
    // The first and last characters of the three permitted ranges.
    for (QChar c : QStringLiteral("09azAZ"))
        EXPECT_TRUE(masterdata::CategoryNumberKeyAllowed(c)) << int(c.unicode());
    // The bracket matters most here, since it ends the number in a node's text such as [01] 男鞋. A
    // letter outside ASCII is refused too.
    for (QChar c : QStringLiteral("- _]鞋"))
        EXPECT_FALSE(masterdata::CategoryNumberKeyAllowed(c)) << int(c.unicode());
    // Backspace, tab, Enter and the control codes of Ctrl+C, V, X and Z reach the filter as
    // characters and have to pass, or editing and the clipboard would stop working in the field.
    for (ushort control : { 8, 9, 13, 3, 22, 24, 26 })
        EXPECT_TRUE(masterdata::CategoryNumberKeyAllowed(QChar(control)));
    // The number ends at the first closing bracket, so the one at the end of the name does not
    // lengthen it.
    EXPECT_EQ(masterdata::CategoryNumberOfText(QStringLiteral("[A1] 男鞋]")), QStringLiteral("A1"));
}

} // namespace
