// The whole database on either back end: every declared table and column,
// the data of a new installation, repeatable installs, upgrades of an older
// database and size columns added at run time.

#include "app/Install.h"
#include "core/DESCrypt.h"
#include "core/InitialData.h"
#include "core/Settings.h"
#include "db/Schema.h"
#include "fixtures/FullSchema.h"
#include "fixtures/TestDb.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>

using db::Connection;
using db::SchemaRegistry;

namespace {

const SchemaRegistry& registry() { return SchemaRegistry::instance(); }

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// Lower-cased columns a table should have: its declared ones plus one per size.
QStringList expectedColumns(const db::TableDef& t, const QStringList& sizes)
{
    QStringList out;
    for (const db::ColumnDef& c : t.columns)
        out << c.name.toLower();
    if (t.sizeColumns != db::SizeColumns::None) {
        for (const QString& s : sizes)
            out << s.toLower();
    }
    return sorted(out);
}

// Every table's columns and row count: what an install must leave unchanged.
QMap<QString, QString> snapshot(Connection& c)
{
    QMap<QString, QString> out;
    for (const db::TableDef* t : registry().tables()) {
        const int rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t->name).toInt();
        out.insert(t->name, sorted(c.columnsOf(t->name)).join(QLatin1Char(',')) + QStringLiteral(" rows=%1").arg(rows));
    }
    return out;
}

int scalarInt(Connection& c, const QString& sql) { return c.scalar(sql).toInt(); }

} // namespace

TEST(WholeDatabase, EveryDeclaredTableAndColumnIsInstalledAndInstallingAgainChangesNothing)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    testsupport::installFullSchema(c);

    ASSERT_FALSE(registry().tables().isEmpty());
    for (const db::TableDef* t : registry().tables()) {
        SCOPED_TRACE(t->name.toStdString());
        ASSERT_TRUE(c.tableExists(t->name));
        EXPECT_EQ(sorted(c.columnsOf(t->name)), expectedColumns(*t, {}));
    }
    // Views declared with the tables are installed too.
    for (const db::ViewDef* v : registry().views())
        EXPECT_NO_THROW(c.query(QStringLiteral("SELECT * FROM ") + v->name + c.dialect().limit(1))) << v->name.toStdString();

    const QMap<QString, QString> before = snapshot(c);
    app::installDatabase(c);
    EXPECT_EQ(snapshot(c), before);
}

TEST(WholeDatabase, NewInstallationHoldsTheAdministratorParametersAndListNames)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    app::installDatabase(c);

    // The empty password is stored enciphered, so the empty password logs in.
    const QString stored = c.scalar(QStringLiteral("SELECT UserPassword FROM UserInfo WHERE UserId = 'system'")).toString();
    EXPECT_EQ(stored, QStringLiteral("36FCDEAEF9F1F050"));
    EXPECT_EQ(stored, DESCrypt::DesEncryptToHex(QString(), core::Secrets().TextKey));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT UserName FROM UserInfo WHERE UserId = 'system'")).toString(), QStringLiteral("管理员"));
    EXPECT_EQ(scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM UserInfo")), 1);

    // The user's one role may open every window module and use each of its operations.
    const int roles = scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM Popedom WHERE UserId = 'system' AND IsHave = 1 AND RoleID IS NOT NULL"));
    ASSERT_EQ(roles, 1);
    const int roleId = scalarInt(c, QStringLiteral("SELECT RoleID FROM Popedom WHERE UserId = 'system'"));
    QSqlQuery q = c.query(QStringLiteral("SELECT m.ModuleNO, m.Operation, r.MainID, r.IsBrowse, r.Popedom FROM Module m "
                                         "LEFT JOIN RolePopedomSet r ON r.ModuleNO = m.ModuleNO AND r.RoleID = %1 "
                                         "WHERE m.ModuleNO > 99").arg(roleId));
    int modules = 0;
    while (q.next()) {
        ++modules;
        const int moduleNo = q.value(0).toInt();
        SCOPED_TRACE(moduleNo);
        EXPECT_EQ(q.value(2).toInt(), moduleNo / 100);
        EXPECT_EQ(q.value(3).toInt(), 1);
        EXPECT_EQ(q.value(4).toString(), QString(q.value(1).toString().size(), QLatin1Char('1')));
    }
    EXPECT_GT(modules, 100);

    // One row of parameters, every switch off and every number 0.
    EXPECT_EQ(scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM SysParam")), 1);
    EXPECT_EQ(scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM SysParam WHERE BillDays = 0 AND isLaL = 0 AND iSoftType = 0 AND isUseRequest = 0")), 1);

    // The list of lists names every list the windows read, each once.
    const auto lists = c.rows(QStringLiteral("SELECT SystemName FROM T_System WHERE SystemType = '基础类型'"));
    QSet<QString> names;
    for (const QVariantMap& r : lists)
        names.insert(r.first().toString());
    EXPECT_EQ(int(lists.size()), 17);
    EXPECT_EQ(names.size(), 17);
    for (const char* n : { "产品类型", "颜色", "计量单位", "付款方式", "部位名称", "报价成本项", "其他应款项类型" })
        EXPECT_TRUE(names.contains(QString::fromUtf8(n))) << n;

    // The log's time comes from the database, not from the program.
    c.exec(QStringLiteral("INSERT INTO OperationLog (UserName, Operation) VALUES ('(system) 管理员', '新增单据')"));
    EXPECT_TRUE(c.scalar(QStringLiteral("SELECT MDate FROM OperationLog")).toDateTime().isValid());

    // Nothing a site enters itself.
    for (const char* t : { "Size", "SizeDefine", "Customers", "Product", "Goods", "Depot", "Workshop", "BOM_Master" })
        EXPECT_EQ(scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t)), 0) << t;
}

TEST(WholeDatabase, ModuleOperationsMatchTheRightsPositionsOfTheirWindows)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    app::installDatabase(c);

    QMap<int, QString> ops;
    QMap<int, QString> names;
    QSqlQuery q = c.query(QStringLiteral("SELECT ModuleNO, Operation, ModuleName FROM Module"));
    while (q.next()) {
        ops.insert(q.value(0).toInt(), q.value(1).toString());
        names.insert(q.value(0).toInt(), q.value(2).toString());
    }
    QSet<QString> signs;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT ID FROM Sign")))
        signs.insert(r.first().toString());

    // Positions read by each kind of window: bills 10 (the order and the
    // delivery notes add the price position, the product BOM two column positions), list edits 6,
    // audited lists 8, queries 4; a few windows carry their own layouts.
    const struct { int module; int positions; } windows[] = {
        { 701, 11 }, { 801, 10 }, { 1001, 10 }, { 614, 10 }, { 702, 11 }, { 721, 11 }, { 606, 12 },
        { 103, 6 }, { 501, 6 }, { 602, 6 }, { 510, 6 }, { 521, 6 },
        { 604, 8 }, { 703, 8 }, { 704, 8 }, { 1106, 8 }, { 921, 8 },
        { 106, 4 }, { 711, 4 }, { 717, 4 }, { 1111, 4 }, { 361, 4 }, { 353, 4 },
        { 509, 5 }, { 343, 5 }, { 1101, 6 }, { 1102, 6 }, { 102, 2 }, { 601, 2 }, { 507, 2 },
        { 101, 0 }, { 301, 0 }, { 705, 10 }, { 713, 4 },
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.module);
        ASSERT_TRUE(ops.contains(w.module));
        EXPECT_EQ(ops.value(w.module).size(), w.positions);
    }

    QSet<QString> mainNames;
    for (auto it = ops.cbegin(); it != ops.cend(); ++it) {
        SCOPED_TRACE(it.key());
        if (it.key() <= 99) {
            // Main modules hold "0" and are told apart by name in the role window.
            EXPECT_EQ(it.value(), QStringLiteral("0"));
            EXPECT_FALSE(mainNames.contains(names.value(it.key())));
            mainNames.insert(names.value(it.key()));
            continue;
        }
        EXPECT_TRUE(ops.contains(it.key() / 100)) << "no main module";
        for (const QChar ch : it.value())
            EXPECT_TRUE(signs.contains(QString(ch))) << "operation without caption: " << QString(ch).toStdString();
    }
}

TEST(WholeDatabase, OlderDatabaseGetsMissingTablesAndColumnsAndKeepsItsUsers)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    // An older installation: a narrower user table with its own administrator
    // and no request table at all.
    c.exec(QStringLiteral("CREATE TABLE UserInfo (UserId varchar(10), UserName varchar(8), UserPassword varchar(100))"));
    c.exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName, UserPassword) VALUES ('boss', '老板', 'ABCDEF0123456789')"));
    ASSERT_FALSE(c.tableExists(QStringLiteral("Request")));

    app::installDatabase(c);

    EXPECT_TRUE(c.tableExists(QStringLiteral("Request")));
    const QStringList have = c.columnsOf(QStringLiteral("UserInfo"));
    for (const char* col : { "autoopenform", "deptname", "iscantviewprice", "isviewself", "viewcustomers" })
        EXPECT_TRUE(have.contains(QLatin1String(col))) << col;
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT UserPassword FROM UserInfo WHERE UserId = 'boss'")).toString(), QStringLiteral("ABCDEF0123456789"));
    // A database with users gets no second administrator with an empty password.
    EXPECT_EQ(scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM UserInfo")), 1);
    EXPECT_EQ(scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM Popedom")), 0);
    // What every installation needs is there all the same.
    EXPECT_EQ(scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM SysParam")), 1);
    EXPECT_EQ(scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM Module")), int(core::moduleSeeds().size()));
}

TEST(WholeDatabase, OlderDatabaseGetsTheOrdersPriceRightWithEveryRoleKeepingItsRights)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    app::installDatabase(c);
    // An older installation: the order module without 修改单价, a clerk's role
    // and the administrator's holding its ten positions, and a module whose
    // operations the site changed itself.
    c.exec(QStringLiteral("UPDATE Module SET Operation = 'ABCDEFGIKJ' WHERE ModuleNO = 701"));
    c.exec(QStringLiteral("UPDATE Module SET Operation = 'HJ' WHERE ModuleNO = 702"));
    c.exec(QStringLiteral("UPDATE RolePopedomSet SET Popedom = '1111111111' WHERE ModuleNO = 701"));
    c.exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (50, '业务员')"));
    c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (50, 701, 7, 1, '1100011011')"));
    const QString site702 = c.scalar(QStringLiteral("SELECT Operation FROM Module WHERE ModuleNO = 702")).toString();

    app::installDatabase(c);

    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Operation FROM Module WHERE ModuleNO = 701")).toString(), QStringLiteral("ABCDEFGIKJL"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Name FROM Sign WHERE ID = 'L'")).toString(), QStringLiteral("修改单价"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Operation FROM Module WHERE ModuleNO = 702")).toString(), site702);
    // The strings are left as they were: the eleventh position, beyond their
    // end, is granted to no role until the role window ticks it.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Popedom FROM RolePopedomSet WHERE RoleID = 50 AND ModuleNO = 701")).toString(),
              QStringLiteral("1100011011"));
    EXPECT_EQ(scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM RolePopedomSet WHERE ModuleNO = 701 AND Popedom = '1111111111'")), 1);
    EXPECT_EQ(scalarInt(c, QStringLiteral("SELECT COUNT(*) FROM Module")), int(core::moduleSeeds().size()));
}

TEST(WholeDatabase, OlderDatabaseTakesTheWiderProcessOrderListAndColourColumns)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    // Widths an older installation gave these columns.
    c.exec(QStringLiteral("CREATE TABLE Output_Item (ID integer, ListNO varchar(16), ProcessID varchar(20), ProcessNo varchar(20))"));
    c.exec(QStringLiteral("CREATE TABLE MaterielRequirement_Master (ListNO varchar(16), sOrderID varchar(300))"));
    c.exec(QStringLiteral("CREATE TABLE MRClose (ID integer, spID integer, GoodsNO integer, Color varchar(20))"));
    app::installDatabase(c);

    const QString process = QStringLiteral("A100-2024-黑色牛皮-").leftJustified(60, QLatin1Char('x'));
    QStringList orders;
    for (int i = 1; i <= 120; ++i)
        orders << QString::number(100000 + i);
    const QString orderList = orders.join(QLatin1Char(','));
    const QString colour = QStringLiteral("黑色").leftJustified(30, QLatin1Char('y'));
    c.exec(QStringLiteral("INSERT INTO Output_Item (ID, ListNO, ProcessID, ProcessNo) VALUES (1, 'L1', :p, :p)"),
           { { QStringLiteral("p"), process } });
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Master (ListNO, sOrderID) VALUES ('L1', :o)"), { { QStringLiteral("o"), orderList } });
    c.exec(QStringLiteral("INSERT INTO MRClose (ID, spID, GoodsNO, Color) VALUES (1, 1, 1, :c)"), { { QStringLiteral("c"), colour } });
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT ProcessNo FROM Output_Item")).toString(), process);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT sOrderID FROM MaterielRequirement_Master")).toString(), orderList);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Color FROM MRClose")).toString(), colour);
    app::installDatabase(c);
}

// Values the windows copy from one column into another: the column they go
// into is at least as wide as the one they come from, so that a value that
// fits where it was typed is never refused (PostgreSQL) where it is copied.
TEST(WholeDatabase, EveryCopyOfAFieldFitsTheColumnItGoesInto)
{
    struct Copy {
        const char* from;   // table.column
        const char* to;
    };
    const Copy copies[] = {
        // The customer chosen into an order, a delivery note, a return, and
        // as the delivery place (交货点) when none is given.
        { "Customers.Customer", "Order_Master.Customer" },   { "Customers.Customer", "Order_Master.Place" },
        { "Customers.Customer", "Sale_Master.Customer" },    { "Customers.Customer", "Sale_Master.Place" },
        { "Customers.Customer", "SaleOut_Master.Customer" }, { "Customers.Customer", "SaleOut_Master.Place" },
        { "Customers.Customer", "ReSale.Place" },            { "Order_Master.Place", "Sale_Master.Place" },
        { "Order_Master.Place", "Sale_Item.Place" },         { "Order_Master.Place", "SaleOut_Item.Place" },
        { "Order_Master.Customer", "Sale_Item.Customer" },
        // The product number a quotation and a process sheet name, and the
        // last as the bills of materials hold it.
        { "Product.ProductNO", "QuotedPrice_Master.ProductNO" }, { "Product.ProductNO", "Craft_Master.ProductNO" },
        { "BOM_Master.LastNO", "Craft_Master.LastNO" },
        // A summary line's picking condition, and what the requirement hands on to purchase orders.
        { "Make_Item.WhereSQL", "MakeAllot_Item.WhereSQL" }, { "BOM_Item.Unit", "MaterielRequirement_Item.Unit" },
        { "MaterielRequirement_Item.Color", "StockPlanning_Item.Color" },
    };
    // An older database takes the wider delivery place at start (the
    // installation also declares every table below).
    testsupport::TestDatabase tdb;
    Connection& older = tdb.conn();
    older.exec(QStringLiteral("CREATE TABLE Sale_Master (ListNO varchar(16) NOT NULL PRIMARY KEY, Customer varchar(30), Place varchar(20))"));
    app::installDatabase(older);
    const QString name = QStringLiteral("广州市白云区华南鞋业贸易有限公司").leftJustified(50, QLatin1Char('x'));
    older.exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, Customer, Place) VALUES ('L1', :n, :n)"), { { QStringLiteral("n"), name } });
    EXPECT_EQ(older.scalar(QStringLiteral("SELECT Place FROM Sale_Master")).toString(), name);
    EXPECT_EQ(older.scalar(QStringLiteral("SELECT Customer FROM Sale_Master")).toString(), name);

    for (const Copy& c : copies) {
        const QStringList from = QString::fromLatin1(c.from).split(QLatin1Char('.'));
        const QStringList to = QString::fromLatin1(c.to).split(QLatin1Char('.'));
        const db::TableDef* ft = registry().table(from[0]);
        const db::TableDef* tt = registry().table(to[0]);
        ASSERT_TRUE(ft && ft->column(from[1])) << c.from;
        ASSERT_TRUE(tt && tt->column(to[1])) << c.to;
        EXPECT_GE(tt->column(to[1])->width, ft->column(from[1])->width) << c.from << " -> " << c.to;
    }
}

TEST(WholeDatabase, AddingASizeCreatesItsColumnInEverySizeCarryingTable)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    app::installDatabase(c);
    ASSERT_FALSE(registry().sizeTables().isEmpty());

    c.exec(QStringLiteral("INSERT INTO Size (NO, SizeNO, Size) VALUES (1, 'Size01', '38')"));
    db::SchemaInstaller(c).addSizeColumn(QStringLiteral("Size01"));
    for (const db::TableDef* t : registry().sizeTables()) {
        SCOPED_TRACE(t->name.toStdString());
        EXPECT_EQ(sorted(c.columnsOf(t->name)), expectedColumns(*t, { QStringLiteral("Size01") }));
    }

    // Rows can be written to the new column: a size label and a per-size usage.
    c.exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, Size01) VALUES ('01', '欧码', '38')"));
    c.exec(QStringLiteral("INSERT INTO BOM_Item (ListNO, GoodsNO, Qty, Size01) VALUES ('260101001', 1, 2, 1.5)"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Size01 FROM SizeDefine WHERE TypeNO = '01'")).toString(), QStringLiteral("38"));
    EXPECT_DOUBLE_EQ(c.scalar(QStringLiteral("SELECT Size01 FROM BOM_Item WHERE ListNO = '260101001'")).toDouble(), 1.5);

    // A size-carrying table created later gets the columns of the sizes defined by then.
    c.exec(QStringLiteral("DROP VIEW IF EXISTS V_GoodsBOM"));
    c.exec(QStringLiteral("DROP TABLE GoodsBOM_Item"));
    app::installDatabase(c);
    EXPECT_TRUE(c.columnsOf(QStringLiteral("GoodsBOM_Item")).contains(QStringLiteral("size01")));
}
