// The product window with pictures: category pages and commands, products of
// a category and everything below it, one picture per product and category
// kept as the file's bytes until 保存, the checks (customer, category, the
// duplicate in the category the row is saved with), the delete with its log
// row in one transaction, and the combined find over categories. Also the
// typed customer and supplier look-ups and the user fields of the plain window.
#include "ProductFixture.h"
#include "masterdata/Products.h"

#include "db/IniFile.h"
#include "framework/FindList.h"
#include "masterdata/ChooseType.h"

#include <QFile>
#include <QTemporaryDir>

using masterdata::TfrmProduct;
using masterdata::TfrmProduct_Pic;

namespace {

using producttest::picture;

class ProductsPic : public producttest::ProductFixture {
protected:
    // The customer is 甲 for every product added here, which the duplicate and look-up tests rely
    // on. The row goes in past the window's checks, and its id is read back as the highest one.
    int addProduct(const QString& no, int typeId)
    {
        db.conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Customer, TypeID, CaiJiao, Unit) VALUES (:n, '甲', :t, '红', '双')"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("t"), typeId } });
        return db.conn().scalar(QStringLiteral("SELECT MAX(ID) FROM Product")).toInt();
    }
    // Rows are read by index, which leaves choosing the current row to the test. The sort removes
    // the grid's own order, so expected lists must stand in character code order: 布, 男, 皮, 童.
    QStringList listed(const db::Dataset& ds, const char* field)
    {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, QLatin1String(field)).toString();
        out.sort();
        return out;
    }
    // A tree of 男鞋 with 皮鞋 and 布鞋 below it (and 童鞋 below 皮鞋), 女鞋 beside it.
    struct Tree {
        int men, leather, cloth, kids, women;
    };
    // A parent is inserted before its children because they store its id. 男鞋 goes in first and is
    // the category a new window selects.
    Tree addTree()
    {
        Tree t{};
        t.men = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
        t.leather = addType(QStringLiteral("0101"), QStringLiteral("皮鞋"), t.men);
        t.cloth = addType(QStringLiteral("0102"), QStringLiteral("布鞋"), t.men);
        t.kids = addType(QStringLiteral("010101"), QStringLiteral("童鞋"), t.leather);
        t.women = addType(QStringLiteral("02"), QStringLiteral("女鞋"));
        return t;
    }
    // Reads the column straight from the table, so a picture still pending in a window does not
    // show. Table and key names cannot be bound as parameters and are put into the text; the id is
    // bound.
    QVariant storedPic(const QString& table, const QString& key, int id)
    {
        return db.conn().scalar(QStringLiteral("SELECT Pic FROM %1 WHERE %2 = :id").arg(table, key), { { QStringLiteral("id"), id } });
    }
};

TEST_F(ProductsPic, TreeNodesListCategoriesAndProductsOfTheCurrentRowWithItsDescendants)
{
    {
        // The window on an empty tree is closed at the end of this block; the categories are added
        // afterwards and a second window is opened to read them.
        auto f = open<TfrmProduct_Pic>();
        ASSERT_EQ(f->treeNodes.size(), 1);
        EXPECT_EQ(f->treeNodes[0].text, QStringLiteral("产品类别"));
        EXPECT_TRUE(f->treePath.isEmpty()) << "no category: nothing selected";
        // The category dataset may be closed or open without rows; either counts as empty.
        EXPECT_FALSE(f->AdoMaster.active() && !f->AdoMaster.isEmpty());
        EXPECT_TRUE(f->AdoItem.isEmpty());
    }
    const Tree t = addTree();
    addProduct(QStringLiteral("M"), t.men);
    addProduct(QStringLiteral("L"), t.leather);
    addProduct(QStringLiteral("K"), t.kids);
    addProduct(QStringLiteral("C"), t.cloth);
    addProduct(QStringLiteral("W"), t.women);
    auto f = open<TfrmProduct_Pic>();
    EXPECT_EQ(f->CurrentTypeID, QString::number(t.men)) << "the first category is selected";
    // 童鞋 is two levels below 男鞋, so descendants are followed further than the direct children; 女鞋,
    // beside it, stays out.
    EXPECT_EQ(listed(f->AdoMaster, "TypeName"), (QStringList{ "布鞋", "男鞋", "皮鞋", "童鞋" }));
    EXPECT_EQ(f->currentPage, TfrmProduct_Pic::TypeListPage);
    EXPECT_EQ(f->statusText(0), QStringLiteral("  记录数：4"));
    ASSERT_TRUE(f->AdoMaster.locate(QStringLiteral("TypeID"), t.men));
    // The products come from the current category row, not from the tree node: on the 男鞋 row the
    // whole branch is listed, on the 皮鞋 row just L and the K of its sub-category 童鞋.
    EXPECT_EQ(listed(f->AdoItem, "ProductNO"), (QStringList{ "C", "K", "L", "M" }));
    ASSERT_TRUE(f->AdoMaster.locate(QStringLiteral("TypeID"), t.leather));
    EXPECT_EQ(listed(f->AdoItem, "ProductNO"), (QStringList{ "K", "L" })) << "the list follows the category row";
    // The status text counts what the page shows: four categories on the first page, and here the
    // two products K and L.
    f->PageControl1Change(TfrmProduct_Pic::ProductListPage);
    EXPECT_EQ(f->statusText(0), QStringLiteral("  产品数：2"));

    f->selectNode({ 0 });   // the root: every category
    EXPECT_EQ(f->CurrentTypeID, QStringLiteral("0"));
    EXPECT_EQ(f->AdoMaster.recordCount(), 5);
    // A product made under the root has no category until one is chosen.
    f->currentPage = TfrmProduct_Pic::ProductListPage;
    // The list page set before this makes bbAdd start a product. The test assigns currentPage
    // directly, without going through the page change handler.
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    EXPECT_EQ(f->currentPage, TfrmProduct_Pic::ProductEditorPage);
    EXPECT_EQ(f->editorCaption, QStringLiteral("新增产品资料"));
    EXPECT_TRUE(f->pageVisible(TfrmProduct_Pic::ProductEditorPage));
    EXPECT_FALSE(f->pageVisible(TfrmProduct_Pic::ProductListPage)) << "an open editor shows alone";
    // The new row takes over the root's 0, which the save below treats as no category.
    EXPECT_EQ(f->AdoItem.asInt(QStringLiteral("TypeID")), 0);
    EXPECT_TRUE(f->AdoItem.isNull(QStringLiteral("ListNO")));
    f->AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("N1"));
    // With the number filled in, the customer is asked for before the category. After each refusal
    // the row stays open, so the next save carries on with the corrected row.
    prompter.expectMessage(QStringLiteral("[客户]不能为空，请修正！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(f->focusField, QStringLiteral("Customer"));
    f->AdoItem.setValue(QStringLiteral("Customer"), QStringLiteral("甲"));
    prompter.expectMessage(QStringLiteral("[类型]不能为空，请修正！"));
    f->runTool(QStringLiteral("bbSave"));
    f->AdoItem.setValue(QStringLiteral("TypeID"), t.women);
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product WHERE ProductNO = 'N1' AND ListNO IS NULL")), 1);
    EXPECT_TRUE(logRows().isEmpty()) << "no log row for a new product here";
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(ProductsPic, DuplicateTestHoldsWhateverTheCategory)
{
    // Both saves below must be refused: first with the category of the stored D1, then with
    // another one.
    const Tree t = addTree();
    addProduct(QStringLiteral("D1"), t.women);
    auto f = open<TfrmProduct_Pic>();
    // At the root the window's own category is 0, so a test that looked there instead of at the
    // row would miss the stored D1.
    f->selectNode({ 0 });   // the root, category "0"
    f->currentPage = TfrmProduct_Pic::ProductListPage;
    f->runTool(QStringLiteral("bbAdd"));
    f->AdoItem.setValue(QStringLiteral("Customer"), QStringLiteral("甲"));
    f->AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("D1"));
    f->AdoItem.setValue(QStringLiteral("TypeID"), t.women);
    prompter.expectMessage(QStringLiteral("型号[D1]相同的资料已存在，不可以重复创建！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product WHERE ProductNO = 'D1'")), 1);
    // The new row now differs from the stored D1 in its category and is still refused. Number and
    // customer are the same in both, so nothing is shown here about two customers sharing a
    // number.
    f->AdoItem.setValue(QStringLiteral("TypeID"), t.men);
    prompter.expectMessage(QStringLiteral("型号[D1]相同的资料已存在，不可以重复创建！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product WHERE ProductNO = 'D1'")), 1);
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(ProductsPic, PicturesAreTheFileBytesKeptUntilSaveAndClearedToNothing)
{
    const Tree t = addTree();
    const int id = addProduct(QStringLiteral("P1"), t.men);
    QTemporaryDir dir;
    const QString jpg = dir.filePath(QStringLiteral("a.jpg"));
    {
        // The file is closed at the end of its block, so its bytes are on disk before the window
        // reads them.
        QFile file(jpg);
        file.open(QIODevice::WriteOnly);
        file.write(picture("JPG"));
    }
    const QString text = dir.filePath(QStringLiteral("a.txt"));
    {
        QFile file(text);
        file.open(QIODevice::WriteOnly);
        file.write("no picture");
    }
    auto f = open<TfrmProduct_Pic>();
    f->currentPage = TfrmProduct_Pic::ProductListPage;
    ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("ID"), id));
    // Choosing a file that is no picture ends in a message and must not put the product into
    // editing; the file dialog is answered first, the message follows.
    prompter.expectFile(text).expectMessage(QStringLiteral("不是可以显示的图片"));
    f->SpeedButton1Click();
    EXPECT_FALSE(f->editingToolbar());
    prompter.expectFile(jpg);
    f->SpeedButton1Click();
    EXPECT_TRUE(f->editingToolbar()) << "贴入 puts the product into editing";
    EXPECT_TRUE(storedPic(QStringLiteral("Product"), QStringLiteral("ID"), id).isNull()) << "pending until 保存";
    f->runTool(QStringLiteral("bbSave"));
    // picture() encodes the same image again and gives the same bytes, so equality shows that the
    // file was stored as it was and not encoded anew.
    EXPECT_EQ(storedPic(QStringLiteral("Product"), QStringLiteral("ID"), id).toByteArray(), picture("JPG"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product_Pic")), 0) << "the other store is left alone";

    // A second window reads the picture back from the database, free of what the first one still
    // holds in memory.
    auto again = open<TfrmProduct_Pic>();
    ASSERT_TRUE(again->AdoItem.locate(QStringLiteral("ID"), id));
    EXPECT_EQ(again->productPicture(), picture("JPG"));
    again->currentPage = TfrmProduct_Pic::ProductListPage;
    again->SpeedButton2Click();   // 清除
    again->runTool(QStringLiteral("bbSave"));
    // A null column and an empty value both pass: toByteArray() gives an empty array for either.
    EXPECT_TRUE(storedPic(QStringLiteral("Product"), QStringLiteral("ID"), id).toByteArray().isEmpty());

    // The category's picture: the same, on the category editor.
    again->currentPage = TfrmProduct_Pic::TypeListPage;
    ASSERT_TRUE(again->AdoMaster.locate(QStringLiteral("TypeID"), t.men));
    // Blue and BMP, so that this picture cannot be mistaken for the red JPG used for the product.
    ASSERT_TRUE(again->SetTypePicture(picture("BMP", Qt::blue)));
    EXPECT_TRUE(again->typeEditing());
    // A refused picture leaves the pending one alone: the save that follows stores the blue BMP.
    EXPECT_FALSE(again->SetTypePicture("not a picture"));
    again->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(storedPic(QStringLiteral("ProductType"), QStringLiteral("TypeID"), t.men).toByteArray(), picture("BMP", Qt::blue));
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(ProductsPic, ProductDeleteTestsUseAlwaysAndWritesLogAndDeleteTogether)
{
    const Tree t = addTree();
    const int used = addProduct(QStringLiteral("U1"), t.men);
    const int idle = addProduct(QStringLiteral("I1"), t.men);
    // Order lines name a product by its ID in P_ID; this one line is what makes U1 a used product.
    db.conn().exec(QStringLiteral("INSERT INTO Order_Item (ListNO, P_ID) VALUES ('O', :p)"), { { QStringLiteral("p"), used } });
    // With the option off the use in orders must still stop the delete.
    db.dm.sys.isMustUseProduct = false;
    auto f = open<TfrmProduct_Pic>();
    f->currentPage = TfrmProduct_Pic::ProductListPage;
    ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("ID"), used));
    prompter.expectMessage(QStringLiteral("将被删除"), core::Ok)
        .expectMessage(QStringLiteral("型号 \"U1\" 在销售订单中已经使用，不能删除此产品！"));
    f->runTool(QStringLiteral("bbDel"));
    // The last message is the refusal, so the question asked before it is the one at size - 2.
    EXPECT_EQ(prompter.messages().at(prompter.messages().size() - 2).caption, QStringLiteral("删除产品资料"));

    ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("ID"), idle));
    // The delete statement on Product is made to fail after the clerk has confirmed. Both products
    // must remain, and a log row written in the same transaction must be undone with it.
    failOn(QStringLiteral("Product"), QStringLiteral("DELETE"));
    prompter.expectMessage(QStringLiteral("将被删除"), core::Ok).expectMessage(QStringLiteral("injected"));
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product")), 2);
    EXPECT_TRUE(logRows().isEmpty()) << "the log row goes back with the failed delete";
    EXPECT_EQ(prompter.pending(), 0);
}

// The first digit of the rights governs adding and editing a category, the second deleting one.
// The tools are also run without the right, since a command may be reached without its button.
TEST_F(ProductsPic, CategoryCommandsFollowRightsOneAndTwo)
{
    const Tree t = addTree();
    addProduct(QStringLiteral("K"), t.kids);
    struct Case {
        const char* rights;
        bool add, del;
    };
    for (const Case& c : { Case{ "00", false, false }, Case{ "10", true, false }, Case{ "11", true, true } }) {
        SCOPED_TRACE(c.rights);
        auto f = open<TfrmProduct_Pic>(QLatin1String(c.rights));
        EXPECT_EQ(f->typeCommandEnabled(1), c.add);
        EXPECT_EQ(f->typeCommandEnabled(2), c.del);
        f->runTool(QStringLiteral("bbAddType"));
        EXPECT_EQ(f->typeEditing(), c.add);
        // Cancelling returns the window to browsing, so the edit command that follows is judged by
        // itself and not by an editor left open.
        f->runTool(QStringLiteral("bbCancel"));
        f->runTool(QStringLiteral("bbEditType"));
        EXPECT_EQ(f->typeEditing(), c.add);
        f->runTool(QStringLiteral("bbCancel"));
        // The dialog for the heir is awaited only where deleting is allowed. Closing it with false
        // calls the delete off, which is why five categories are still there at the end.
        if (c.del)
            prompter.expectDialog(QStringLiteral("ChooseType"), [](core::DialogForm&) { return false; });
        f->runTool(QStringLiteral("bbDelType"));   // nothing asked without the right
        EXPECT_EQ(prompter.pending(), 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ProductType")), 5);
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(ProductsPic, CategoriesAreAddedCheckedAndDeletedHere)
{
    const Tree t = addTree();
    addProduct(QStringLiteral("L"), t.leather);
    addProduct(QStringLiteral("K"), t.kids);
    auto f = open<TfrmProduct_Pic>();
    // The new category goes below the current one, 男鞋, which the window selected on opening; the
    // test sets no parent itself.
    f->runTool(QStringLiteral("bbAddType"));
    EXPECT_EQ(f->editorCaption, QStringLiteral("增加类别"));
    EXPECT_EQ(f->currentPage, TfrmProduct_Pic::TypeEditorPage);
    EXPECT_TRUE(f->pageVisible(TfrmProduct_Pic::TypeEditorPage));
    // While a category is being edited the tree is locked, so the current category cannot change
    // under the open row.
    EXPECT_FALSE(f->treeEnabled);
    f->AdoMaster.setValue(QStringLiteral("TypeNO"), QStringLiteral("0103"));
    // The number 0103 is free, but 女鞋 is the name of a category elsewhere in the tree: the name
    // alone is enough for the refusal, whatever the parent.
    f->AdoMaster.setValue(QStringLiteral("TypeName"), QStringLiteral("女鞋"));
    prompter.expectMessage(QStringLiteral("输入的类别已存在，类别的编号及名称都不能重复！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_TRUE(f->typeEditing());
    f->AdoMaster.setValue(QStringLiteral("TypeName"), QStringLiteral("凉鞋"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_FALSE(f->typeEditing());
    // count() hands back the first value of the query, so it serves here and below to read an id
    // rather than to count rows.
    EXPECT_EQ(count(QStringLiteral("SELECT ParentID FROM ProductType WHERE TypeName = '凉鞋'")), t.men);
    // The path is root, then 男鞋, whose children are now 皮鞋, 布鞋 and 凉鞋.
    EXPECT_EQ(f->treeNodes[0].children[0].children.size(), 3) << "the tree was built again";

    // 皮鞋 goes: its products and its direct sub-category move to the heir 女鞋.
    f->selectNode({ 0, 0, 0 });
    // Confirms that the path led to 皮鞋 before it is deleted.
    ASSERT_EQ(f->CurrentTypeID, QString::number(t.leather));
    // The dialog gets the name of the category to be deleted in Edit1. The heir is picked by name,
    // so the order of the list does not matter, and returning true confirms the choice.
    prompter.expectDialog(QStringLiteral("ChooseType"), [&](core::DialogForm& d) {
        auto& choose = dynamic_cast<masterdata::TfrmChooseType&>(d);
        EXPECT_EQ(choose.Edit1, QStringLiteral("皮鞋"));
        choose.itemIndex = int(choose.items.indexOf(QStringLiteral("女鞋")));
        return true;
    });
    // bbDel follows the page: on the category list it deletes the category, on the product list
    // the product.
    f->currentPage = TfrmProduct_Pic::TypeListPage;
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ProductType WHERE TypeName = '皮鞋'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT TypeID FROM Product WHERE ProductNO = 'L'")), t.women);
    // K hangs on 童鞋, not on 皮鞋, and keeps its category. It reaches 女鞋 through its category's new
    // parent, checked next.
    EXPECT_EQ(count(QStringLiteral("SELECT TypeID FROM Product WHERE ProductNO = 'K'")), t.kids);
    EXPECT_EQ(count(QStringLiteral("SELECT ParentID FROM ProductType WHERE TypeID = %1").arg(t.kids)), t.women);
    EXPECT_EQ(prompter.pending(), 0);
}

// An edit of 女鞋, which another workstation deleted meanwhile, is refused
// with the category back as read and the tree read again, the window
// browsing: the next new category is stored alone.
TEST_F(ProductsPic, AnEditOfACategoryAnotherWorkstationDeletedGoesBackAsRead)
{
    const Tree t = addTree();
    auto f = open<TfrmProduct_Pic>();
    f->selectNode({ 0, 1 });
    ASSERT_EQ(f->CurrentTypeID, QString::number(t.women));
    f->runTool(QStringLiteral("bbEditType"));
    ASSERT_TRUE(f->typeEditing());
    f->AdoMaster.setValue(QStringLiteral("TypeName"), QStringLiteral("凉鞋"));
    // A connection of its own stands for the other workstation. The row disappears after the edit
    // has begun and before it is saved, so the save finds nothing to update.
    db.tdb.openAnother()->exec(QStringLiteral("DELETE FROM ProductType WHERE TypeID = %1").arg(t.women));

    prompter.expectMessage(QStringLiteral("要保存的记录已被其他工作站删除，您的修改没有保存。请刷新后重新修改！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_FALSE(f->typeEditing());
    // A change left pending would be sent again with the next save, and that save would fail on a
    // category of its own that has nothing wrong.
    EXPECT_FALSE(f->AdoMaster.hasPendingUpdates());
    EXPECT_TRUE(f->treeEnabled);
    EXPECT_EQ(f->currentPage, TfrmProduct_Pic::TypeListPage);
    ASSERT_EQ(f->treeNodes.size(), 1);
    EXPECT_EQ(f->treeNodes[0].children.size(), 1) << "the tree read again, without 女鞋";

    // Adding another category proves that nothing of the refused edit is left: 童靴 is stored once,
    // and 凉鞋 does not turn up.
    f->runTool(QStringLiteral("bbAddType"));
    ASSERT_TRUE(f->typeEditing());
    f->AdoMaster.setValue(QStringLiteral("TypeNO"), QStringLiteral("03"));
    f->AdoMaster.setValue(QStringLiteral("TypeName"), QStringLiteral("童靴"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_FALSE(f->typeEditing());
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ProductType WHERE TypeName = '童靴'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ProductType WHERE TypeName = '凉鞋'")), 0);
}

TEST_F(ProductsPic, FindShowsTheCategoriesHoldingAMatch)
{
    // X stands in two branches, Y beside one of them and Z alone in a category without a match.
    const Tree t = addTree();
    addProduct(QStringLiteral("X"), t.kids);
    addProduct(QStringLiteral("X"), t.women);
    addProduct(QStringLiteral("Y"), t.women);
    addProduct(QStringLiteral("Z"), t.cloth);
    auto f = open<TfrmProduct_Pic>();
    prompter.expectDialog(QStringLiteral("FindList"), [](core::DialogForm& d) {
        auto& find = static_cast<framework::TfrmFindList&>(d);
        // The field is looked up by name, since its place in the list depends on the columns the
        // window offers.
        for (int i = 0; i < find.FieldCDS.size(); ++i)
            if (find.FieldCDS[i].FieldName == QLatin1String("ProductNO"))
                find.selectField(i);
        find.operatorIndex = 0;
        find.editText = QStringLiteral("X");
        return find.btFindClick();
    });
    f->runTool(QStringLiteral("bbFind"));
    // 男鞋 and 皮鞋 are missing although 童鞋 lies below them: a category counts by its own products,
    // not by those of its descendants.
    EXPECT_EQ(listed(f->AdoMaster, "TypeName"), (QStringList{ "女鞋", "童鞋" }));
    ASSERT_TRUE(f->AdoMaster.locate(QStringLiteral("TypeID"), t.women));
    // The find narrows the categories, not the products, so Y is listed next to X.
    EXPECT_EQ(listed(f->AdoItem, "ProductNO"), (QStringList{ "X", "Y" })) << "each lists all its products";
    EXPECT_EQ(prompter.pending(), 0);
}

// The record editor writes each key into the row, then looks the text up:
// a customer (supplier) found is taken, an emptied box empties the field,
// and text that finds none, or a finder closed, leaves the one the product
// had, as shown and as saved.
TEST_F(ProductsPic, TypedCustomerAndSupplierAreLookedUp)
{
    // Both customers begin with 华联, so that text is ambiguous, while the Recoll codes HLSS and
    // HLBH tell them apart. The suppliers are set up in the same way.
    db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES "
                                  "(7, '华联商厦', 'HLSS', 0), (8, '华联百货', 'HLBH', 0)"));
    db.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES "
                                  "(1, '供应商甲', 'GYSJ', 0), (2, '供应商乙', 'GYSY', 0)"));
    const int type = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    const int id = addProduct(QStringLiteral("P1"), type);
    struct Case {
        bool customer;
        QStringList typed;    // one text after another
        const char* finder;   // the finder the clerk closes; nullptr: none opens
        const char* kept;
    };
    // "hlss" finds its customer by the Recoll code in lower case. With two texts typed, the one
    // found first is kept when the second finds none, not the stored 甲. "%" must be taken
    // literally: as a wildcard it would match both suppliers and open the finder.
    const Case cases[] = {
        { true, { "hlss" }, nullptr, "华联商厦" },
        { true, { "无此客户" }, nullptr, "甲" },
        { true, { "华联" }, "FindCustomers", "甲" },
        { true, { "" }, nullptr, "" },
        { true, { "hlss", "无此客户" }, nullptr, "华联商厦" },
        { false, { "GYSY" }, nullptr, "供应商乙" },
        { false, { "%" }, nullptr, "供应商甲" },
        { false, { "供应商" }, "FindProviders", "供应商甲" },
        { false, { "" }, nullptr, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.join(QLatin1Char('|')).toStdString());
        // Earlier cases have saved their result into this row, so it is put back to the same
        // starting names before a window reads it.
        db.conn().exec(QStringLiteral("UPDATE Product SET Customer = '甲', ProviderName = '供应商甲'"));
        const QString field = c.customer ? QStringLiteral("Customer") : QStringLiteral("ProviderName");
        auto f = open<TfrmProduct>();
        ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("ID"), id));
        ASSERT_TRUE(f->runTool(QStringLiteral("bbEdit")));
        if (c.finder)
            prompter.expectDialog(QString::fromUtf8(c.finder), [](core::DialogForm&) { return false; });
        // The text is written into the field before the look-up runs, as the editor does. The old
        // name is then gone from the field, so the look-up has to get the name it restores from
        // somewhere else.
        for (const QString& text : c.typed) {
            f->AdoItem.setValue(field, text);
            if (c.customer)
                f->AdoItemCustomerSetText(text);
            else
                f->AdoItemProviderNameSetText(text);
        }
        EXPECT_EQ(f->AdoItem.asString(field), QString::fromUtf8(c.kept));
        f->runTool(QStringLiteral("bbSave"));
        // Leaving the editing state means that the save was accepted, also for the emptied
        // customer in this window.
        EXPECT_FALSE(f->editingToolbar());
        EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT %1 FROM Product WHERE ID = %2").arg(field).arg(id)).toString(),
                  QString::fromUtf8(c.kept));
    }
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(ProductsPic, UserFieldsStandAfterMaterialOnTheRecordPage)
{
    // The three definitions have the types 3, 2 and 8, which the editor kinds checked below show
    // as text, date and check box.
    db.conn().exec(QStringLiteral("INSERT INTO FieldDefine (ID, NO, FieldName, DisplayLabel, FieldType, TableName, isUsed) "
                                  "VALUES (1, 1, 'Heel', '跟高', 3, 'Product', 1)"));
    db.conn().exec(QStringLiteral("INSERT INTO FieldDefine (ID, NO, FieldName, DisplayLabel, FieldType, TableName, isUsed) "
                                  "VALUES (2, 2, '', '上市', 2, '', 1)"));
    db.conn().exec(QStringLiteral("INSERT INTO FieldDefine (ID, NO, FieldName, DisplayLabel, FieldType, TableName, isUsed) "
                                  "VALUES (3, 3, 'Sample', '样品', 8, 'Product', 1)"));
    db.conn().exec(QStringLiteral("ALTER TABLE Product ADD Heel varchar(50)"));
    // The date column takes text on SQLite and timestamp(0) on the other backend. The columns must
    // exist before the window opens, because it reads them with the product.
    db.conn().exec(QStringLiteral("ALTER TABLE Product ADD Col2 %1").arg(testsupport::testBackend() == db::Backend::SQLite
                                                                              ? QStringLiteral("text")
                                                                              : QStringLiteral("timestamp(0)")));
    db.conn().exec(QStringLiteral("ALTER TABLE Product ADD Sample integer"));
    // Both settings are made before the window builds its record page; the order check needs
    // Materials and CaiJiao to be on it.
    db.dm.sys.isUsePMaterials = true;
    db.dm.sys.isUsePColor = true;
    addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    auto f = open<TfrmProduct>();
    EXPECT_EQ(f->userFields, (QStringList{ "Heel", "Col2", "Sample" }));
    QStringList order;
    QList<framework::EditorKind> kinds;
    for (const framework::HeaderEditor& e : f->recordEditors) {
        order << e.field;
        kinds << e.kind;
    }
    const int m = int(order.indexOf(QStringLiteral("Materials")));
    // If Materials were absent, m would be -1 and the mid() calls below would compare from the
    // first editor on.
    ASSERT_GE(m, 0);
    EXPECT_EQ(order.mid(m + 1, 4), (QStringList{ "Heel", "Col2", "Sample", "CaiJiao" }));
    EXPECT_EQ(kinds.mid(m + 1, 3), (QList<framework::EditorKind>{ framework::EditorKind::Text, framework::EditorKind::Date,
                                                                   framework::EditorKind::Check }));
    f->runTool(QStringLiteral("bbAdd"));
    f->AdoItem.setValue(QStringLiteral("Customer"), QStringLiteral("甲"));
    f->AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("UF"));
    f->AdoItem.setValue(QStringLiteral("Heel"), QStringLiteral("5cm"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Heel FROM Product WHERE ProductNO = 'UF'")).toString(), QStringLiteral("5cm"));
}

} // namespace

// Both grids keep their layouts under 产品资料: the product grid in the usual
// sections, the category grid in its "Eh" ones, each with the grid's width.
class PicGridLayouts : public ProductsPic {
protected:
    // The pointers to members let one test body drive both grids: each entry names the layout, the
    // width and the save and reset methods of its own grid.
    struct Grid {
        const char* name;
        QStringList sections;   // order, size, visible, grid
        framework::GridLayout TfrmProduct_Pic::*loaded;   // null: the form's gridLayout
        int TfrmProduct_Pic::*width;
        void (TfrmProduct_Pic::*save)(const framework::GridLayout&, int);
        void (TfrmProduct_Pic::*reset)();
        const char* moved;      // a column moved to the front
        const char* hidden;     // a column hidden
    };
    static QList<Grid> grids()
    {
        return {
            { "product", { "产品资料_Ordine1", "产品资料_Size1", "产品资料_Visible1", "产品资料_DBGrid" }, nullptr,
              &TfrmProduct_Pic::productGridWidth, &TfrmProduct_Pic::SaveProductGridLayout,
              &TfrmProduct_Pic::ResetProductGridLayout, "Price", "ProductNO" },
            { "category", { "产品资料_OrdineEh1", "产品资料_SizeEh1", "产品资料_VisibleEh1", "产品资料_DBGridEh" },
              &TfrmProduct_Pic::typeGridLayout, &TfrmProduct_Pic::typeGridWidth, &TfrmProduct_Pic::SaveTypeGridLayout,
              &TfrmProduct_Pic::ResetTypeGridLayout, "TypeName", "Memo" },
        };
    }
    // A null pointer selects gridLayout of the form, which holds the product grid's layout;
    // otherwise the member the entry points to is read.
    static const framework::GridLayout& layoutOf(const TfrmProduct_Pic& f, const Grid& g)
    {
        return g.loaded ? f.*g.loaded : f.gridLayout;
    }
    // The settings file is named before a window is opened, because layouts are loaded on opening.
    // One category with one product gives both grids a row.
    void SetUp() override
    {
        ProductsPic::SetUp();
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath(QStringLiteral("u1.qdx"));
        db.dm.UserConfigFile = ini;
        addProduct(QStringLiteral("A1"), addType(QStringLiteral("01"), QStringLiteral("男鞋")));
    }
    QTemporaryDir dir;
    QString ini;
};

TEST_F(PicGridLayouts, EachGridSavesLoadsAndResetsItsOwnSectionsWithItsWidth)
{
    // The plain product window's frozen columns share the product grid's
    // section: this window neither applies nor drops them.
    db::IniFile(ini).writeInteger(QStringLiteral("产品资料_DBGrid"), QStringLiteral("FrozenCols"), 2);
    for (const Grid& g : grids()) {
        SCOPED_TRACE(g.name);
        {
            // This window is closed at the end of the block, so the layout seen further down can
            // come only from the file.
            auto f = open<TfrmProduct_Pic>();
            // A copy is changed, not the window's own layout; the save method receives it along
            // with the grid width of 640.
            framework::GridLayout layout = layoutOf(*f, g);
            EXPECT_EQ(layout.frozenCols, 0);
            // The column must exist and must not be in front already, or the move below would
            // prove nothing.
            ASSERT_GT(layout.indexOf(QLatin1String(g.moved)), 0);
            layout.columns.move(layout.indexOf(QLatin1String(g.moved)), 0);
            layout.columns[0].width = 321;
            layout.columns[layout.indexOf(QLatin1String(g.hidden))].visible = false;
            ((*f).*g.save)(layout, 640);
        }
        const db::IniFile stored(ini);
        // Entries are numbered by the position after the move, so Field0 is the moved column in
        // the order section and its width of 321 in the size section.
        EXPECT_EQ(stored.readString(g.sections[0], QStringLiteral("Field0")), QLatin1String(g.moved));
        EXPECT_EQ(stored.readInteger(g.sections[1], QStringLiteral("Field0")), 321);
        EXPECT_EQ(stored.readInteger(g.sections[3], QStringLiteral("Width")), 640);
        // The 2 written at the start has survived the save in the product grid's section, while
        // the category grid's section has no such entry.
        EXPECT_EQ(stored.valueExists(g.sections[3], QStringLiteral("FrozenCols")), g.loaded == nullptr)
            << "frozen columns are kept where they were and written nowhere else";

        auto f = open<TfrmProduct_Pic>();
        const framework::GridLayout& layout = layoutOf(*f, g);
        EXPECT_EQ(layout.columns[0].field, QLatin1String(g.moved));
        EXPECT_EQ(layout.columns[0].width, 321);
        EXPECT_FALSE(layout.columns[layout.indexOf(QLatin1String(g.hidden))].visible);
        EXPECT_EQ(layout.frozenCols, 0);
        EXPECT_EQ((*f).*g.width, 640);

        ((*f).*g.reset)();
        // The file is read anew after the reset. The four sections are gone whole, for the product
        // grid including the FrozenCols entry that a save leaves in place.
        const db::IniFile after(ini);
        for (const QString& s : g.sections)
            EXPECT_FALSE(after.sectionExists(s)) << s.toStdString();
        EXPECT_NE(layoutOf(*f, g).columns[0].field, QLatin1String(g.moved)) << "the designed order is back";
        EXPECT_TRUE(layoutOf(*f, g).columns[layoutOf(*f, g).indexOf(QLatin1String(g.hidden))].visible);
        // A width of 0 stands for no stored width.
        EXPECT_EQ((*f).*g.width, 0);
    }
}

TEST_F(PicGridLayouts, CategorySectionsMatchWhateverTheCaseAndAnUnfitLayoutIsErasedWhole)
{
    {
        // Both layouts are in the file before the window opens. The category sections are written
        // in lower case and without a size section, and are still taken.
        db::IniFile file(ini);
        file.writeString(QStringLiteral("产品资料_ordineeh1"), QStringLiteral("Field0"), QStringLiteral("TypeName"));
        file.writeInteger(QStringLiteral("产品资料_visibleeh1"), QStringLiteral("Field0"), 1);
        file.writeInteger(QStringLiteral("产品资料_dbgrideh"), QStringLiteral("Width"), 480);
        // The product grid's layout names a column the grid no longer has.
        file.writeString(QStringLiteral("产品资料_Ordine1"), QStringLiteral("Field0"), QStringLiteral("Gone"));
        file.writeInteger(QStringLiteral("产品资料_Size1"), QStringLiteral("Field0"), 90);
        file.writeInteger(QStringLiteral("产品资料_Visible1"), QStringLiteral("Field0"), 1);
        file.writeInteger(QStringLiteral("产品资料_DBGrid"), QStringLiteral("Width"), 700);
    }
    auto f = open<TfrmProduct_Pic>();
    EXPECT_EQ(f->typeGridLayout.columns[0].field, QStringLiteral("TypeName"));
    EXPECT_EQ(f->typeGridWidth, 480);
    // Designed order means that the first column is the first field of the product dataset.
    EXPECT_EQ(f->gridLayout.columns[0].field, f->AdoItem.fieldAt(0).name) << "the designed product layout";
    EXPECT_EQ(f->productGridWidth, 0);
    const db::IniFile after(ini);
    // The unknown column Gone condemns the four sections together, including the width of 700,
    // which would have been usable by itself.
    for (const char* s : { "产品资料_Ordine1", "产品资料_Size1", "产品资料_Visible1", "产品资料_DBGrid" })
        EXPECT_FALSE(after.sectionExists(QString::fromUtf8(s))) << s;
    // The section was written as dbgrideh and is found as DBGridEh, since names are matched
    // regardless of case.
    EXPECT_TRUE(after.sectionExists(QStringLiteral("产品资料_DBGridEh"))) << "the other grid's layout stays";
}

TEST_F(PicGridLayouts, PicturesAreNeverASortKey)
{
    auto f = open<TfrmProduct_Pic>();
    for (const framework::GridLayout* layout : { &f->gridLayout, &f->typeGridLayout }) {
        const int pic = layout->indexOf(QStringLiteral("Pic"));
        // Both grids have a Pic column; without this check a missing one would index the list with
        // -1.
        ASSERT_GE(pic, 0);
        EXPECT_FALSE(layout->columns[pic].sortable);
        // TypeID stays sortable, so sorting is switched off for the picture column and not for the
        // grid as a whole.
        EXPECT_TRUE(layout->columns[layout->indexOf(QStringLiteral("TypeID"))].sortable);
    }
}
