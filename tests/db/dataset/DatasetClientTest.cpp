// The Dataset as an in-memory client dataset: events, editing, cursor,
// filter, sort, lookups and its recordset files.
#include "db/Dataset.h"
#include "db/EveryRow.h"
#include "db/EventsAside.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace db;

namespace {

// Name, Qty, IsGet, D (a date) and Grp; rows given as tuples, null as QVariant().
void makeItems(Dataset& ds, const QList<QVariantList>& rows)
{
    // The order of the fields matters: the rows below are filled by position, so r[0] goes to Name
    // and r[4] to Grp.
    ds.addField("Name", FieldType::String, 20);
    ds.addField("Qty", FieldType::Float);
    ds.addField("IsGet", FieldType::Bool);
    ds.addField("D", FieldType::DateTime);
    ds.addField("Grp", FieldType::Integer);
    ds.createDataset();
    for (const QVariantList& r : rows) {
        ds.append();
        for (int i = 0; i < r.size(); ++i)
            ds.setValue(i, r[i]);
        ds.post();
    }
    // Makes the appended rows count as stored. Without this they would stay pending inserts, and
    // the tests that count pending updates or call cancelUpdates() would not start from a clean
    // change log.
    ds.mergeChangeLog();
    ds.first();
}

// Reads the visible rows by index through valueAt(), so the cursor stays where it is and a test
// can check the current row right after calling this. The order is the one the filter and sort in
// force produce.
QStringList names(Dataset& ds)
{
    QStringList out;
    for (int i = 0; i < ds.recordCount(); ++i)
        out << ds.valueAt(i, "Name").toString();
    return out;
}

// The gaps are deliberate: the third row has no Qty and no D, and the last has no Grp. They drive
// the null cases of the filter, sort and locate tests, and many expected lists depend on this
// exact row order.
const QList<QVariantList> kItems = {
    { "张三", 5, 1, "2024-01-05 08:00:00", 1 },
    { "李四", 0, 0, "2024-02-01", 2 },
    { "王五", QVariant(), 1, QVariant(), 1 },
    { "O'Brien", 12.5, 0, "2024-01-20", 2 },
    { "abc_d", -3, 1, "2023-12-31", QVariant() },
};

// Records every event and observer call in order.
struct Recorder : DatasetObserver {
    QStringList log;
    // Replaces the handlers the dataset has with ones that log their own name, then registers as
    // an observer. A handler assigned after this call takes the place of the logging one, so a
    // test that does so has to write the log entry itself.
    void attach(Dataset& ds)
    {
        // The handler is taken by reference so that the assignment reaches the dataset's own
        // member. The name is kept as a bare pointer, which holds because the callers pass string
        // literals.
        auto on = [this](Dataset::Handler& h, const char* name) { h = [this, name](Dataset&) { log << name; }; };
        on(ds.beforeOpen, "beforeOpen");
        on(ds.afterOpen, "afterOpen");
        on(ds.beforeClose, "beforeClose");
        on(ds.afterClose, "afterClose");
        on(ds.onNewRecord, "onNewRecord");
        on(ds.beforeInsert, "beforeInsert");
        on(ds.afterInsert, "afterInsert");
        on(ds.beforeEdit, "beforeEdit");
        on(ds.afterEdit, "afterEdit");
        on(ds.beforePost, "beforePost");
        on(ds.afterPost, "afterPost");
        on(ds.beforeCancel, "beforeCancel");
        on(ds.afterCancel, "afterCancel");
        on(ds.beforeDelete, "beforeDelete");
        on(ds.afterDelete, "afterDelete");
        on(ds.beforeScroll, "beforeScroll");
        on(ds.afterScroll, "afterScroll");
        on(ds.onCalcFields, "onCalcFields");
        on(ds.onDataChange, "onDataChange");
        ds.onStateChange = [this](Dataset& d) { log << QString("state%1").arg(int(d.state())); };
        ds.onFieldChange = [this](Dataset&, const QString& f) { log << "onFieldChange:" + f; };
        ds.addObserver(this);
    }
    // Hands out the log and leaves it empty, so each comparison covers just what happened since
    // the previous take(). Calling it without using the result discards the noise of a setup step.
    QStringList take() { return std::exchange(log, {}); }
    // The leading # marks observer calls, which keeps them apart from the event handlers in the
    // same log and lets a test check how the two interleave.
    void datasetReset() override { log << "#reset"; }
    void datasetRowChanged(int r) override { log << QString("#changed%1").arg(r); }
    void datasetRowInserted(int r) override { log << QString("#inserted%1").arg(r); }
    void datasetRowRemoved(int r) override { log << QString("#removed%1").arg(r); }
    void datasetCursorMoved(int r) override { log << QString("#cursor%1").arg(r); }
    void datasetStateChanged() override { log << "#state"; }
};

// state numbers: 0 Inactive, 1 Browse, 2 Edit, 3 Insert
TEST(DatasetClient, EventsFireInTheDocumentedOrder)
{
    Dataset ds;
    ds.addField("Name", FieldType::String, 10);
    ds.addField("Qty", FieldType::Integer);
    Recorder rec;
    rec.attach(ds);
    ds.createDataset();
    EXPECT_EQ(rec.take(), QStringList({ "beforeOpen", "state1", "#state", "#reset", "afterOpen", "onDataChange" }));

    // Set after attach(), so it logs its own name. The default it gives Qty is why a field change
    // and a second calculation show up inside the append below.
    ds.onNewRecord = [&](Dataset& d) { rec.log << "onNewRecord"; d.setValue("Qty", 1); };
    ds.append();
    // The row exists, the cursor stands on it and the state is Insert before onNewRecord runs, so
    // that handler can set values. The first onCalcFields covers the blank row, the second follows
    // the default for Qty. The last onDataChange belongs to the append itself.
    EXPECT_EQ(rec.take(), QStringList({ "beforeInsert", "beforeScroll", "#inserted0", "#cursor0", "state3", "#state", "onCalcFields",
                                        "onNewRecord", "onFieldChange:Qty", "onCalcFields", "onDataChange", "#changed0",
                                        "onDataChange", "afterInsert", "afterScroll" }));
    EXPECT_FALSE(ds.modified()); // defaults are not typing
    ds.setValue("Name", "a");
    EXPECT_EQ(rec.take(), QStringList({ "onFieldChange:Name", "onCalcFields", "onDataChange", "#changed0" }));
    ds.post();
    // The state is back to Browse before observers hear that the row changed, and afterPost comes
    // last, so a handler there sees a finished row.
    EXPECT_EQ(rec.take(), QStringList({ "beforePost", "state1", "#state", "#changed0", "onDataChange", "afterPost" }));

    ds.edit();
    EXPECT_EQ(rec.take(), QStringList({ "beforeEdit", "state2", "#state", "afterEdit" }));
    ds.setValue("Qty", 5);
    rec.take();
    ds.cancel();
    // The old values are put back while the state is still Edit, hence #changed0 ahead of state1.
    // A cancel also ends with afterScroll, although the cursor has not moved and no beforeScroll
    // came first.
    EXPECT_EQ(rec.take(), QStringList({ "beforeCancel", "#changed0", "state1", "#state", "onDataChange", "afterCancel", "afterScroll" }));
    EXPECT_EQ(ds.value("Qty"), QVariant(1));

    ds.append();
    ds.setValue("Name", "b");
    rec.take();
    // Moving away posts the row being typed.
    ds.first();
    // The whole post, afterPost included, is finished before beforeScroll starts, so scroll
    // handlers do not meet a half-typed row.
    EXPECT_EQ(rec.take(), QStringList({ "beforePost", "state1", "#state", "#changed1", "onDataChange", "afterPost",
                                        "beforeScroll", "#cursor0", "onDataChange", "afterScroll" }));
    ds.first(); // already there: nothing
    EXPECT_TRUE(rec.take().isEmpty());

    // Between disable and enable the observers hear nothing, then one reset.
    ds.disableControls();
    // The calls are counted: two disables need two enables before the observers are told anything.
    ds.disableControls();
    ds.next();
    ds.remove();
    ds.enableControls();
    // One disable is still open here. The dataset's own handlers ran as usual; just the observer
    // calls, those marked with #, were held back.
    EXPECT_EQ(rec.take(), QStringList({ "beforeScroll", "onDataChange", "afterScroll", "beforeDelete", "beforeScroll", "onDataChange",
                                        "afterDelete", "afterScroll" }));
    ds.enableControls();
    EXPECT_EQ(rec.take(), QStringList({ "#reset" }));
    EXPECT_EQ(ds.recordCount(), 1);

    ds.close();
    EXPECT_EQ(rec.take(), QStringList({ "beforeClose", "state0", "#state", "#reset", "afterClose" }));
}

// A field's handlers see what it held just before the value being set -
// typed since the read or not, and through a nested set of the same field -
// and nothing once they have returned.
TEST(DatasetClient, HandlersSeeTheValueTheFieldHeldBeforeThisChange)
{
    Dataset ds;
    makeItems(ds, kItems);
    QVariantList seen;
    // The comparison with "again" ends the recursion: the nested set leaves "nested" in the field,
    // so the inner call of this handler does not enter the branch.
    ds.onFieldChange = [&](Dataset& d, const QString& f) {
        seen << d.valueBeforeChange();
        if (f == "Name" && d.asString("Name") == "again") {
            d.setValue("Qty", 8);
            d.setValue("Name", "nested");
            seen << d.valueBeforeChange();
        }
    };
    ds.field("Qty").onChange = [&](Dataset& d, const QString&) { seen << d.valueBeforeChange(); };
    // The dataset is browsing at this point; setValue() opens the row for editing by itself.
    ds.setValue("Name", "typed");
    ds.setValue("Name", "again");
    // Traced: the first set sees the stored name, the second sees "typed". Setting Qty inside the
    // handler runs both the dataset's and the field's handler, giving 5 twice. The nested Name set
    // sees "again", and once it returns the outer change has its own earlier value, "typed", back.
    EXPECT_EQ(seen, QVariantList({ "张三", "typed", QVariant(5.0), QVariant(5.0), "again", "typed" }));
    EXPECT_EQ(ds.asString("Name"), QStringLiteral("nested"));
    EXPECT_FALSE(ds.valueBeforeChange().isValid());
    ds.append();
    seen.clear();
    ds.setValue("Grp", 3);
    // A fresh row held nothing in Grp, so the earlier value is null. There is a single entry
    // because Grp has no handler of its own.
    EXPECT_EQ(seen, QVariantList({ QVariant() }));
}

TEST(DatasetClient, HandlersAbortAndRequiredFieldsRefuse)
{
    Dataset ds;
    ds.addField("Name", FieldType::String, 10).required = true;
    ds.addField("Qty", FieldType::Integer).readOnly = true;
    ds.createDataset();

    // Thrown before a row is made, so there is nothing to undo: the state stays Browse and the
    // count 0.
    ds.beforeInsert = [](Dataset&) { throw Abort(); };
    EXPECT_THROW(ds.append(), Abort);
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    EXPECT_EQ(ds.recordCount(), 0);
    ds.beforeInsert = nullptr;

    // Here the row has already been inserted when the handler throws, so append() has to take it
    // out again and return to Browse before passing the error on.
    ds.onNewRecord = [](Dataset&) { throw DbError("no key"); };
    EXPECT_THROW(ds.append(), DbError);
    EXPECT_EQ(ds.recordCount(), 0); // the half-made row is gone
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    ds.onNewRecord = nullptr;

    ds.append();
    EXPECT_THROW(ds.post(), DbError); // Name is required
    // A refused post keeps the row open, so that the user can fill in what is missing and post
    // again.
    EXPECT_EQ(ds.state(), DatasetState::Insert);
    EXPECT_THROW(ds.setValue("Qty", 1), DbError); // read-only
    // The third argument gets the value past the read-only flag. It does not bypass the
    // conversion, as the next line shows.
    ds.setValue("Qty", 1, true);
    EXPECT_THROW(ds.setValue("Qty", "abc", true), DbError); // not a number
    bool posted = false;
    // beforePost runs ahead of the required-field check, so a handler may still supply the missing
    // value. Checking first would refuse this post.
    ds.beforePost = [&](Dataset& d) {
        if (d.isNull("Name"))
            d.setValue("Name", "filled"); // like a line taking the bill's key
    };
    ds.afterPost = [&](Dataset&) { posted = true; };
    ds.post();
    EXPECT_TRUE(posted);
    EXPECT_EQ(ds.asString("Name"), "filled");

    ds.beforeDelete = [](Dataset&) { throw Abort(); };
    EXPECT_THROW(ds.remove(), Abort);
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST(DatasetClient, CursorBookmarksLocateAndGridStyleInsert)
{
    Dataset ds;
    makeItems(ds, kItems);
    EXPECT_TRUE(ds.bof());
    int walked = 0;
    for (ds.first(); !ds.eof(); ds.next())
        ++walked;
    EXPECT_EQ(walked, 5);
    // Running off the end sets eof() but leaves the cursor on the last row, so recNo() is 5 and
    // not 6.
    EXPECT_EQ(ds.recNo(), 5);

    // The first option ignores case, the second accepts a key that is just the beginning of the
    // value. Field names are matched without regard to case in either form.
    EXPECT_TRUE(ds.locate("name", "o'brien", { true, false }));
    const Bookmark b = ds.bookmark();
    // Several fields are separated by semicolons and take one value each. The first and the third
    // row both match; the search starts at the top and not at the cursor, which is on row 4, so
    // the first one wins.
    EXPECT_TRUE(ds.locate("Grp;IsGet", { 1, 1 }));
    EXPECT_EQ(ds.asString("Name"), "张三");
    EXPECT_TRUE(ds.locate("Name", "王", { false, true }));
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_TRUE(ds.locate("Qty", QVariant())); // null matches null
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.locate("Name", "nobody"));
    EXPECT_EQ(ds.recNo(), 3); // a failed locate does not move
    ds.gotoBookmark(b);
    EXPECT_EQ(ds.asString("Name"), "O'Brien");
    ds.remove();
    // A bookmark belongs to its row and not to a position. Once the row is removed the bookmark is
    // invalid, and going to it is an error instead of a jump to a neighbour.
    EXPECT_FALSE(ds.bookmarkValid(b));
    EXPECT_THROW(ds.gotoBookmark(b), DbError);

    // insert() puts the row before the current one; a row nobody typed into
    // disappears when the cursor moves on, as a grid's blank row does.
    ds.setRecNo(2);
    ds.insert();
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.recordCount(), 5);
    ds.next();
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    ds.last();
    ds.append();
    ds.prior();
    EXPECT_EQ(ds.recordCount(), 4);
    // Neither of the two abandoned blank rows left a trace in the change log.
    EXPECT_EQ(ds.pendingUpdateCount(), 1); // only the deletion
}

TEST(DatasetClient, CancelUpdatesRestoresStoredValues)
{
    Dataset ds;
    makeItems(ds, kItems);
    ds.setValue("Qty", 50);
    ds.post();
    ds.next();
    ds.remove();
    ds.append();
    ds.setValue("Name", "new");
    ds.post();
    ds.first();
    // This row was already changed and posted above, so typing in it again adds no further pending
    // update: one changed, one deleted and one inserted row make 3.
    ds.setValue("Name", "typing"); // still in edit
    EXPECT_EQ(ds.pendingUpdateCount(), 3);
    EXPECT_EQ(ds.updateStatusAt(ds.recordCount() - 1), UpdateStatus::Inserted);

    // Drops the open edit along with the posted changes. The deleted row returns to its old place,
    // the appended one disappears, and Qty goes from 50 back to the stored 5.
    ds.cancelUpdates();
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    EXPECT_FALSE(ds.hasPendingUpdates());
    EXPECT_EQ(names(ds), QStringList({ "张三", "李四", "王五", "O'Brien", "abc_d" }));
    EXPECT_DOUBLE_EQ(ds.valueAt(0, "Qty").toDouble(), 5.0);
}

TEST(DatasetClient, DateTextsBecomeTheDayAndTimeTheyName)
{
    Dataset ds;
    ds.addField("D", FieldType::DateTime);
    ds.createDataset();
    ds.append();
    // Sets the text and reads the field back, so each check covers the conversion as well as the
    // stored value. The same row is reused for every text and is not posted.
    auto stamp = [&](const QString& text) {
        ds.setValue("D", text);
        return ds.value("D").toDateTime();
    };
    // Every day of years where the calendar turns (leap rules, the
    // Gregorian reform, the ends of the four-digit range).
    for (int year : { 1, 4, 100, 1582, 1600, 1900, 1970, 2000, 2023, 2024, 2100, 9999 }) {
        // The year test ends the loop: the day after 31 December is still a valid date, also after
        // the year 9999. QDate extends the Gregorian calendar backwards, so October 1582 has no
        // gap here.
        for (QDate day(year, 1, 1); day.isValid() && day.year() == year; day = day.addDays(1)) {
            const QString text = day.toString(QStringLiteral("yyyy-MM-dd"));
            // An assertion and not an expectation: the first wrong day stops the test, which
            // otherwise could report thousands of them.
            ASSERT_EQ(stamp(text), QDateTime(day, QTime(0, 0))) << qPrintable(text);
        }
    }
    // A fraction is read as a part of a second and not as a count of milliseconds: .5 gives 500 ms
    // and .25 gives 250 ms. Digits beyond the millisecond are accepted but not kept.
    const struct {
        const char* text;
        QDateTime expected;
    } good[] = {
        { "2024-02-29 23:59:58", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)) },
        { "2024-02-29T00:00:01", QDateTime(QDate(2024, 2, 29), QTime(0, 0, 1)) },
        { "2026-12-14 09:30:15.5", QDateTime(QDate(2026, 12, 14), QTime(9, 30, 15, 500)) },
        { "2026-12-14 09:30:15.25", QDateTime(QDate(2026, 12, 14), QTime(9, 30, 15, 250)) },
        { "2026-12-14 09:30:15.123456789", QDateTime(QDate(2026, 12, 14), QTime(9, 30, 15, 123)) },
        { "9999-12-31 23:59:59.999", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)) },
    };
    for (const auto& c : good)
        EXPECT_EQ(stamp(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Days the calendar does not have and times past the day are refused.
    for (const char* bad : { "2023-02-29", "1900-02-29", "2024-04-31", "2024-13-01", "2024-00-10", "0000-01-01",
                             "2024-01-01 23:60:00", "2024-01-01 23:59:60" }) {
        // 2023 is no leap year, and neither is 1900, since a century has to be divisible by 400.
        // Month 0, year 0, minute 60 and second 60 are refused as well, not carried over into the
        // next unit.
        EXPECT_THROW(stamp(QString::fromLatin1(bad)), DbError) << bad;
    }
}

// A filter text and the names it leaves visible, in row order.
struct FilterCase {
    const char* filter;
    QStringList expected;
};

TEST(DatasetClient, FilterTextsAsTheFormsWriteThem)
{
    Dataset ds;
    makeItems(ds, kItems);
    // The date range shows how bounds work: a bare date means midnight, so 08:00 on 5 January
    // passes the lower bound, while the row at midnight on 1 February fails the strict upper one.
    // Dates may stand in quotes or between # signs. In LIKE, % matches a run of characters and _ a
    // single one.
    const FilterCase cases[] = {
        { "IsGet= 1", { "张三", "王五", "abc_d" } },
        { " IsGet= 0", { "李四", "O'Brien" } },
        { "isget=1 AND Grp=1", { "张三", "王五" } },
        { "Qty>0", { "张三", "O'Brien" } },          // null Qty is not > 0
        { "Qty<>5", { "李四", "O'Brien", "abc_d" } }, // nor <> 5
        { "Qty >= -3 and Qty <= 0", { "李四", "abc_d" } },
        { "Name like '张%'", { "张三" } },
        { "Name LIKE 'ABC\\_%'", {} },
        { "Name like 'abc_d'", { "abc_d" } },
        { "Name = 'O''Brien'", { "O'Brien" } },
        { "not (Grp = 1) or Grp is null", { "李四", "O'Brien", "abc_d" } },
        { "Qty is null", { "王五" } },
        { "D >= '2024-01-05' and D < #2024-02-01#", { "张三", "O'Brien" } },
        { "Grp in (2, 3)", { "李四", "O'Brien" } },
        { "IsGet", { "张三", "王五", "abc_d" } },
        { "", { "张三", "李四", "王五", "O'Brien", "abc_d" } },
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.filter);
        ds.setFilter(c.filter);
        EXPECT_EQ(names(ds), c.expected);
    }
    // In turn: an unknown field, a missing operand, an open parenthesis, an unclosed quote and an
    // operator that does not exist.
    for (const char* bad : { "NoSuch = 1", "Qty = ", "(Qty = 1", "Name = 'x", "Qty ~ 1" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ds.setFilter(bad), DbError);
    }
    EXPECT_EQ(ds.recordCount(), 5); // a bad text leaves the last good filter

    // The cursor stays on its row while that row stays visible; a predicate
    // combines with the text; switching filtered off shows every row.
    ds.locate("Name", "王五");
    ds.setFilter("IsGet = 1");
    EXPECT_EQ(ds.asString("Name"), "王五");
    // While the predicate runs, the dataset it is given reads the row being tested and not the
    // cursor's row. The last row passes IsGet = 1 but has no Grp, so the predicate drops it.
    ds.setFilterPredicate([](const Dataset& d, int) { return d.asInt("Grp") == 1; });
    EXPECT_EQ(names(ds), QStringList({ "张三", "王五" }));
    EXPECT_EQ(ds.asString("Name"), "王五");
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 5);
    // Ticking a row in a picker: the "IsGet= 1" filter then finds it.
    ds.setFilterPredicate(nullptr);
    ds.setFilter("");
    ds.locate("Name", "李四");
    ds.setValue("IsGet", true);
    ds.post();
    // Filtering is in force here although it was switched off above and setFiltered(true) was not
    // called: setting a filter again turns it back on.
    ds.setFilter("IsGet= 1");
    EXPECT_EQ(names(ds), QStringList({ "张三", "李四", "王五", "abc_d" }));
}

TEST(DatasetClient, EveryRowShowsWhatTheGridFilterRowHidesAndPutsItBack)
{
    Dataset ds;
    makeItems(ds, kItems);
    ds.setFilter("Name <> 'abc_d'");   // the form's own filter stays
    // The grid filter is a separate layer on top of the filter text. Text and predicate must both
    // accept a row, which leaves two of the five.
    ds.setGridFilter([](const Dataset& d, int) { return d.asInt("Grp") == 1; });
    ASSERT_EQ(names(ds), QStringList({ "张三", "王五" }));
    ds.last();
    {
        // Lifts just the grid filter: the row hidden by the filter text stays hidden, so four rows
        // show and not five. The cursor keeps its row.
        const EveryRow all(ds);
        EXPECT_EQ(names(ds), QStringList({ "张三", "李四", "王五", "O'Brien" }));
        EXPECT_EQ(ds.asString("Name"), "王五");
        {
            // The inner guard ends at once. It must not bring the grid filter back while the outer
            // one still needs every row.
            const EveryRow nested(ds);
        }
        EXPECT_EQ(ds.recordCount(), 4);   // the outer guard puts it back
        ds.locate("Name", "李四");        // the walk ends on a hidden row
    }
    EXPECT_EQ(names(ds), QStringList({ "张三", "王五" }));
    // The walk left the cursor on a row that the returning filter hides, so the guard goes back to
    // the row that was current when it was made.
    EXPECT_EQ(ds.asString("Name"), "王五");   // the clerk's row again
    {
        const EveryRow all(ds);
        // The opposite case: this row stays visible once the filter is back, so the cursor remains
        // on it. Code that stops at a faulty line can thus leave the user there.
        ds.first();                        // a row the filter row shows: a refused line
    }
    EXPECT_EQ(ds.asString("Name"), "张三");

    // A row being edited is not posted, and stays shown until it is.
    int posts = 0;
    ds.beforePost = [&posts](Dataset&) { ++posts; };
    ds.edit();
    // With Grp 2 the row no longer matches the grid filter, yet it is in the middle of an edit.
    // The guard may neither post it nor hide it.
    ds.setValue("Grp", 2);
    {
        const EveryRow all(ds);
        EXPECT_EQ(ds.recordCount(), 4);
        EXPECT_EQ(ds.state(), DatasetState::Edit);
    }
    EXPECT_EQ(ds.state(), DatasetState::Edit);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(ds.asString("Name"), "张三");
    EXPECT_EQ(names(ds), QStringList({ "张三", "王五" }));
    ds.post();
    EXPECT_EQ(posts, 1);

    // Without a filter row the guard changes nothing.
    ds.setGridFilter({});
    ds.locate("Name", "O'Brien");
    {
        const EveryRow all(ds);
        // Still four and not five, because the filter text is in force with or without a grid
        // filter.
        EXPECT_EQ(ds.recordCount(), 4);
    }
    EXPECT_EQ(ds.asString("Name"), "O'Brien");
}

TEST(DatasetClient, SortIsStableMultiColumnWithNullsFirst)
{
    Dataset ds;
    makeItems(ds, kItems);
    ds.locate("Name", "O'Brien");
    // Grp 2 comes first with Qty 0 and then 12.5. Within Grp 1 the null Qty stands before 5. DESC
    // turns the null rule round too, so the row without a Grp ends up last.
    ds.setSort("Grp DESC, Qty");
    EXPECT_EQ(names(ds), QStringList({ "李四", "O'Brien", "王五", "张三", "abc_d" }));
    EXPECT_EQ(ds.asString("Name"), "O'Brien"); // the cursor stays on its row
    ds.setSort("IsGet");                       // ties keep the query order
    // The first row stands before the third again, though the previous sort had them the other way
    // round: ties fall back to the query order and not to the order last shown.
    EXPECT_EQ(names(ds), QStringList({ "李四", "O'Brien", "张三", "王五", "abc_d" }));
    ds.setSort("qty desc");
    EXPECT_EQ(names(ds), QStringList({ "O'Brien", "张三", "李四", "abc_d", "王五" }));
    // Filtering keeps the sort: the remaining rows stay in descending Qty, with the null last.
    ds.setFilter("Grp is not null");
    EXPECT_EQ(names(ds), QStringList({ "O'Brien", "张三", "李四", "王五" }));
    EXPECT_THROW(ds.setSort("Nope"), DbError);
    ds.setSort("");
    EXPECT_EQ(names(ds), QStringList({ "张三", "李四", "王五", "O'Brien" }));
}

TEST(DatasetClient, LookupAndCalculatedFieldsFollowTheirKeys)
{
    // Declared before the dataset that looks things up in it, because that one keeps a pointer to
    // it. Locals are destroyed in reverse order, so the pointer stays valid for as long as it is
    // held.
    Dataset types;
    types.addField("TypeNO", FieldType::String, 10);
    types.addField("TypeName", FieldType::String, 20);
    types.createDataset();
    for (auto [no, name] : { std::pair{ "A", "运动鞋" }, std::pair{ "B", "皮鞋" } }) {
        types.append();
        types.setValue("TypeNO", no);
        types.setValue("TypeName", name);
        types.post();
    }

    Dataset ds;
    ds.addField("TypeNO", FieldType::String, 10);
    ds.addField("Qty", FieldType::Float);
    ds.addField("Price", FieldType::Float);
    FieldDef lk;
    lk.name = "TypeName";
    lk.kind = FieldKind::Lookup;
    lk.lookupDataset = &types;
    // The value of keyFields in the current row is searched for in lookupKeyFields of the other
    // dataset, and lookupResultField of the row found there is what this field shows.
    lk.keyFields = "TypeNO";
    lk.lookupKeyFields = "TypeNO";
    lk.lookupResultField = "TypeName";
    ds.addField(lk);
    FieldDef money;
    money.name = "Money";
    money.type = FieldType::Float;
    money.kind = FieldKind::Calculated;
    money.displayFormat = "#,##0.00";
    ds.addField(money);
    ds.onCalcFields = [](Dataset& d) { d.setValue("Money", d.asFloat("Qty") * d.asFloat("Price"), true); };
    ds.createDataset();
    ds.append();
    ds.setValue("TypeNO", "B");
    ds.setValue("Qty", 1000);
    ds.setValue("Price", 12.345);
    EXPECT_EQ(ds.asString("TypeName"), "皮鞋");
    // 1000 * 12.345 is 12345, already computed although the row is not posted: the calculation
    // follows each set. displayText() applies the format, which adds the grouping and two
    // decimals.
    EXPECT_EQ(ds.displayText(0, ds.fieldIndex("Money")), "12,345.00");
    ds.setValue("TypeNO", "X");
    // A key without a match gives null; the name found for the former key must not linger.
    EXPECT_TRUE(ds.isNull("TypeName"));
    ds.post();
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Inserted);
}

// A bulk fill stores values (converted, read-only or not) without any event;
// the calculated fields follow once asked, the row is typed and posts as usual.
TEST(DatasetClient, AQuietFillRunsNoEventsUntilTheRowIsRecalculated)
{
    Dataset ds;
    ds.addField("Name", FieldType::String, 10);
    ds.addField("Qty", FieldType::Float).readOnly = true;
    FieldDef money;
    money.name = "Money";
    money.type = FieldType::Float;
    money.kind = FieldKind::Calculated;
    ds.addField(money);
    int qtyChanges = 0;
    ds.field("Qty").onChange = [&](Dataset&, const QString&) { ++qtyChanges; };
    Recorder rec;
    rec.attach(ds);
    // Replaces the recorder's handler with one that logs and calculates, so the tests below can
    // see both that it ran and what it produced.
    ds.onCalcFields = [&rec](Dataset& d) {
        rec.log << "onCalcFields";
        d.setValue("Money", d.asFloat("Qty") * 2, true);
    };
    ds.createDataset();
    EXPECT_THROW(ds.setValueQuietly(0, "a"), DbError);   // not editing
    ds.append();
    rec.take();
    ds.setValueQuietly(ds.fieldIndex("Name"), "甲");
    ds.setValueQuietly(ds.fieldIndex("Qty"), "2.5");
    // Observers still hear of each stored value, so a grid can repaint, but no handler runs. Qty
    // is read-only and was given as text, and is stored as the number 2.5 all the same.
    EXPECT_EQ(rec.take(), QStringList({ "#changed0", "#changed0" }));
    EXPECT_EQ(qtyChanges, 0);
    EXPECT_EQ(ds.value("Qty"), QVariant(2.5));
    EXPECT_EQ(ds.value("Money"), QVariant(0.0));   // as the append computed it
    EXPECT_TRUE(ds.modified());
    ds.recalculate();
    EXPECT_EQ(rec.take(), QStringList({ "onCalcFields", "#changed0" }));
    EXPECT_EQ(ds.value("Money"), QVariant(5.0));
    ds.post();
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Inserted);
    EXPECT_EQ(ds.valueAt(0, "Name"), QVariant("甲"));

    // Several values at once: converted as one by one, still no events.
    ds.append();
    rec.take();
    ds.setValuesQuietly({ { ds.fieldIndex("Qty"), "4" }, { ds.fieldIndex("Name"), "乙丙丁" } });
    // One notice for the whole batch, where the two single calls above gave two.
    EXPECT_EQ(rec.take(), QStringList({ "#changed1" }));
    EXPECT_EQ(qtyChanges, 0);
    EXPECT_EQ(ds.value("Qty"), QVariant(4.0));
    EXPECT_EQ(ds.value("Name"), QVariant("乙丙丁"));
    ds.recalculate();
    ds.post();
    EXPECT_EQ(ds.valueAt(1, "Money"), QVariant(8.0));
}

TEST(DatasetClient, EventsHeldAsideLeaveTheRowsStatusAndCalculationsAsEver)
{
    Dataset ds;
    ds.addField("Name", FieldType::String, 20);
    ds.addField("Qty", FieldType::Float);
    FieldDef money;
    money.name = "Money";
    money.type = FieldType::Float;
    money.kind = FieldKind::Calculated;
    ds.addField(money);
    ds.createDataset();
    auto add = [&ds](const char* name, int qty) {
        ds.append();
        ds.setValue("Name", name);
        ds.setValue("Qty", qty);
        ds.post();
    };
    add("甲", 1);
    add("乙", 2);
    // Order matters here: the first two rows become stored ones, while the third, added
    // afterwards, stays a pending insert. The status checks below need both kinds.
    ds.mergeChangeLog();   // those two are stored
    add("丙", 3);
    Recorder rec;
    rec.attach(ds);
    // Leaves the handlers in place but takes the # entries out of the log, so it shows handler
    // calls alone.
    ds.removeObserver(&rec);
    ds.onCalcFields = [&rec](Dataset& d) {
        rec.log << "onCalcFields";
        d.setValue("Money", d.asFloat("Qty") * 2, true);
    };
    const int qty = ds.fieldIndex("Qty");
    // The error thrown at the end of the block leaves it by unwinding, which destroys the guard.
    // That is how this test checks that the handlers come back on a failure.
    try {
        const EventsAside quiet(ds);
        // A stored row changed and one given back what it holds, an
        // inserted row changed: only the calculation runs.
        for (const auto& [recNo, value] : { std::pair { 2, 7 }, std::pair { 1, 1 }, std::pair { 3, 4 } }) {
            ds.setRecNo(recNo);
            ds.edit();
            ds.setValuesQuietly({ { qty, value } });
            ds.recalculate();
            ds.post();
        }
        // A handler set while the guard lives does not last: the guard puts back the one it took
        // away, so the final check sees the recorder's onDataChange and not this text.
        ds.onDataChange = [&rec](Dataset&) { rec.log << "set meanwhile"; };
        throw DbError("stop");
    } catch (const DbError&) {
    }
    // One for each recalculate(). Moving, editing and posting added nothing.
    EXPECT_EQ(rec.take(), QStringList({ "onCalcFields", "onCalcFields", "onCalcFields" }));
    // Index 0 is record 1. It was edited and posted, but with the Qty it had, and a newly
    // calculated Money does not count as a change.
    EXPECT_EQ(ds.updateStatusAt(0), UpdateStatus::Unmodified);
    EXPECT_EQ(ds.updateStatusAt(1), UpdateStatus::Modified);
    EXPECT_EQ(ds.updateStatusAt(2), UpdateStatus::Inserted);
    EXPECT_EQ(ds.valueAt(1, "Money"), QVariant(14.0));
    EXPECT_EQ(ds.pendingUpdateCount(), 2);
    // The handlers are back, also after an error.
    ds.first();
    EXPECT_EQ(rec.take(), QStringList({ "beforeScroll", "onDataChange", "afterScroll" }));
}

TEST(DatasetClient, DisplayFormats)
{
    EXPECT_EQ(formatFloat("0.00", 3.14159), "3.14");
    EXPECT_EQ(formatFloat("#,##0.00", -1234567.891), "-1,234,567.89");
    EXPECT_EQ(formatFloat("0.##", 2.5), "2.5");
    EXPECT_EQ(formatFloat("#.##", 0), "");
    // Halves round away from zero; rounding to the even digit would give 2.
    EXPECT_EQ(formatFloat("0", 2.5), "3");
    // The sections are for positive, negative and zero values. The negative section brings its own
    // marking, so no minus sign is added: -2 becomes (2.00).
    EXPECT_EQ(formatFloat("0.00;(0.00);'-'", -2), "(2.00)");
    EXPECT_EQ(formatFloat("0.00;(0.00);'-'", 0), "-");
    EXPECT_EQ(formatFloat("'¥'#,##0.00", 1000), "¥1,000.00");
    // A figure that is not 0 never shows as nothing or 0.
    EXPECT_EQ(formatFloat("#", 0.3), "0.3");
    // Two decimals would turn this into zero, so more digits are shown than the format asks for.
    EXPECT_EQ(formatFloat("0.00", -0.001), "-0.001");
    EXPECT_EQ(formatFloat("'¥'#,##0.00", 0.004), "¥0.004");
    EXPECT_EQ(formatFloat("#.#", 0.04), "0.04");
    EXPECT_EQ(formatFloat("0.00", 1e-12), "0.00");   // a sum's binary error
    const QDateTime dt(QDate(2024, 1, 5), QTime(9, 7, 3));
    EXPECT_EQ(formatDateTime("yyyy-m-d", dt), "2024-1-5");
    // mm is the month here and nn the minutes. In the next format mm follows hh and therefore
    // means minutes.
    EXPECT_EQ(formatDateTime("yyyy-mm-dd hh:nn:ss", dt), "2024-01-05 09:07:03");
    EXPECT_EQ(formatDateTime("yyyy-MM-dd hh:mm", dt), "2024-01-05 09:07");
    EXPECT_EQ(formatDateTime("yyyy年m月d日", dt), "2024年1月5日");
}

TEST(DatasetClient, FilesKeepFieldsRowsAndChangeLog)
{
    Dataset ds;
    makeItems(ds, kItems);
    FieldDef pic;
    pic.name = "Pic";
    pic.type = FieldType::Blob;
    pic.tag = 8;
    pic.displayLabel = "图片";
    ds.addField(pic);
    // The length is given explicitly because the data begins with a zero byte; taken as a C string
    // it would be empty.
    ds.setValue("Pic", QByteArray("\x00\xff\x10jpeg", 7));
    ds.post();
    ds.next();
    ds.remove();
    ds.append();
    ds.setValue("Name", "新");
    ds.setValue("D", QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    ds.post();

    QTemporaryDir dir;
    const QString path = dir.filePath("items.qdx");
    ds.saveToFile(path);
    Dataset back;
    back.loadFromFile(path);
    EXPECT_EQ(back.fieldNames(), ds.fieldNames());
    EXPECT_EQ(back.field("pic").tag, 8);
    EXPECT_EQ(back.field("Pic").displayLabel, "图片");
    // Comparing the saved bytes covers whatever the format stores, beyond the few properties
    // checked one by one.
    EXPECT_EQ(back.saveToBytes(), ds.saveToBytes());
    ASSERT_EQ(back.recordCount(), 5);
    EXPECT_EQ(back.valueAt(0, "Pic").toByteArray(), QByteArray("\x00\xff\x10jpeg", 7));
    EXPECT_EQ(back.valueAt(4, "D").toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    EXPECT_EQ(back.updateStatusAt(0), UpdateStatus::Modified);
    EXPECT_EQ(back.updateStatusAt(4), UpdateStatus::Inserted);
    EXPECT_EQ(back.pendingUpdateCount(), 3); // the deletion travels too
    back.cancelUpdates();
    // This works only if the file carries the stored values next to the changed ones, and the
    // deleted row as well.
    EXPECT_EQ(names(back), QStringList({ "张三", "李四", "王五", "O'Brien", "abc_d" }));

    // copyFrom takes the visible rows.
    Dataset copy;
    ds.setFilter("IsGet = 1");
    copy.copyFrom(ds);
    // The appended row has no IsGet and is filtered out, so it is not copied. The copy starts with
    // an empty change log, although its first row was a changed one in the source.
    EXPECT_EQ(names(copy), QStringList({ "张三", "王五", "abc_d" }));
    EXPECT_FALSE(copy.hasPendingUpdates());

    // Not JSON at all, JSON of another format, and a row with two values for a single field.
    for (const QByteArray& bad : { QByteArray("not json"), QByteArray("{\"format\":\"other\"}"),
                                   QByteArray("{\"format\":\"erp-dataset\",\"fields\":[{\"name\":\"A\",\"type\":\"Float\"}],\"rows\":[{\"values\":[1,2]}]}") }) {
        EXPECT_THROW(copy.loadFromBytes(bad), DbError);
        // Loading is all or nothing: a refused file must leave the three rows already there.
        EXPECT_EQ(copy.recordCount(), 3); // untouched
    }
}

// A number given as text (typed into a form, read from a file) is a finite
// number in plain digits or it is refused; thousands may be grouped.
TEST(DatasetClient, NumberTextsThatAreNoFiniteNumberAreRefused)
{
    // Commas count only as proper groups of three: "1,234.5" is taken, "1,5" and "12,34,567" are
    // not. Spaces around the number are ignored. "1e400" is well formed but too large for a
    // double, and full-width digits are not plain digits.
    const struct {
        const char* text;
        bool taken;
        double value;
    } cases[] = {
        { "12", true, 12 }, { " -3.5 ", true, -3.5 }, { "1,234.5", true, 1234.5 }, { "2e3", true, 2000 }, { ".5", true, 0.5 },
        { "nan", false, 0 }, { "inf", false, 0 }, { "-inf", false, 0 }, { "Infinity", false, 0 }, { "1e400", false, 0 },
        { "1,5", false, 0 }, { "12,34,567", false, 0 }, { "１２", false, 0 }, { "0x10", false, 0 }, { "12元", false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Dataset ds;
        ds.addField("Qty", FieldType::Float);
        ds.addField("N", FieldType::Integer);
        ds.createDataset();
        ds.append();
        // A known value in both fields, so that a refused text can be shown to leave it untouched.
        ds.setValue("Qty", 7);
        ds.setValue("N", 7);
        for (const char* field : { "Qty", "N" }) {
            if (c.taken) {
                ds.setValue(field, QString::fromUtf8(c.text));
                // The integer field rounds, with halves going away from zero: -3.5 becomes -4, 0.5
                // becomes 1 and 1234.5 becomes 1235.
                EXPECT_DOUBLE_EQ(ds.asFloat(field), QLatin1String(field) == QLatin1String("N") ? std::llround(c.value) : c.value);
            } else {
                EXPECT_THROW(ds.setValue(field, QString::fromUtf8(c.text)), DbError) << field;
                EXPECT_DOUBLE_EQ(ds.asFloat(field), 7) << field;
            }
        }
        // From a file: the row is refused, nothing is loaded.
        const QByteArray file = QByteArray("{\"format\":\"erp-dataset\",\"fields\":[{\"name\":\"Qty\",\"type\":\"Float\"}],"
                                           "\"rows\":[{\"values\":[\"") + c.text + "\"]}]}";
        Dataset loaded;
        if (c.taken) {
            loaded.loadFromBytes(file);
            EXPECT_DOUBLE_EQ(loaded.valueAt(0, "Qty").toDouble(), c.value);
        } else {
            EXPECT_THROW(loaded.loadFromBytes(file), DbError);
            EXPECT_EQ(loaded.recordCount(), 0);
        }
    }
}

} // namespace
