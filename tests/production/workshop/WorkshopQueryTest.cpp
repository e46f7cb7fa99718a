// The workshop queries over a chain written straight into the tables: the
// progress table's per-run columns, the remaining quantity per section, the
// line queries' drill-down, and the workshop rights.

#include "fixtures/ProductionDb.h"
#include "framework/ui/ListViews.h"
#include "production/MakeWsQueries.h"

#include <QApplication>
#include <memory>

namespace {

// Checks the workshop queries against one small chain that SetUp inserts by SQL, without going
// through the bill forms. A production line of 45 pairs is received by section 1, planned in two
// parts for section 2 and partly received there. openQuery then creates and opens the query under
// test, and the tests compare its rows with those quantities. Some tests delete receipts or rights
// midway, so later checks in them depend on the order of the steps.
class WorkshopQueryTest : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        // The section number is stored as WShopID, so it is not unique per workshop: W2 and W2b
        // both carry 2 and differ only by WShopNO.
        struct Shop {
            int section;
            const char* no;
            const char* all;
            const char* name;
        };
        for (const Shop& s : { Shop{ 1, "W1", "裁断", "裁断车间" }, Shop{ 2, "W2", "针车", "针车一" }, Shop{ 2, "W2b", "针车", "针车二" },
                               Shop{ 3, "W-1", "成型", "成型车间" } }) {
            conn().exec(QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName, WSAllName) VALUES (:i, :n, :m, :a)"),
                        { { QStringLiteral("i"), s.section }, { QStringLiteral("n"), QString::fromUtf8(s.no) },
                          { QStringLiteral("m"), QString::fromUtf8(s.name) }, { QStringLiteral("a"), QString::fromUtf8(s.all) } });
            // Each workshop needs its own right for the current user; the last test deletes these
            // rows and then expects empty lists.
            conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, WShopNO, IsHave) VALUES (:u, :w, 1)"),
                        { { QStringLiteral("u"), dm().CurrentUserId }, { QStringLiteral("w"), QString::fromUtf8(s.no) } });
        }
        orders();
        line = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"),
                          { { L1, 45, { { "Size38", 15 }, { "Size39", 20 }, { "Size40", 10 } } } })
                   .first();
        // The time comes from the fixture's clock rather than the system's, so the bills are dated
        // consistently with the rest of the test database.
        const QString now = db.clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // Quantities are total, 38, 39, 40. The plans P1 (15/15/0) and P2 (0/5/10) add up to the
        // line's 15/20/10. C2 reports 15/10/10 of that, so section 2 is left with 45 - 35 = 10
        // pairs, all in size 39.
        bill(QStringLiteral("MakeWsIn"), QStringLiteral("C1"), QStringLiteral("W1"), 1, now, 45, 15, 20, 10);
        bill(QStringLiteral("MakeWs"), QStringLiteral("P1"), QStringLiteral("W2"), 0, now, 30, 15, 15, 0);
        bill(QStringLiteral("MakeWs"), QStringLiteral("P2"), QStringLiteral("W2b"), 0, now, 15, 0, 5, 10);
        bill(QStringLiteral("MakeWsIn"), QStringLiteral("C2"), QStringLiteral("W2"), 0, now, 35, 15, 10, 10);
    }

    // Stores a bill with a single line for the production line. The stem selects the tables:
    // MakeWs is a plan and also fills BeginDate in master and item, while MakeWsIn has those
    // placeholders replaced by nothing. listNO serves as both ListNO and BillNO, so it must differ
    // between bills of the same stem.
    void bill(const QString& stem, const QString& listNO, const QString& shop, int state, const QString& date, double qty, double s38,
              double s39, double s40)
    {
        const bool plan = stem == QLatin1String("MakeWs");
        conn().exec(QStringLiteral("INSERT INTO %1_Master (ListNO, BillNO, WShopNO, State, Create_Date%2) VALUES (:l, :l, :w, :s, :d%3)")
                        .arg(stem, plan ? QStringLiteral(", BeginDate") : QString(), plan ? QStringLiteral(", :d") : QString()),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("w"), shop }, { QStringLiteral("s"), state }, { QStringLiteral("d"), date } });
        conn().exec(QStringLiteral("INSERT INTO %1_Item (ListNO, MakeID, ProductID, ProductNO, Type, Unit, Qty, Size38, Size39, Size40%2) "
                                   "VALUES (:l, :m, :p, 'A100', '男鞋', '双', :q, :a, :b, :c%3)")
                        .arg(stem, plan ? QStringLiteral(", BeginDate") : QString(), plan ? QStringLiteral(", :d") : QString()),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("m"), line }, { QStringLiteral("p"), L1 }, { QStringLiteral("q"), qty },
                      { QStringLiteral("a"), s38 }, { QStringLiteral("b"), s39 }, { QStringLiteral("c"), s40 }, { QStringLiteral("d"), date } });
    }

    // Returns the concrete type while the fixture keeps ownership through the base class. The next
    // call destroys the previous query, so a reference obtained earlier must not be used after it.
    template <class Form>
    Form& openQuery()
    {
        auto f = std::make_unique<Form>(dm());
        Form& ref = *f;
        form = std::move(f);
        form->open();
        return ref;
    }

    int line = 0;
    std::unique_ptr<production::TfrmWorkshopQuery> form;
};

TEST_F(WorkshopQueryTest, ProgressTableListsEachSectionTwoPlanLinesAndWorkshopQuantities)
{
    auto& f = openQuery<production::TfrmMakeWsTrack>();
    EXPECT_EQ(f.AdoItem.recordCount(), 0);
    f.bbFindClick();
    // Once per section-2 plan line.
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    db::Dataset& ds = f.AdoItem;
    // The label joins WSAllName and WShopName with a bar, here 裁断 and 裁断车间.
    EXPECT_EQ(ds.field(QStringLiteral("W1")).label(), QStringLiteral("裁断|裁断车间"));
    EXPECT_EQ(ds.field(QStringLiteral("B2")).label(), QStringLiteral("针车|上线日"));
    EXPECT_EQ(ds.field(QStringLiteral("E3")).label(), QStringLiteral("成型|完成日"));
    EXPECT_EQ(ds.field(QStringLiteral("W1")).tag, 6);
    // "W-1" is no plain name: its column is named by its row (the fourth workshop).
    ASSERT_TRUE(ds.hasField(QStringLiteral("W4")));
    EXPECT_EQ(ds.field(QStringLiteral("W4")).label(), QStringLiteral("成型|成型车间"));
    for (ds.first(); !ds.eof(); ds.next()) {
        // Both rows repeat the same workshop quantities, because these belong to the production
        // line and not to the single plan: 45 from C1 and 35 from C2.
        EXPECT_DOUBLE_EQ(ds.asFloat(QStringLiteral("W1")), 45);
        EXPECT_DOUBLE_EQ(ds.asFloat(QStringLiteral("W2")), 35);
        // W2b has a plan of 15 but no receipt, so an empty column shows that plans are not counted
        // here.
        EXPECT_TRUE(ds.value(QStringLiteral("W2b")).isNull());
        EXPECT_TRUE(ds.value(QStringLiteral("W4")).isNull());
    }
    // Saves a picture only when the variable names a directory; an ordinary run skips this block.
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR")) {
        // The view takes the form over, so the fixture has to give it up first. The local name
        // hides the member, which is null from here on.
        auto* form = this->form.release();
        framework::FBase1View view(form);
        view.resize(1400, 500);
        view.show();
        form->bbFindClick();
        QApplication::processEvents();
        view.grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/workshop-progress.png"));
        view.close();
    }
}

TEST_F(WorkshopQueryTest, RemainingQuantityPerSection)
{
    // Unlike the progress table, this query already has its rows after opening, without
    // bbFindClick.
    auto& f = openQuery<production::TfrmMakeWsYS>();
    // Section 1 received all, section 2 owes 39:10 of its plans, section 3 planned nothing.
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("WShopID")), 2);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("SQty")), 10);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Size39")), 10);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Size38")), 0);
    // Without the completion of W2 both sections' shares show, in section order.
    conn().exec(QStringLiteral("DELETE FROM MakeWsIn_Item WHERE ListNO = 'C2'"));
    // Only the item rows go, the masters stay. With C2 alone deleted, section 1 would still be
    // fully received and stay out of the list.
    conn().exec(QStringLiteral("DELETE FROM MakeWsIn_Item WHERE ListNO = 'C1'"));
    f.bbFindClick();
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    f.AdoItem.first();
    EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("WShopID")), 1);
    // No plan exists for section 1, so its 45 equals the whole production line.
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("SQty")), 45);
}

TEST_F(WorkshopQueryTest, LineQueriesBySectionDrillDownAndRights)
{
    auto& plans = openQuery<production::TfrmMakeWsItem>();
    plans.bbFindClick();
    EXPECT_EQ(plans.AdoItem.recordCount(), 2);
    // Both plan lines belong to 针车, one from W2 and one from W2b, so the filter by section keeps
    // the two rows.
    framework::setFilterValue(plans.filters, QLatin1String(production::TfrmWorkshopQuery::SectionBox), QStringLiteral("针车"));
    plans.bbFindClick();
    EXPECT_EQ(plans.AdoItem.recordCount(), 2);
    // Both plans were stored for L1, so drilling down to L2 finds nothing. The query also clears
    // the key, which would otherwise narrow the next query opened on the same data module.
    dm().DrillDownKey = QString::number(L2);
    plans.bbFindClick();
    EXPECT_EQ(plans.AdoItem.recordCount(), 0);
    EXPECT_TRUE(dm().DrillDownKey.isEmpty());
    // From here on plans refers to a destroyed form.
    auto& done = openQuery<production::TfrmMakeWsInItem>();
    done.bbFindClick();
    EXPECT_EQ(done.AdoItem.recordCount(), 2);

    // A user without workshop rights sees nothing, without an error.
    conn().exec(QStringLiteral("DELETE FROM Popedom WHERE WShopNO IS NOT NULL"));
    // Counted after the earlier queries, so the comparison at the end covers only messages raised
    // without rights.
    const int before = int(prompter.messages().size());
    for (int k = 0; k < 2; ++k) {
        // The casts give both branches one common type. With rights these queries would show two
        // plan lines and section 2's 10 open pairs, so zero rows come from the missing rights and
        // not from missing data.
        auto& q = k == 0 ? static_cast<production::TfrmWorkshopQuery&>(openQuery<production::TfrmMakeWsItem>())
                         : static_cast<production::TfrmWorkshopQuery&>(openQuery<production::TfrmMakeWsYS>());
        q.bbFindClick();
        EXPECT_EQ(q.AdoItem.recordCount(), 0);
    }
    EXPECT_EQ(int(prompter.messages().size()), before);
}

} // namespace
