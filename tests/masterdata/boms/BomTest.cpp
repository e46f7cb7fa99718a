// Product and material bills of materials driven as a clerk would: numbers
// per table, one bill per model (and per made material), the line rules of
// 保存, the calculated unit and money, list entries by number, the rights of
// the usage and other columns, the copy without usage, the picker and the
// drill-down from the product window.

#include "BomFixture.h"

#include "core/DataModule.h"
#include "masterdata/Products.h"

using masterdata::TfrmBOM;
using masterdata::TfrmGoodsBOM;

namespace {

class Boms : public bomtest::BomFixture {};

// The first bill is saved as -01 and the next one typed gets -02. The material bill window starts
// at -01 again, although a product bill of that day is already stored.
TEST_F(Boms, NumbersContinueTheDayPerTable)
{
    auto& bom = openBill<TfrmBOM>();
    typeBom(QStringLiteral("A100"));
    EXPECT_EQ(bom.AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("B261213-01"));
    EXPECT_EQ(bom.AdoMaster.asString(QStringLiteral("SizeTypeNO")), QStringLiteral("02")) << "the default type first";
    EXPECT_FALSE(bom.AdoMaster.asBool(QStringLiteral("IsUseSize")));
    // Stored before the second bill is begun, so that there is a number of the day to continue
    // from.
    ASSERT_TRUE(save());
    typeBom(QStringLiteral("B200"));
    EXPECT_EQ(bom.AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("B261213-02"));
    bom.runTool(QStringLiteral("bbCancel"));

    // This destroys the product bill window, so bom must not be used from here on.
    auto& goods = openBill<TfrmGoodsBOM>();
    ASSERT_TRUE(goods.runTool(QStringLiteral("bbAddList")));
    EXPECT_EQ(goods.AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("B261213-01")) << "a series of its own table";
}

// Every case stores bill X1 for A100 and 男鞋, types a second bill for the same model and type, and
// varies the customer, the spec and the two settings that say whether these count.
TEST_F(Boms, OneBillPerModelTypeAndCustomer)
{
    struct Case {
        const char* what;
        bool customersOff, specOn;
        const char* storedCustomer;   // nullptr: NULL
        const char* storedSpec;
        const char* customer;
        const char* refusal;          // nullptr: accepted
    };
    // An empty customer is the widest claim: it collides with the bill stored for 华南, while 华北
    // beside 华南 is accepted. The spec counts in the last two cases, where specOn is set; there an
    // empty one equals a stored NULL and 宽楦 is another bill.
    const Case cases[] = {
        { "same customer", false, false, "华南", nullptr, "华南", "华南『A100』的产品BOM表已存在！" },
        { "another customer", false, false, "华南", nullptr, "华北", nullptr },
        { "customer empty: any bill of the model", false, false, "华南", nullptr, "", "『A100』的产品BOM表已存在！" },
        { "customers switched off", true, false, "华南", nullptr, "华北", "『A100』的产品BOM表已存在！" },
        { "empty spec matches NULL", false, true, nullptr, nullptr, "", "『A100』的产品BOM表已存在！" },
        { "other spec", false, true, nullptr, "宽楦", "", nullptr },
    };
    for (const Case& c : cases) {
        // Each round starts from X1 alone, so the count after the save is 1 for a refusal and 2
        // for a bill accepted.
        db.conn().exec(QStringLiteral("DELETE FROM BOM_Master"));
        db.conn().exec(QStringLiteral("DELETE FROM Customers"));
        db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer) VALUES (1, '华南'), (2, '华北')"));
        // An empty QVariant binds as NULL, which is how the cases with nullptr reach the table.
        db.conn().exec(QStringLiteral("INSERT INTO BOM_Master (ListNO, BillNO, ProductNO, Type, Customer, Spec) "
                                      "VALUES ('X1', 'B260101-01', 'A100', '男鞋', :c, :s)"),
                       { { QStringLiteral("c"), c.storedCustomer ? QVariant(QString::fromUtf8(c.storedCustomer)) : QVariant() },
                         { QStringLiteral("s"), c.storedSpec ? QVariant(QString::fromUtf8(c.storedSpec)) : QVariant() } });
        // Set before the window is opened, so it meets them from its creation on.
        db.dm.sys.isNOCustomerOfBOM = c.customersOff;
        db.dm.sys.isUsePSpecOfBOM = c.specOn;
        auto& f = openBill<TfrmBOM>();
        typeBom(QStringLiteral("A100"));
        // With customers switched off nothing is typed into the customer, whatever the case names;
        // the refusal then comes from the model and type.
        if (!c.customersOff && *c.customer)
            f.AdoMaster.setValue(QStringLiteral("Customer"), QString::fromUtf8(c.customer));
        // Queued before the save, because the message is raised while the save runs.
        if (c.refusal)
            prompter.expectMessage(QString::fromUtf8(c.refusal));
        EXPECT_EQ(save(), c.refusal == nullptr) << c.what;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BOM_Master")), c.refusal ? 1 : 2) << c.what;
        // A refused bill is still being edited; it is given up before the next round replaces the
        // window.
        if (c.refusal)
            f.runTool(QStringLiteral("bbCancel"));
    }
    // A stored bill saved again does not meet itself.
    auto& f = openBill<TfrmBOM>();
    // The settings of the last case still hold: specs count. X1 has 宽楦 and the other stored bill
    // an empty spec, so the one bill X1 could collide with here is X1 itself.
    f.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("X1"));
    f.AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("改"));
    addLine(2, 1);
    EXPECT_TRUE(save());
}

// First a complete bill is spoiled in one place per case and must be refused with nothing stored.
// Then two lines with flags that may or may not stand are saved, and the rows in the table are
// read back.
TEST_F(Boms, SaveRefusesInOrderAndNormalisesTheLines)
{
    struct Case {
        const char* what;
        // Called after typeBom has filled the bill, so the one thing it empties is the one thing
        // wrong.
        std::function<void(TfrmBOM&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        { "number", [](TfrmBOM& f) { f.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral(" ")); }, "[BOM单号]不能为空" },
        { "model", [](TfrmBOM& f) { f.AdoMaster.setValue(QStringLiteral("ProductNO"), QString()); }, "[型号]不能为空" },
        { "type", [](TfrmBOM& f) { f.AdoMaster.setValue(QStringLiteral("Type"), QString()); }, "[类型]不能为空" },
        // A name that finds no material leaves the line as it was; an
        // emptied one takes the material off, and the save stops on it.
        { "material", [](TfrmBOM& f) { f.AdoItem.setValue(QStringLiteral("GoodsName"), QString()); },
          "[物料名称]不能为空" },
    };
    for (const Case& c : cases) {
        auto& f = openBill<TfrmBOM>();
        typeBom(QStringLiteral("A100"));
        c.spoil(f);
        // The text is the beginning of the message: a later test spells out the one for 类型 with
        // its ending, 请先输入.
        prompter.expectMessage(QString::fromUtf8(c.message));
        EXPECT_FALSE(save()) << c.what;
        // The master row must not be left behind either when the save stops on a line, as in the
        // material case.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BOM_Master")), 0) << c.what;
        f.runTool(QStringLiteral("bbCancel"));
    }
    // 倒置 at usage 0 and 区分尺码 without the size box do not reach the table.
    auto& f = openBill<TfrmBOM>();
    typeBom(QStringLiteral("A100"), {}, 0);
    f.AdoItem.setValue(QStringLiteral("Sign"), 1);
    f.AdoItem.setValue(QStringLiteral("IsSize"), 1);
    f.AdoItem.post();
    addLine(2, 4);
    f.AdoItem.setValue(QStringLiteral("Sign"), 1);
    f.AdoItem.post();
    ASSERT_TRUE(save());
    // Ordered by material, so rows[0] is the line of material 1 and rows[1] that of material 2.
    const auto rows = db.conn().rows(QStringLiteral("SELECT GoodsNO, GoodsNO_BM, Unit, Price, Sign, IsSize FROM BOM_Item ORDER BY GoodsNO"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(mastertest::RowColumn(rows[0], "GoodsNO_BM").toString(), QStringLiteral("M-01")) << "the typed number found the material";
    // Nobody typed a price: 12.5 is the CostPrice of material 1, brought in by its number.
    EXPECT_EQ(mastertest::RowColumn(rows[0], "Price").toDouble(), 12.5);
    EXPECT_EQ(mastertest::RowValueInt(rows[0], "Sign"), 0);
    EXPECT_EQ(mastertest::RowValueInt(rows[0], "IsSize"), 0);
    EXPECT_EQ(mastertest::RowValueInt(rows[1], "Sign"), 1) << "usage 4 keeps 倒置";
}

// A number that names no material is refused in words and leaves the line
// with the material it had, the one it was typed with or one taken since.
TEST_F(Boms, AnUnknownMaterialNumberLeavesTheLineWithAMessage)
{
    auto& f = openBill<TfrmBOM>();
    typeBom(QStringLiteral("A100"));
    f.AdoItem.edit();
    // The first round, with no code, tests the material the line was typed with; the second
    // changes to M-02 first, so that a line falling back to its original material would be caught.
    for (const QString& code : { QString(), QStringLiteral("M-02") }) {
        SCOPED_TRACE(code.toStdString());
        if (!code.isEmpty()) {
            f.AdoItem.setValue(QStringLiteral("GoodsNO_BM"), code);
            EXPECT_EQ(f.AdoItem.asString(QStringLiteral("GoodsName")), QStringLiteral("鞋带"));
            // The line's unit over the product's: 条 of material 2 by 双 of A100.
            EXPECT_EQ(f.AdoItem.asString(QStringLiteral("uUnit")), QStringLiteral("条/双"));
        }
        const int number = f.AdoItem.asInt(QStringLiteral("GoodsNO"));
        const QString shown = f.AdoItem.asString(QStringLiteral("GoodsNO_BM")), name = f.AdoItem.asString(QStringLiteral("GoodsName"));
        // With no material on the line, number would be 0 and the comparison below would pass
        // without showing that anything was kept.
        ASSERT_NE(number, 0);
        prompter.expectMessage(QStringLiteral("输入的物料编号不存在，请重新输入！"));
        // The seed has materials 1 and 2, so 99 names none. The refusal comes on this assignment,
        // not at the save: the message is already used up on the next line.
        f.AdoItem.setValue(QStringLiteral("GoodsNO"), 99);
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("GoodsNO")), number);
        EXPECT_EQ(f.AdoItem.asString(QStringLiteral("GoodsNO_BM")), shown);
        EXPECT_EQ(f.AdoItem.asString(QStringLiteral("GoodsName")), name);
    }
}

// The calculation is called directly, without a window, so its edge cases can be given as plain
// values.
TEST_F(Boms, UnitAndMoneyOfALine)
{
    struct Case {
        const char* productUnit;
        const char* lineUnit;
        bool inverted;
        QVariant qty, price;
        const char* unit;
        QVariant money;
    };
    // Plain lines multiply, 2 × 3 = 6 in 尺/双, and an empty product unit counts as 双. Inverted
    // lines turn the unit round and divide the price by the usage, 10 / 4 = 2.5 in 箱/尺. Usage 0
    // has no quotient, so the money is null but the unit stays. A line unit of blanks gives
    // neither unit nor money.
    const Case cases[] = {
        { "", "尺", false, 2.0, 3.0, "尺/双", 6.0 },
        { "箱", "尺", true, 4.0, 10.0, "箱/尺", 2.5 },
        { "双", "尺", true, 0.0, 10.0, "双/尺", QVariant() },
        { "双", "  ", false, 2.0, 3.0, "", QVariant() },
    };
    for (const Case& c : cases) {
        const auto f = masterdata::ProductBomLine(QString::fromUtf8(c.productUnit), QString::fromUtf8(c.lineUnit), c.inverted,
                                                  c.qty, c.price);
        EXPECT_EQ(f.unit, QString::fromUtf8(c.unit));
        EXPECT_EQ(f.money.isNull(), c.money.isNull()) << c.unit;
        if (!c.money.isNull()) {
            EXPECT_DOUBLE_EQ(f.money.toDouble(), c.money.toDouble());
        }
    }
    // For a material bill the made material's unit comes first when inverted, as with products.
    // The blank after kg is trimmed, and two empty units give an empty text rather than a lone
    // slash.
    EXPECT_EQ(masterdata::MaterialBomLineUnit(QStringLiteral("kg "), QStringLiteral("袋"), true), QStringLiteral("kg/袋"));
    EXPECT_EQ(masterdata::MaterialBomLineUnit({}, {}, false), QString());
}

TEST_F(Boms, ANumberTypedIntoAListColumnTakesThatEntry)
{
    auto& f = openBill<TfrmBOM>();
    typeBom(QStringLiteral("A100"));
    // 部位名称 has three entries. 2 is replaced by the second, 鞋底; 0 and 4 lie outside the list and
    // stay as typed, as does 后跟, a name the list lacks.
    const std::pair<const char*, const char*> typed[] = { { "2", "鞋底" }, { "0", "0" }, { "4", "4" }, { "后跟", "后跟" } };
    for (const auto& [text, stored] : typed) {
        f.AdoItem.setValue(QStringLiteral("Part"), QString::fromUtf8(text));
        EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Part")), QString::fromUtf8(stored)) << text;
    }
}

// The rights are a text of digits read by place. The eleventh opens the usage, the size columns
// and the size box, the twelfth the part, the material and the model; without both the whole line
// grid is read-only.
TEST_F(Boms, RightsElevenAndTwelveDecideTheEditableColumns)
{
    struct Case {
        const char* rights;
        bool gridReadOnly;
        bool qtyEditable, partEditable, sizeBoxEditable, productEditable;
    };
    const Case cases[] = {
        { "111111111100", true, false, false, false, false },
        { "111111111110", false, true, false, true, false },
        { "111111111101", false, false, true, false, true },
        { "111111111111", false, true, true, true, true },
    };
    for (const Case& c : cases) {
        auto& f = openBill<TfrmBOM>(QString::fromUtf8(c.rights));
        f.runTool(QStringLiteral("bbAddList"));
        EXPECT_EQ(f.lineGridReadOnly(), c.gridReadOnly) << c.rights;
        // A column can be typed into when neither the grid nor its own field is locked, so both
        // are asked.
        auto column = [&f](const char* field) { return !f.lineGridReadOnly() && !f.AdoItem.field(QLatin1String(field)).readOnly; };
        EXPECT_EQ(column("Qty"), c.qtyEditable) << c.rights;
        // A size column holds usage per size and follows the right of Qty, not that of the other
        // columns.
        EXPECT_EQ(column("Size38"), c.qtyEditable) << c.rights;
        EXPECT_EQ(column("Part"), c.partEditable) << c.rights;
        EXPECT_EQ(column("GoodsName"), c.partEditable) << c.rights;
        // A field without a header editor counts as not editable.
        auto editor = [&f](const char* field) {
            for (const auto& e : f.headerEditors)
                if (e.field == QLatin1String(field))
                    return !e.readOnly;
            return false;
        };
        EXPECT_EQ(editor("IsUseSize"), c.sizeBoxEditable) << c.rights;
        EXPECT_EQ(editor("ProductNO"), c.productEditable) << c.rights;
        // A new bill starts with IsUseSize off, so this holds in every case, the one with both
        // rights included.
        EXPECT_FALSE(editor("SizeTypeNO")) << "the size type waits for the size box";
        f.runTool(QStringLiteral("bbCancel"));
    }
}

// Add2 begins a bill with one line per entry of 部位名称; Add_2 begins one copied from a stored bill
// chosen in the picker. The two tool names differ by the underscore alone.
TEST_F(Boms, NewWithPartNamesAndCopyWithoutUsage)
{
    auto& f = openBill<TfrmBOM>();
    ASSERT_TRUE(f.runTool(QStringLiteral("Add2")));
    QStringList parts;
    for (f.AdoItem.first(); !f.AdoItem.eof(); f.AdoItem.next())
        parts << f.AdoItem.asString(QStringLiteral("Part"));
    // List order matters here: the lines follow the numbers the fixture gave the entries.
    EXPECT_EQ(parts, (QStringList{ QStringLiteral("鞋面"), QStringLiteral("鞋底"), QStringLiteral("鞋带") }));
    f.runTool(QStringLiteral("bbCancel"));

    storeBom(QStringLiteral("S1"), QStringLiteral("B261201-01"), QStringLiteral("A100"));
    // Size type 01 is not the default, so finding it on the new bill shows that it was copied and
    // not filled in afresh.
    db.conn().exec(QStringLiteral("UPDATE BOM_Master SET Customer = '华南', IsUseSize = 1, SizeTypeNO = '01'"));
    // The function plays the clerk inside the dialog. What it returns is the dialog's outcome:
    // true takes the row found, while false, as in the tests below, stands for closing it.
    prompter.expectDialog(QStringLiteral("GetBOM"), [](core::DialogForm& d) {
        auto& picker = dynamic_cast<masterdata::TfrmGetBOM&>(d);
        EXPECT_TRUE(picker.AdoGetBOM.active());
        EXPECT_TRUE(picker.AdoGetBOM.isEmpty()) << "opens empty";
        // Part of the model in lower case: a1 has to find A100.
        picker.setFilterText(QLatin1String(masterdata::TfrmGetBOM::ProductFilter), QStringLiteral("a1"));
        picker.find();
        return picker.AdoGetBOM.recordCount() == 1;
    });
    ASSERT_TRUE(f.runTool(QStringLiteral("Add_2")));
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("Customer")), QStringLiteral("华南"));
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("SizeTypeNO")), QStringLiteral("01"));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("GoodsName")), QStringLiteral("牛皮"));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProviderName")), QStringLiteral("兴业"));
    // Stored with a space at each end, copied without them.
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Memo1")), QStringLiteral("留边"));
    // The stored line had usage 3 and both flags set. The usage must come out null, not 0, and the
    // flags off, so the clerk has to enter the usage anew.
    EXPECT_TRUE(f.AdoItem.isNull(QStringLiteral("Qty")));
    EXPECT_FALSE(f.AdoItem.asBool(QStringLiteral("Sign")));
    EXPECT_FALSE(f.AdoItem.asBool(QStringLiteral("IsSize")));
}

// A supplier typed into a line that names none, or a finder closed, leaves
// the line with its supplier, as shown and as saved; an emptied cell empties
// it and a supplier found is taken. The bill's customer box likewise.
TEST_F(Boms, TextThatNamesNoSupplierOrCustomerKeepsTheOneTheBillHad)
{
    // The short codes in Recoll matter below: dhpg and hbxc are typed in lower case and each must
    // lead straight to one entry.
    db.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES "
                                  "(1, '兴业皮革', 'XYPG', 0), (2, '大华皮革', 'DHPG', 0)"));
    db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES "
                                  "(1, '华南鞋城', 'HNXC', 0), (2, '华北鞋城', 'HBXC', 0)"));
    // Stored with State 0, as the cases below change this bill and save it.
    storeBom(QStringLiteral("S1"), QStringLiteral("B261201-01"), QStringLiteral("A100"), 0);
    const auto closeFinder = [this](const char* kind) {
        prompter.expectDialog(QString::fromUtf8(kind), [](core::DialogForm&) { return false; });
    };
    struct Case {
        const char* what;
        const char* field;
        QVariant typed;
        const char* finder;   // the finder the clerk closes; nullptr: none opens
        int number;           // the supplier's number after it; 0: none
        const char* name;
    };
    // Both names contain 皮革, so that text is ambiguous and opens the finder; 无此厂商 and 77 match
    // nothing and open none. An empty name or number clears number and name together, and a hit by
    // either sets both.
    const Case cases[] = {
        { "a name that finds none", "ProviderName", QStringLiteral("无此厂商"), nullptr, 1, "兴业皮革" },
        { "a number that finds none", "ProviderNO", 77, nullptr, 1, "兴业皮革" },
        { "a finder closed", "ProviderName", QStringLiteral("皮革"), "FindProviders", 1, "兴业皮革" },
        { "a name emptied", "ProviderName", QString(), nullptr, 0, "" },
        { "a number emptied", "ProviderNO", QVariant(), nullptr, 0, "" },
        { "another name", "ProviderName", QStringLiteral("dhpg"), nullptr, 2, "大华皮革" },
        { "another number", "ProviderNO", 2, nullptr, 2, "大华皮革" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts supplier 1 back on the line before the window reads it, so a case does not start
        // from what the one before saved.
        db.conn().exec(QStringLiteral("UPDATE BOM_Item SET ProviderNO = 1, ProviderName = '兴业皮革'"));
        auto& f = openBill<TfrmBOM>();
        ASSERT_TRUE(f.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("S1")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        if (c.finder)
            closeFinder(c.finder);
        // The lookup runs within this assignment, so a finder has to be expected before it.
        f.AdoItem.setValue(QString::fromUtf8(c.field), c.typed);
        EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("ProviderNO")), c.number);
        EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProviderName")), QString::fromUtf8(c.name));
        ASSERT_TRUE(save());
        // Read from the table as well: the line could look right in the window and still be saved
        // with the text that was refused.
        const auto rows = db.conn().rows(QStringLiteral("SELECT ProviderNO, ProviderName FROM BOM_Item"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(mastertest::RowColumn(rows[0], "ProviderNO").toInt(), c.number);
        EXPECT_EQ(mastertest::RowColumn(rows[0], "ProviderName").toString(), QString::fromUtf8(c.name));
    }

    // The same four outcomes for the customer of the header: no match, an ambiguous 鞋城 with the
    // finder closed, emptied, and found by its short code.
    const struct {
        const char* typed;
        const char* finder;
        const char* customer;
    } header[] = { { "无此客户", nullptr, "华南鞋城" }, { "鞋城", "FindCustomers", "华南鞋城" }, { "", nullptr, "" },
                   { "hbxc", nullptr, "华北鞋城" } };
    for (const auto& c : header) {
        SCOPED_TRACE(c.typed);
        db.conn().exec(QStringLiteral("UPDATE BOM_Master SET Customer = '华南鞋城'"));
        auto& f = openBill<TfrmBOM>();
        ASSERT_TRUE(f.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("S1")));
        if (c.finder)
            closeFinder(c.finder);
        f.AdoMaster.setValue(QStringLiteral("Customer"), QString::fromUtf8(c.typed));
        EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("Customer")), QString::fromUtf8(c.customer));
        ASSERT_TRUE(save());
        // A stored NULL and an empty text both read as an empty string here, so the emptied case
        // accepts either.
        EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Customer FROM BOM_Master")).toString(), QString::fromUtf8(c.customer));
    }
    // Shows that both expected finders did open; a finder left out would still be waiting.
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(Boms, AClosedMaterialPickerLeavesTheLine)
{
    storeBom(QStringLiteral("S1"), QStringLiteral("B261201-01"), QStringLiteral("A100"), 0);
    auto& f = openBill<TfrmBOM>();
    ASSERT_TRUE(f.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("S1")));
    // Puts a change on the line before the picker opens, so the save at the end has something to
    // write and closing the picker meets a line already touched.
    f.AdoItem.setValue(QStringLiteral("Memo1"), QStringLiteral("改"));
    prompter.expectDialog(QStringLiteral("GetGoods"), [](core::DialogForm&) { return false; });
    f.DBGrid1EditButtonClick();
    EXPECT_EQ(prompter.pending(), 0);
    // The values storeBom wrote. Number, code, name and unit are checked one by one, since a
    // half-cleared line could keep some of them.
    EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("GoodsNO")), 1);
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("GoodsNO_BM")), QStringLiteral("M-01"));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("GoodsName")), QStringLiteral("牛皮"));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Unit")), QStringLiteral("尺"));
    ASSERT_TRUE(save());
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT GoodsName FROM BOM_Item")).toString(), QStringLiteral("牛皮"));
}

// Text typed into the filter is searched for as it stands, with no meaning of its own in the SQL.
TEST_F(Boms, PickerFiltersAreLiteral)
{
    storeBom(QStringLiteral("S1"), QStringLiteral("B261201-01"), QStringLiteral("A100"));
    storeBom(QStringLiteral("S2"), QStringLiteral("B261201-02"), QStringLiteral("50%A"));
    masterdata::TfrmGetBOM picker(db.dm);
    picker.openEmpty();
    // As a wildcard the percent sign would bring both bills; as a character it is found in 50%A
    // and not in A100.
    picker.setFilterText(QLatin1String(masterdata::TfrmGetBOM::ProductFilter), QStringLiteral("%"));
    picker.find();
    ASSERT_EQ(picker.AdoGetBOM.recordCount(), 1);
    EXPECT_EQ(picker.AdoGetBOM.asString(QStringLiteral("ProductNO")), QStringLiteral("50%A"));
    // Taken as part of the statement this condition would hold for every row; as text it occurs in
    // no model, so the result is empty.
    picker.setFilterText(QLatin1String(masterdata::TfrmGetBOM::ProductFilter), QStringLiteral("x' OR 1=1 --"));
    picker.find();
    EXPECT_EQ(picker.AdoGetBOM.recordCount(), 0);
}

TEST_F(Boms, DrillDownShowsThatProductsBillsOnce)
{
    storeBom(QStringLiteral("S1"), QStringLiteral("B261201-01"), QStringLiteral("A100"));
    storeBom(QStringLiteral("S2"), QStringLiteral("B261201-02"), QStringLiteral("B200"));
    // S2 keeps an empty P_ID, so the window's filter has one bill to show and one to leave out.
    db.conn().exec(QStringLiteral("UPDATE BOM_Master SET P_ID = 7 WHERE ListNO = 'S1'"));
    // The key is left in the data module before the window opens. Opening uses it and clears it,
    // so that the next window lists all bills again.
    db.dm.DrillDownKey = QStringLiteral("7");
    auto& f = openBill<TfrmBOM>();
    EXPECT_EQ(f.AdoMaster.recordCount(), 1);
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("ListNO")), QStringLiteral("S1"));
    EXPECT_TRUE(db.dm.DrillDownKey.isEmpty());

    // A typed model whose 类型 its product contradicts names none; picking one does.
    typeBom(QStringLiteral("B200"));
    // typeBom sets the model first and then 男鞋, and B200 is of category 女鞋: the type typed last
    // undoes the link.
    EXPECT_TRUE(f.AdoMaster.isNull(QStringLiteral("P_ID")));
    db.dm.sys.isNOCustomerOfBOM = true;
    db.dm.sys.iResourceType = 1;
    // Under the two settings above the same number counts as a product picked: it links the bill
    // to 8 and replaces the 男鞋 that stood there.
    f.AdoMaster.setValue(QStringLiteral("ProductNO"), QStringLiteral("B200"));
    EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("P_ID")), 8);
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("Type")), QStringLiteral("女鞋")) << "the picked product's type";
    // A model that names no product must also drop the link to 8, or the bill would stay with the
    // product it had before.
    f.AdoMaster.setValue(QStringLiteral("ProductNO"), QStringLiteral("无此型号"));
    EXPECT_TRUE(f.AdoMaster.isNull(QStringLiteral("P_ID")));
}

// Where the 型号 box offers no picker, a model typed into the header links
// the bill to the one product it names (of the bill's customer where
// products are kept per customer) and fills its 类型 from the product's
// category; a model naming none or several leaves it unlinked and 保存
// asks for the 类型 as before. Products: A100 (7) and B200 (8) of category
// 女鞋, and C300 twice, for 甲 (9) and for 乙 (10).
TEST_F(Boms, ATypedModelNamingOneProductLinksTheBillAndFillsItsType)
{
    db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer) VALUES (1, '甲'), (2, '乙')"));
    db.conn().exec(QStringLiteral("INSERT INTO Product (ID, ProductNO, Customer, Unit, TypeID) VALUES (9, 'C300', '甲', '双', 3),"
                                  " (10, 'C300', '乙', '双', 3)"));
    // C300 is the ambiguous model. Customer 甲 settles it as 9 and 乙 as 10, also when typed after
    // the model; with products not kept per customer the customer does not help and no product is
    // linked.
    const struct {
        const char* name;
        const char* model;
        const char* customer;   // typed before the model
        const char* later;      // typed after the model: "类型 ..." or a customer
        bool noCustomerOfProduct;
        int product;            // 0: none
    } cases[] = {
        { "one product", "A100", "", "", false, 7 },
        { "no product", "Z900", "", "", false, 0 },
        { "two products", "C300", "", "", false, 0 },
        { "two products, one of the bill's customer", "C300", "甲", "", false, 9 },
        { "two products, the customer typed after the model", "C300", "", "乙", false, 10 },
        { "two products where products are not kept per customer", "C300", "甲", "", true, 0 },
        { "one product, another 类型 typed over its own", "A100", "", "类型 男鞋", false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied each round, so the count at the end is of this round's bill and no earlier one
        // can stand in its way.
        db.conn().exec(QStringLiteral("DELETE FROM BOM_Master"));
        db.dm.sys.isNOCustomerOfProduct = c.noCustomerOfProduct;
        auto& f = openBill<TfrmBOM>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        if (*c.customer)
            f.AdoMaster.setValue(QStringLiteral("Customer"), QString::fromUtf8(c.customer));
        f.AdoMaster.setValue(QStringLiteral("ProductNO"), QString::fromUtf8(c.model));
        // The marker is three characters, two for 类型 and one blank, so mid(3) leaves 男鞋.
        const QString later = QString::fromUtf8(c.later);
        if (later.startsWith(QStringLiteral("类型 ")))
            f.AdoMaster.setValue(QStringLiteral("Type"), later.mid(3));
        else if (!later.isEmpty())
            f.AdoMaster.setValue(QStringLiteral("Customer"), later);
        EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("P_ID")), c.product);
        // What the type must be: the one typed over it, else the category of the product linked,
        // else nothing.
        const QString type = later.startsWith(QStringLiteral("类型 ")) ? later.mid(3) : c.product ? QStringLiteral("女鞋") : QString();
        EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("Type")), type);
        addLine(1, 2);
        // No product, no type: the save has to ask for it. This is the way of the three cases that
        // link nothing and type no 类型.
        if (type.isEmpty()) {
            prompter.expectMessage(QStringLiteral("[类型]不能为空，请先输入！"));
            EXPECT_FALSE(save());
            EXPECT_EQ(prompter.pending(), 0);
            f.runTool(QStringLiteral("bbCancel"));
            continue;
        }
        ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        // An unlinked bill has P_ID NULL, which COALESCE turns into the 0 the cases use for no
        // product. The last case gets here that way: it has a type and saves, but has no link.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BOM_Master WHERE COALESCE(P_ID, 0) = %1").arg(c.product)), 1);
    }
    db.dm.sys.isNOCustomerOfProduct = false;
}

// A bill made on a new site by typing its model is found from its product:
// the product window's double click opens it.
TEST_F(Boms, TheProductWindowOpensTheBillMadeByATypedModel)
{
    auto& f = openBill<TfrmBOM>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    // The model is all that is typed into the header. The type and the link to product 7 are
    // filled from it, and the product window finds the bill by that link.
    f.AdoMaster.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
    addLine(1, 2);
    ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    // Copied out before the window goes, as f is gone after the reset.
    const QString listNO = f.AdoMaster.asString(QStringLiteral("ListNO"));
    form.reset();

    // The category 女鞋 at the top of the tree, its products listed.
    db.conn().exec(QStringLiteral("UPDATE ProductType SET ParentID = 0"));
    QList<core::WindowRequest> opened;
    // Takes the place of the main window: it notes what is asked for and reports success without
    // opening anything.
    db.dm.openWindow = [&](const core::WindowRequest& r) {
        opened << r;
        return true;
    };
    auto products = open<masterdata::TfrmProduct>();
    ASSERT_TRUE(products->AdoItem.locate(QStringLiteral("ID"), 7));
    EXPECT_TRUE(products->DBGrid1DblClick());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].className, QStringLiteral("TfrmBOM"));
    // The key is the product's ID as text, not its model.
    EXPECT_EQ(opened[0].drillDownKey, QStringLiteral("7"));
    // B200 has no bill: nothing opens.
    ASSERT_TRUE(products->AdoItem.locate(QStringLiteral("ID"), 8));
    EXPECT_FALSE(products->DBGrid1DblClick());
    // Still the one request from A100.
    EXPECT_EQ(opened.size(), 1);

    // Hands the key on as the opener would, so the bill window opens just as after a real double
    // click and must list the bill saved above.
    db.dm.DrillDownKey = opened[0].drillDownKey;
    auto& bills = openBill<TfrmBOM>();
    ASSERT_EQ(bills.AdoMaster.recordCount(), 1);
    EXPECT_EQ(bills.AdoMaster.asString(QStringLiteral("ListNO")), listNO);
}

TEST_F(Boms, MaterialBillOnePerMaterialAndUnit)
{
    auto& f = openBill<TfrmGoodsBOM>();
    // Leaves a recipe with one line of material 2 at usage 3 being edited; saving or cancelling is
    // up to the caller.
    auto typeRecipe = [&](const QString& name, const QString& unit) {
        EXPECT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("MaterialName"), name);
        f.AdoMaster.setValue(QStringLiteral("MUnit"), unit);
        addLine(2, 3);
    };
    typeRecipe(QStringLiteral("牛皮"), QStringLiteral("kg"));
    EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("MaterialNO")), 1);
    // The line's unit 条 over the unit of the recipe, kg, where a product bill has the product's.
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("uUnit")), QStringLiteral("条/kg"));
    ASSERT_TRUE(save());
    typeRecipe(QStringLiteral("牛皮"), QStringLiteral("袋"));
    ASSERT_TRUE(save()) << "another unit of the same material";
    typeRecipe(QStringLiteral("牛皮"), QStringLiteral("kg"));
    // The message names material and unit together, the pair that may occur once.
    prompter.expectMessage(QStringLiteral("材料『牛皮-kg』的BOM表已存在,不允许重复制作！"));
    EXPECT_FALSE(save());
    f.runTool(QStringLiteral("bbCancel"));

    typeRecipe(QStringLiteral("没有的料"), QStringLiteral("kg"));
    // A new bill has no material to fall back on, so a name not found leaves it with number 0 and
    // the name empty, and the save then asks for the name.
    EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("MaterialNO")), 0);
    EXPECT_TRUE(f.AdoMaster.asString(QStringLiteral("MaterialName")).isEmpty());
    prompter.expectMessage(QStringLiteral("[材料名称]不能为空，请先输入！"));
    EXPECT_FALSE(save());
    // The recipes in kg and in 袋; neither refused one was stored.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsBOM_Master")), 2);

    // A name that finds none keeps the material the bill had, as saved.
    f.AdoMaster.setValue(QStringLiteral("MaterialName"), QStringLiteral("鞋带"));
    // The same bill is still being edited after the refusal. It first takes 鞋带, material 2, and
    // then an unknown name, which this time has something to keep.
    f.AdoMaster.setValue(QStringLiteral("MaterialName"), QStringLiteral("没有的料"));
    EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("MaterialNO")), 2);
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("MaterialName")), QStringLiteral("鞋带"));
    ASSERT_TRUE(save());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsBOM_Master WHERE MaterialNO = 2 AND MaterialName = '鞋带'")), 1);
}

} // namespace
