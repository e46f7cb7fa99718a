// Product and material categories, one table of cases run over both pairs of
// tables: the tree, the toolbar on the root, adding under the selection, the
// duplicate test, the heir offer and the delete that moves items and children.
#include "masterdata/MasterFixture.h"

#include "masterdata/CategoryForm.h"
#include "masterdata/ChooseType.h"

using masterdata::TfrmCategory;

namespace {

struct Kind {
    const char* name;
    std::function<std::unique_ptr<TfrmCategory>(core::TDM&)> make;
    const char* categories;
    const char* items;
    const char* itemInsert;   // an item with :id, :type
};

const Kind kKinds[] = {
    { "products", [](core::TDM& dm) { return std::make_unique<masterdata::TfrmProductType>(dm); }, "ProductType", "Product",
      "INSERT INTO Product (ID, ProductNO, TypeID) VALUES (:id, 'P', :type)" },
    { "materials", [](core::TDM& dm) { return std::make_unique<masterdata::TfrmGoodsType>(dm); }, "GoodsType", "Goods",
      "INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID) VALUES (:id, 'G', 'G', :type)" },
};

class Categories : public mastertest::MasterFixture, public ::testing::WithParamInterface<int> {
protected:
    const Kind& kind() const { return kKinds[GetParam()]; }
    QString table() const { return QLatin1String(kind().categories); }

    // 10 [01] 男鞋 (items 1, 2) with children 11 [03] 皮鞋 (item 3) and 12 [02] 布鞋,
    // 11 with child 13 [04] 短靴; 20 [05] 女鞋.
    void tree()
    {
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
    std::unique_ptr<TfrmCategory> openForm(const QString& rights = QStringLiteral("11"))
    {
        auto f = kind().make(db.dm);
        grant(f->Tag(), rights);
        f->FormCreate();
        f->FormShow();
        f->FormActivate();
        return f;
    }
    int itemType(int id)
    {
        const QString key = kind().items == QLatin1String("Product") ? QStringLiteral("ID") : QStringLiteral("GoodsNO");
        return db.conn().scalar(QStringLiteral("SELECT TypeID FROM %1 WHERE %2 = :id").arg(QLatin1String(kind().items), key),
                                { { QStringLiteral("id"), id } }).toInt();
    }
    int parentOf(int id)
    {
        return db.conn().scalar(QStringLiteral("SELECT ParentID FROM %1 WHERE TypeID = :id").arg(table()), { { QStringLiteral("id"), id } }).toInt();
    }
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
            seen.items = d.items;
            seen.itemIndex = d.itemIndex;
            seen.Edit1 = d.Edit1;
            if (!heir.isEmpty())
                d.itemIndex = int(d.items.indexOf(heir));
            return true;
        });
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
    EXPECT_EQ(texts(f->treeNodes), QStringList{ f->caption() + QStringLiteral("([01] 男鞋([02] 布鞋,[03] 皮鞋([04] 短靴)),[05] 女鞋)") });
    EXPECT_EQ(f->treePath, (QList<int>{ 0, 0 }));
    EXPECT_EQ(f->CurrentTypeID, QStringLiteral("10"));
    EXPECT_EQ(f->AdoType.asString(QStringLiteral("TypeName")), QStringLiteral("男鞋"));
    EXPECT_TRUE(f->toolState(QStringLiteral("bbEdit")).enabled);
}

TEST_P(Categories, TheRootStandsForNoCategory)
{
    tree();
    auto f = openForm();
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
        f->runTool(QLatin1String(c.editOwn ? "bbEdit" : "bbAdd"));
        f->AdoType.setValue(QStringLiteral("TypeNO"), QString::fromUtf8(c.no));
        f->AdoType.setValue(QStringLiteral("TypeName"), QString::fromUtf8(c.name));
        if (*c.message)
            prompter.expectMessage(QString::fromUtf8(c.message));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(f->editing(), *c.message != 0);
        f->runTool(QStringLiteral("bbCancel"));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TypeNO = '07'").arg(table())), 1) << "written trimmed";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table())), 6);
}

TEST_P(Categories, TheHeirOfferLeavesOutTheSubtreeAndPrefersTheParent)
{
    tree();
    const masterdata::HeirOffer sub = masterdata::OfferHeirs(db.conn(), table(), 11);
    EXPECT_EQ(sub.typeNames, (QStringList{ QStringLiteral("男鞋"), QStringLiteral("布鞋"), QStringLiteral("女鞋") }));
    EXPECT_EQ(sub.preselected, 0) << "the parent 男鞋";
    EXPECT_EQ(sub.deletedName, QStringLiteral("皮鞋"));
    const masterdata::HeirOffer top = masterdata::OfferHeirs(db.conn(), table(), 10);
    EXPECT_EQ(top.typeNames, QStringList{ QStringLiteral("女鞋") });
    EXPECT_EQ(top.preselected, 0) << "no parent: the first";
    const masterdata::HeirOffer leaf = masterdata::OfferHeirs(db.conn(), table(), 13);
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
    prompter.expectDialog(QStringLiteral("ChooseType"), [](core::DialogForm&) { return false; });
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table())), 5);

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
    db.conn().exec(QStringLiteral("DELETE FROM %1 WHERE TypeID = 20").arg(table()));
    auto f = openForm();
    const masterdata::TfrmChooseType seen = deleteSelected(*f);   // [01] 男鞋, nothing left outside its subtree
    EXPECT_TRUE(seen.items.isEmpty());
    EXPECT_EQ(itemType(1), 0);
    EXPECT_EQ(parentOf(11), 0);
    EXPECT_EQ(parentOf(12), 0);
    EXPECT_EQ(texts(f->treeNodes), QStringList{ f->caption() + QStringLiteral("([02] 布鞋,[03] 皮鞋([04] 短靴))") });
}

TEST_P(Categories, AnHeirInsideTheSubtreeIsRefused)
{
    tree();
    EXPECT_THROW(masterdata::DeleteCategory(db.dm, { table(), QLatin1String(kind().items) }, 10, 13, QStringLiteral("x")), db::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table())), 5);
}

TEST_P(Categories, RightsSwitchOffAddEditAndDelete)
{
    tree();
    auto f = openForm(QStringLiteral("01"));
    EXPECT_FALSE(f->toolState(QStringLiteral("bbAdd")).enabled);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbEdit")).enabled);
    EXPECT_TRUE(f->toolState(QStringLiteral("bbDel")).enabled);
    EXPECT_TRUE(f->recordReadOnly);
    auto g = openForm(QStringLiteral("10"));
    EXPECT_TRUE(g->toolState(QStringLiteral("bbAdd")).enabled);
    EXPECT_FALSE(g->toolState(QStringLiteral("bbDel")).enabled);
}

INSTANTIATE_TEST_SUITE_P(BothTrees, Categories, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kKinds[i.param].name); });

TEST(CategoryNumbers, OnlyLettersAndDigitsPassTheKeyFilter)
{
    for (QChar c : QStringLiteral("09azAZ"))
        EXPECT_TRUE(masterdata::CategoryNumberKeyAllowed(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("- _]鞋"))
        EXPECT_FALSE(masterdata::CategoryNumberKeyAllowed(c)) << int(c.unicode());
    for (ushort control : { 8, 9, 13, 3, 22, 24, 26 })
        EXPECT_TRUE(masterdata::CategoryNumberKeyAllowed(QChar(control)));
    EXPECT_EQ(masterdata::CategoryNumberOfText(QStringLiteral("[A1] 男鞋]")), QStringLiteral("A1"));
}

} // namespace
