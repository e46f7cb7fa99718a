// The bill windows offscreen: a product bill with sizes, the process sheet's
// picture page, and the request dialog. ERP_SCREENSHOT_DIR=folder keeps a
// picture of each for a look by eye.

#include "BomFixture.h"

#include "core/ui/QtPrompter.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/PickerViews.h"
#include "masterdata/Craft.h"
#include "masterdata/Requests.h"
#include "masterdata/ui/RegisterWindows.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {

// Does nothing unless ERP_SCREENSHOT_DIR is set, so an ordinary run writes no pictures. The folder
// must already exist, because saving does not create it, and a save that fails marks the test as
// failed without stopping it.
void screenshot(QWidget* w, const char* name)
{
    const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Pending layout and paint events run first, so that the grab shows the window as a user would
    // see it.
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + QLatin1String(name)));
}

class BomViews : public bomtest::BomFixture {
protected:
    // The window is closed and released before the base teardown, because the form behind it was
    // built on db.dm.
    void TearDown() override
    {
        // Tests that build their own dialog never call show(), so view may be null here.
        if (view && view->isVisible())
            view->close();
        view.reset();
        BomFixture::TearDown();
    }
    // Opens a form the way the program would: rights, form, window, then FormActivate. The rights
    // must come first, so that the form and its view find them. Without a make function the form
    // gets a plain Base2View; with one, the widget it returns must still be a Base2View, as
    // bills() casts to it unchecked.
    template <class Form>
    Form* show(QWidget* (*make)(Form*) = nullptr)
    {
        grant(Form::ModuleNo, QStringLiteral("111111111111"));
        auto* form = new Form(db.dm);
        view.reset(make ? make(form) : new framework::Base2View(form));
        view->resize(1150, 640);
        view->show();
        QApplication::processEvents();
        form->FormActivate();
        return form;
    }
    // Valid only after show(), since it dereferences view without a test.
    framework::Base2View& bills() { return static_cast<framework::Base2View&>(*view); }
    bool hidden(const char* field)
    {
        auto* grid = bills().lineGrid();
        return grid->view()->isColumnHidden(grid->model()->columnOf(QLatin1String(field)));
    }

    std::unique_ptr<QWidget> view;
};

TEST_F(BomViews, ProductBillWithSizesShowsTheTypesColumnsAndSaves)
{
    // Size type 01 gets the sizes 38 and 39 before the form opens, so there are captions to show
    // once the bill picks that type.
    db.conn().exec(QStringLiteral("UPDATE SizeDefine SET Size38 = '38', Size39 = '39' WHERE TypeNO = '01'"));
    auto* form = show<masterdata::TfrmBOM>();
    bills().toolAction(QStringLiteral("bbAddList"))->trigger();
    QApplication::processEvents();
    // A new bill does not use sizes yet, so the size mark stays out of the grid until IsUseSize is
    // set below.
    EXPECT_TRUE(hidden("IsSize"));
    form->AdoMaster.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
    form->AdoMaster.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    form->AdoMaster.setValue(QStringLiteral("SizeTypeNO"), QStringLiteral("01"));
    QApplication::processEvents();
    bills().toolAction(QStringLiteral("bbAdd"))->trigger();
    form->AdoItem.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M-01"));
    // The part is entered as the code 1, while the query at the end looks for it stored as 鞋面, so
    // the entry has to be turned into the name.
    form->AdoItem.setValue(QStringLiteral("Part"), QStringLiteral("1"));
    form->AdoItem.setValue(QStringLiteral("Qty"), 2.5);
    form->AdoItem.setValue(QStringLiteral("IsSize"), 1);
    // The two sizes add up to 5.0, so a total written into Qty would show up against the 2.5
    // entered above.
    form->AdoItem.setValue(QStringLiteral("Size38"), 2.4);
    form->AdoItem.setValue(QStringLiteral("Size39"), 2.6);
    QApplication::processEvents();
    EXPECT_FALSE(hidden("IsSize"));
    EXPECT_FALSE(hidden("Size38"));
    EXPECT_FALSE(hidden("uUnit"));
    EXPECT_TRUE(hidden("Price"));
    // The heading is the value 39 taken from SizeDefine, not the field name Size39.
    EXPECT_EQ(bills().lineGrid()->model()->headerData(bills().lineGrid()->model()->columnOf(QStringLiteral("Size39")),
                                                      Qt::Horizontal, Qt::DisplayRole)
                  .toString(),
              QStringLiteral("39"));
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), 2.5) << "sizes are usage, never summed into 用量";
    auto* typeName = qobject_cast<QLabel*>(bills().headerEditor(QStringLiteral("TypeName")));
    ASSERT_TRUE(typeName);
    EXPECT_EQ(typeName->text(), QStringLiteral("欧码"));
    screenshot(view.get(), "bom.png");
    bills().toolAction(QStringLiteral("bbSave"))->trigger();
    QApplication::processEvents();
    // Leaving edit state is the sign that the save went through; the count after it proves what
    // reached the table.
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BOM_Item WHERE IsSize = 1 AND Size39 = 2.6 AND Part = '鞋面'")), 1);
}

TEST_F(BomViews, ProcessSheetPicturePage)
{
    // The unary plus turns the lambda into the plain function pointer that show() takes, so the
    // lambda cannot capture anything.
    auto* form = show<masterdata::TfrmCraft>(
        +[](masterdata::TfrmCraft* f) -> QWidget* { return masterdata::ui::createCraftView(f); });
    bills().toolAction(QStringLiteral("bbAddList"))->trigger();
    form->AdoMaster.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
    form->AdoMaster.setValue(QStringLiteral("LastNO"), QStringLiteral("L-1"));
    bills().toolAction(QStringLiteral("bbAdd"))->trigger();
    form->AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("裁断"));
    form->AdoItem.setValue(QStringLiteral("Item"), QStringLiteral("顺纹裁，留边 2mm"));
    form->AdoItem.post();
    // Two pictures of different colours are encoded in memory, so the test needs no image files on
    // disk.
    for (QRgb colour : { 0xcc3333u, 0x3366ccu }) {
        QImage image(160, 90, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        ASSERT_TRUE(form->AddPicture(bytes));
    }
    // The second page holds the pictures; it is brought up and its events run before the tabs and
    // the image are read.
    bills().pages()->setCurrentIndex(1);
    QApplication::processEvents();
    auto* tabs = view->findChild<QTabBar*>(QStringLiteral("TabSet1"));
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->count(), 2);
    // Tab positions start at 0 but captions at 1, so position 1 reads 图片2.
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("图片2"));
    auto* picture = view->findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->pixmap().isNull());
    screenshot(view.get(), "craft.png");
    bills().toolAction(QStringLiteral("bbSave"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Craft_Pic")), 2);
}

TEST_F(BomViews, BillPickerOpensEmptyAndFinds)
{
    // One bill is stored beforehand, so the 0 rows after openEmpty() come from the picker and not
    // from an empty table. Find without any condition then brings the 1 row.
    storeBom(QStringLiteral("S1"), QStringLiteral("B261201-01"), QStringLiteral("A100"));
    masterdata::TfrmGetBOM picker(db.dm);
    picker.openEmpty();
    framework::LookupDialogView dialog(picker);
    dialog.resize(760, 420);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.grid()->model()->rowCount(), 0);
    dialog.find();
    QApplication::processEvents();
    EXPECT_EQ(dialog.grid()->model()->rowCount(), 1);
    screenshot(&dialog, "getbom.png");
    dialog.close();
}

TEST_F(BomViews, RequestDialogOffersPurchasingUsers)
{
    db.conn().exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName, DeptName) VALUES ('u2', '李四', '采购部')"));
    masterdata::ui::registerRequestPoll();
    // A real Qt prompter is used here, so runDialog() puts up an actual modal dialog that the test
    // has to operate itself.
    core::QtPrompter qt;
    masterdata::TfrmRequest request(db.dm);
    request.RzEdit1 = QStringLiteral("采购部");
    request.RzMemo1 = QStringLiteral("请求反审产品BOM表进行修改。");
    request.FormShow();
    // Stays -1 if the callback never gets as far as the combo box, which keeps that case apart
    // from an empty list of 0.
    int offered = -1;
    // Queued before runDialog(), because that call blocks until the dialog closes and the timer
    // fires inside its event loop. Capturing by reference is sound here, as the locals outlive
    // that loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        auto* names = dialog->findChild<QComboBox*>(QStringLiteral("RzComboBox1"));
        offered = names ? names->count() : -1;
        if (names)
            names->setCurrentIndex(0);
        screenshot(dialog, "request.png");
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("提交"))
                b->click();
        // If the submit button did not close the dialog, rejecting it ends the modal loop;
        // otherwise the test would hang instead of failing.
        if (dialog->isVisible())
            dialog->reject();
    });
    EXPECT_TRUE(qt.runDialog(request));
    EXPECT_EQ(offered, 1);
    // The choice made in the combo box has to travel back into the form's own field.
    EXPECT_EQ(request.RzComboBox1, QStringLiteral("李四"));
}

} // namespace
