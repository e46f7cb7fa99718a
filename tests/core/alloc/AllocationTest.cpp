// Spreading picked lines over open source lines: the pure spreading from a
// table of cases, then a document of two lines drawing on the same order
// lines through the scratch table.

#include "core/Allocation.h"
#include "core/Keys.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "fixtures/ModuleDb.h"

#include <gtest/gtest.h>

using core::AllocCandidate;
using core::AllocTake;
using testsupport::ModuleDb;

namespace {

// Size39 and Qty always get the same amount, so one builder serves the cases by size and the
// by_total case, which looks up Qty instead. The row { 3, 5 } becomes key 3 with 5 open in both
// fields.
std::vector<AllocCandidate> open39(std::initializer_list<std::pair<qint64, double>> rows)
{
    std::vector<AllocCandidate> out;
    for (const auto& [key, qty] : rows)
        out.push_back({ key, { { QStringLiteral("Size39"), qty }, { QStringLiteral("Qty"), qty } } });
    return out;
}

} // namespace

// One row of the table. The name becomes the suffix of the test's name, so it must be unique in
// the suite and hold only letters, digits and underscores.
struct SpreadCase {
    const char* name;
    std::vector<AllocCandidate> candidates;
    std::vector<std::pair<QString, double>> need;
    std::vector<AllocTake> takes;
};

class SpreadLineCases : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(SpreadLineCases, Takes)
{
    const SpreadCase& c = GetParam();
    // Vectors are equal only with the same length and order, so a case also fixes the sequence of
    // takes and whether two takes on one line stay apart.
    EXPECT_EQ(core::SpreadLine(c.candidates, c.need), c.takes);
}

static const QString S39 = QStringLiteral("Size39");

// Lines are drained in order: 10 over 4, 4 and 5 takes 4, 4 and 2. When 12 meets only 8 open, the
// missing 4 becomes a second take on the last line and is not merged with its first. A negative
// need skips the spreading and lands whole on the last line. Size40 is not among the candidate's
// fields, so it counts as nothing open and its 2 go to the last line too. Without candidates the
// need is dropped and the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Allocation, SpreadLineCases,
    ::testing::Values(
        SpreadCase { "over_three_lines", open39({ { 1, 4 }, { 2, 4 }, { 3, 5 } }), { { S39, 10 } },
                     { { 1, S39, 4 }, { 2, S39, 4 }, { 3, S39, 2 } } },
        SpreadCase { "equal_takes_all_and_stops", open39({ { 1, 8 }, { 2, 5 } }), { { S39, 8 } }, { { 1, S39, 8 } } },
        SpreadCase { "rest_to_last_line", open39({ { 1, 4 }, { 2, 4 } }), { { S39, 12 } },
                     { { 1, S39, 4 }, { 2, S39, 4 }, { 2, S39, 4 } } },
        SpreadCase { "rest_to_last_even_when_closed", open39({ { 1, 4 }, { 2, 0 } }), { { S39, 6 } },
                     { { 1, S39, 4 }, { 2, S39, 2 } } },
        SpreadCase { "return_to_last_line", open39({ { 1, 4 }, { 2, 4 } }), { { S39, -3 } }, { { 2, S39, -3 } } },
        SpreadCase { "closed_and_negative_lines_skipped", open39({ { 1, -2 }, { 2, 0 }, { 3, 5 } }), { { S39, 3 } },
                     { { 3, S39, 3 } } },
        SpreadCase { "by_total", open39({ { 1, 5 }, { 2, 5 } }), { { QStringLiteral("Qty"), 7 } },
                     { { 1, QStringLiteral("Qty"), 5 }, { 2, QStringLiteral("Qty"), 2 } } },
        SpreadCase { "zero_skipped_fields_in_order", open39({ { 1, 2 } }),
                     { { QStringLiteral("Size38"), 0 }, { S39, 1 }, { QStringLiteral("Size40"), 2 } },
                     { { 1, S39, 1 }, { 1, QStringLiteral("Size40"), 2 } } },
        SpreadCase { "no_candidates", {}, { { S39, 5 } }, {} }),
    [](const auto& info) { return std::string(info.param.name); });

// By sizes over candidates whose open sizes may hold more than their open
// quantity (a take of quantity alone leaves the sizes open): none is charged
// beyond its quantity while another has quantity open, a size the others
// hold comes from them, and what none holds within its quantity is taken
// beyond a size of one with room. given: GivenWithinOpenQty of the size.
struct WithinQtyCase {
    const char* name;
    std::vector<AllocCandidate> candidates;
    // A single amount, which the test wraps into a one-entry need list for Size38.
    double need38;
    std::vector<AllocTake> takes;
    double given;
};

class SpreadWithinOpenQtyCases : public ::testing::TestWithParam<WithinQtyCase> {};

TEST_P(SpreadWithinOpenQtyCases, Takes)
{
    const WithinQtyCase& c = GetParam();
    const std::vector<std::pair<QString, double>> need { { QStringLiteral("Size38"), c.need38 } };
    // In each case the takes add up to the whole need, but the given amount leaves out what was
    // charged beyond a size. The third case takes 5 and 5, yet only the first 5 count as given.
    EXPECT_EQ(core::SpreadLineWithinOpenQty(c.candidates, need, { 1.0 }), c.takes);
    EXPECT_EQ(core::GivenWithinOpenQty(c.candidates, need, { 1.0 }), std::vector<double> { c.given });
}

namespace {
// Unlike open39, quantity and size are set apart, so a line can hold more of a size than it has
// quantity: open38(1, 5, 10) has 10 of size 38 but only 5 to give.
AllocCandidate open38(qint64 key, double qty, double size38)
{
    return { key, { { QStringLiteral("Qty"), qty }, { QStringLiteral("Size38"), size38 } } };
}
const QString S38 = QStringLiteral("Size38");
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Allocation, SpreadWithinOpenQtyCases,
    ::testing::Values(WithinQtyCase { "within_sizes_and_quantities", { open38(1, 20, 10), open38(2, 10, 10) }, 12,
                                      { { 1, S38, 10 }, { 2, S38, 2 } }, 12 },
                      WithinQtyCase { "the_rest_from_a_later_size", { open38(1, 5, 10), open38(2, 100, 0), open38(3, 10, 10) }, 10,
                                      { { 1, S38, 5 }, { 3, S38, 5 } }, 10 },
                      WithinQtyCase { "beyond_a_size_of_one_with_room", { open38(1, 5, 10), open38(2, 100, 0) }, 10,
                                      { { 1, S38, 5 }, { 2, S38, 5 } }, 5 }),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Builds an empty in-memory dataset whose field types follow from the names: ListNO is text, Qty a
// float, the rest integers. The size fields come from dm, so the sizes must be set before this is
// called, and all fields must be added before createDataset.
std::unique_ptr<db::Dataset> clientDataset(core::TDM& dm, const QStringList& fields, bool withTotal)
{
    auto ds = std::make_unique<db::Dataset>();
    for (const QString& f : fields) {
        const bool text = f == QLatin1String("ListNO");
        ds->addField(f, text ? db::FieldType::String : (f == QLatin1String("Qty") ? db::FieldType::Float : db::FieldType::Integer));
    }
    core::AddSizeFields(dm, *ds, withTotal);
    ds->createDataset();
    return ds;
}

double num(const db::Dataset& ds, int row, const QString& f)
{
    return ds.valueAt(row, f).toDouble();
}

} // namespace

TEST(Allocation, DocumentLinesShareTheOpenQuantityThroughTheScratchTable)
{
    ModuleDb m;
    m.setSizes({ { "Size01", "38" }, { "Size02", "39" } });
    m.dm.form.QtyField = QStringLiteral("Qty");
    db::Connection& c = m.conn();
    // Order O1: lines 1 (38: 2, 39: 4), 2 (39: 4), 3 (39: 5); another order's line is not a candidate.
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, Size01, Size02, Qty) VALUES "
                          "('O1', 2, 4, 6), ('O1', NULL, 4, 4), ('O1', 0, 5, 5), ('O2', 9, 9, 18)"));
    // The database assigns the keys, so they are read back in insertion order. The fourth one
    // belongs to O2 and is not needed.
    const auto ids = c.rows(QStringLiteral("SELECT ProductID FROM Order_Item ORDER BY ProductID"));
    const qint64 a = ids[0].first().toLongLong(), b = ids[1].first().toLongLong(), cc = ids[2].first().toLongLong();

    // The object owns the table: destroying it drops the table, as the end of the test checks. It
    // must therefore outlive each query that names it.
    auto used = core::CreateSizeTempTable(m.dm, QStringLiteral("Tmp_Used") + core::MakeTimeStampId(m.dm), QStringLiteral("ProductID"));
    // Open is ordered less used, for Qty and for each size. The LEFT JOIN keeps order lines with
    // nothing used yet, and COALESCE turns their NULL into 0. ORDER BY decides which order line is
    // charged first. The arg call belongs to the last literal only, so %1 may not appear in the
    // earlier pieces.
    const QString candidates =
        QStringLiteral("SELECT o.ProductID, o.Qty - COALESCE(u.Qty, 0) AS Qty") + core::SizeDiffList(m.dm, "", "o", "u")
        + QStringLiteral(" FROM Order_Item o LEFT JOIN (SELECT ProductID, SUM(Qty) AS Qty") + core::SizeSumList(m.dm, "")
        + QStringLiteral(" FROM %1 WHERE ListNO = 'D1' GROUP BY ProductID) u ON u.ProductID = o.ProductID"
                         " WHERE o.ListNO = 'O1' ORDER BY o.ProductID").arg(used->name());

    auto line = clientDataset(m.dm, { "ListNO", "DetailNO1", "Qty" }, true);
    auto detail = clientDataset(m.dm, { "ListNO", "DetailNO1", "ProductID", "Qty" }, true);
    line->append();
    line->setValue("ListNO", "D1");
    line->setValue("DetailNO1", 1);
    line->setValue("Size01", 1);
    line->setValue("Size02", 6);
    line->post();
    // Size01 stays unset here, so this line needs nothing of size 38 and its detail rows show 0
    // there.
    line->append();
    line->setValue("ListNO", "D1");
    line->setValue("DetailNO1", 2);
    line->setValue("Size02", 6);
    line->post();

    // Record numbers start at 1, so the loop variable serves both as the record to select and as
    // its DetailNO1.
    for (int link = 1; link <= 2; ++link) {
        line->setRecNo(link);
        // The false argument spreads by sizes; the by-total test below passes true. The call works
        // on the line's current record, hence setRecNo first.
        ASSERT_TRUE(core::AllocateSizeQty(m.dm, *line, *detail, "DetailNO1", false, candidates, "ProductID"));
        core::AppendUsedRows(m.dm, used->name(), *line, *detail, link, true, "ProductID", "DetailNO1");
    }

    // Line 1: 38 and 39 from order line a in one row, the rest of 39 from b.
    // Line 2 sees a and b's first 2 taken: b gives 2, c gives 4.
    ASSERT_EQ(detail->recordCount(), 4);
    struct Row { int link; qint64 key; double s1, s2, qty; };
    const Row expected[] = { { 1, a, 1, 4, 5 }, { 1, b, 0, 2, 2 }, { 2, b, 0, 2, 2 }, { 2, cc, 0, 4, 4 } };
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(detail->valueAt(r, "DetailNO1").toInt(), expected[r].link) << r;
        EXPECT_EQ(detail->valueAt(r, "ProductID").toLongLong(), expected[r].key) << r;
        EXPECT_EQ(detail->valueAt(r, "ListNO").toString(), QStringLiteral("D1")) << r;
        EXPECT_DOUBLE_EQ(num(*detail, r, "Size01"), expected[r].s1) << r;
        EXPECT_DOUBLE_EQ(num(*detail, r, "Size02"), expected[r].s2) << r;
        EXPECT_DOUBLE_EQ(num(*detail, r, "Qty"), expected[r].qty) << r;
    }
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + used->name()).toInt(), 4);
    // Both lines got their full 6 of Size02: 4 + 2 + 2 + 4 = 12.
    EXPECT_DOUBLE_EQ(c.scalar(QStringLiteral("SELECT SUM(Size02) FROM ") + used->name()).toDouble(), 12);

    // No open line: nothing recorded, the line's earlier takes stay.
    EXPECT_FALSE(core::AllocateSizeQty(m.dm, *line, *detail, "DetailNO1", false, candidates + QStringLiteral(" LIMIT 0"),
                                       "ProductID"));
    EXPECT_EQ(detail->recordCount(), 4);

    // A line tied to one order line is recorded as it is.
    auto tied = clientDataset(m.dm, { "ListNO", "ProductID", "Qty" }, false);
    tied->append();
    tied->setValue("ListNO", "D1");
    tied->setValue("ProductID", cc);
    tied->setValue("Size01", 0);
    tied->setValue("Size02", 1);
    tied->setValue("Qty", 1);
    tied->post();
    // With false the row comes from the line itself, not from detail, so the line must carry its
    // own ProductID. Order line cc already had one row from link 2 and now has two.
    core::AppendUsedRows(m.dm, used->name(), *tied, *detail, 0, false, "ProductID", "DetailNO1");
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ProductID = :k").arg(used->name()),
                       { { QStringLiteral("k"), cc } }).toInt(), 2);

    // The name is copied first because it can't be asked for once the owner is reset.
    const QString name = used->name();
    used.reset();
    EXPECT_THROW(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + name), db::DbError);
}

// The line wants 9 while only 3 + 2 = 5 are open. The first order line gives 3, and the last takes
// its 2 plus the missing 4. Both parts end up in one detail row of 6, although SpreadLine lists
// such a remainder as a separate take.
TEST(Allocation, ByTotalSpreadsQtyAndChargesOverflowToTheLastLine)
{
    ModuleDb m;
    m.setSizes({ { "Size01", "38" } });
    m.dm.form.QtyField = QStringLiteral("Qty");
    db::Connection& c = m.conn();
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, Qty) VALUES ('O1', 3), ('O1', 2)"));
    const QString candidates = QStringLiteral("SELECT ProductID, Qty, Size01 FROM Order_Item ORDER BY ProductID");
    const auto ids = c.rows(QStringLiteral("SELECT ProductID FROM Order_Item ORDER BY ProductID"));

    auto line = clientDataset(m.dm, { "ListNO", "DetailNO2", "Qty" }, false);
    auto detail = clientDataset(m.dm, { "ListNO", "DetailNO2", "ProductID", "Qty" }, true);
    line->append();
    line->setValue("ListNO", "D9");
    line->setValue("DetailNO2", 7);
    line->setValue("Qty", 9);
    line->post();
    ASSERT_TRUE(core::AllocateSizeQty(m.dm, *line, *detail, "DetailNO2", true, candidates, "ProductID"));
    ASSERT_EQ(detail->recordCount(), 2);
    EXPECT_DOUBLE_EQ(num(*detail, 0, "Qty"), 3);
    EXPECT_DOUBLE_EQ(num(*detail, 1, "Qty"), 6);
    EXPECT_EQ(detail->valueAt(1, "ProductID").toLongLong(), ids[1].first().toLongLong());
    EXPECT_EQ(detail->valueAt(1, "DetailNO2").toInt(), 7);

    // A candidate query without the key column is refused, recording nothing.
    EXPECT_THROW(core::AllocateSizeQty(m.dm, *line, *detail, "DetailNO2", true, QStringLiteral("SELECT Qty FROM Order_Item"),
                                       "ProductID"),
                 db::DbError);
    EXPECT_EQ(detail->recordCount(), 2);
}
