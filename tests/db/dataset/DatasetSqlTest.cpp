// The Dataset over a real table on both back ends: names and types as the
// database reports them, cached updates written in the caller's transaction.
#include "db/Dataset.h"
#include "db/KeptQuery.h"
#include "db/Schema.h"
#include "db/SqliteStatement.h"
#include "db/StaleRowError.h"
#include "fixtures/TestDb.h"

#include <functional>

#include <gtest/gtest.h>

using namespace db;

namespace {

// A small order table: identity key, a unique bill key, money, a date, a flag
// and two size columns.
void declareTables(SchemaRegistry& reg)
{
    TableBuilder(reg, "DsOrder", "test")
        .identity("ID").key()
        .text("ListNO", 20).notNull()
        .num("Qty", 19, 4)
        .flt("Price")
        .dateTime("Bill_Date")
        .flag("State")
        .text("Memo", 50)
        .index("IX_DsOrder_ListNO", { "ListNO" }, true)
        .sizes(SizeColumns::Numeric);
    TableBuilder(reg, "DsNote", "test").text("Name", 20).integer("Qty");
    // One column of every kind a window saves.
    TableBuilder(reg, "DsCell", "test")
        .identity("ID").key()
        .text("Src", 8)
        .integer("I").bigint("B").flt("F").num("N", 19, 4)
        .text("T", 40).memo("M").dateTime("D").flag("Flag").blob("Bl");
    // Numbers of every kind a column rounds to, a time and a column the
    // database fills when an insert leaves it out.
    TableBuilder(reg, "DsKept", "test")
        .identity("ID").key()
        .flt("F").real("R").num("N", 18, 2).dateTime("D")
        .flt("Dflt").def(1.5);
}

class DatasetSql : public ::testing::Test {
protected:
    void SetUp() override
    {
        SchemaRegistry local;
        declareTables(local);
        for (const TableDef* t : local.tables()) {
            SchemaRegistry::instance().addTable(*t);
            for (const QString& sql : SchemaInstaller(c(), local).createStatements(*t, { "Size01", "Size02" }))
                c().exec(sql);
        }
        // What the installer does for the size columns it creates.
        SchemaRegistry::instance().noteDynamicName("Size01");
        SchemaRegistry::instance().noteDynamicName("Size02");
        const QDateTime d1(QDate(2024, 1, 5), QTime(8, 30, 0));
        c().exec("INSERT INTO DsOrder (ListNO, Qty, Price, Bill_Date, State, Memo, Size01, Size02) VALUES "
                 "('240105001', 12, 2.5, :d, 1, 'first', 5, 7)", { { "d", d1 } });
        c().exec("INSERT INTO DsOrder (ListNO, Qty, Price, State, Memo) VALUES ('240105002', 3.5, 1, 0, 'second')");
        c().exec("INSERT INTO DsOrder (ListNO, Qty, State) VALUES ('240105003', 8, 0)");
    }
    void TearDown() override
    {
        // Leave the shared registry as other test programs expect it.
        SchemaRegistry& reg = SchemaRegistry::instance();
        QList<TableDef> keep;
        for (const TableDef* t : reg.tables())
            if (t->area != QLatin1String("test"))
                keep << *t;
        if (keep.size() != reg.tables().size()) {
            QList<ViewDef> views;
            for (const ViewDef* v : reg.views())
                views << *v;
            reg.clear();
            for (const TableDef& t : keep)
                reg.addTable(t);
            for (const ViewDef& v : views)
                reg.addView(v);
        }
    }
    Connection& c() { return tdb.conn(); }
    QVariant db(const QString& sql) { return c().scalar(sql); }
    void openOrders(Dataset& ds)
    {
        ds.setSql("SELECT *\nFROM DsOrder\nORDER BY ListNO");
        ds.open();
    }

    testsupport::TestDatabase tdb;
};

TEST_F(DatasetSql, FieldsAreCanonicalAndTypedOnBothBackEnds)
{
    Dataset ds(&c());
    openOrders(ds);
    EXPECT_EQ(ds.fieldNames(), QStringList({ "ID", "ListNO", "Qty", "Price", "Bill_Date", "State", "Memo", "Size01", "Size02" }));
    ASSERT_EQ(ds.recordCount(), 3);
    // Any case finds a field; messages and grids see the canonical spelling.
    EXPECT_EQ(ds.fieldIndex("listno"), 1);
    EXPECT_EQ(ds.field("BILL_DATE").name, "Bill_Date");
    EXPECT_EQ(ds.value("qty").metaType().id(), QMetaType::Double); // stored 12 comes back as 12.0 on SQLite too
    EXPECT_DOUBLE_EQ(ds.asFloat("QTY"), 12.0);
    EXPECT_EQ(ds.value("Bill_Date").metaType().id(), QMetaType::QDateTime);
    EXPECT_EQ(ds.asDateTime("Bill_Date"), QDateTime(QDate(2024, 1, 5), QTime(8, 30, 0)));
    EXPECT_EQ(ds.value("State"), QVariant(1));
    EXPECT_EQ(ds.field("State").type, FieldType::Bool);
    EXPECT_EQ(ds.field("ListNO").size, 20);
    EXPECT_TRUE(ds.field("ListNO").required);
    EXPECT_TRUE(ds.field("ID").readOnly);
    EXPECT_THROW(ds.value("NoSuchField"), DbError);

    // Aliases keep the spelling of the SQL text although PostgreSQL folds them.
    Dataset sum(&c());
    sum.setSql("SELECT State, SUM(Qty) AS TotalQty, MAX(Bill_Date) AS LastDate\nFROM DsOrder\nWHERE ListNO <> :Skip\nGROUP BY State\nORDER BY State");
    sum.setParam("skip", "240105003");
    sum.open();
    EXPECT_EQ(sum.fieldNames(), QStringList({ "State", "TotalQty", "LastDate" }));
    ASSERT_EQ(sum.recordCount(), 2);
    EXPECT_DOUBLE_EQ(sum.valueAt(0, "totalqty").toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(sum.valueAt(1, "TotalQty").toDouble(), 12.0);
    EXPECT_EQ(sum.valueAt(1, "LastDate").toDateTime(), QDateTime(QDate(2024, 1, 5), QTime(8, 30, 0)));
}

TEST_F(DatasetSql, FieldsOfAStatementOpenedAgainFollowTheSchemaAndTheRegistry)
{
    // A window opens the same statement again and again; what its fields
    // were made from may change in between.
    const QString sql = "SELECT *\nFROM DsNote";
    Dataset ds(&c());
    ds.setSql(sql);
    ds.open();
    EXPECT_EQ(ds.fieldNames(), QStringList({ "Name", "Qty" }));
    EXPECT_EQ(ds.field("Name").size, 20);
    ds.close();

    // Another workstation adds a column the registry does not know.
    c().exec("ALTER TABLE DsNote ADD late_col " + c().dialect().intType());
    ds.open();
    EXPECT_EQ(ds.fieldNames(), QStringList({ "Name", "Qty", "late_col" }));
    ds.close();
    // The installer learns its spelling.
    SchemaRegistry::instance().noteDynamicName("Late_Col");
    ds.open();
    EXPECT_EQ(ds.fieldNames(), QStringList({ "Name", "Qty", "Late_Col" }));
    ds.close();
    // The registry declares the table anew.
    TableBuilder(SchemaRegistry::instance(), "DsNote", "test").text("Name", 30).integer("Qty");
    ds.open();
    EXPECT_EQ(ds.field("Name").size, 30);
    EXPECT_EQ(ds.fieldNames(), QStringList({ "Name", "Qty", "Late_Col" }));
}

TEST_F(DatasetSql, StoredValuesReadBackExactlyWhateverTheirForm)
{
    // Dates, text in and beyond Latin-1, empty text, nulls and integers at
    // the edge of their range, as each back end hands them out.
    c().exec("UPDATE DsOrder SET Bill_Date = '2024-02-29 23:59:58', Memo = '第二张 bill' WHERE ListNO = '240105002'");
    c().exec("UPDATE DsOrder SET Memo = '' WHERE ListNO = '240105003'");
    c().exec("INSERT INTO DsNote (Name, Qty) VALUES ('max', 2147483647), ('min', -2147483648), ('none', NULL)");
    Dataset ds(&c());
    openOrders(ds);
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.valueAt(1, "Bill_Date"), QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58))));
    EXPECT_EQ(ds.valueAt(1, "Memo"), QVariant(QString("第二张 bill")));
    EXPECT_EQ(ds.valueAt(0, "Memo"), QVariant(QString("first")));
    const QVariant empty = ds.valueAt(2, "Memo");
    EXPECT_EQ(empty.metaType().id(), QMetaType::QString);
    EXPECT_TRUE(empty.toString().isEmpty());
    EXPECT_TRUE(ds.valueAt(2, "Bill_Date").isNull());
    EXPECT_EQ(ds.valueAt(1, "Qty"), QVariant(3.5));

    Dataset notes(&c());
    notes.setSql("SELECT Name, Qty\nFROM DsNote\nORDER BY Name");
    notes.open();
    ASSERT_EQ(notes.recordCount(), 3);
    EXPECT_EQ(notes.valueAt(0, "Qty"), QVariant(int(2147483647)));
    EXPECT_EQ(notes.valueAt(1, "Qty"), QVariant(int(-2147483647 - 1)));
    const QVariant none = notes.valueAt(2, "Qty");
    EXPECT_TRUE(!none.isValid() || none.isNull());

    if (c().dialect().isSQLite()) {
        // SQLite keeps a date as the text it was given: fractions of a
        // second survive, and text that is no date is shown as it stands
        // rather than lost.
        c().exec("UPDATE DsOrder SET Bill_Date = '2024-02-29T23:59:58.5' WHERE ListNO = '240105002'");
        c().exec("UPDATE DsOrder SET Bill_Date = 'not a date' WHERE ListNO = '240105003'");
        ds.close();
        openOrders(ds);
        EXPECT_EQ(ds.valueAt(1, "Bill_Date"), QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 500))));
        EXPECT_EQ(ds.valueAt(2, "Bill_Date"), QVariant(QString("not a date")));
    }
}

// On SQLite a Dataset reads its rows through SQLite's own interface: fields,
// rows and every value must be what reading through Qt SQL gives, whatever
// the storage class a column holds (SQLite keeps what it is given), in a
// whole read, in pages, after a bound value and for columns whose type the
// values decide.
TEST_F(DatasetSql, RowsReadThroughSqliteAreThoseQtSqlReads)
{
    if (c().dialect().isSQLite())
        EXPECT_NE(SqliteStatement::prepareRead(c(), "SELECT 1"), nullptr) << "reads would go through Qt SQL only";
    const bool sqlite = c().dialect().isSQLite();
    const QString bytes = sqlite ? "X'00017AFF'" : "'\\x00017aff'::bytea";
    const QString none = sqlite ? "X''" : "''::bytea";
    c().exec("INSERT INTO DsCell (Src, I, B, F, N, T, M, D, Flag, Bl) VALUES "
             "('a', 7, 5000000000, 2.5, 3.25, 'plain', '第二行\n备注 ü', '2024-02-29 23:59:58', 1, " + bytes + "), "
             "('b', -2147483648, -9007199254740993, -0.0, 0, '', '', '1999-12-31T00:00:01.250', 0, " + none + "), "
             "('c', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL)");
    if (sqlite) {
        // Values of another storage class than the column's, as old data or
        // another program may have left them.
        c().exec("INSERT INTO DsCell (Src, I, B, F, N, T, M, D, Flag, Bl) VALUES "
                 "('d', '12', 2.75, 3, 'x', 42, 1.5, 'not a date', 2, 'text'), "
                 "('e', 9000000000, '', '1e3', X'41', X'4142', 7, '二〇二四', '1', 5), "
                 "('f', 1.5, 'abc', 'no', 12, '张三 O''Brien', X'E4B8AD', '2024-01-05 08:30:00.5x', -1, NULL)");
        // Text beyond the plane of most text, and bytes that are no valid
        // UTF-8 (overlong, cut short, a surrogate, U+FFFF) as SQLite keeps them.
        c().exec("INSERT INTO DsCell (Src, T, M, D, Flag) VALUES "
                 "('g', 'a😀b', CAST(X'C0AF41' AS TEXT), CAST(X'E4B8' AS TEXT), 0), "
                 "('h', CAST(X'EDA0807A' AS TEXT), CAST(X'EFBFBF' AS TEXT), CAST(X'F4908080' AS TEXT), 0)");
    }
    const QStringList texts{
        "SELECT *\nFROM DsCell\nORDER BY Src",
        "SELECT Src, I + 1 AS I1, T || '!' AS T1, MAX(D) AS LastD, NULL AS NoValue, Bl\nFROM DsCell\nWHERE Src <> :Skip\nGROUP BY Src, I, T, Bl\nORDER BY Src",
    };
    auto read = [&](const QString& sql, bool native, int pageSize) {
        KeptRead::setEnabled(native);
        auto ds = std::make_unique<Dataset>(&c());
        ds->setSql(sql);
        ds->setParam("Skip", "c");
        ds->setPageSize(pageSize);
        ds->open();
        ds->fetchAll();
        KeptRead::setEnabled(true);
        return ds;
    };
    for (const QString& sql : texts) {
        for (int pageSize : { 0, 2 }) {
            SCOPED_TRACE(sql.toStdString() + ", page size " + std::to_string(pageSize));
            const auto qt = read(sql, false, pageSize);
            const auto mine = read(sql, true, pageSize);
            ASSERT_EQ(mine->fieldNames(), qt->fieldNames());
            ASSERT_EQ(mine->recordCount(), qt->recordCount());
            for (int f = 0; f < qt->fieldCount(); ++f) {
                EXPECT_EQ(mine->fieldAt(f).type, qt->fieldAt(f).type) << qt->fieldAt(f).name.toStdString();
                EXPECT_EQ(mine->fieldAt(f).size, qt->fieldAt(f).size) << qt->fieldAt(f).name.toStdString();
                for (int r = 0; r < qt->recordCount(); ++r) {
                    const QVariant a = mine->valueAt(r, f);
                    const QVariant b = qt->valueAt(r, f);
                    const std::string where = "row " + std::to_string(r) + ", " + qt->fieldAt(f).name.toStdString();
                    EXPECT_EQ(a.metaType().id(), b.metaType().id()) << where;
                    EXPECT_EQ(a.isNull(), b.isNull()) << where;
                    EXPECT_EQ(a, b) << where << ": " << a.toString().toStdString() << " / " << b.toString().toStdString();
                    EXPECT_EQ(mine->displayText(r, f), qt->displayText(r, f)) << where;
                }
            }
        }
    }
    // A failing statement fails the same way.
    auto failure = [&](bool native) {
        KeptRead::setEnabled(native);
        Dataset ds(&c());
        ds.setSql("SELECT NoSuchColumn FROM DsCell");
        QString text;
        try {
            ds.open();
        } catch (const DbError& e) {
            text = e.message();
        }
        KeptRead::setEnabled(true);
        return text;
    };
    EXPECT_FALSE(failure(true).isEmpty());
    EXPECT_EQ(failure(true), failure(false));
}

// SQLite reports no type for an expression: its values decide the field's
// type, and each value is read back as that type gives it (texts, numbers,
// nulls and values of another kind in one column). The values as stored
// before an edit are the converted ones too.
TEST_F(DatasetSql, ColumnsTypedByTheirValuesReadBackAsTheirType)
{
    if (!c().dialect().isSQLite())
        GTEST_SKIP() << "PostgreSQL reports the type of every result column";
    Dataset ds(&c());
    ds.setSql("SELECT K, Txt, Num, Whole, Stamp, NoValue, Mixed FROM ("
              "SELECT 1 AS K, 'abc' AS Txt, 2.5 AS Num, 7 AS Whole, '2024-01-05 08:30:00' AS Stamp, NULL AS NoValue, 'x' AS Mixed "
              "UNION ALL SELECT 2, '', 3, 9000000000, '2024-02-29 23:59:58', NULL, 4.5 "
              "UNION ALL SELECT 3, NULL, NULL, NULL, NULL, NULL, 12)\nORDER BY K");
    ds.open();
    ASSERT_EQ(ds.recordCount(), 3);
    const QDateTime t1(QDate(2024, 1, 5), QTime(8, 30, 0)), t2(QDate(2024, 2, 29), QTime(23, 59, 58));
    const struct {
        const char* field;
        FieldType type;
        QVariantList values;
    } columns[] = {
        { "Txt", FieldType::String, { QString("abc"), QString(""), QVariant() } },
        { "Num", FieldType::Float, { 2.5, 3.0, QVariant() } },
        { "Whole", FieldType::Integer, { 7, qlonglong(9000000000), QVariant() } },
        { "Stamp", FieldType::DateTime, { t1, t2, QVariant() } },
        { "NoValue", FieldType::String, { QVariant(), QVariant(), QVariant() } },
        { "Mixed", FieldType::String, { QString("x"), QString("4.5"), QString("12") } },
    };
    for (const auto& col : columns) {
        SCOPED_TRACE(col.field);
        EXPECT_EQ(ds.field(col.field).type, col.type);
        for (int r = 0; r < 3; ++r) {
            const QVariant v = ds.valueAt(r, col.field);
            EXPECT_EQ(v.metaType().id(), col.values[r].metaType().id()) << "row " << r;
            EXPECT_EQ(v, col.values[r]) << "row " << r;
        }
    }
    ds.setRecNo(2);
    ds.edit();
    ds.setValue("Txt", "changed");
    ds.post();
    for (const auto& col : columns) {
        SCOPED_TRACE(col.field);
        const QVariant old = ds.oldValue(col.field);
        EXPECT_EQ(old.metaType().id(), col.values[1].metaType().id());
        EXPECT_EQ(old, col.values[1]);
    }
}

// A computed column (a CASE, a SUM) whose first row holds a whole number
// and later rows fractions: SQLite tells the type of the first value only,
// and no later figure may come back cut to a whole, whichever way the rows
// are read, at open or at a refresh after the data changed.
TEST_F(DatasetSql, ComputedColumnsWhoseFirstRowIsWholeKeepLaterFractions)
{
    for (bool native : { true, false }) {
        SCOPED_TRACE(native ? "SQLite's own interface" : "Qt SQL");
        KeptRead::setEnabled(native);
        Dataset ds(&c());
        ds.setSql("SELECT ListNO, SUM(CASE WHEN State = 0 THEN Qty * 1.5 ELSE 0 END) AS MovedIn,"
                  " CASE WHEN State = 1 THEN 0 ELSE Qty / 4 END AS Part, COUNT(*) AS Lines\n"
                  "FROM DsOrder\nGROUP BY ListNO, State, Qty\nORDER BY ListNO");
        ds.open();
        KeptRead::setEnabled(true);
        ASSERT_EQ(ds.recordCount(), 3);
        const struct {
            const char* field;
            FieldType type;
            double values[3];
        } columns[] = {
            { "MovedIn", FieldType::Float, { 0, 5.25, 12 } },
            { "Part", FieldType::Float, { 0, 0.875, 2 } },
            { "Lines", FieldType::Integer, { 1, 1, 1 } },
        };
        for (const auto& col : columns) {
            SCOPED_TRACE(col.field);
            EXPECT_EQ(ds.field(col.field).type, col.type);
            for (int r = 0; r < 3; ++r)
                EXPECT_DOUBLE_EQ(ds.valueAt(r, col.field).toDouble(), col.values[r]) << "row " << r;
        }
    }

    // Whole numbers only at open; a fraction that came since survives the refresh.
    Dataset twice(&c());
    twice.setSql("SELECT ListNO, CASE WHEN State = 1 THEN 0 ELSE Qty * 2 END AS Twice\nFROM DsOrder\nORDER BY ListNO");
    twice.open();
    EXPECT_DOUBLE_EQ(twice.valueAt(2, "Twice").toDouble(), 16);
    c().exec("UPDATE DsOrder SET Qty = 8.125 WHERE ListNO = '240105003'");
    twice.refresh();
    EXPECT_DOUBLE_EQ(twice.valueAt(1, "Twice").toDouble(), 7);
    EXPECT_DOUBLE_EQ(twice.valueAt(2, "Twice").toDouble(), 16.25);
}

TEST_F(DatasetSql, RunTimeFieldsJoinTheResult)
{
    Dataset ds(&c());
    ds.setSql("SELECT ID, ListNO, Qty, Size01, Size02 FROM DsOrder ORDER BY ListNO");
    // Size fields added before opening: result columns of the same name fill
    // them, a size the result lacks stays a client-only column.
    for (const char* s : { "Size01", "Size02", "Size03" }) {
        FieldDef f;
        f.name = s;
        f.type = FieldType::Float;
        f.tag = 8;
        f.displayLabel = QString(s).right(2);
        ds.addField(f);
    }
    FieldDef total;
    total.name = "SizeSum";
    total.type = FieldType::Float;
    total.kind = FieldKind::Calculated;
    ds.addField(total);
    ds.onCalcFields = [](Dataset& d) { d.setValue("SizeSum", d.asFloat("Size01") + d.asFloat("Size02") + d.asFloat("Size03"), true); };
    ds.open();
    EXPECT_EQ(ds.fieldNames(), QStringList({ "ID", "ListNO", "Qty", "Size01", "Size02", "Size03", "SizeSum" }));
    EXPECT_EQ(ds.field("size01").tag, 8);
    EXPECT_EQ(ds.field("Size02").displayLabel, "02");
    EXPECT_DOUBLE_EQ(ds.asFloat("SizeSum"), 12.0);
    ds.setValue("Size03", 4);
    EXPECT_DOUBLE_EQ(ds.asFloat("SizeSum"), 16.0);
    ds.post();
    ds.applyUpdates("DsOrder"); // Size03 and SizeSum are no columns of the table: not written
    EXPECT_FALSE(ds.hasPendingUpdates());

    EXPECT_THROW(ds.removeField("Size01"), DbError); // a data field of an open dataset
    EXPECT_TRUE(ds.removeField("SizeSum"));
    ds.onCalcFields = nullptr;
    ds.close();
    // Freed last first, as a picker does before adding the sizes anew.
    for (int i = ds.fieldCount() - 1; i >= 0; --i)
        if (ds.fieldAt(i).tag == 8)
            ds.removeField(ds.fieldAt(i).name);
    EXPECT_EQ(ds.fieldCount(), 0);
    ds.open();
    EXPECT_EQ(ds.fieldNames(), QStringList({ "ID", "ListNO", "Qty", "Size01", "Size02" }));
    EXPECT_EQ(ds.field("Size01").tag, 0);
}

TEST_F(DatasetSql, ApplyWritesChangesAndReadsIdentitiesBack)
{
    Dataset ds(&c());
    openOrders(ds);
    // Another workstation changes the memo meanwhile: only the columns this
    // dataset changed may be written, or its change would be lost.
    auto other = tdb.openAnother();
    other->exec("UPDATE DsOrder SET Memo = 'theirs' WHERE ListNO = '240105001'");

    ASSERT_TRUE(ds.locate("ListNO", "240105001"));
    ds.edit();
    ds.setValue("Qty", 20);
    ds.setValue("Bill_Date", QDateTime(QDate(2024, 2, 1), QTime(9, 0, 0)));
    ds.post();
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Modified);
    EXPECT_DOUBLE_EQ(ds.oldValue("Qty").toDouble(), 12.0);
    ASSERT_TRUE(ds.locate("ListNO", "240105002"));
    ds.remove();
    ds.append();
    ds.setValue("ListNO", "240105004");
    ds.setValue("Qty", "6.5");
    ds.post();
    ds.append();
    ds.setValue("ListNO", "240105005");
    ds.post();
    EXPECT_EQ(ds.pendingUpdateCount(), 4);
    EXPECT_TRUE(ds.isNull("ID"));

    ds.applyUpdates("DsOrder");

    EXPECT_FALSE(ds.hasPendingUpdates());
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(db("SELECT Memo FROM DsOrder WHERE ListNO = '240105001'").toString(), "theirs");
    EXPECT_DOUBLE_EQ(db("SELECT Qty FROM DsOrder WHERE ListNO = '240105001'").toDouble(), 20.0);
    EXPECT_EQ(db("SELECT count(*) FROM DsOrder WHERE Bill_Date >= " + c().dialect().dateLiteral(QDate(2024, 2, 1))).toInt(), 1);
    EXPECT_EQ(db("SELECT count(*) FROM DsOrder WHERE ListNO = '240105002'").toInt(), 0);
    // The new rows carry the identities the database gave them, and the
    // table's defaults for the columns left empty.
    for (const char* listNo : { "240105004", "240105005" }) {
        ASSERT_TRUE(ds.locate("ListNO", listNo));
        EXPECT_FALSE(ds.isNull("ID"));
        EXPECT_EQ(ds.asInt("ID"), db(QString("SELECT ID FROM DsOrder WHERE ListNO = '%1'").arg(listNo)).toInt());
        EXPECT_EQ(ds.updateStatus(), UpdateStatus::Unmodified);
    }
    EXPECT_EQ(db("SELECT State FROM DsOrder WHERE ListNO = '240105005'").toInt(), 0);
    EXPECT_DOUBLE_EQ(db("SELECT Qty FROM DsOrder WHERE ListNO = '240105004'").toDouble(), 6.5);

    // Now that the row is merged its next change is keyed by the new identity.
    ASSERT_TRUE(ds.locate("ListNO", "240105005"));
    ds.setValue("Memo", "later");
    ds.post();
    ds.applyUpdates("DsOrder");
    EXPECT_EQ(db("SELECT Memo FROM DsOrder WHERE ListNO = '240105005'").toString(), "later");
}

// A bill of many lines is written several lines to a statement: every line
// still gets its own identity, in the order the lines were typed, whatever
// columns each line leaves empty; a refused line anywhere leaves nothing.
TEST_F(DatasetSql, ManyInsertedRowsKeepTheirOrderAndIdentities)
{
    Dataset ds(&c());
    openOrders(ds);
    const int count = 700;
    auto type = [&](const QString& lastListNO) {
        for (int i = 0; i < count; ++i) {
            ds.append();
            ds.setValue("ListNO", i == count - 1 ? lastListNO : QString("L%1").arg(i, 4, 10, QLatin1Char('0')));
            // Runs of lines with a memo and lines without: rows of different shapes.
            if ((i / 90) % 2 == 0)
                ds.setValue("Memo", QString("m%1").arg(i));
            ds.setValue("Qty", i);
            ds.post();
        }
    };

    type("240105001"); // the last line repeats a stored bill key
    const QByteArray before = ds.saveToBytes();
    EXPECT_THROW(ds.applyUpdates("DsOrder"), DbError);
    EXPECT_EQ(db("SELECT count(*) FROM DsOrder").toInt(), 3);
    EXPECT_EQ(ds.saveToBytes(), before);

    ASSERT_TRUE(ds.locate("Qty", count - 1));
    ds.setValue("ListNO", "L9999");
    ds.post();
    ds.applyUpdates("DsOrder");
    EXPECT_EQ(db("SELECT count(*) FROM DsOrder").toInt(), 3 + count);
    Dataset stored(&c());
    stored.setSql("SELECT ID, ListNO, Memo, Qty FROM DsOrder WHERE ListNO LIKE 'L%' ORDER BY ID");
    stored.open();
    stored.fetchAll();
    ASSERT_EQ(stored.recordCount(), count);
    for (int i = 0; i < count; ++i) {
        stored.setRecNo(i + 1);
        ASSERT_EQ(stored.asInt("Qty"), i) << "typed order lost at line " << i;
        ASSERT_TRUE(ds.locate("ListNO", stored.asString("ListNO")));
        ASSERT_EQ(ds.asInt("ID"), stored.asInt("ID")) << "line " << i;
        ASSERT_EQ(ds.asString("Memo"), stored.asString("Memo")) << "line " << i;
    }
}

// A save tells whether its rows now hold what the table holds. When it says
// so they must equal a fresh read field by field; whenever the database may
// have stored a value of its own it must say it does not know.
TEST_F(DatasetSql, ApplyTellsWhetherTheRowsHoldWhatATableReadWouldShow)
{
    const QDateTime whole(QDate(2024, 3, 1), QTime(10, 20, 30));
    auto typeRow = [&](Dataset& ds, const QString& listNO) {
        ds.append();
        ds.setValue("ListNO", listNO);
        ds.setValue("Qty", 3.25);
        ds.setValue("Price", 1.1);
        ds.setValue("Bill_Date", whole);
        ds.setValue("State", 1);
        ds.setValue("Memo", "typed");
        ds.setValue("Size01", 4);
        ds.setValue("Size02", 0.5);
        ds.post();
    };
    struct Case {
        const char* what;
        const char* sql;
        std::function<void(Dataset&)> change;
        bool asWritten;
    };
    const char* plain = "SELECT *\nFROM DsOrder";
    const Case cases[] = {
        { "new rows of plain values", plain, [&](Dataset& ds) { typeRow(ds, "N1"); typeRow(ds, "N2"); }, true },
        { "changes, a value cleared, a deletion", plain,
          [&](Dataset& ds) {
              ASSERT_TRUE(ds.locate("ListNO", "240105001"));
              ds.setValue("Memo", "changed");
              ds.setValue("Qty", 7.5);
              ds.setValue("Size02", QVariant());
              ds.post();
              ASSERT_TRUE(ds.locate("ListNO", "240105002"));
              ds.remove();
          },
          true },
        { "a flag left to the table's default", plain,
          [&](Dataset& ds) {
              typeRow(ds, "N3");
              ds.edit();
              ds.setValue("State", QVariant());
              ds.post();
          },
          false },
        { "more decimals than the column keeps", plain,
          [&](Dataset& ds) {
              typeRow(ds, "N4");
              ds.edit();
              ds.setValue("Qty", 1.23456);
              ds.post();
          },
          false },
        { "a time with milliseconds", plain,
          [&](Dataset& ds) {
              typeRow(ds, "N5");
              ds.edit();
              ds.setValue("Bill_Date", whole.addMSecs(250));
              ds.post();
          },
          false },
        { "a column the query computes", "SELECT DsOrder.*, Qty * 2 AS Twice\nFROM DsOrder",
          [&](Dataset& ds) { typeRow(ds, "N6"); }, false },
        { "nothing to write", plain, [](Dataset&) {}, false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Dataset ds(&c());
        ds.setSql(k.sql);
        ds.open();
        k.change(ds);
        EXPECT_EQ(ds.applyUpdates("DsOrder"), k.asWritten);
        if (!k.asWritten)
            continue;
        Dataset fresh(&c());
        fresh.setSql(k.sql);
        fresh.open();
        fresh.fetchAll();
        ds.fetchAll();
        ASSERT_EQ(ds.recordCount(), fresh.recordCount());
        for (int i = 1; i <= fresh.recordCount(); ++i) {
            fresh.setRecNo(i);
            ASSERT_TRUE(ds.locate("ID", fresh.value("ID")));
            for (const QString& f : fresh.fieldNames())
                EXPECT_EQ(ds.value(f), fresh.value(f)) << qPrintable(f) << " of " << qPrintable(fresh.asString("ListNO"));
        }
    }
}

// On SQLite a save binds its rows through SQLite's own interface: every kind
// of value must land in the table as Qt SQL puts it there (the same value
// and, on SQLite, the same storage class), the identity included.
TEST_F(DatasetSql, SavedValuesLandAsQtSqlWritesThem)
{
    if (c().dialect().isSQLite())
        EXPECT_NE(SqliteStatement::prepare(c(), "SELECT 1"), nullptr) << "saves would go through Qt SQL only";
    const QStringList columns{ "I", "B", "F", "N", "T", "M", "D", "Flag", "Bl" };
    const QList<QVariantList> cases{
        { 7, 5000000000LL, 2.5, 3.25, "plain", "memo text", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)), true,
          QByteArray("\0\x01z\xff", 4) },
        { -2147483647 - 1, -9007199254740993LL, 0.1, -1e-4, QString("张三 O'Brien"), QString("第二行\n备注 ü"),
          QDateTime(QDate(1999, 12, 31), QTime(0, 0, 1, 250)), false, QByteArray("") },
        { 0, 0, -0.0, 0, "", "", QVariant(), QVariant(), QVariant() },
        { QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant() },
    };
    Dataset ds(&c());
    ds.setSql("SELECT *\nFROM DsCell");
    ds.open();
    for (qsizetype k = 0; k < cases.size(); ++k) {
        ds.append();
        ds.setValue("Src", QString("ds%1").arg(k));
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (cases[k][i].isValid())
                ds.setValue(columns[i], cases[k][i]);
        ds.post();
        // The same values, as the dataset holds them, written through Qt SQL
        // the way a save writes them: null columns left to their defaults.
        QStringList cols{ "Src" };
        PositionalParams params{ QString("qt%1").arg(k) };
        for (const QString& col : columns) {
            const QVariant v = ds.value(col);
            if (v.isValid() && !v.isNull()) {
                cols << col;
                params << v;
            }
        }
        c().execPositional(QString("INSERT INTO DsCell (%1) VALUES (%2)").arg(cols.join(", "), QStringList(cols.size(), "?").join(", ")),
                           params);
    }
    ds.applyUpdates("DsCell");

    const QString same = c().dialect().isSQLite() ? "a.%1 IS b.%1 AND typeof(a.%1) = typeof(b.%1)" : "a.%1 IS NOT DISTINCT FROM b.%1";
    for (qsizetype k = 0; k < cases.size(); ++k) {
        for (const QString& col : columns) {
            EXPECT_EQ(db(QString("SELECT count(*) FROM DsCell a JOIN DsCell b ON a.Src = 'ds%1' AND b.Src = 'qt%1' WHERE ")
                             .arg(k) + same.arg(col))
                          .toInt(),
                      1)
                << "case " << k << ", column " << col.toStdString();
        }
        ASSERT_TRUE(ds.locate("Src", QString("ds%1").arg(k)));
        EXPECT_EQ(ds.asInt("ID"), db(QString("SELECT ID FROM DsCell WHERE Src = 'ds%1'").arg(k)).toInt()) << "case " << k;
    }
}

TEST_F(DatasetSql, TableWithoutKeyIsMatchedOnAllStoredValues)
{
    c().exec("INSERT INTO DsNote (Name, Qty) VALUES ('a', 1)");
    c().exec("INSERT INTO DsNote (Name, Qty) VALUES ('a', 2)");
    c().exec("INSERT INTO DsNote (Name) VALUES ('b')");
    Dataset ds(&c());
    ds.setSql("SELECT Name, Qty FROM DsNote ORDER BY Name, Qty");
    ds.open();
    ds.setRecNo(2);
    ds.setValue("Name", "c");
    ds.post();
    ds.last();
    ds.remove(); // Qty is null: matched with IS NULL
    ds.applyUpdates("dsnote");
    EXPECT_EQ(db("SELECT count(*) FROM DsNote").toInt(), 2);
    EXPECT_EQ(db("SELECT Name FROM DsNote WHERE Qty = 2").toString(), "c");
    EXPECT_EQ(db("SELECT Name FROM DsNote WHERE Qty = 1").toString(), "a");
}

// A failing statement must leave both the table and the cache as they were,
// whether the dataset runs its own transaction or the caller's, and even when
// the caller goes on to commit its other work.
TEST_F(DatasetSql, FailedApplyLeavesDatabaseAndCacheIntact)
{
    for (bool callerTransaction : { false, true }) {
        SCOPED_TRACE(callerTransaction ? "caller's transaction" : "own transaction");
        Dataset ds(&c());
        openOrders(ds);
        ds.first();
        ds.setValue("Qty", 99);
        ds.post();
        ds.next();
        ds.remove();
        ds.append();
        ds.setValue("ListNO", "240105003"); // already used: the unique index refuses it
        ds.setValue("Memo", "dup");
        ds.post();
        const QByteArray before = ds.saveToBytes();
        const Bookmark mark = ds.bookmark();

        if (callerTransaction) {
            Transaction t(c());
            c().exec("INSERT INTO DsNote (Name) VALUES ('caller')");
            EXPECT_THROW(ds.applyUpdates("DsOrder"), DbError);
            t.commit(); // the caller's own work still commits
            EXPECT_EQ(db("SELECT count(*) FROM DsNote WHERE Name = 'caller'").toInt(), 1);
        } else {
            EXPECT_THROW(ds.applyUpdates("DsOrder"), DbError);
        }

        EXPECT_DOUBLE_EQ(db("SELECT Qty FROM DsOrder WHERE ListNO = '240105001'").toDouble(), 12.0);
        EXPECT_EQ(db("SELECT count(*) FROM DsOrder").toInt(), 3);
        EXPECT_EQ(ds.saveToBytes(), before);
        EXPECT_EQ(ds.bookmark(), mark);
        EXPECT_EQ(ds.pendingUpdateCount(), 3);

        // The user corrects the key and saves again: everything is written once.
        ASSERT_TRUE(ds.locate("Memo", "dup"));
        ds.setValue("ListNO", "240105009");
        ds.post();
        ds.applyUpdates("DsOrder");
        EXPECT_EQ(db("SELECT count(*) FROM DsOrder").toInt(), 3);
        EXPECT_DOUBLE_EQ(db("SELECT Qty FROM DsOrder WHERE ListNO = '240105001'").toDouble(), 99.0);
        // Put the table back for the next round.
        c().exec("DELETE FROM DsOrder WHERE ListNO = '240105009'");
        c().exec("UPDATE DsOrder SET Qty = 12 WHERE ListNO = '240105001'");
        c().exec("INSERT INTO DsOrder (ListNO, Qty, State) VALUES ('240105002', 3.5, 0)");
    }
}

TEST_F(DatasetSql, RollbackOfTheCallersTransactionRestoresTheCache)
{
    Dataset lines(&c());
    openOrders(lines);
    lines.first();
    lines.setValue("Memo", "changed");
    lines.post();
    lines.append();
    lines.setValue("ListNO", "240105004");
    lines.post();
    const QByteArray before = lines.saveToBytes();
    {
        Transaction t(c());
        lines.applyUpdates("DsOrder");
        EXPECT_FALSE(lines.hasPendingUpdates());
        EXPECT_FALSE(lines.isNull("ID")); // identity read back inside the transaction
        // A later step of the same save fails: the caller rolls back.
        EXPECT_THROW(c().exec("INSERT INTO NoSuchTable VALUES (1)"), DbError);
        t.rollback();
    }
    EXPECT_EQ(lines.saveToBytes(), before); // identities gone, statuses back
    EXPECT_EQ(db("SELECT count(*) FROM DsOrder").toInt(), 3);
    EXPECT_EQ(db("SELECT Memo FROM DsOrder WHERE ListNO = '240105001'").toString(), "first");

    {
        Transaction t(c());
        lines.applyUpdates("DsOrder");
        t.commit();
    }
    EXPECT_FALSE(lines.hasPendingUpdates());
    EXPECT_EQ(db("SELECT count(*) FROM DsOrder").toInt(), 4);
    EXPECT_EQ(db("SELECT Memo FROM DsOrder WHERE ListNO = '240105001'").toString(), "changed");
}

// One save writing the cache twice, then failing: every row goes back to its
// place and state, also a row deleted by the first write, and a row the first
// write left alone that the second changed or deleted.
TEST_F(DatasetSql, RollbackOfTwoWritesPutsEveryRowBackInItsPlace)
{
    Dataset lines(&c());
    openOrders(lines);
    lines.first();
    lines.setValue("Memo", "changed");
    lines.post();
    lines.next();
    lines.remove(); // 240105002
    const QByteArray before = lines.saveToBytes();
    const Bookmark mark = lines.bookmark();
    {
        Transaction t(c());
        lines.applyUpdates("DsOrder");
        lines.last();
        lines.setValue("Memo", "later"); // 240105003, left alone by the first write
        lines.post();
        lines.first();
        lines.remove(); // 240105001, changed by the first write
        lines.append();
        lines.setValue("ListNO", "240105004");
        lines.post();
        lines.applyUpdates("DsOrder");
        EXPECT_EQ(lines.recordCount(), 2);
        t.rollback();
    }
    EXPECT_EQ(lines.saveToBytes(), before);
    EXPECT_EQ(lines.bookmark(), mark);
    EXPECT_EQ(lines.pendingUpdateCount(), 2);
    EXPECT_EQ(db("SELECT count(*) FROM DsOrder").toInt(), 3);

    lines.applyUpdates("DsOrder");
    EXPECT_FALSE(lines.hasPendingUpdates());
    EXPECT_EQ(db("SELECT count(*) FROM DsOrder").toInt(), 2);
    EXPECT_EQ(db("SELECT Memo FROM DsOrder WHERE ListNO = '240105001'").toString(), "changed");
    EXPECT_TRUE(db("SELECT Memo FROM DsOrder WHERE ListNO = '240105003'").isNull());
}

TEST_F(DatasetSql, ChangeOfARowRemovedElsewhereIsAnError)
{
    Dataset ds(&c());
    openOrders(ds);
    ds.first();
    ds.setValue("Memo", "mine");
    ds.post();
    c().exec("DELETE FROM DsOrder WHERE ListNO = '240105001'");
    EXPECT_THROW(ds.applyUpdates("DsOrder"), DbError);
    EXPECT_TRUE(ds.hasPendingUpdates());
    // Unknown tables and keys are refused before anything is written.
    EXPECT_THROW(ds.applyUpdates("DsOrder; DROP TABLE DsNote"), DbError);
    EXPECT_THROW(ds.applyUpdates("DsOrder", { "NoSuchKey" }), DbError);
    EXPECT_TRUE(c().tableExists("DsNote"));
}

TEST_F(DatasetSql, RefreshKeepsTheCursorOnTheSameKey)
{
    Dataset ds(&c());
    ds.setSql("SELECT * FROM DsOrder ORDER BY ListNO DESC");
    ds.open();
    ASSERT_TRUE(ds.locate("ListNO", "240105002"));
    FieldDef& qty = ds.field("Qty");
    qty.displayFormat = "0.00";
    c().exec("INSERT INTO DsOrder (ListNO, Qty) VALUES ('240105009', 1)");
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.asString("ListNO"), "240105002");
    EXPECT_EQ(&ds.field("Qty"), &qty); // fields survive a refresh
    // Display settings of result fields survive close and open.
    ds.close();
    ds.open();
    EXPECT_EQ(ds.field("Qty").displayFormat, "0.00");
    EXPECT_EQ(ds.displayText(0, ds.fieldIndex("Qty")), "1.00");
}

// A row another workstation changed or deleted since it was read is not
// written over: the apply stops with StaleRowError (telling which), writes
// nothing, and the cache keeps every change for a save after a refresh.
// Changes that do not meet are both kept.
TEST_F(DatasetSql, ApplyWritesOnlyOverWhatItRead)
{
    struct Case {
        const char* name;
        std::function<void(Dataset&)> mine;   // on row 240105001
        const char* theirs;                   // another workstation's statement
        int outcome;                          // 0 written, 1 refused as changed, 2 refused as deleted
        const char* storedPrice;              // row 240105001 afterwards (empty: gone)
        const char* storedMemo;
    };
    auto setPrice = [](Dataset& ds) {
        ds.setValue("Price", 3.8);
        ds.post();
    };
    const Case cases[] = {
        { "same column", setPrice, "UPDATE DsOrder SET Price = 0.1 WHERE ListNO = '240105001'", 1, "0.1", "first" },
        { "other column", setPrice, "UPDATE DsOrder SET Memo = 'theirs' WHERE ListNO = '240105001'", 0, "3.8", "theirs" },
        { "size of a line against its total",
          [](Dataset& ds) {
              ds.setValue("Size01", 8);
              ds.setValue("Qty", 15);
              ds.post();
          },
          "UPDATE DsOrder SET Size02 = 9, Qty = 14 WHERE ListNO = '240105001'", 1, "2.5", "first" },
        { "deleted", setPrice, "DELETE FROM DsOrder WHERE ListNO = '240105001'", 2, "", "" },
        { "delete of a changed number", [](Dataset& ds) { ds.remove(); },
          "UPDATE DsOrder SET Size01 = 6, Qty = 13 WHERE ListNO = '240105001'", 1, "2.5", "first" },
        { "delete of a changed text", [](Dataset& ds) { ds.remove(); },
          "UPDATE DsOrder SET Memo = 'theirs' WHERE ListNO = '240105001'", 0, "", "" },
    };
    const auto other = tdb.openAnother();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c().exec("DELETE FROM DsOrder");
        c().exec("INSERT INTO DsOrder (ListNO, Qty, Price, State, Memo, Size01, Size02) "
                 "VALUES ('240105001', 12, 2.5, 0, 'first', 5, 7), ('240105002', 3.5, 1, 0, 'second', NULL, NULL)");
        Dataset ds(&c());
        openOrders(ds);
        ds.first();
        // Another row changed too: the refusal writes none of it.
        ds.next();
        ds.setValue("Memo", "mine too");
        ds.post();
        ds.first();
        k.mine(ds);
        const QByteArray before = ds.saveToBytes();
        other->exec(QLatin1String(k.theirs));
        if (k.outcome == 0) {
            EXPECT_NO_THROW(ds.applyUpdates("DsOrder"));
            EXPECT_FALSE(ds.hasPendingUpdates());
        } else {
            try {
                ds.applyUpdates("DsOrder");
                ADD_FAILURE() << "written over another workstation's change";
            } catch (const StaleRowError& e) {
                EXPECT_EQ(e.deleted(), k.outcome == 2);
            }
            EXPECT_EQ(ds.saveToBytes(), before);
            EXPECT_EQ(db("SELECT Memo FROM DsOrder WHERE ListNO = '240105002'").toString(), "second");
        }
        const QVariant price = db("SELECT Price FROM DsOrder WHERE ListNO = '240105001'");
        if (QLatin1String(k.storedPrice).isEmpty()) {
            EXPECT_TRUE(price.isNull());
        } else {
            EXPECT_DOUBLE_EQ(price.toDouble(), QString::fromLatin1(k.storedPrice).toDouble());
            EXPECT_EQ(db("SELECT Memo FROM DsOrder WHERE ListNO = '240105001'").toString(), QLatin1String(k.storedMemo));
        }
        // The stored line adds up whatever was refused or merged.
        EXPECT_EQ(db("SELECT COUNT(*) FROM DsOrder WHERE COALESCE(Size01, 0) + COALESCE(Size02, 0) <> Qty "
                     "AND ListNO = '240105001'").toInt(), 0);
    }
}

// The values this workstation wrote and did not read back (a real, a
// numeric of two decimals, a time with milliseconds, a null the database
// filled with its default) and values read as stored are never taken for
// another workstation's change, save after save.
TEST_F(DatasetSql, ValuesAsWrittenOrReadAreNotTakenForAnothersChange)
{
    const QDateTime t0(QDate(2024, 1, 5), QTime(8, 30, 0, 600));
    Dataset ds(&c());
    ds.setSql("SELECT *\nFROM DsKept");
    ds.open();
    ds.append();
    ds.setValue("F", 0.1);
    ds.setValue("R", 3.8);
    ds.setValue("N", 3.805);
    ds.setValue("D", t0);
    ds.post();
    ds.applyUpdates("DsKept");
    const QList<QVariantList> edits = {
        { 3.8, 0.1, 0.125, t0.addMSecs(250), 2.5 },
        { 1.0 / 3, 1.0 / 3, 1.0 / 3, t0.addSecs(1), 0.1 },
        { 0.3, 0.7, 0.01, t0.addSecs(60), 3.8 },
    };
    for (const QVariantList& e : edits) {
        ds.first();
        const QStringList fields = { "F", "R", "N", "D", "Dflt" };
        for (int i = 0; i < fields.size(); ++i)
            ds.setValue(fields[i], e[i]);
        ds.post();
        EXPECT_NO_THROW(ds.applyUpdates("DsKept"));
    }
    // Read as stored, in a second workstation's dataset.
    const auto other = tdb.openAnother();
    Dataset read(other.get());
    read.setSql("SELECT *\nFROM DsKept");
    read.open();
    read.setValue("F", 0.1);
    read.setValue("R", 0.1);
    read.setValue("N", 3.8);
    read.setValue("D", t0);
    read.setValue("Dflt", 0.1);
    read.post();
    EXPECT_NO_THROW(read.applyUpdates("DsKept"));
    EXPECT_NEAR(db("SELECT R FROM DsKept").toDouble(), 0.1, 1e-6);
    EXPECT_DOUBLE_EQ(db("SELECT N FROM DsKept").toDouble(), 3.8);
    // ... and the first one, whose cache is now behind, is refused.
    ds.first();
    ds.setValue("N", 4);
    ds.post();
    EXPECT_THROW(ds.applyUpdates("DsKept"), StaleRowError);
    read.remove();
    EXPECT_NO_THROW(read.applyUpdates("DsKept"));
    EXPECT_EQ(db("SELECT COUNT(*) FROM DsKept").toInt(), 0);
}

} // namespace
