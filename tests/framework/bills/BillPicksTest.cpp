// A pick takes lines (and with them header values) from other documents into
// a bill, so it runs only while the bill is being edited: on a bill in
// browse, an audited one above all, it is disabled and running it anyway (a
// shortcut, a header button) opens no picker and changes nothing. One table
// over bills of the three subsystems that pick.

#include "fixtures/ProductionDb.h"
#include "fixtures/TestBillForm.h"
#include "materials/GoodsMove.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "sales/Delivery.h"

#include <functional>
#include <memory>

namespace {

struct PickCase {
    const char* what;
    const char* master;                                        // the bill's table
    QStringList picks;                                         // its pick items under the case's switches
    const char* picker;                                        // the dialog kind they open
    QString columns;                                           // further header columns written ...
    QString values;                                            // ... with these values
    std::function<void(core::SysParams&)> switches;
    std::function<std::unique_ptr<framework::TfrmBase2>(core::TDM&)> window;
    bool openInBrowse = false;   // an open bill picks in browse too (with 增行)
};

template <class Form>
std::unique_ptr<framework::TfrmBase2> opened(core::TDM& dm)
{
    auto f = std::make_unique<Form>(dm);
    f->open();
    return f;
}

const QList<PickCase>& cases()
{
    static const QList<PickCase> all = {
        { "stock-out note in depot mode with isGetPIn", "SaleOut_Master", { "bbGetWGIn", "bbGetMake" }, "GetBase1",
          ", CustomerNO, Customer, DepotNO", ", 2, '北方贸易', 'P1'",
          [](core::SysParams& s) {
              s.isUseDepotOfSale = true;
              s.isGetPIn = true;
          },
          &opened<sales::TfrmSaleOut> },
        { "stock-out note", "SaleOut_Master", { "bbGetMX" }, "GetBase1", ", CustomerNO, Customer, Place",
          ", 2, '北方贸易', '北方贸易'", [](core::SysParams&) {}, &opened<sales::TfrmSaleOut> },
        { "delivery note", "Sale_Master", { "bbGetMX", "bbGetHZ" }, "GetBase1", ", CustomerNO, Customer, Place",
          ", 2, '北方贸易', '北方贸易'", [](core::SysParams& s) { s.isGetHZ = true; }, &opened<sales::TfrmSale> },
        { "delivery note with isGetPIn", "Sale_Master", { "bbGetWGIn", "bbGetMake" }, "GetBase1",
          ", CustomerNO, Customer, Place", ", 2, '北方贸易', '北方贸易'", [](core::SysParams& s) { s.isGetPIn = true; },
          &opened<sales::TfrmSale> },
        { "production order", "Make_Master", { "bbGetMX" }, "GetBase1", ", BillType", ", 'A'", [](core::SysParams&) {},
          &opened<production::TfrmMake> },
        { "material transfer", "GoodsMove_Master", { "bbGetHZ" }, "GetDataStockPD", ", FromDepotNO, ToDepotNO", ", 'A', 'B'",
          [](core::SysParams&) {}, &opened<materials::TfrmGoodsMove>, true },
    };
    return all;
}

class BillPicks : public testsupport::ProductionTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterPickers();
        testsupport::grantModuleRights(conn(), dm().CurrentUserId, materials::TfrmGoodsMove::ModuleNo,
                                       QStringLiteral("11111111111"));
        conn().exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('A', 'A仓', '材料仓库'),"
                                   " ('B', 'B仓', '材料仓库'), ('P1', '成品一仓', '成品仓库')"));
    }
    // The bill's stored header, as text per column.
    QVariantMap stored(const QString& table, const QString& listNO)
    {
        return storedRow(table, QStringLiteral("ListNO"), listNO);
    }
};

TEST_P(BillPicks, RunOnlyWhileTheBillIsEdited)
{
    const PickCase& c = cases().at(GetParam());
    SCOPED_TRACE(c.what);
    c.switches(dm().sys);
    // An audited bill (listed first) and an open one, neither being edited.
    const QString insert = QStringLiteral("INSERT INTO %1 (ListNO, BillNO, State, IsUseSize, SizeTypeNO, Create_Date%2)"
                                          " VALUES (:l, :b, :s, 0, '01', '2024-03-05 09:00:00'%3)")
                               .arg(QLatin1String(c.master), c.columns, c.values);
    conn().exec(insert, { { "l", "K1" }, { "b", "B-001" }, { "s", 1 } });
    conn().exec(insert, { { "l", "K2" }, { "b", "B-002" }, { "s", 0 } });
    const QVariantMap audited = stored(QLatin1String(c.master), QStringLiteral("K1"));
    std::unique_ptr<framework::TfrmBase2> w = c.window(dm());
    ASSERT_EQ(w->AdoMaster.recordCount(), 2);
    auto goTo = [&](const char* listNO) {
        for (w->AdoMaster.first(); !w->AdoMaster.eof(); w->AdoMaster.next())
            if (w->AdoMaster.asString(QStringLiteral("ListNO")) == QLatin1String(listNO))
                return;
        FAIL() << listNO;
    };

    // Audited and in browse: every pick is off and refused, no picker opens
    // (the prompter fails the test on one), the bill stays as it is stored.
    goTo("K1");
    for (const QString& pick : c.picks) {
        SCOPED_TRACE(pick.toStdString());
        EXPECT_FALSE(w->toolState(pick).enabled);
        EXPECT_FALSE(w->runTool(pick));
        EXPECT_FALSE(w->editing());
        EXPECT_FALSE(w->toolState(QStringLiteral("bbSave")).enabled);
    }
    EXPECT_EQ(w->AdoItem.recordCount(), 0);
    EXPECT_EQ(stored(QLatin1String(c.master), QStringLiteral("K1")), audited);

    // Open but in browse: the same, but where the bill's picks go with 增行.
    goTo("K2");
    for (const QString& pick : c.picks) {
        SCOPED_TRACE(pick.toStdString());
        EXPECT_EQ(w->toolState(pick).enabled, c.openInBrowse);
        if (c.openInBrowse)
            continue;
        EXPECT_FALSE(w->runTool(pick));
        EXPECT_FALSE(w->editing());
    }

    // Being edited (the first key in the header starts it): each pick opens
    // its picker.
    w->AdoMaster.edit();
    ASSERT_TRUE(w->editing());
    for (const QString& pick : c.picks) {
        SCOPED_TRACE(pick.toStdString());
        EXPECT_TRUE(w->toolState(pick).enabled);
        prompter.expectDialog(QLatin1String(c.picker), [](core::DialogForm&) { return false; });
        EXPECT_TRUE(w->runTool(pick));
        EXPECT_EQ(prompter.pending(), 0);
    }
    ASSERT_TRUE(w->runTool(QStringLiteral("bbCancel")));

    // A new bill picks as well.
    ASSERT_TRUE(w->runTool(QStringLiteral("bbAddList")));
    for (const QString& pick : c.picks)
        EXPECT_TRUE(w->toolState(pick).enabled) << pick.toStdString();
    ASSERT_TRUE(w->runTool(QStringLiteral("bbCancel")));
}

INSTANTIATE_TEST_SUITE_P(Bills, BillPicks, ::testing::Range(0, int(cases().size())));

} // namespace
