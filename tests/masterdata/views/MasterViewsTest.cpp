// The master-data windows on the screen (offscreen): the customer window's
// two pages, the lookup lists' tree, a category window and its heir dialog,
// and the registry holding every window by class name.
#include "masterdata/MasterFixture.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"
#include "framework/ui/SideListView.h"
#include "masterdata/CategoryForm.h"
#include "masterdata/Lists.h"
#include "masterdata/Materials.h"
#include "masterdata/Parties.h"
#include "masterdata/Products.h"
#include "masterdata/ui/ChooseTypeDialog.h"
#include "masterdata/ui/RegisterWindows.h"

#include <QAction>
#include <QBuffer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "../../framework/views/Keys.h"

namespace {

// Works the master-data windows as a clerk would and checks both the widgets and the rows that
// reach the database. Apart from the registry test, each test seeds what it needs through
// db.conn(), builds a form, grants rights for its Tag, and only then builds and shows a view over
// it. From there control runs through the view's tool buttons and record editors into the form and
// its dataset, and the results are read back from the grid, the pages or a query. The steps depend
// on Qt's event queue, so pending events are processed before states are read that depend on them.
class MasterViews : public mastertest::MasterFixture {
protected:
    // The size is set before show() so that the first layout already has its final geometry;
    // processEvents() then delivers the show and layout events, and callers can read visibility
    // and widths, or click by position, at once.
    void show(QWidget* w)
    {
        w->resize(900, 600);
        w->show();
        QApplication::processEvents();
    }
    // Takes a plain QWidget because recordEditor() hands editors out that way. A failed ASSERT_NE
    // returns from this helper only, so the calling test runs on with the failure recorded.
    void type(QWidget* editor, const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(e, nullptr);
        e->setFocus();
        // With everything selected, insert() replaces the old text instead of adding to it.
        // setText() would not do here: it emits textChanged but no textEdited, so whatever listens
        // for a clerk's typing would stay silent.
        e->selectAll();
        e->insert(text);   // as typed: textEdited
        QApplication::processEvents();
    }
};

// Follows one new customer through the whole cycle: the list page, bbAdd with the proposed number,
// typing, bbSave, and back to the list. The number box is read-only except while the new row is
// open.
TEST_F(MasterViews, CustomerWindowAddsOnTheRecordPageAndSaves)
{
    // The one seeded number decides the proposal: the highest is 7, so the next is 8, shown padded
    // to four digits as 0008.
    db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll) VALUES (7, '甲', 'J')"));
    // The form goes to the view twice, once as the window's form and once as the provider of its
    // side panels.
    auto* form = new masterdata::TfrmCustomers(db.dm);
    grant(form->Tag(), QStringLiteral("111111"));
    auto view = std::make_unique<framework::SideListView>(form, form);
    show(view.get());
    ASSERT_NE(view->pages(), nullptr);
    EXPECT_EQ(view->pages()->tabText(0), QStringLiteral("客户一览表"));
    EXPECT_EQ(view->pages()->tabText(1), QStringLiteral("客户详细资料"));
    EXPECT_EQ(view->pages()->currentIndex(), 0);
    EXPECT_EQ(view->grid()->model()->rowCount(), 1);

    auto* number = qobject_cast<QLineEdit*>(view->recordEditor(QStringLiteral("CustomerNO")));
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->isReadOnly());
    EXPECT_EQ(number->text(), QStringLiteral("0007")) << "the number as the list shows it";
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAdd")));
    EXPECT_EQ(view->pages()->currentIndex(), 1);
    EXPECT_FALSE(number->isReadOnly()) << "a new row's number may be typed";
    EXPECT_EQ(number->text(), QStringLiteral("0008")) << "the proposed number as the list will show it";
    // Only the name is typed. Recoll must follow by itself with the initials of the syllables, 华
    // giving H and 丰 giving F.
    type(view->recordEditor(QStringLiteral("Customer")), QStringLiteral("华丰"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(view->recordEditor(QStringLiteral("Recoll")))->text(), QStringLiteral("HF"));
    qobject_cast<QCheckBox*>(view->recordEditor(QStringLiteral("isPlace")))->setChecked(true);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    EXPECT_EQ(view->pages()->currentIndex(), 0);
    EXPECT_TRUE(number->isReadOnly());
    EXPECT_EQ(number->text(), QStringLiteral("0008"));
    // The padding belongs to the display: the row is looked up as plain 8, though the box reads
    // 0008.
    const auto rows = db.conn().rows(QStringLiteral("SELECT Customer, Recoll, isPlace FROM Customers WHERE CustomerNO = 8"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().first().toString(), QStringLiteral("华丰"));
    EXPECT_EQ(view->grid()->model()->rowCount(), 2);
}

// T_System holds both the lists and their entries. A row of type 基础类型 names a list, and a row
// whose SystemType is that name is an entry of it, so 颜色 appears below first as a list's name and
// then as the type of 黑.
TEST_F(MasterViews, LookupListTreeSelectsTheListAndTheRootLocksTheGrid)
{
    // The table is emptied first so that the counts further down, two lists and one colour, come
    // from these three rows alone.
    db.conn().exec(QStringLiteral("DELETE FROM T_System"));
    db.conn().exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('基础类型', '1', '颜色')"));
    db.conn().exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('基础类型', '2', '计量单位')"));
    db.conn().exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('颜色', '1', '黑')"));
    auto* form = new masterdata::TfrmBaseInfo(db.dm);
    grant(form->Tag(), QStringLiteral("111111"));
    auto view = std::make_unique<framework::SideListView>(form, form);
    show(view.get());
    QTreeWidget* tree = view->tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("设置基础资料"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_TRUE(root->isExpanded());
    // The tree does not follow SystemNO: 颜色 has number 1 but stands second, after 计量单位. Selecting
    // it loads its single entry, 黑, into the grid.
    tree->setCurrentItem(root->child(1));   // 颜色 (names in order)
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("颜色"));
    EXPECT_EQ(view->grid()->model()->rowCount(), 1);
    EXPECT_TRUE(view->toolAction(QStringLiteral("bbAdd"))->isEnabled());
    // On the root no list is chosen that a new row could belong to, so bbAdd is disabled, while
    // the grid keeps the entry of 颜色 it showed before.
    tree->setCurrentItem(root);
    EXPECT_FALSE(view->toolAction(QStringLiteral("bbAdd"))->isEnabled());
    EXPECT_EQ(view->grid()->model()->rowCount(), 1) << "the last list stays shown";
}

// Covers the category window first and then the dialog that picks which category takes over from
// one to be deleted; both read the same three GoodsType rows.
TEST_F(MasterViews, CategoryWindowAndItsHeirDialog)
{
    // The ids are given outright because the parent links and the dialog's result are checked
    // against them. ParentID 0 means top level, so 皮革 (2) hangs under 面料 (1), and 辅料 (3) stands
    // beside it.
    db.conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeID, TypeNO, TypeName, ParentID) VALUES (1, '01', '面料', 0)"));
    db.conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeID, TypeNO, TypeName, ParentID) VALUES (2, '02', '皮革', 1)"));
    db.conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeID, TypeNO, TypeName, ParentID) VALUES (3, '03', '辅料', 0)"));
    auto* form = new masterdata::TfrmGoodsType(db.dm);
    grant(form->Tag(), QStringLiteral("11"));
    std::unique_ptr<QWidget> view(masterdata::ui::createCategoryView(form));
    show(view.get());
    // createCategoryView() returns a bare QWidget pointer. static_cast makes no check at run time,
    // so this holds only as long as that function builds a SideListView.
    auto* side = static_cast<framework::SideListView*>(view.get());
    EXPECT_EQ(side->tree()->topLevelItem(0)->text(0), QStringLiteral("物料类别"));
    // The window opens on the first category, not on the root, so the record page has a row to
    // show from the start.
    EXPECT_EQ(side->tree()->currentItem()->text(0), QStringLiteral("[01] 面料"));
    EXPECT_FALSE(side->grid()->isVisible()) << "the record page stands in place of the grid";
    auto* number = qobject_cast<QLineEdit*>(side->recordEditor(QStringLiteral("TypeNO")));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text(), QStringLiteral("01"));
    EXPECT_NE(side->recordEditor(QStringLiteral("MustOrder")), nullptr);

    // Typing into the number: a hyphen never arrives.
    side->trigger(QStringLiteral("bbEdit"));
    QApplication::processEvents();
    number->setFocus();
    // end(false) drops any selection and puts the cursor behind 01, so what arrives is appended
    // rather than replacing the number.
    number->end(false);
    // The characters go in one key press at a time, with no key code, so only the event's text
    // counts. The hyphen leaves 01 as it is and the A then makes 01A, which shows that the refusal
    // concerns that character and not the typing as a whole.
    for (QChar c : QStringLiteral("-A")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(number, &press);
    }
    EXPECT_EQ(number->text(), QStringLiteral("01A"));
    EXPECT_FALSE(side->tree()->isEnabled()) << "the tree waits while a category is edited";
    // The edit is given up before the tree is moved on, since the tree is locked for as long as a
    // category is being edited.
    side->trigger(QStringLiteral("bbCancel"));

    side->tree()->setCurrentItem(side->tree()->topLevelItem(0)->child(0)->child(0));   // [02] 皮革
    // The order matters: the table and the id of the category to be deleted are set first,
    // FormShow() then uses them with the connection, and the dialog is built last over the
    // prepared object.
    masterdata::TfrmChooseType choose;
    choose.CategoryTable = QStringLiteral("GoodsType");
    choose.deletedTypeId = 2;
    choose.FormShow(db.conn());
    masterdata::ui::ChooseTypeDialog dialog(choose);
    show(&dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("删除类别"));
    EXPECT_FALSE(dialog.heirList()->isEditable());
    // Three categories less the one being deleted leaves two possible heirs, 面料 and 辅料.
    EXPECT_EQ(dialog.heirList()->count(), 2);
    EXPECT_EQ(dialog.heirList()->currentText(), QStringLiteral("面料")) << "the parent is preselected";
    // Moves off the preselected parent to the second entry, 辅料, so the id read after accept() is
    // 3. Had the choice not been carried over, the parent's id 1 would be expected instead.
    dialog.heirList()->setCurrentIndex(1);
    dialog.accept();
    EXPECT_EQ(choose.heirTypeId(), 3);
}

// Checks the plain product form under a SideListView: the captions of both pages, the list, and
// the move to the record page when an edit starts.
TEST_F(MasterViews, ProductWindowShowsTheTreeTheListAndTheRecordPage)
{
    db.conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('01', '男鞋', 0)"));
    // The category's id is assigned by the database, so the product takes it through MAX(TypeID),
    // which is the row inserted just before.
    db.conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Customer, TypeID, Unit, Price) "
                                  "VALUES ('M-01', '甲', (SELECT MAX(TypeID) FROM ProductType), '双', 88)"));
    auto* form = new masterdata::TfrmProduct(db.dm);
    grant(form->Tag(), QStringLiteral("111111"));
    auto view = std::make_unique<framework::SideListView>(form, form);
    show(view.get());
    EXPECT_EQ(view->pages()->tabText(0), QStringLiteral("产品一览表"));
    EXPECT_EQ(view->pages()->tabText(1), QStringLiteral("产品详细信息"));
    EXPECT_EQ(view->grid()->model()->rowCount(), 1);
    // Pictures of the window are written only when ERP_SHOT_DIR names a directory. No check
    // depends on them, so a normal run skips these blocks.
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
        view->grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/product-list.png"));
    // The tool is run on the form here, not through the view's trigger(), so the change of page
    // also shows that the view follows what its form does.
    form->runTool(QStringLiteral("bbEdit"));
    QApplication::processEvents();
    EXPECT_EQ(view->pages()->currentIndex(), 1);
    auto* typeBox = qobject_cast<QComboBox*>(view->recordEditor(QStringLiteral("TypeID")));
    ASSERT_NE(typeBox, nullptr);
    // The box shows a category as its number in brackets followed by its name, not as the TypeID
    // the field holds.
    EXPECT_EQ(typeBox->currentText(), QStringLiteral("[01] 男鞋"));
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
        view->grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/product-record.png"));
    form->runTool(QStringLiteral("bbCancel"));
}

// The picture window has two pairs of pages, a list and an editor for categories and the same for
// products. The test covers the pages, the thumbnails, the layout popup of both grids, and the
// swap between list and editor when a product is added.
TEST_F(MasterViews, ProductWindowWithPicturesShowsCategoryAndProductPages)
{
    // A real JPEG is encoded in memory, so the stored Pic can be decoded again and no image file
    // is needed. The buffer lives in its own block and is closed before jpg is bound to the
    // inserts.
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray jpg;
    {
        QBuffer buf(&jpg);
        buf.open(QIODevice::WriteOnly);
        red.save(&buf, "JPG");
    }
    db.conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID, Pic) VALUES ('01', '男鞋', 0, :p)"),
                   { { QStringLiteral("p"), jpg } });
    // At this moment MAX(TypeID) is 男鞋, which makes 皮鞋 its child; in the product insert that
    // follows, the same expression already means 皮鞋.
    db.conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('0101', '皮鞋', "
                                  "(SELECT MAX(TypeID) FROM ProductType))"));
    db.conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Customer, TypeID, Unit, Price, Pic) "
                                  "VALUES ('M-01', '甲', (SELECT MAX(TypeID) FROM ProductType), '双', 88, :p)"),
                   { { QStringLiteral("p"), jpg } });
    // The picture row height is set before the form and its view are built, and is expected back
    // as the grid's default row height of 40.
    db.dm.sys.iRowHeightP = 40;
    auto* form = new masterdata::TfrmProduct_Pic(db.dm);
    grant(form->Tag(), QStringLiteral("111111"));
    std::unique_ptr<QWidget> widget(masterdata::ui::createProductView(form));
    show(widget.get());
    auto* view = static_cast<framework::SideListView*>(widget.get());
    QTabWidget* pages = view->pages();
    ASSERT_EQ(pages->count(), 4);
    // The two editor pages exist from the start but their tabs stay hidden until a record is being
    // added or edited.
    const QStringList captions = { "类别资料", "修改类别", "产品资料表", "修改产品资料" };
    const QList<bool> shown = { true, false, true, false };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages->tabText(i), captions[i]);
        EXPECT_EQ(pages->isTabVisible(i), shown[i]) << i;
    }
    EXPECT_EQ(view->tree()->topLevelItem(0)->text(0), QStringLiteral("产品类别"));
    // The category grid is reached by its object name because view->grid() returns the product
    // grid. It lists both categories, the nested 0101 as well as 01.
    auto* types = view->findChild<framework::DBGrid*>(QStringLiteral("DBGridEh1"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->model()->rowCount(), 2);
    EXPECT_EQ(types->view()->verticalHeader()->defaultSectionSize(), 40);
    const int picColumn = types->model()->columnOf(QStringLiteral("Pic"));
    EXPECT_NE(types->view()->itemDelegateForColumn(picColumn), nullptr) << "the picture column draws thumbnails";
    EXPECT_NE(types->view()->itemDelegateForColumn(types->model()->columnOf(QStringLiteral("TypeName"))), nullptr)
        << "the text columns draw centred";
    auto* typeBox = view->findChild<QLabel*>(QStringLiteral("ImageType1"));
    ASSERT_NE(typeBox, nullptr);
    // Only 男鞋 was stored with a picture, so a filled box also shows that the first row is the
    // current one.
    EXPECT_FALSE(typeBox->pixmap().isNull()) << "the first category's picture";
    // Each grid has a popup of its own: save, reset, then one tick per column.
    for (auto [grid, prefix] : { std::pair{ types, "TarvoEh_" }, std::pair{ view->grid(), "Tarvo_" } }) {
        SCOPED_TRACE(prefix);
        auto* menu = grid->findChild<QMenu*>(QStringLiteral("GridLayoutMenu"));
        ASSERT_NE(menu, nullptr);
        // The signal is emitted by hand in place of a right click. The actions are read only after
        // it, since opening the popup is what puts the current columns into it.
        Q_EMIT grid->view()->customContextMenuRequested(QPoint(5, 5));
        QList<QAction*> items = menu->actions();
        // One tick per column the clerk may see; the keys are no columns of his.
        const QList<framework::ColumnMenuItem> offered = grid->currentLayout().columnMenu();
        ASSERT_FALSE(offered.isEmpty());
        // The three extra items are save, reset and the separator, which is why the first column's
        // tick is items[3].
        ASSERT_EQ(items.size(), 3 + offered.size());
        for (const QAction* a : items)
            for (const char* key : { "ID", "TypeID", "ParentID", "ListNO" })
                EXPECT_NE(a->text(), QLatin1String(key));
        EXPECT_EQ(items[0]->text(), QStringLiteral("保存用户设置(&S)"));
        EXPECT_EQ(items[1]->text(), QStringLiteral("恢复默认设置(&R)"));
        EXPECT_TRUE(items[2]->isSeparator());
        // The tick's name ends in the column's position in the layout, not its place in the menu:
        // a first offered column at position 2 would be TarvoEh_2 in the category grid and Tarvo_2
        // in the product grid.
        EXPECT_EQ(items[3]->objectName(), QLatin1String(prefix) + QString::number(offered.first().position));
        // The position indexes the layout's columns, while the view hides by model column, so the
        // path goes from position to field name to model index.
        const int first = grid->model()->columnOf(grid->currentLayout().columns[offered.first().position].field);
        // The starting state is remembered, not assumed. For a visible column, hidden is false and
        // the tick is set; after the trigger the column is hidden and the tick is gone.
        const bool hidden = grid->view()->isColumnHidden(first);
        EXPECT_EQ(items[3]->isChecked(), !hidden);
        items[3]->trigger();
        QApplication::processEvents();
        EXPECT_EQ(grid->view()->isColumnHidden(first), !hidden) << "the tick shows or hides the column";
        // The actions are fetched again because the menu has opened anew, and the tick must show
        // the column's state after the change.
        items = menu->actions();
        EXPECT_EQ(items[3]->isChecked(), hidden);
        EXPECT_TRUE(menu->isVisible()) << "the menu opens again";
        menu->hide();
        int sorts = 0;
        QObject::connect(grid, &framework::DBGrid::sortChanged, grid, [&sorts] { ++sorts; });
        grid->sortByTitle(QStringLiteral("Pic"), false);
        EXPECT_EQ(sorts, 0) << "a picture is no sort key";
    }
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
        view->grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/product-pic-types.png"));

    // Only the tab is changed here. The status text and the product grid must follow the page,
    // each with the one seeded product.
    pages->setCurrentIndex(masterdata::TfrmProduct_Pic::ProductListPage);
    QApplication::processEvents();
    EXPECT_EQ(form->statusText(0), QStringLiteral("  产品数：1"));
    EXPECT_EQ(view->grid()->model()->rowCount(), 1);
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
        view->grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/product-pic-list.png"));
    // From the product list, bbAdd brings up the product editor with the caption 新增 in place of
    // 修改, and the list's tab goes away until the edit ends.
    view->trigger(QStringLiteral("bbAdd"));
    QApplication::processEvents();
    EXPECT_EQ(pages->currentIndex(), masterdata::TfrmProduct_Pic::ProductEditorPage);
    EXPECT_EQ(pages->tabText(masterdata::TfrmProduct_Pic::ProductEditorPage), QStringLiteral("新增产品资料"));
    EXPECT_FALSE(pages->isTabVisible(masterdata::TfrmProduct_Pic::ProductListPage));
    auto* productBox = view->findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(productBox, nullptr);
    // The new product has no picture yet, so the label carries a text where a stored product would
    // show its image.
    EXPECT_EQ(productBox->text(), QStringLiteral("无图片"));
    EXPECT_TRUE(view->recordEditor(QStringLiteral("ProductNO"))->isVisible());
    EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("SpeedButton1"))->text(), QStringLiteral("贴入"));
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
        view->grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/product-pic-editor.png"));
    view->trigger(QStringLiteral("bbCancel"));
    QApplication::processEvents();
    EXPECT_TRUE(pages->isTabVisible(masterdata::TfrmProduct_Pic::ProductListPage));
}

// The customer is found by its short code: hlss in small letters must match the stored Recoll HLSS
// and be replaced by the full name.
TEST_F(MasterViews, ProductRecordPageLooksUpTheTypedCustomer)
{
    db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (7, '华联商厦', 'HLSS', 0)"));
    db.conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('01', '男鞋', 0)"));
    auto* form = new masterdata::TfrmProduct(db.dm);
    grant(form->Tag(), QStringLiteral("111111"));
    std::unique_ptr<QWidget> widget(masterdata::ui::createProductView(form));
    show(widget.get());
    auto* view = static_cast<framework::SideListView*>(widget.get());
    view->trigger(QStringLiteral("bbAdd"));
    QApplication::processEvents();
    auto* customer = qobject_cast<QLineEdit*>(view->recordEditor(QStringLiteral("Customer")));
    ASSERT_NE(customer, nullptr);
    EXPECT_TRUE(customer->isVisible()) << "the editors stand beside the picture box";
    EXPECT_NE(view->findChild<QLabel*>(QStringLiteral("Image1")), nullptr);
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
        view->grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/product-plain-record.png"));
    type(customer, QStringLiteral("hlss"));
    // QLineEdit::insert() does not raise editingFinished, which Qt sends on Enter or when the
    // focus leaves, so the test emits it to stand for the clerk leaving the box.
    Q_EMIT customer->editingFinished();
    QApplication::processEvents();
    // The name must reach both the dataset and the box; checking the box alone would miss a name
    // that is shown but never written to the record.
    EXPECT_EQ(form->AdoItem.asString(QStringLiteral("Customer")), QStringLiteral("华联商厦"));
    EXPECT_EQ(customer->text(), QStringLiteral("华联商厦"));
    view->trigger(QStringLiteral("bbCancel"));
}

namespace {

// A click into an edit near its right end, where the window system puts it.
void clickInto(QLineEdit* e)
{
    // Four pixels from the right edge lies beyond a short text, so a click that keeps its position
    // leaves the cursor at the end, and the next key is appended.
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 4, e->height() / 2));
    QApplication::processEvents();
}

// Text put in by the input method, as Chinese is typed.
void commitText(QWidget* e, const QString& text)
{
    // A commit string arrives without key events. It goes straight to the given widget and takes
    // the place of any selection there.
    QInputMethodEvent ime;
    ime.setCommitString(text);
    QApplication::sendEvent(e, &ime);
    QApplication::processEvents();
}

} // namespace

// 新增 proposes the next code (物料资料) or number (客户档案): however its
// box takes the focus - a click, Tab, the window - the proposal is selected
// and what the clerk types replaces it; once he has typed there, a click
// puts the cursor where it lands. The stored record holds what he typed.
TEST_F(MasterViews, AProposedCodeIsReplacedByWhatIsTyped)
{
    db.conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('01', '皮料', 0)"));
    db.conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('0101', '牛皮', "
                                  "(SELECT MAX(TypeID) FROM GoodsType))"));
    // M001 is the only material code, so the proposal is M002. The customer number 7 leads to 0008
    // in the same way.
    db.conn().exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, Recoll) "
                                  "VALUES (1, 'M001', '黄牛皮', (SELECT MAX(TypeID) FROM GoodsType), '米', 'HNP')"));
    db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll) VALUES (7, '甲', 'J')"));
    // One entry for each window under test. Everything that differs between them is kept here, so
    // the loop below runs the same steps for both.
    struct Window {
        const char* name;
        std::function<framework::TfrmBase1*()> make;
        QString field, proposed, typed;
        QString other;     // another editor of the record
        // A QVariant because the types differ: the material code is stored as the text M005, while
        // the customer number 12 is stored as a number.
        QVariant stored;   // what the typed code is stored as
        QString storedSql;
        // Must fill in the name that storedSql searches by; without it the saved record would not
        // be found.
        std::function<void(framework::SideListView&)> fill;   // what else a saved record needs
    };
    const Window windows[] = {
        { "物料资料", [this] { return new masterdata::TfrmGoods(db.dm); }, QStringLiteral("GoodsNO_BM"), QStringLiteral("M002"),
          QStringLiteral("M005"), QStringLiteral("GoodsName"), QStringLiteral("M005"), QStringLiteral("SELECT GoodsNO_BM FROM Goods WHERE GoodsName = '水牛皮'"),
          [](framework::SideListView& v) {
              commitText(v.recordEditor(QStringLiteral("GoodsName")), QStringLiteral("水牛皮"));
              auto* unit = qobject_cast<QComboBox*>(v.recordEditor(QStringLiteral("Unit")));
              ASSERT_NE(unit, nullptr);
              unit->setCurrentText(QStringLiteral("米"));
          } },
        { "客户档案", [this] { return new masterdata::TfrmCustomers(db.dm); }, QStringLiteral("CustomerNO"), QStringLiteral("0008"),
          QStringLiteral("12"), QStringLiteral("Customer"), 12, QStringLiteral("SELECT CustomerNO FROM Customers WHERE Customer = '华丰'"),
          [](framework::SideListView& v) { commitText(v.recordEditor(QStringLiteral("Customer")), QStringLiteral("华丰")); } },
    };
    enum class By { Click, Tab, Window };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        framework::TfrmBase1* form = w.make();
        grant(form->Tag(), QStringLiteral("111111"));
        // make() returns the base form, so its side panels are reached by dynamic_cast, which
        // needs no knowledge of the concrete class.
        auto view = std::make_unique<framework::SideListView>(form, dynamic_cast<framework::SidePanels*>(form));
        show(view.get());
        // A widget has the keyboard focus only inside the active window, so hasFocus() further
        // down would fail without this.
        view->activateWindow();
        QApplication::processEvents();
        auto* code = qobject_cast<QLineEdit*>(view->recordEditor(w.field));
        ASSERT_NE(code, nullptr);
        // All three ways of entering the box use the same view. Each pass ends with bbCancel, so
        // nothing is stored and the next bbAdd proposes the same code again.
        for (const By by : { By::Click, By::Tab, By::Window }) {
            SCOPED_TRACE(int(by));
            ASSERT_TRUE(view->trigger(QStringLiteral("bbAdd")));
            QApplication::processEvents();
            ASSERT_EQ(code->text(), w.proposed);
            switch (by) {
            case By::Click:
                clickInto(code);
                break;
            case By::Tab:
                code->setFocus(Qt::TabFocusReason);
                break;
            case By::Window:
                // Stands for focus that comes neither from the mouse nor from Tab, as when the
                // window itself sets it.
                code->setFocus(Qt::OtherFocusReason);
                break;
            }
            QApplication::processEvents();
            ASSERT_TRUE(code->hasFocus());
            EXPECT_EQ(code->selectedText(), w.proposed) << "the proposal is selected";
            QTest::keyClicks(code, w.typed);
            EXPECT_EQ(code->text(), w.typed) << "typing replaced the proposal";
            // Typed there, the box is the clerk's: a click puts the cursor where it lands.
            view->recordEditor(w.other)->setFocus();
            QApplication::processEvents();
            // Read only after the focus has moved away, because leaving the box may reformat it.
            // The customer number becomes 0012, so the added 9 must give 00129; the material code
            // stays M005 and gives M0059.
            const QString kept = code->text();   // 12 reads 0012 once left
            clickInto(code);
            EXPECT_TRUE(code->selectedText().isEmpty());
            QTest::keyClick(code, Qt::Key_9);
            EXPECT_EQ(code->text(), kept + QLatin1Char('9'));
            ASSERT_TRUE(view->trigger(QStringLiteral("bbCancel")));
            QApplication::processEvents();
        }
        // Typed over and saved: the record holds what was typed, once.
        ASSERT_TRUE(view->trigger(QStringLiteral("bbAdd")));
        QApplication::processEvents();
        clickInto(code);
        QTest::keyClicks(code, w.typed);
        w.fill(*view);
        ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
        QApplication::processEvents();
        // No prompt may be left waiting, which would mean that the save had raised a question or
        // an error.
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(db.conn().scalar(w.storedSql), w.stored);
    }
}

// 产品资料: the name or number of a category typed into 类型 takes that
// category when the box is left; text that names none leaves the category
// the product had. The product is stored under the category typed.
TEST_F(MasterViews, ACategoryTypedIntoTheProductsTypeBoxIsTaken)
{
    // Set before the form is built, since this test saves a product for which no customer is ever
    // entered.
    db.dm.sys.isNOCustomerOfProduct = true;
    db.conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('01', '男鞋', 0)"));
    // count() serves here to fetch a single integer, the id just assigned, and not a number of
    // rows.
    const int men = count(QStringLiteral("SELECT MAX(TypeID) FROM ProductType"));
    db.conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('02', '女鞋', 0)"));
    const int women = count(QStringLiteral("SELECT MAX(TypeID) FROM ProductType"));
    auto* form = new masterdata::TfrmProduct(db.dm);
    grant(form->Tag(), QStringLiteral("111111"));
    std::unique_ptr<QWidget> widget(masterdata::ui::createProductView(form));
    show(widget.get());
    widget->activateWindow();
    auto* view = static_cast<framework::SideListView*>(widget.get());
    // Selects the first top-level category, so the new product starts out under 男鞋 and the first
    // typed name has something to change.
    form->selectNode({ 0 });
    ASSERT_EQ(form->CurrentTypeID, QString::number(men));
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAdd")));
    QApplication::processEvents();
    type(view->recordEditor(QStringLiteral("ProductNO")), QStringLiteral("N500"));
    auto* box = qobject_cast<QComboBox*>(view->recordEditor(QStringLiteral("TypeID")));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->currentText(), QStringLiteral("[01] 男鞋"));
    // The order of the cases matters, as each starts from the category the one before it left. 童鞋
    // names no category and must keep 女鞋 from the first case; 01 then goes back to 男鞋, and the
    // last case ends on 女鞋, which the stored product is checked against.
    const struct {
        const char* typed;
        int typeId;
        const char* shown;
    } cases[] = {
        { "女鞋", women, "[02] 女鞋" },   // its name
        { "童鞋", women, "[02] 女鞋" },   // none: the category it had
        { "01", men, "[01] 男鞋" },       // its number
        { "[02] 女鞋", women, "[02] 女鞋" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_NE(box->lineEdit(), nullptr) << "the box takes typed text";
        box->lineEdit()->setFocus();
        box->lineEdit()->selectAll();
        commitText(box->lineEdit(), QString::fromUtf8(c.typed));
        // The typed text is settled when the box loses the focus, so Tab is pressed before the
        // dataset and the display are read.
        QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_FALSE(box->lineEdit()->hasFocus()) << "Tab moved on";
        EXPECT_EQ(form->AdoItem.asInt(QStringLiteral("TypeID")), c.typeId);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.shown));
    }
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    QApplication::processEvents();
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT TypeID FROM Product WHERE ProductNO = 'N500'")), women);
}

// 仓库信息设置: a clerk typing depot after depot leaves each row's 备注 with
// Tab, and types the next depot's number on: it goes into a row of its own,
// and both depots are saved with their 备注.
TEST_F(MasterViews, TheDepotListTakesTheNextDepotIntoARowOfItsOwnAfterTab)
{
    // This window has no side panels, so Base1View takes the form alone and the depots are typed
    // straight into the grid.
    auto* form = new masterdata::TfrmDepot(db.dm);
    grant(form->Tag(), QStringLiteral("11111111"));
    auto view = std::make_unique<framework::Base1View>(form);
    show(view.get());
    view->activateWindow();
    framework::DBGrid* grid = view->grid();
    QTableView* table = grid->view();
    // Cells are addressed by field name, so the test does not depend on the order of the columns.
    const auto cell = [&](int row, const char* field) { return grid->model()->index(row, grid->model()->columnOf(QLatin1String(field))); };
    // bbAdd is used only once, for the first depot. The second row has to come from Tab, which the
    // row count at the top of the second pass confirms.
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAdd")));
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(grid->model()->rowCount(), row + 1);
        // Each text gets the row's number plus one: the first pass types 01, D1 and M1, the second
        // 02, D2 and M2.
        for (const auto& [field, text] : { std::pair{ "DepotNO", "0" }, std::pair{ "Depot", "D" }, std::pair{ "Memo", "M" } }) {
            table->setCurrentIndex(cell(row, field));
            table->setFocus();
            keys::type(table, QLatin1String(text) + QString::number(row + 1));
            // Enter goes to whichever widget holds the focus by then, which may be a cell's editor
            // and not the table itself.
            keys::enter(QApplication::focusWidget());
        }
        // The depot type is set through the model instead of being typed, and setData() must
        // report that the value was accepted.
        ASSERT_TRUE(grid->model()->setData(cell(row, "DepotType"), QStringLiteral("材料仓库")));
        // The current cell is put back on Memo, so that Tab is pressed from there and has to lead
        // on to a new row.
        table->setCurrentIndex(cell(row, "Memo"));
        table->setFocus();
        keys::click(table, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QApplication::processEvents();
        EXPECT_EQ(table->currentIndex().row(), row + 1) << "the next depot's row";
    }
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    EXPECT_EQ(prompter.pending(), 0) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    QStringList stored;
    // Sorted by number so that the comparison does not depend on the order the database returns;
    // the number is trimmed because only its digits matter here.
    for (const auto& r : db.conn().rows(QStringLiteral("SELECT DepotNO AS n, Depot AS d, Memo AS m FROM Depot ORDER BY DepotNO")))
        stored << QStringLiteral("%1 %2 %3").arg(r.value(QStringLiteral("n")).toString().trimmed(), r.value(QStringLiteral("d")).toString(),
                                                  r.value(QStringLiteral("m")).toString());
    EXPECT_EQ(stored, (QStringList{ QStringLiteral("01 D1 M1"), QStringLiteral("02 D2 M2") }));
}

// Opens the windows by name alone, the way a caller would that knows no form class. A name that is
// not registered ends the test at once, with that name in the message.
TEST_F(MasterViews, EveryWindowIsRegisteredByClassName)
{
    core::WindowRegistry registry;
    masterdata::ui::registerWindows(registry);
    const char* classes[] = { "TfrmCustomers", "TfrmSize",      "TfrmProviders", "TfrmSizeDefine",  "TfrmBaseInfo",
                              "TfrmProvidersType", "TfrmDepot", "TfrmWorkshop",  "TfrmProductType", "TfrmGoodsType",
                              "TfrmProduct", "TfrmProduct_Pic", "TfrmGoods" };
    for (const char* c : classes) {
        ASSERT_TRUE(registry.isRegistered(QLatin1String(c))) << c;
        core::WindowRequest request;
        request.className = QLatin1String(c);
        // The request carries nothing but the class name. The unique_ptr owns the widget, so each
        // window is destroyed before the next one is created.
        std::unique_ptr<QWidget> w(registry.createChild(db.dm, request));
        ASSERT_NE(w, nullptr) << c;
        show(w.get());
        EXPECT_FALSE(w->windowTitle().isEmpty()) << c;
    }
}

} // namespace
