// Products: the duplicate test, the use checks, pictures kept pending until
// 保存 (and never shared through an empty key), the price date, the drill
// down to the bill of materials, and the window with pictures' tree.
#include "ProductFixture.h"
#include "masterdata/Products.h"

#include <QFile>
#include <QTemporaryDir>

using masterdata::TfrmProduct;
using masterdata::TfrmProduct_Pic;

namespace {

using producttest::picture;

// Tests seed Product and ProductType rows by SQL, open a window through the fixture and drive it
// as a user would, with runTool() for the toolbar buttons and AdoItem.setValue() for typed fields.
// They then compare the window's state with what a direct query finds stored. A prompt has to be
// queued on prompter before the action that raises it, and pending() returning 0 shows that the
// queued prompts were used up. Settings in db.dm.sys and the rows themselves outlive a window, so
// tests that loop over cases reset them in each round.
class Products : public producttest::ProductFixture {
protected:
    // Writes straight to the table, past the window's checks, so a test can store what 保存 would
    // refuse, such as typeId 0. Customer 甲, colour 红 and unit 双 are fixed, and the duplicate cases
    // and the log text rely on them. An omitted listNO or spec is bound as a null variant.
    int addProduct(const QString& no, int typeId, const QVariant& listNO = QVariant(), const QVariant& spec = QVariant())
    {
        db.conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Customer, TypeID, ListNO, Spec, CaiJiao, Unit) "
                                      "VALUES (:n, '甲', :t, :l, :s, '红', '双')"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("t"), typeId }, { QStringLiteral("l"), listNO },
                         { QStringLiteral("s"), spec } });
        // The highest ID is the new row's as long as IDs ascend and nothing else inserts in
        // between.
        return db.conn().scalar(QStringLiteral("SELECT MAX(ID) FROM Product")).toInt();
    }
    // A new product typed into the window.
    void type(TfrmProduct& f, const QString& no, const QString& colour = QStringLiteral("红"), const QString& spec = {})
    {
        // TypeID is not typed here: the new row takes it from the tree node selected when bbAdd
        // runs, so select the node first. A failed ASSERT leaves only this helper, not the calling
        // test.
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        f.AdoItem.setValue(QStringLiteral("Customer"), QStringLiteral("甲"));
        f.AdoItem.setValue(QStringLiteral("ProductNO"), no);
        f.AdoItem.setValue(QStringLiteral("CaiJiao"), colour);
        f.AdoItem.setValue(QStringLiteral("Spec"), spec);
    }
    // Counts the whole table, whichever category the window is listing, unlike
    // AdoItem.recordCount().
    int products() { return count(QStringLiteral("SELECT COUNT(*) FROM Product")); }
    int pictures() { return count(QStringLiteral("SELECT COUNT(*) FROM Product_Pic")); }
};

// Stores M1 / 甲 / 红 and types a second M1 against it. The number is compared in all cases, the
// customer unless isNOCustomerOfProduct is set, the colour only with isUsePColor and the spec only
// with isUsePSpec. The category plays no part.
TEST_F(Products, DuplicateTestFollowsTheSwitchesWhateverTheCategory)
{
    struct Case {
        const char* name;
        bool colourOn, specOn, noCustomers;
        // An empty initializer gives a null variant, so the stored Spec is NULL while the typed
        // one is an empty string; the two must count as equal.
        QVariant storedSpec;       // the stored product's Spec
        QString colour, spec, customer;
        bool otherCategory;        // the new row moved to another category before saving
        bool refused;
    };
    // Worked example: typing 黑 with the colour switch on compares (M1, 甲, 黑) with (M1, 甲, 红),
    // which differ, so two rows result. With the switch off both shrink to (M1, 甲) and the save is
    // refused, leaving one.
    const QList<Case> cases = {
        { "equal colour, colour on", true, false, false, {}, "红", "", "甲", false, true },
        { "other colour, colour on", true, false, false, {}, "黑", "", "甲", false, false },
        { "other colour, colour off", false, false, false, {}, "黑", "", "甲", false, true },
        { "NULL spec against empty", false, true, false, QVariant(), "红", "", "甲", false, true },
        { "other spec, spec off", false, false, false, QStringLiteral("A"), "红", "B", "甲", false, true },
        { "other customer, customers on", false, false, false, {}, "红", "", "乙", false, false },
        { "other customer, customers off", false, false, true, {}, "红", "", "乙", false, true },
        // A model is one product whatever category either was filed under.
        { "category changed in the editor", false, false, false, {}, "红", "", "甲", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one database, so both tables are emptied per round; otherwise the
        // expected totals of 1 or 2 products would not hold.
        db.conn().exec(QStringLiteral("DELETE FROM Product"));
        db.conn().exec(QStringLiteral("DELETE FROM ProductType"));
        const int shoes = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
        const int boots = addType(QStringLiteral("02"), QStringLiteral("女鞋"));
        addProduct(QStringLiteral("M1"), shoes, QStringLiteral("K1"), c.storedSpec);
        // All three switches are assigned in every round, so no case inherits a setting from the
        // one before it.
        db.dm.sys.isUsePColor = c.colourOn;
        db.dm.sys.isUsePSpec = c.specOn;
        db.dm.sys.isNOCustomerOfProduct = c.noCustomers;
        auto f = open<TfrmProduct>();
        // Positions count from 0: 男鞋 is 0 and 女鞋 is 1, and the window opens on 1. Selecting node 0
        // then files the new row under the same category as the stored product.
        EXPECT_EQ(f->CurrentTypeID, QString::number(boots)) << "position 1 of the tree";
        f->selectNode({ 0 });
        EXPECT_EQ(f->CurrentTypeID, QString::number(shoes));
        // The blanks around M1 are deliberate: the expected message reads 型号[M1], so the number
        // has to be trimmed before it is compared and shown.
        type(*f, QStringLiteral(" M1 "), c.colour, c.spec);
        // Must follow type(), which has already filled in 甲.
        f->AdoItem.setValue(QStringLiteral("Customer"), c.customer);
        if (c.otherCategory)
            f->AdoItem.setValue(QStringLiteral("TypeID"), boots);
        if (c.refused)
            prompter.expectMessage(QStringLiteral("型号[M1]相同的资料已存在，不可以重复创建！"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(products(), c.refused ? 1 : 2);
        // A refused save leaves the row open for correction; an accepted one ends the edit.
        EXPECT_EQ(f->editingToolbar(), c.refused);
        EXPECT_EQ(prompter.pending(), 0);
    }
}

// Breaks two rules in turn within one edit: a blank number first, then an unknown category. A
// picture is pending throughout, so a write made before the checks finish would show up in the
// Product_Pic count.
TEST_F(Products, ChecksRunInOrderBeforeAnythingIsWritten)
{
    const int shoes = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    (void)shoes;
    auto f = open<TfrmProduct>();
    // Two blanks must count as an empty number.
    type(*f, QStringLiteral("  "));
    ASSERT_TRUE(f->AddPicture(picture("JPG")));
    prompter.expectMessage(QStringLiteral("[型号]不能为空，请修正！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(f->focusField, QStringLiteral("ProductNO"));
    // No second bbAdd is needed, because the refused save left the same row in edit.
    f->AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("M2"));
    // No ProductType row has this ID, and an unknown category gets the same message as an empty
    // one.
    f->AdoItem.setValue(QStringLiteral("TypeID"), 999);
    prompter.expectMessage(QStringLiteral("[类型]不能为空，请修正！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(products(), 0);
    EXPECT_EQ(pictures(), 0);
    EXPECT_EQ(f->pictureCount(), 1) << "a refused save keeps the picture pending";
    EXPECT_EQ(prompter.pending(), 0);
}

// A new product is given a category: added where the tree shows only
// "[00]未命名类别" (no category made yet) or under that node beside the
// categories, 保存 refuses it and stores nothing. A product stored without
// one (typed before the first category was made) still saves as it is.
TEST_F(Products, ANewProductWithoutACategoryIsRefused)
{
    for (const bool categories : { false, true }) {
        SCOPED_TRACE(categories ? "beside categories" : "no category made");
        db.conn().exec(QStringLiteral("DELETE FROM Product"));
        db.conn().exec(QStringLiteral("DELETE FROM ProductType"));
        // TypeID 0 has to be stored by SQL, as the window refuses it for a new product.
        const int old = addProduct(QStringLiteral("OLD1"), 0);
        if (categories)
            addType(QStringLiteral("01"), QStringLiteral("男鞋"));
        auto f = open<TfrmProduct>();
        ASSERT_EQ(f->treeNodes.last().text, QStringLiteral("[00]未命名类别"));
        // The uncategorised node comes last: index 0 when it stands alone, index 1 beside 男鞋.
        f->selectNode({ int(f->treeNodes.size()) - 1 });
        ASSERT_EQ(f->CurrentTypeID, QStringLiteral("0"));
        type(*f, QStringLiteral("N500"));
        prompter.expectMessage(QStringLiteral("[类型]不能为空，请修正！"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(f->focusField, QStringLiteral("TypeID"));
        // The one row is OLD1.
        EXPECT_EQ(products(), 1) << "nothing stored";
        // Drops the refused N500 row, so the next save concerns OLD1 alone.
        f->runTool(QStringLiteral("bbCancel"));

        // OLD1 can be located because the selected node lists the products whose TypeID is 0.
        ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("ID"), old));
        f->runTool(QStringLiteral("bbEdit"));
        f->AdoItem.setValue(QStringLiteral("Spec"), QStringLiteral("新"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        // Asking for TypeID = 0 as well shows that the save changed the spec without assigning a
        // category.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product WHERE ProductNO = 'OLD1' AND Spec = '新' AND TypeID = 0")), 1);
    }
}

// Product and pictures are written as one unit. The first save fails on the Product insert and
// must leave the database untouched and the window still in edit; the second succeeds without
// anything being typed or added again.
TEST_F(Products, FailedWriteKeepsProductAndPicturesPendingThenSaves)
{
    addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    auto f = open<TfrmProduct>();
    type(*f, QStringLiteral("M3"));
    ASSERT_TRUE(f->AddPicture(picture("JPG")));
    ASSERT_TRUE(f->AddPicture(picture("BMP", Qt::blue)));
    // Bytes that do not form a picture are turned down and add nothing, which is why the pending
    // count below is 2.
    EXPECT_FALSE(f->AddPicture("not a picture"));
    failOn(QStringLiteral("Product"), QStringLiteral("INSERT"));
    prompter.expectMessage(QStringLiteral("injected"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(pictures(), 0) << "the pictures roll back with the product";
    EXPECT_EQ(f->pictureCount(), 2);
    EXPECT_TRUE(f->editingToolbar());
    // The trigger set by failOn() must go before the retry. SQLite drops a trigger by name alone,
    // while the other backend also wants its table.
    db.conn().exec(testsupport::testBackend() == db::Backend::SQLite ? QStringLiteral("DROP TRIGGER fail_product_insert")
                                                                        : QStringLiteral("DROP TRIGGER fail_product_insert ON Product"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_FALSE(f->editingToolbar());
    // Joining on ListNO proves more than a plain count: the new product and both its pictures must
    // have been given the same key.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product_Pic p JOIN Product d ON d.ListNO = p.ListNO "
                                   "WHERE d.ProductNO = 'M3'")),
              2);
    EXPECT_EQ(prompter.pending(), 0);
}

// An edit of a product another workstation deleted or changed meanwhile is
// refused and goes, the list showing what is stored: the next new product is
// stored alone, nothing of the refused edit with it.
TEST_F(Products, AnEditOfAProductAnotherWorkstationDeletedOrChangedGoesBackAsRead)
{
    const int men = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    // told is the message expected at 保存, and listed is the number of rows the window shows
    // afterwards: 0 once the product is deleted, 1 when it was only changed.
    const struct {
        const char* what;
        const char* other;
        const char* told;
        int listed;
    } cases[] = {
        { "deleted", "DELETE FROM Product WHERE ID = %1", "要保存的记录已被其他工作站删除，您的修改没有保存。请刷新后重新修改！", 0 },
        { "changed", "UPDATE Product SET Spec = 'S2' WHERE ID = %1", "要保存的记录已被其他工作站修改，您的修改没有保存。请刷新后重新修改！", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.conn().exec(QStringLiteral("DELETE FROM Product"));
        const int id = addProduct(QStringLiteral("M1"), men, QVariant(), QStringLiteral("S1"));
        // The window has to read the row before the other connection touches it, so that its copy
        // is out of date when saved.
        auto f = open<TfrmProduct>();
        ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("ID"), id));
        ASSERT_TRUE(f->runTool(QStringLiteral("bbEdit")));
        f->AdoItem.setValue(QStringLiteral("Spec"), QStringLiteral("改过"));
        // A second connection plays the other workstation. It writes between bbEdit and bbSave,
        // and %1 becomes the product's ID.
        db.tdb.openAnother()->exec(QString::fromUtf8(c.other).arg(id));

        prompter.expectMessage(QString::fromUtf8(c.told));
        f->runTool(QStringLiteral("bbSave"));
        // Unlike a failed check, this refusal ends the edit and discards the typed values, since
        // the row they were based on is no longer what is stored.
        EXPECT_FALSE(f->editingToolbar());
        EXPECT_FALSE(f->AdoItem.hasPendingUpdates());
        EXPECT_EQ(f->AdoItem.recordCount(), c.listed);

        // A leftover pending change would be written along with this next save; the final query
        // for 改过 would then find it.
        type(*f, QStringLiteral("M2"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_FALSE(f->editingToolbar());
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product WHERE ProductNO = 'M2'")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product WHERE Spec = '改过'")), 0);
    }
}

// ListNO links a product to its pictures, and both products here start without one. An empty key
// must match no pictures, and the first picture must bring a key of the product's own.
TEST_F(Products, KeylessProductsGetAKeyWithTheirFirstPictureAndNeverShareOne)
{
    const int t = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    addProduct(QStringLiteral("A"), t);
    addProduct(QStringLiteral("B"), t);
    // A stray picture under the empty key (left by an old import) belongs to nobody.
    db.conn().exec(QStringLiteral("INSERT INTO Product_Pic (ListNO, Pic) VALUES ('', :p)"), { { QStringLiteral("p"), picture("JPG") } });
    auto f = open<TfrmProduct>();
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    for (int row : { 0, 1 }) {
        // Record numbers start at 1, so rows 0 and 1 become 1 and 2.
        f->AdoItem.setRecNo(row + 1);
        // Still 0 although a picture is stored under the empty key: a product without a key must
        // not pick it up.
        EXPECT_EQ(f->pictureCount(), 0);
        ASSERT_TRUE(f->AddPicture(picture("JPG")));
        f->runTool(QStringLiteral("bbSave"));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT ListNO) FROM Product WHERE ListNO <> ''")), 2);
    f->AdoItem.first();
    prompter.expectMessage(QStringLiteral("将被删除"), core::Ok);
    f->runTool(QStringLiteral("bbDel"));
    // Three pictures were stored, the stray one and one per product; deleting the first product
    // takes its own and leaves two.
    EXPECT_EQ(pictures(), 2) << "only the deleted product's picture goes";
    // The quoted text is customer 甲, number A, category 男鞋 and colour 红 run together.
    EXPECT_EQ(logRows().last(), QStringLiteral("型号 \"甲A男鞋红\" 被删除"));
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(Products, ALogThatCannotBeWrittenNeverStopsTheDelete)
{
    const int t = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    addProduct(QStringLiteral("A"), t);
    auto f = open<TfrmProduct>();
    f->AdoItem.first();
    ASSERT_TRUE(f->AddPicture(picture("JPG")));
    f->runTool(QStringLiteral("bbSave"));
    ASSERT_EQ(pictures(), 1);
    // Set only after the picture has been saved, so the failing log insert affects the delete
    // alone.
    failOn(QStringLiteral("OperationLog"), QStringLiteral("INSERT"));
    prompter.expectMessage(QStringLiteral("将被删除"), core::Ok);
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(prompter.pending(), 0) << "no error shown";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product")), 0);
    EXPECT_EQ(pictures(), 0);
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_F(Products, PictureButtonsTakeAChosenFileAndTabsMoveBetweenPictures)
{
    const int t = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    addProduct(QStringLiteral("A"), t, QStringLiteral("L1"));
    QTemporaryDir dir;
    // Writes the bytes into the temporary directory and returns the full path. The local QFile
    // closes as the lambda returns, so the contents are on disk before the window reads them.
    const auto file = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    auto f = open<TfrmProduct>();
    EXPECT_TRUE(f->pictureAddEnabled());
    EXPECT_FALSE(f->pictureDeleteEnabled());
    // With no picture there is no current one, shown as index -1.
    EXPECT_EQ(f->currentPictureIndex(), -1);

    // Two prompts are queued for one click: the file dialog, then the message that refuses the
    // chosen file.
    prompter.expectFile(file(QStringLiteral("a.txt"), "just text"));
    prompter.expectMessage(QStringLiteral("不是可以显示的图片"));
    f->SpeedButton1Click();
    EXPECT_EQ(f->pictureCount(), 0);
    EXPECT_FALSE(f->editingToolbar()) << "a refused file starts no edit";
    // An empty path stands for a cancelled dialog, which adds nothing and shows no message.
    prompter.expectFile(QString());   // cancelled
    f->SpeedButton1Click();
    prompter.expectFile(file(QStringLiteral("a.jpg"), picture("JPG")));
    f->SpeedButton1Click();
    prompter.expectFile(file(QStringLiteral("b.bmp"), picture("BMP", Qt::blue)));
    f->SpeedButton1Click();
    ASSERT_EQ(f->pictureCount(), 2);
    EXPECT_TRUE(f->editingToolbar());
    // The picture added last becomes the current one, so after two additions the index is 1.
    EXPECT_EQ(f->currentPictureIndex(), 1);
    f->TabSetChange(0);
    EXPECT_EQ(f->currentPicture(), picture("JPG"));
    // With two pictures only 0 and 1 exist; any other index is ignored and the current picture
    // stays.
    f->TabSetChange(5);   // no such tab
    EXPECT_EQ(f->currentPictureIndex(), 0);
    // Removes the current picture, the JPG at index 0. The BMP moves into its place, and it is the
    // only one that 保存 stores.
    f->SpeedButton2Click();
    EXPECT_EQ(f->pictureCount(), 1);
    EXPECT_EQ(f->currentPicture(), picture("BMP", Qt::blue));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(pictures(), 1);
    EXPECT_EQ(prompter.pending(), 0);
}

// Uses are added step by step to show which check answers first. With only an order line the
// message names the sales order; once order, delivery and receipt lines all exist, it names the
// receipt.
TEST_F(Products, UseChecksLookAtReceiptsDeliveriesOrdersInTurn)
{
    const int t = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    const int id = addProduct(QStringLiteral("U1"), t, QStringLiteral("K1"));
    db.conn().exec(QStringLiteral("INSERT INTO Order_Item (ListNO, P_ID) VALUES ('O', :p)"), { { QStringLiteral("p"), id } });
    auto f = open<TfrmProduct>();
    // Switch off: the unit may change.
    f->runTool(QStringLiteral("bbEdit"));
    f->AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("件"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Unit FROM Product")).toString(), QStringLiteral("件"));

    // Changed while the window is open, so the setting must be consulted at save time rather than
    // remembered from opening.
    db.dm.sys.isMustUseProduct = true;
    f->runTool(QStringLiteral("bbEdit"));
    // The unit was stored as 件 just before, so 双 is a real change and the check applies.
    f->AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
    prompter.expectMessage(QStringLiteral("型号 \"U1\" 在销售订单中已经使用，不允许修改其[计量单位]！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_TRUE(f->editingToolbar());
    // The refused save left the row in edit; cancelling returns the window to browsing before the
    // delete is tried.
    f->runTool(QStringLiteral("bbCancel"));

    db.conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, P_ID) VALUES ('S', :p)"), { { QStringLiteral("p"), id } });
    db.conn().exec(QStringLiteral("INSERT INTO ProductWGIn_Item (ListNO, P_ID) VALUES ('W', :p)"), { { QStringLiteral("p"), id } });
    // Taken just before the delete, so entries from the earlier steps do not matter: a refused
    // delete must add none.
    const int logged = logRows().size();
    // The order matters: the user confirms first, and only then does the use check refuse.
    prompter.expectMessage(QStringLiteral("将被删除"), core::Ok).expectMessage(QStringLiteral("型号 \"U1\" 在入库单中已经使用，不能删除此产品！"));
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(products(), 1);
    EXPECT_EQ(logRows().size(), logged);
    EXPECT_EQ(prompter.pending(), 0);
}

// The first price fills an empty Check_Date with the current time, a later price leaves an
// existing date alone, and clearing the price clears both fields.
TEST_F(Products, PriceDateFollowsThePrice)
{
    addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    auto f = open<TfrmProduct>();
    type(*f, QStringLiteral("P1"));
    f->SetPriceText(QStringLiteral("12.5"));
    // An exact match is possible because the window takes the time from the fixture's clock.
    EXPECT_EQ(f->AdoItem.asDateTime(QStringLiteral("Check_Date")), db.clock.now());
    const QDateTime earlier(QDate(2020, 1, 2), QTime(0, 0));
    // A date that differs from the clock's shows whether the next price overwrites it.
    f->AdoItem.setValue(QStringLiteral("Check_Date"), earlier);
    f->SetPriceText(QStringLiteral("13"));
    EXPECT_EQ(f->AdoItem.asDateTime(QStringLiteral("Check_Date")), earlier) << "typing a price keeps the date";
    f->SetPriceText(QString());
    EXPECT_TRUE(f->AdoItem.isNull(QStringLiteral("Price")));
    EXPECT_TRUE(f->AdoItem.isNull(QStringLiteral("Check_Date")));
}

TEST_F(Products, DoubleClickOpensTheBillOfMaterialsOnlyWhenThereIsOne)
{
    const int t = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    const int id = addProduct(QStringLiteral("D1"), t, QStringLiteral("K1"));
    QList<core::WindowRequest> opened;
    // Replaces the real window opener: requests are recorded, and returning true reports that the
    // window opened.
    db.dm.openWindow = [&](const core::WindowRequest& r) {
        opened << r;
        return true;
    };
    auto f = open<TfrmProduct>();
    EXPECT_FALSE(f->DBGrid1DblClick());
    db.conn().exec(QStringLiteral("INSERT INTO BOM_Master (ListNO, P_ID) VALUES ('B1', :p)"), { { QStringLiteral("p"), id } });
    // With this value the drill-down stays shut even though a bill now exists; 0 opens it again.
    db.dm.sys.iSoftType = 1;
    EXPECT_FALSE(f->DBGrid1DblClick());
    db.dm.sys.iSoftType = 0;
    EXPECT_TRUE(f->DBGrid1DblClick());
    // A single request also proves that the two refused double clicks sent none.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].className, QStringLiteral("TfrmBOM"));
    // The key is the product's ID as text, not its ListNO K1 or the bill's B1.
    EXPECT_EQ(opened[0].drillDownKey, QString::number(id));
}

TEST_F(Products, TreesWithAndWithoutRoot)
{
    {
        // The inner scope closes this window before categories are added. The tree has no position
        // 1 yet, so the window settles on its only node.
        auto f = open<TfrmProduct>();
        ASSERT_EQ(f->treeNodes.size(), 1);
        EXPECT_EQ(f->treeNodes[0].text, QStringLiteral("[00]未命名类别"));
        EXPECT_EQ(f->CurrentTypeID, QStringLiteral("0"));
    }
    const int top = addType(QStringLiteral("01"), QStringLiteral("男鞋"));
    const int sub = addType(QStringLiteral("0101"), QStringLiteral("皮鞋"), top);
    addProduct(QStringLiteral("T"), top);
    addProduct(QStringLiteral("S"), sub);
    auto plain = open<TfrmProduct>();
    // The tree opens expanded, with 男鞋 at 0 and its child 皮鞋 at 1, so the child is the one
    // selected.
    EXPECT_EQ(plain->CurrentTypeID, QString::number(sub)) << "position 1 of the expanded tree";
    EXPECT_EQ(plain->AdoItem.recordCount(), 1);
    plain->selectNode({ 0 });
    // Product T is listed, but S, filed under the child category, is not.
    EXPECT_EQ(plain->AdoItem.recordCount(), 1) << "exactly the category";

    auto pic = open<TfrmProduct_Pic>();
    EXPECT_EQ(pic->treeNodes[0].text, QStringLiteral("产品类别"));
    // The root node 产品类别 takes position 0 in this window, which moves 男鞋 to position 1.
    EXPECT_EQ(pic->CurrentTypeID, QString::number(top));
    EXPECT_EQ(pic->AdoItem.recordCount(), 2) << "the category with its descendants";
    pic->runTool(QStringLiteral("bbAdd"));
    // The list covers the child category too, yet a new row is filed under the selected category
    // itself.
    EXPECT_EQ(pic->AdoItem.asInt(QStringLiteral("TypeID")), top);
}

} // namespace
