// The multi-select picker base (tick column, ranges, 已选/未选, the caller's
// "IsGet= 1" filter), the material picker and the picture preview.
#include "PickerFixture.h"

#include "framework/GetBase1.h"
#include "framework/GetGoods.h"
#include "framework/PicturePreview.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

using framework::TfrmGetBase1;
using framework::TfrmGetGoods;

namespace {

class PickerBase : public pickertest::PickerFixture {
protected:
    void SetUp() override
    {
        PickerFixture::SetUp();
        for (int i = 1; i <= 10; ++i)
            addCustomer(i, QStringLiteral("客户%1").arg(i), QStringLiteral("KH%1").arg(i));
    }
    int tickedRows(TfrmGetBase1& p)
    {
        int n = 0;
        for (int r = 0; r < p.AdoGetData.recordCount(); ++r)
            n += p.isTicked(r) ? 1 : 0;
        return n;
    }
};

TEST_F(PickerBase, MouseRangeTicksAndTheCallerTakesTickedRows)
{
    TfrmGetBase1 p(db.dm);
    p.FormShow();
    db.dm.form.PickerSQL = QStringLiteral("SELECT CustomerNO, Customer, 0 AS IsGet FROM Customers ORDER BY CustomerNO");
    // Opened with the columns only; the first 查询 brings the rows.
    db.dm.form.TopClause = QStringLiteral(" Top 0 ");
    p.bbFindExecute();
    EXPECT_EQ(p.AdoGetData.recordCount(), 0);
    EXPECT_TRUE(p.AdoGetData.hasField(QStringLiteral("Customer")));
    p.bbFindExecute();
    ASSERT_EQ(p.AdoGetData.recordCount(), 10);

    // Nothing marked yet: Ctrl+G ticks nothing.
    p.bbGetExecute();
    EXPECT_EQ(tickedRows(p), 0);
    // Pressing on row 9 and releasing on row 4.
    p.DBGridEh1MouseDown(9);
    p.DBGridEh1MouseUp(4);
    p.bbGetExecute();
    EXPECT_EQ(tickedRows(p), 6);
    for (int r = 4; r <= 9; ++r)
        EXPECT_TRUE(p.isTicked(r - 1)) << r;
    // A double click toggles one row.
    p.AdoGetData.setRecNo(1);
    p.DBGridEh1DblClick();
    EXPECT_TRUE(p.isTicked(0));

    // 已选 shows the ticked rows; 全部勾取 is hidden and Ctrl+A does nothing.
    p.RadioGroup1Click(1);
    EXPECT_EQ(p.AdoGetData.recordCount(), 7);
    EXPECT_FALSE(p.CheckBoxAllVisible);
    p.bbSelectExecute();
    EXPECT_EQ(p.AdoGetData.recordCount(), 7);
    p.RadioGroup1Click(2);
    EXPECT_EQ(p.AdoGetData.recordCount(), 3);
    p.RadioGroup1Click(0);
    EXPECT_TRUE(p.CheckBoxAllVisible);
    EXPECT_EQ(p.AdoGetData.recordCount(), 10);

    // Sorting keeps the ticks with their rows.
    p.AdoGetData.setSort(QStringLiteral("CustomerNO DESC"));
    EXPECT_TRUE(p.isTicked(9));    // customer 1
    EXPECT_FALSE(p.isTicked(0));   // customer 10

    // The caller's filter after OK.
    p.bbOKExecute();
    EXPECT_TRUE(p.accepted());
    p.AdoGetData.setFilter(QStringLiteral("IsGet= 1"));
    QList<int> taken;
    for (p.AdoGetData.first(); taken.size() < p.AdoGetData.recordCount(); p.AdoGetData.next())
        taken << p.AdoGetData.asInt(QStringLiteral("CustomerNO"));
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (QList<int>{ 1, 4, 5, 6, 7, 8, 9 }));
}

TEST_F(PickerBase, TickAllAndANewRunStartUnticked)
{
    TfrmGetBase1 p(db.dm);
    db.dm.form.PickerSQL = QStringLiteral("SELECT CustomerNO, Customer, 0 AS IsGet FROM Customers ORDER BY CustomerNO");
    p.bbFindExecute();
    p.AdoGetData.setRecNo(3);
    p.bbSelectExecute();
    EXPECT_TRUE(p.CheckBoxAll);
    EXPECT_EQ(tickedRows(p), 10);
    EXPECT_EQ(p.AdoGetData.recNo(), 3);
    p.CheckBoxAllClick(false);
    EXPECT_EQ(tickedRows(p), 0);

    p.CheckBoxAllClick(true);
    p.bbFindExecute();
    EXPECT_FALSE(p.CheckBoxAll);
    EXPECT_EQ(tickedRows(p), 0);
    // No tick reaches the database, and OK with nothing ticked gives nothing.
    p.AdoGetData.setFilter(QStringLiteral("IsGet= 1"));
    EXPECT_EQ(p.AdoGetData.recordCount(), 0);
}

TEST_F(PickerBase, UnusedSizeColumnsAreHiddenAndUsedOnesSummed)
{
    db.setSizes({ { QStringLiteral("Size01"), QStringLiteral("38") }, { QStringLiteral("Size02"), QStringLiteral("39") } });
    db.dm.form.PickerShowsSizes = true;
    TfrmGetBase1 p(db.dm);
    db.dm.form.PickerSQL = QStringLiteral("SELECT CustomerNO, 0 AS IsGet, 2 AS Size01, 0 AS Size02 FROM Customers");
    p.bbFindExecute();
    db.dm.form.PickerShowsSizes = false;
    EXPECT_TRUE(p.AdoGetData.field(QStringLiteral("Size01")).visible);
    EXPECT_FALSE(p.AdoGetData.field(QStringLiteral("Size02")).visible);
    EXPECT_EQ(p.hiddenSizeColumns, QStringList{ QStringLiteral("Size02") });
    bool summed = false;
    for (const auto& f : p.footers)
        summed = summed || (f.field == QLatin1String("Size01") && f.kind == framework::FooterKind::Sum);
    EXPECT_TRUE(summed);
}

// ---- material picker -----------------------------------------------------------------

class GoodsPicker : public pickertest::PickerFixture {
protected:
    void SetUp() override
    {
        PickerFixture::SetUp();
        db.conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName) VALUES ('01', '面料')"));
        const int type = db.conn().scalar(QStringLiteral("SELECT TypeID FROM GoodsType")).toInt();
        struct G {
            int no;
            const char* code;
            const char* name;
            const char* recoll;
            int state;
        };
        const G goods[] = {
            { 1, "M-001", "牛皮", "NP", 0 },      { 2, "M-002", "羊皮", "YP", 0 },
            { 3, "M-0021", "羊皮里", "YPL", 0 },  { 4, "X-9", "停用皮", "TYP", 1 },
            { 5, "50%棉", "棉布", "MB", 0 },      { 6, "50a棉", "麻布", "MAB", 0 },
        };
        for (const G& g : goods)
            db.conn().exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Recoll, TypeID, Unit, CostPrice, State) "
                                          "VALUES (:n, :c, :g, :r, :t, '米', :p, :s)"),
                           { { QStringLiteral("n"), g.no }, { QStringLiteral("c"), QString::fromUtf8(g.code) },
                             { QStringLiteral("g"), QString::fromUtf8(g.name) }, { QStringLiteral("r"), QString::fromUtf8(g.recoll) },
                             { QStringLiteral("t"), type }, { QStringLiteral("p"), g.no * 1.5 }, { QStringLiteral("s"), g.state } });
    }
    struct Pick {
        int no = 0;
        QString code, name, unit = QStringLiteral("x");
        double price = 9;
        bool found = false;
    };
    Pick pick(int no, const QString& code, const QString& name, bool all = false)
    {
        Pick p;
        p.no = no;
        p.code = code;
        p.name = name;
        p.found = framework::PickGoods(db.dm, p.no, p.code, p.name, p.unit, p.price, all);
        return p;
    }
};

TEST_F(GoodsPicker, TypedValueIsTakenFoundInTheDialogOrNotFound)
{
    struct Case {
        int no;
        const char* code;
        const char* name;
        int dialogRows;    // -1: no dialog
        int takenNo;       // 0: not found
    };
    const Case cases[] = {
        { 0, "M-001", "", -1, 1 },     // one code
        { 0, "m-001", "", -1, 1 },     // code typed in lower case
        { 0, "M-002", "", -1, 2 },     // a code typed whole is that code, though M-0021 holds it too
        { 0, "-002", "", 2, 3 },       // a part of M-002 and M-0021: the dialog, the second row chosen
        { 0, "0021", "", 1, 3 },       // a part of one code only: the dialog all the same
        { 0, "", "yp", 2, 2 },         // search code in lower case matches YP and YPL
        { 2, "", "", -1, 2 },          // a number
        { 77, "", "", -1, 0 },         // a number that does not exist
        { 4, "", "", -1, 0 },          // a material not in use is never offered
        { 0, "50%", "", 1, 5 },        // '%' typed is a literal, not a wildcard: 50%棉 alone is offered
        { 0, "'; DROP", "", -1, 0 },   // quotes stay inside the literal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.name + "/" + std::to_string(c.no));
        if (c.dialogRows >= 0)
            prompter.expectDialog(QStringLiteral("GetGoods"), [&](core::DialogForm& form) {
                auto& dlg = dynamic_cast<TfrmGetGoods&>(form);
                EXPECT_EQ(dlg.AdoGetData.recordCount(), c.dialogRows);
                EXPECT_EQ(dlg.filterText(QLatin1String(TfrmGetGoods::CodeFilter)), QString::fromUtf8(c.code));
                dlg.AdoGetData.locate(QStringLiteral("GoodsNO"), c.takenNo);
                return true;
            });
        const Pick p = pick(c.no, QString::fromUtf8(c.code), QString::fromUtf8(c.name));
        EXPECT_EQ(p.found, c.takenNo != 0);
        EXPECT_EQ(p.no, c.takenNo);
        if (c.takenNo == 0) {
            EXPECT_TRUE(p.code.isEmpty() && p.name.isEmpty() && p.unit.isEmpty());
            EXPECT_EQ(p.price, 0.0);
        } else {
            EXPECT_EQ(p.unit, QStringLiteral("米"));
            EXPECT_DOUBLE_EQ(p.price, c.takenNo * 1.5);
        }
    }
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Goods")).toInt(), 6);
}

TEST_F(GoodsPicker, CancelShowAllAndNoInput)
{
    prompter.expectDialog(QStringLiteral("GetGoods"), [](core::DialogForm& form) {
        EXPECT_EQ(dynamic_cast<TfrmGetGoods&>(form).AdoGetData.recordCount(), 5);
        return false;
    });
    Pick all = pick(0, {}, {}, true);
    EXPECT_FALSE(all.found);
    EXPECT_TRUE(all.unit.isEmpty());

    // Nothing typed, no list asked: nothing happens.
    Pick none = pick(0, {}, {});
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.unit, QStringLiteral("x"));

    // Only one material in use: the list is not even shown.
    db.conn().exec(QStringLiteral("UPDATE Goods SET State = 1 WHERE GoodsNO <> 2"));
    Pick one = pick(0, {}, {}, true);
    EXPECT_TRUE(one.found);
    EXPECT_EQ(one.no, 2);
}

TEST_F(GoodsPicker, QueryFiltersAndPicture)
{
    TfrmGetGoods dlg(db.dm);
    dlg.FormShow();
    EXPECT_EQ(framework::findFilter(dlg.filters, QLatin1String(TfrmGetGoods::TypeFilter))->items,
              QStringList{ QStringLiteral("面料") });
    dlg.setFilterText(QLatin1String(TfrmGetGoods::TypeFilter), QStringLiteral("面"));
    dlg.setFilterText(QLatin1String(TfrmGetGoods::NameFilter), QStringLiteral("皮"));
    dlg.bbFindExecute();
    EXPECT_EQ(dlg.AdoGetData.recordCount(), 3);
    EXPECT_TRUE(dlg.GoodsSQL.contains(QStringLiteral("ORDER BY b.TypeNO, a.GoodsNO_BM, a.Recoll")));
    EXPECT_TRUE(dlg.AdoGetData.field(QStringLiteral("GoodsName")).readOnly);
    EXPECT_FALSE(dlg.AdoGetData.field(QStringLiteral("GoodsNO")).visible);

    // A JPEG picture on material 2; material 1 has none.
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    db.conn().exec(QStringLiteral("UPDATE Goods SET Pic = :p WHERE GoodsNO = 2"), { { QStringLiteral("p"), jpeg } });

    dlg.AdoGetData.locate(QStringLiteral("GoodsNO"), 1);
    dlg.CheckBox1Click(true);
    EXPECT_TRUE(dlg.picture.isEmpty());
    dlg.Image1DblClick();   // no picture: no preview
    dlg.AdoGetData.locate(QStringLiteral("GoodsNO"), 2);
    EXPECT_EQ(dlg.ShownGoodsNO, 2);
    EXPECT_EQ(dlg.pictureFormat, 1);
    prompter.expectDialog(QStringLiteral("PicPreview"), [](core::DialogForm& form) {
        EXPECT_EQ(dynamic_cast<framework::TfrmPicPreview&>(form).image().width(), 20);
        return true;
    });
    dlg.Image1DblClick();
}

TEST(PicturePreview, SavesInItsOwnFormatAndFitsTheScreen)
{
    QTemporaryDir dir;
    QImage img(2000, 50, QImage::Format_RGB32);
    img.fill(Qt::blue);
    framework::TfrmPicPreview jpeg(img, 1);
    EXPECT_EQ(jpeg.windowSize(QSize(1280, 1024)), QSize(1220, 81));
    EXPECT_EQ(jpeg.fileNameFor(dir.filePath(QStringLiteral("a"))), dir.filePath(QStringLiteral("a.jpg")));
    testsupport::ScriptedPrompter p;
    p.expectFile(dir.filePath(QStringLiteral("a")));
    EXPECT_EQ(jpeg.N4Click(p), dir.filePath(QStringLiteral("a.jpg")));
    QImage back;
    EXPECT_TRUE(back.load(dir.filePath(QStringLiteral("a.jpg")), "JPEG"));

    framework::TfrmPicPreview bmp(img, 0);
    p.expectFile(dir.filePath(QStringLiteral("b.BMP")));
    EXPECT_EQ(bmp.N4Click(p), dir.filePath(QStringLiteral("b.BMP")));
    EXPECT_TRUE(back.load(dir.filePath(QStringLiteral("b.BMP")), "BMP"));
    EXPECT_EQ(framework::PictureFormatOf(QByteArray("not a picture")), 1);
}

// 另存为 writes the picture's stored bytes as they are: a JPEG is not encoded
// again, and a picture of another kind the file held is kept whole.
TEST(PicturePreview, SaveAsWritesTheStoredBytesUnchanged)
{
    QTemporaryDir dir;
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    auto encoded = [&](const char* format, int quality) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, format, quality);
        return bytes;
    };
    const struct {
        QByteArray stored;
        int marker;
        const char* chosen;
        const char* written;
    } cases[] = {
        { encoded("JPEG", 97), 1, "a", "a.jpg" },
        { encoded("BMP", -1), 0, "b.BMP", "b.BMP" },
        { encoded("PNG", -1), 1, "c", "c.jpg" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        framework::TfrmPicPreview preview(c.stored, c.marker);
        testsupport::ScriptedPrompter p;
        p.expectFile(dir.filePath(QLatin1String(c.chosen)));
        ASSERT_EQ(preview.N4Click(p), dir.filePath(QLatin1String(c.written)));
        QFile f(dir.filePath(QLatin1String(c.written)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.stored);
    }
    // Nothing stored: nothing to save, no file asked for.
    framework::TfrmPicPreview none(QByteArray(), 1);
    testsupport::ScriptedPrompter p;
    EXPECT_TRUE(none.N4Click(p).isEmpty());
}

} // namespace
