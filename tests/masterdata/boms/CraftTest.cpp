// Process instruction sheets: the checks of 保存, pictures held until the
// sheet is saved (or dropped by 取消), the delete with its pictures, a failing
// write leaving nothing, and pictures saved in their own format.

#include "masterdata/Craft.h"
#include "masterdata/MasterFixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

using masterdata::TfrmCraft;

namespace {

// Encodes a small one-colour image in the given format. AddPicture receives only these bytes, with
// no file name or format beside them.
QByteArray pictureBytes(const char* format, QRgb colour)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class Crafts : public mastertest::MasterFixture {
protected:
    // Runs the form's start-up calls by hand, as no window does it here; the rights are granted
    // before the form is built. A second call replaces the form, which leaves earlier references
    // dangling.
    TfrmCraft& openSheets()
    {
        grant(TfrmCraft::ModuleNo, QStringLiteral("1111111111"));
        form = std::make_unique<TfrmCraft>(db.dm);
        form->FormCreate();
        form->FormShow();
        form->FormActivate();
        return *form;
    }
    // Leaves a new sheet with one posted line, still unsaved. A failed ASSERT here ends only this
    // helper, and the calling test goes on.
    void typeSheet(const QString& product = QStringLiteral("A100"), const QString& last = QStringLiteral("L-1"))
    {
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("ProductNO"), product);
        form->AdoMaster.setValue(QStringLiteral("LastNO"), last);
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAdd")));
        form->AdoItem.setValue(QStringLiteral("OrderNO"), 1);
        form->AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("裁断"));
        form->AdoItem.setValue(QStringLiteral("Item"), QStringLiteral("顺纹裁"));
        form->AdoItem.post();
    }
    // Success is read from the edit state: a refused or failed save leaves the form editing.
    bool save()
    {
        form->runTool(QStringLiteral("bbSave"));
        return !form->editing();
    }
    // Counts rows in the database, whereas the form's pictureCount() also includes pictures still
    // waiting for a save.
    int pictures() { return count(QStringLiteral("SELECT COUNT(*) FROM Craft_Pic")); }

    std::unique_ptr<TfrmCraft> form;
};

TEST_F(Crafts, SaveChecksAndTheNumberOfAnotherSheet)
{
    auto& f = openSheets();
    typeSheet();
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("GY261213-01"));
    // A single blank must count as empty, so the check has to trim the value.
    f.AdoMaster.setValue(QStringLiteral("LastNO"), QStringLiteral(" "));
    // The expected message is set up before the save, because the prompter is asked while the save
    // runs.
    prompter.expectMessage(QStringLiteral("[楦号]不能为空，请先输入！"));
    EXPECT_FALSE(save());
    f.AdoMaster.setValue(QStringLiteral("LastNO"), QStringLiteral("L-1"));
    ASSERT_TRUE(save());

    typeSheet(QStringLiteral("B200"));
    // The second sheet takes the first one's number. The save is refused and the table keeps its 1
    // sheet.
    f.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("GY261213-01"));
    prompter.expectMessage(QStringLiteral("单据编号必须唯一"));
    EXPECT_FALSE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Craft_Master")), 1);
    f.runTool(QStringLiteral("bbCancel"));

    // Its own number again is no collision.
    f.AdoMaster.locate(QStringLiteral("BillNO"), QStringLiteral("GY261213-01"));
    // Editing the stored sheet makes the save meet its own number in the table, which the
    // uniqueness check has to leave out.
    f.AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("改"));
    EXPECT_TRUE(save());
}

TEST_F(Crafts, PicturesWaitForTheSaveAndCancelDropsThem)
{
    auto& f = openSheets();
    typeSheet();
    ASSERT_TRUE(save());
    f.setPage(1);
    // Bytes that do not decode as an image are refused and add no tab, as the three captions below
    // confirm.
    EXPECT_FALSE(f.AddPicture(QByteArray("not a picture")));
    for (QRgb c : { 0xff0000u, 0x00ff00u, 0x0000ffu })
        ASSERT_TRUE(f.AddPicture(pictureBytes("JPEG", c)));
    // The sheet was already saved, so adding pictures alone must put the form back into editing,
    // or there would be nothing to save or cancel.
    EXPECT_TRUE(f.editing());
    EXPECT_EQ(f.pictureTabs(), (QStringList{ QStringLiteral("图片1"), QStringLiteral("图片2"), QStringLiteral("图片3") }));
    // Position 1 is the middle picture of three; deleting it leaves 2, still only in the form.
    f.TabSet1Change(1);
    f.bbDelPicClick();
    EXPECT_EQ(f.pictureCount(), 2);
    EXPECT_EQ(pictures(), 0) << "nothing written before 保存";
    f.runTool(QStringLiteral("bbCancel"));
    EXPECT_EQ(pictures(), 0);
    // The page is selected again after the cancel, and the dropped pictures must not come back.
    f.setPage(1);
    EXPECT_EQ(f.pictureCount(), 0);

    for (QRgb c : { 0xff0000u, 0x00ff00u, 0x0000ffu })
        ASSERT_TRUE(f.AddPicture(pictureBytes("JPEG", c)));
    f.TabSet1Change(1);
    f.bbDelPicClick();
    ASSERT_TRUE(save());
    EXPECT_EQ(pictures(), 2);
    // The join counts only pictures whose ListNO matches a stored sheet, so orphaned rows would
    // make it fall short of 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Craft_Pic p JOIN Craft_Master m ON m.ListNO = p.ListNO")), 2);
}

TEST_F(Crafts, AFailingLineWriteKeepsPicturesPendingAndWritesNothing)
{
    auto& f = openSheets();
    typeSheet();
    ASSERT_TRUE(f.AddPicture(pictureBytes("BMP", 0x336699u)));
    // The sheet's line is made to fail on insert. Neither the sheet nor its picture may remain in
    // the tables, so the writes have to stand or fall together.
    failOn(QStringLiteral("Craft_Item"), QStringLiteral("INSERT"));
    prompter.expectMessage(QStringLiteral("injected"));
    EXPECT_FALSE(save());
    EXPECT_EQ(pictures(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Craft_Master")), 0);
    EXPECT_EQ(f.pictureCount(), 1) << "the picture is still there to save again";
}

TEST_F(Crafts, DeleteTakesThePicturesOnlyWhenConfirmed)
{
    auto& f = openSheets();
    typeSheet();
    ASSERT_TRUE(f.AddPicture(pictureBytes("JPEG", 0xff0000u)));
    ASSERT_TRUE(save());
    // Answering No must leave the picture row in place and also clear the delete statement waiting
    // in qryShare.
    prompter.expectMessage(QStringLiteral("真的要删除"), core::No);
    f.runTool(QStringLiteral("bbAlldel"));
    EXPECT_EQ(pictures(), 1);
    EXPECT_TRUE(f.qryShare.isEmpty()) << "no later step runs the prepared delete";
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Yes);
    f.runTool(QStringLiteral("bbAlldel"));
    EXPECT_EQ(pictures(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Craft_Master")), 0);
}

TEST_F(Crafts, PicturesAreSavedInTheirOwnFormat)
{
    auto& f = openSheets();
    typeSheet();
    ASSERT_TRUE(f.AddPicture(pictureBytes("BMP", 0x336699u)));
    ASSERT_TRUE(f.AddPicture(pictureBytes("JPEG", 0xff0000u)));
    // Joined to the file names without a separator, so AppPath has to end with one.
    const QString dir = db.dm.AppPath;
    // Each case gives a tab, the name chosen in the dialog and the name expected on disk. Tab 0
    // holds the BMP, so "one" becomes "one.bmp"; tab 1 holds the JPEG, so "two" becomes "two.jpg".
    // "three.JPG" already has a fitting extension in capitals and is kept as it is.
    const struct {
        int tab;
        const char* chosen;
        const char* written;
        const char* format;
    } cases[] = { { 0, "one", "one.bmp", "BMP" }, { 1, "two", "two.jpg", "JPEG" }, { 1, "three.JPG", "three.JPG", "JPEG" } };
    for (const auto& c : cases) {
        f.TabSet1Change(c.tab);
        prompter.expectFile(dir + QLatin1String(c.chosen));
        f.bbPicSaveAsClick();
        QFile written(dir + QLatin1String(c.written));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.written;
        QImage back;
        EXPECT_TRUE(back.loadFromData(written.readAll(), c.format)) << c.written;
    }
}

} // namespace
