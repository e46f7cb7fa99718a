/*
 * Extends the base bill window, which handles the sheet in Craft_Master and its lines in
 * Craft_Item, with pictures kept in Craft_Pic under the sheet's ListNO. ADODetail holds the
 * pictures and is opened late, when the picture page is shown or a picture is added. Added and
 * removed pictures stay pending there until writeBill stores them with the sheet or bbCancelClick
 * drops them. An open ADODetail is taken to belong to the current sheet, so it must be closed when
 * the sheet changes. The picturesChanged signal tells the view to ask again for tabs and picture.
 */
#include "masterdata/Craft.h"

#include "core/Keys.h"
#include "framework/PicturePreview.h"
#include "masterdata/Declarations.h"
#include "masterdata/Products.h"

#include <QFile>
#include <QImage>

namespace masterdata {

using framework::EditorKind;
using framework::HeaderEditor;

namespace {

const QString kPic = QStringLiteral("Pic");

} // namespace

TfrmCraft::TfrmCraft(core::TDM& dm, QObject* parent) : framework::TfrmBase2_Page(dm, QStringLiteral("工艺指导书"), ModuleNo, parent)
{
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM Craft_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM Craft_Item"));
    page1Caption = QStringLiteral("图片");
    // Ties each picture to the current sheet at the moment it is posted, so AddPicture sets
    // nothing but the bytes.
    ADODetail.beforePost = [this](db::Dataset& ds) { ds.setValue(QStringLiteral("ListNO"), currentListNO(), true); };
    ADODetail.onDataChange = [this](db::Dataset&) { Q_EMIT picturesChanged(); };
    HeaderEditor date = EditorAt(QStringLiteral("Create_Date"), QStringLiteral("制单日期："), 0, 1, EditorKind::Date);
    headerEditors << EditorAt(QStringLiteral("BillNO"), QStringLiteral("工艺单号："), 0, 0) << date
                  << EditorAt(QStringLiteral("Creator"), QStringLiteral("制单人："), 0, 2, EditorKind::Label)
                  << EditorAt(QStringLiteral("ProductNO"), QStringLiteral("货号："), 1, 0)
                  << EditorAt(QStringLiteral("LastNO"), QStringLiteral("楦号："), 1, 1)
                  << EditorAt(QStringLiteral("Memo"), QStringLiteral("备注说明："), 2, 0, EditorKind::Text, 3);
    listColumns = { QStringLiteral("State"), QStringLiteral("BillNO"), QStringLiteral("ProductNO"), QStringLiteral("LastNO") };
}

void TfrmCraft::FormShow()
{
    dm().form.ListTailSQL = QStringLiteral("ORDER BY State, BillNO DESC");
    framework::TfrmBase2_Page::FormShow();
    LabelFields(AdoMaster, {
        { "BillNO", "工艺单号" }, { "State", " " },            { "ProductNO", "货号" },   { "LastNO", "楦号" },
        { "Creator", "业务员" },  { "Create_Date", "下单日期" }, { "Checker", "审核人" }, { "Check_Date", "审核日期" },
        { "Memo", "备注说明" } });
    // SELECT * leaves the columns to the table, so a field is looked for before its settings are
    // touched.
    if (AdoMaster.hasField(QStringLiteral("ListNO")))
        AdoMaster.field(QStringLiteral("ListNO")).visible = false;
    if (AdoMaster.hasField(QStringLiteral("Create_Date")))
        AdoMaster.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-MM-dd");
}

void TfrmCraft::FormActivate()
{
    framework::TfrmBase2_Page::FormActivate();
    // These values are set after the base call, so they stand over anything it put into the shared
    // form context.
    core::FormContext& f = dm().form;
    f.MasterTable = QStringLiteral("Craft_Master");
    f.ItemTable = QStringLiteral("Craft_Item");
    f.FindView = QStringLiteral("V_Craft");
    f.ListTailSQL = QStringLiteral("ORDER BY State, BillNO DESC");
    f.BillKeyField = QStringLiteral("BillNO");
}

void TfrmCraft::AdoItemAfterOpen()
{
    framework::TfrmBase2_Page::AdoItemAfterOpen();
    LabelFields(AdoItem, {
        { "OrderNO", "序号" }, { "Type", "生产制程" }, { "Item", "生产工艺要求" } });
    HideFields(AdoItem, { "ID", "ListNO" });
    if (AdoItem.hasField(QStringLiteral("Item")))
        AdoItem.field(QStringLiteral("Item")).displayWidth = 60;
    // The line query set in the constructor has no ORDER BY, so the dataset is given the order.
    AdoItem.setSort(QStringLiteral("OrderNO"));
}

void TfrmCraft::DataSource2DataChange()
{
    framework::TfrmBase2_Page::DataSource2DataChange();
    // Another sheet closed the pictures; the page shows the new one's.
    if (currentPage() == 1)
        LoadPictures();
    // Sent on any page, and also when LoadPictures returned early, because the view must drop the
    // previous sheet's picture.
    Q_EMIT picturesChanged();
}

void TfrmCraft::setPage(int page)
{
    framework::TfrmBase2_Page::setPage(page);
    // Asks the base which page is now current instead of relying on the argument. Repeated visits
    // cost no query, as LoadPictures returns at once while the pictures are open.
    if (currentPage() == 1)
        LoadPictures();
}

void TfrmCraft::bbAddListClick()
{
    framework::TfrmBase2_Page::bbAddListClick();
    // The base call has to start the new sheet first, since the number is written into the current
    // row.
    AdoMaster.setValue(QStringLiteral("BillNO"), core::NextBillNO(dm(), QStringLiteral("GY"), QStringLiteral("yymmdd"), {},
                                                                  QStringLiteral("-00")));
}

void TfrmCraft::Add_2Click()
{
    bbAddListClick();
    framework::TfrmBase2_Page::Add_2Click();
}

// True means the save must stop. The fields are tested in the order listed and the first blank one
// ends the test, so the user gets one message at a time; a field holding just spaces counts as
// blank.
bool TfrmCraft::sheetRefusal()
{
    const std::pair<const char*, const char*> required[] = {
        { "BillNO", "[工艺单号]不能为空，请先输入！" },
        { "ProductNO", "[货号]不能为空，请先输入！" },
        { "LastNO", "[楦号]不能为空，请先输入！" } };
    for (const auto& [field, message] : required)
        if (AdoMaster.asString(QLatin1String(field)).trimmed().isEmpty()) {
            dm().prompt().info(QString::fromUtf8(message));
            return true;
        }
    return false;
}

void TfrmCraft::bbSaveClick()
{
    setPage(0);
    Q_EMIT focusLines();
    // A missing sheet ends the save quietly, a blank field with a message. The order matters: no
    // field is read before the dataset is known to be open and filled.
    if (!AdoMaster.active() || AdoMaster.isEmpty() || sheetRefusal())
        return;
    // The number test and the write of pictures, lines and sheet are one
    // locked step (writeBill).
    framework::TfrmBase2_Page::bbSaveClick();
}

// Runs as a step of the base's save. A picture still in editing is posted first, or applyUpdates
// would not include it. If storing the pictures throws, the base's write of the bill is not
// reached.
void TfrmCraft::writeBill()
{
    if (ADODetail.active()) {
        if (ADODetail.state() != db::DatasetState::Browse)
            ADODetail.post();
        ADODetail.applyUpdates(QStringLiteral("Craft_Pic"), { QStringLiteral("ID") });
    }
    framework::TfrmBase2_Page::writeBill();
}

void TfrmCraft::bbCancelClick()
{
    if (ADODetail.active()) {
        if (ADODetail.state() != db::DatasetState::Browse)
            ADODetail.cancel();
        ADODetail.cancelUpdates();
    }
    framework::TfrmBase2_Page::bbCancelClick();
    // Cancelling a new sheet can make another one current, and LoadPictures does nothing while the
    // dataset is open. Closing forces a fresh read, at once on the picture page and otherwise on
    // the next visit to it.
    ADODetail.close();
    if (currentPage() == 1)
        LoadPictures();
    Q_EMIT picturesChanged();
}

void TfrmCraft::bbAlldelClick()
{
    // The ListNO is read and the picture statement queued before the base call, while the sheet to
    // be deleted is still the current one. A sheet without a ListNO queues nothing.
    const QString listNO = currentListNO();
    if (!listNO.isEmpty())
        qryShare << QStringLiteral("DELETE FROM Craft_Pic\nWHERE ListNO=%1").arg(db::quoted(listNO));
    framework::TfrmBase2_Page::bbAlldelClick();
    Q_EMIT picturesChanged();
}

// ---- pictures ------------------------------------------------------------------------------

void TfrmCraft::LoadPictures()
{
    // The open dataset may hold pictures not yet saved, and reading again would lose them. Whoever
    // needs a fresh read closes it first.
    if (ADODetail.active())
        return;
    const QString listNO = currentListNO();
    if (listNO.trimmed().isEmpty())
        return;   // never the pictures of every sheet lacking a key
    // Ordering by ID keeps the tabs steady: 图片1 is the stored picture with the lowest ID.
    ADODetail.setSql(QStringLiteral("SELECT *\nFROM Craft_Pic\nWHERE ListNO=%1 Order By ID").arg(db::quoted(listNO)));
    ADODetail.open();
    ADODetail.first();
    Q_EMIT picturesChanged();
}

int TfrmCraft::pictureCount() const
{
    return ADODetail.active() ? ADODetail.recordCount() : 0;
}

int TfrmCraft::currentPicture() const
{
    return pictureCount() > 0 ? ADODetail.currentRow() : -1;
}

QStringList TfrmCraft::pictureTabs() const
{
    QStringList tabs;
    for (int i = 1; i <= pictureCount(); ++i)
        tabs << QStringLiteral("图片%1").arg(i);
    return tabs;
}

void TfrmCraft::TabSet1Change(int index)
{
    if (!ADODetail.active() || index < 0 || index >= ADODetail.recordCount())
        return;
    // Tabs count from 0 and records from 1: index 2 goes to record 3, the tab labelled 图片3.
    ADODetail.setRecNo(index + 1);
    Q_EMIT picturesChanged();
}

QByteArray TfrmCraft::pictureBytes() const
{
    if (pictureCount() == 0)
        return {};
    return ADODetail.value(kPic).toByteArray();
}

// Only the JPEG reader is tried, so another image format gives false, as do empty bytes.
bool TfrmCraft::pictureIsJpeg() const
{
    QImage jpeg;
    return jpeg.loadFromData(pictureBytes(), "JPEG");
}

bool TfrmCraft::pictureMenuEnabled() const
{
    // 修改, or the sheet being edited by a user who may change its lines.
    return toolState(QStringLiteral("bbEdit")).enabled || (editing() && !lineGridReadOnly());
}

void TfrmCraft::bbAddPicClick()
{
    if (!pictureMenuEnabled())
        return;
    const QString path = dm().prompt().openFile(QStringLiteral("添加图片"), QString(), QStringLiteral("JPEG图片 (*.jpg)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("不能读取文件 %1。").arg(path));
    AddPicture(file.readAll());
}

// Judges the bytes themselves, not a file name, and returns false when nothing was added. The
// stored pictures are loaded before the append, so the new one joins them at the end.
bool TfrmCraft::AddPicture(const QByteArray& bytes)
{
    if (!IsPicture(bytes) || !AdoMaster.active() || AdoMaster.isEmpty())
        return false;
    LoadPictures();
    // Still closed means the sheet has no ListNO, so there is nothing to tie a picture to.
    if (!ADODetail.active())
        return false;
    ADODetail.append();   // puts the sheet into editing
    ADODetail.setValue(kPic, bytes);
    ADODetail.post();
    Q_EMIT picturesChanged();
    return true;
}

void TfrmCraft::bbDelPicClick()
{
    if (!pictureMenuEnabled() || pictureCount() == 0)
        return;
    // Puts the sheet into editing, so the removal, pending in ADODetail, can be saved or cancelled
    // with it.
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    ADODetail.remove();
    Q_EMIT picturesChanged();
}

void TfrmCraft::bbPicSaveAsClick()
{
    const QByteArray bytes = pictureBytes();
    if (bytes.isEmpty())
        return;
    // The preview object is never shown here; it serves for its save command alone.
    framework::TfrmPicPreview picture(bytes, pictureIsJpeg() ? 1 : 0);
    picture.N4Click(dm().prompt());
}

void TfrmCraft::Image1DblClick()
{
    const QByteArray bytes = pictureBytes();
    framework::TfrmPicPreview preview(bytes, pictureIsJpeg() ? 1 : 0);
    // Bytes that give no image have height 0 and open nothing. The limit is 5 pixels: a height of
    // 4 is passed over, 5 is shown.
    if (preview.image().height() >= 5)
        dm().prompt().runDialog(preview);
}

} // namespace masterdata
