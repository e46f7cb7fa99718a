// A customer, supplier, material or product is deleted through its window
// only while no stored row names it: every column of the schema that holds
// such a record's number is counted inside the delete's transaction, and
// each refusal names the document in the words of the others.
#include "masterdata/MasterFixture.h"
#include "masterdata/Materials.h"
#include "masterdata/Parties.h"
#include "masterdata/Products.h"
#include "masterdata/RecordUses.h"
#include "masterdata/GivenNumbers.h"
#include "masterdata/Lists.h"
#include "masterdata/KeptCodes.h"
#include "masterdata/SizeForms.h"

#include "app/Install.h"

#include "db/Schema.h"

#include "fixtures/Workstations.h"

#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <QSet>
#include <functional>

using masterdata::RecordUse;

namespace {

// The columns that hold the number of a record of each kind, wherever they
// stand (a depot's code: every text column named ...DepotNO).
struct Kind {
    const char* name;
    const char* masterTable;
    QStringList namingColumns;
    const QList<RecordUse>& (*uses)();
    QString namingSuffix = {};
    bool textKey = false;
    // Tables whose column of such a name is their own code, not this kind's.
    QStringList ownCodes = {};
    // A record of the kind under the code :c (a text key), for the upgrade's test.
    QString insert = {};
};

// The depot's uses and the rows that go with it: each column naming a depot is one of them.
const QList<RecordUse>& depotColumns()
{
    static const QList<RecordUse> all = masterdata::DepotUses() + masterdata::DepotLinks();
    return all;
}

const QList<RecordUse>& workshopColumns()
{
    static const QList<RecordUse> all = masterdata::WorkshopUses() + masterdata::WorkshopLinks();
    return all;
}

const QList<Kind>& kinds()
{
    static const QList<Kind> k = {
        { "customer", "Customers", { QStringLiteral("CustomerNO"), QStringLiteral("PlaceNO") }, &masterdata::CustomerUses },
        { "supplier", "Providers", { QStringLiteral("ProviderNO"), QStringLiteral("ProviderNO1") }, &masterdata::ProviderUses },
        { "material", "Goods", { QStringLiteral("GoodsNO"), QStringLiteral("GoodsNO1"), QStringLiteral("MaterialNO") },
          &masterdata::MaterialUses },
        { "product", "Product", { QStringLiteral("P_ID") }, &masterdata::ProductUses },
        { "depot", "Depot", {}, &depotColumns, QStringLiteral("DepotNO"), true, {},
          QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES (:c, 'A仓', '材料仓库')") },
        { "workshop", "Workshop", {}, &workshopColumns, QStringLiteral("WShopNO"), true, {},
          QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName) VALUES (1, :c, '裁断')") },
        { "supplier type", "ProvidersType", { QStringLiteral("TypeNO") }, &masterdata::ProviderTypeUses, {}, true,
          { QStringLiteral("GoodsType"), QStringLiteral("ProductType"), QStringLiteral("SizeDefine") },
          QStringLiteral("INSERT INTO ProvidersType (TypeNO, TypeName) VALUES (:c, '布料')") },
        { "size type", "SizeDefine", {}, &masterdata::SizeTypeUses, QStringLiteral("SizeTypeNO"), true, {},
          QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName) VALUES (:c, '男鞋')") },
    };
    return k;
}

class RecordUses : public mastertest::MasterFixture {
protected:
    // A row of table naming key in column, every other required column
    // filled, with the values given besides.
    void insertNaming(const RecordUse& u, const QVariant& key, QVariantMap values = {}, db::Connection* on = nullptr)
    {
        const db::TableDef* t = db::SchemaRegistry::instance().table(QLatin1String(u.table));
        ASSERT_NE(t, nullptr) << u.table;
        values.insert(QLatin1String(u.column), key);
        for (const db::ColumnDef& c : t->columns) {
            if (!c.notNull || c.identity || c.defaultValue.isValid() || !c.defaultSql.isEmpty() || values.contains(c.name))
                continue;
            switch (c.type) {
            case db::ColType::Text:
            case db::ColType::Memo:
                // Each row its own, so that several rows of a table can stand.
                values.insert(c.name, QStringLiteral("T%1").arg(++m_rows));
                break;
            case db::ColType::DateTime:
                values.insert(c.name, QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
                break;
            default:
                values.insert(c.name, 0);
                break;
            }
        }
        QStringList names, marks;
        db::Params params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << it.key();
            marks << QStringLiteral(":p%1").arg(marks.size());
            params.insert(marks.last().mid(1), it.value());
        }
        (on ? *on : db.conn()).exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QLatin1String(u.table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                    params);
    }
    int m_rows = 0;
};

// Every integer column of the schema named as a record's number, and every
// text column naming a depot's, workshop's, supplier type's or size type's
// code (but the record's own key), is one the delete of that kind of record
// counts (or, for the rights rows, deletes with it).
TEST_F(RecordUses, EveryColumnNamingARecordIsCountedByItsDelete)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        QSet<QString> counted;
        for (const RecordUse& u : k.uses())
            counted << QStringLiteral("%1.%2").arg(QLatin1String(u.table), QLatin1String(u.column)).toLower();
        QStringList missing;
        for (const db::TableDef* t : db::SchemaRegistry::instance().tables()) {
            if (t->name.compare(QLatin1String(k.masterTable), Qt::CaseInsensitive) == 0 || k.ownCodes.contains(t->name, Qt::CaseInsensitive))
                continue;
            for (const db::ColumnDef& c : t->columns) {
                const bool number = c.type == db::ColType::Int || c.type == db::ColType::BigInt;
                const bool text = c.type == db::ColType::Text;
                if (k.textKey ? !text : !number)
                    continue;
                if (!k.namingColumns.contains(c.name, Qt::CaseInsensitive)
                    && (k.namingSuffix.isEmpty() || !c.name.endsWith(k.namingSuffix, Qt::CaseInsensitive)))
                    continue;
                if (!counted.contains(QStringLiteral("%1.%2").arg(t->name, c.name).toLower()))
                    missing << t->name + QLatin1Char('.') + c.name;
            }
        }
        EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    }
}

// Through each window: one row in each counted place names the record, the
// delete is refused naming the document and the record stays; with no row
// left the delete goes.
TEST_F(RecordUses, ADeleteIsRefusedWhileAnyStoredRowNamesTheRecord)
{
    db.conn().exec(QStringLiteral("INSERT INTO ProvidersType (TypeNO, TypeName) VALUES ('1', '布料')"));
    db.conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('01', '01', 0)"));
    const int top = count(QStringLiteral("SELECT MAX(TypeID) FROM GoodsType"));
    db.conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('0101', '0101', :p)"),
                   { { QStringLiteral("p"), top } });
    const int sub = count(QStringLiteral("SELECT MAX(TypeID) FROM GoodsType"));
    db.conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('01', '男鞋', 0)"));
    const int menType = count(QStringLiteral("SELECT MAX(TypeID) FROM ProductType"));

    struct Window {
        const Kind* kind;
        std::function<qint64()> add;                       // the record; its key
        std::function<void(qint64)> pressDelete;           // through its window, after the question
        QString question;
        QString refusal;                                   // "%1": the document
        QString exists;                                    // COUNT of the record, ":k" its key
    };
    const QList<Window> windows = {
        { &kinds().at(0),
          [&] {
              db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll) VALUES (1, '甲', 'J')"));
              return qint64(1);
          },
          [&](qint64 key) {
              auto f = open<masterdata::TfrmCustomers>();
              ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("CustomerNO"), key));
              f->runTool(QStringLiteral("bbDel"));
          },
          QStringLiteral("真的要删除 \"甲\" 的客户资料吗？"), QStringLiteral("客户 \"甲\" 在%1中已经使用，不能删除此客户！"),
          QStringLiteral("SELECT COUNT(*) FROM Customers WHERE CustomerNO = :k") },
        { &kinds().at(1),
          [&] {
              db.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO) VALUES (1, '甲', 'J', '1')"));
              return qint64(1);
          },
          [&](qint64 key) {
              auto f = open<masterdata::TfrmProviders>();
              ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("ProviderNO"), key));
              f->runTool(QStringLiteral("bbDel"));
          },
          QStringLiteral("真的要删除 \"甲\" 的供应商资料吗？"), QStringLiteral("供应商 \"甲\" 在%1中已经使用，不能删除此供应商！"),
          QStringLiteral("SELECT COUNT(*) FROM Providers WHERE ProviderNO = :k") },
        { &kinds().at(2),
          [&] {
              db.conn().exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, Recoll) "
                                            "VALUES (7, 'C01', '皮', :t, '米', 'P')"),
                             { { QStringLiteral("t"), sub } });
              return qint64(7);
          },
          [&](qint64 key) {
              auto f = open<masterdata::TfrmGoods>();
              ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("GoodsNO"), key));
              f->runTool(QStringLiteral("bbDel"));
          },
          QStringLiteral("真的要删除 \"皮\" 的物料资料吗？"), QStringLiteral("物料 \"皮\" 在%1中已经使用，不能删除此物料！"),
          QStringLiteral("SELECT COUNT(*) FROM Goods WHERE GoodsNO = :k") },
        { &kinds().at(3),
          [&] {
              db.conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Customer, TypeID, Unit) VALUES ('U1', '甲', :t, '双')"),
                             { { QStringLiteral("t"), menType } });
              return qint64(count(QStringLiteral("SELECT MAX(ID) FROM Product")));
          },
          [&](qint64 key) {
              auto f = open<masterdata::TfrmProduct>();
              ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("ID"), key));
              f->runTool(QStringLiteral("bbDel"));
          },
          QStringLiteral("将被删除"), QStringLiteral("型号 \"U1\" 在%1中已经使用，不能删除此产品！"),
          QStringLiteral("SELECT COUNT(*) FROM Product WHERE ID = :k") },
    };
    // Whatever the product switch says: a typed line is linked to its product too.
    db.dm.sys.isMustUseProduct = false;

    for (const Window& w : windows) {
        SCOPED_TRACE(w.kind->name);
        const qint64 key = w.add();
        const auto stays = [&] { return db.conn().scalar(w.exists, { { QStringLiteral("k"), key } }).toInt(); };
        for (const RecordUse& u : w.kind->uses()) {
            SCOPED_TRACE(QStringLiteral("%1.%2%3").arg(QLatin1String(u.table), QLatin1String(u.column), QString::fromUtf8(u.condition)).toStdString());
            QVariantMap values;
            const QString condition = QString::fromUtf8(u.condition);
            // The bill type a condition asks for (" AND BillType = 7").
            const QRegularExpressionMatch billType = QRegularExpression(QStringLiteral("^ AND BillType = (\\d+)$")).match(condition);
            if (billType.hasMatch())
                values.insert(QStringLiteral("BillType"), billType.captured(1).toInt());
            const bool issuePlan = QString::fromUtf8(u.kind) == QStringLiteral("领料计划单");
            if (issuePlan) {
                db.conn().exec(QStringLiteral("INSERT INTO StockPlanning_Master (ListNO, BillType) VALUES ('P1', '领料计划')"));
                values.insert(QStringLiteral("ListNO"), QStringLiteral("P1"));
            }
            insertNaming(u, key, values);
            prompter.expectMessage(w.question, core::Ok).expectMessage(w.refusal.arg(QString::fromUtf8(u.kind)));
            w.pressDelete(key);
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_EQ(stays(), 1);
            db.conn().exec(QStringLiteral("DELETE FROM %1 WHERE %2 = :k").arg(QLatin1String(u.table), QLatin1String(u.column)),
                           { { QStringLiteral("k"), key } });
            if (issuePlan)
                db.conn().exec(QStringLiteral("DELETE FROM StockPlanning_Master"));
        }
        prompter.expectMessage(w.question, core::Ok);
        w.pressDelete(key);
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(stays(), 0);
    }
}

// The values a row of u needs besides the number to stand where u counts it
// (its bill type; an issue plan's line under its plan; a supplier's own
// number, one of its own).
QVariantMap placeOf(db::Connection& c, const RecordUse& u, const QString& planNO)
{
    QVariantMap values;
    const QRegularExpressionMatch billType =
        QRegularExpression(QStringLiteral("^ AND BillType = (\\d+)$")).match(QString::fromUtf8(u.condition));
    if (billType.hasMatch())
        values.insert(QStringLiteral("BillType"), billType.captured(1).toInt());
    const QRegularExpressionMatch typeText =
        QRegularExpression(QStringLiteral("^ AND BillType = '(.+)'$")).match(QString::fromUtf8(u.condition));
    if (typeText.hasMatch())
        values.insert(QStringLiteral("BillType"), typeText.captured(1));
    if (QString::fromUtf8(u.kind) == QStringLiteral("领料计划单") && QLatin1String(u.table) == QLatin1String("StockPlanning_Item")) {
        c.exec(QStringLiteral("INSERT INTO StockPlanning_Master (ListNO, BillType) VALUES (:l, '领料计划')"), { { QStringLiteral("l"), planNO } });
        values.insert(QStringLiteral("ListNO"), planNO);
    }
    if (QLatin1String(u.table) == QLatin1String("Providers")) {
        // Below every number given: the next supplier's number stays as the rows of the test make it.
        static int supplier = 0;
        values.insert(QStringLiteral("ProviderNO"), --supplier);
    }
    return values;
}

class Depots : public RecordUses {
protected:
    void SetUp() override
    {
        RecordUses::SetUp();
        db.conn().exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('C01', 'A仓', '材料仓库'), "
                                      "('C02', 'B仓', '成品仓库')"));
    }
    int stored(const QString& code)
    {
        return db.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Depot WHERE DepotNO = :d"), { { QStringLiteral("d"), code } }).toInt();
    }
    std::unique_ptr<masterdata::TfrmDepot> openOn(const QString& code)
    {
        auto f = open<masterdata::TfrmDepot>();
        EXPECT_TRUE(f->AdoItem.locate(QStringLiteral("DepotNO"), code));
        return f;
    }
};

// A depot is deleted only while no bill names it: 删除 says so at once in
// the words of the other deletes and leaves the row; with no bill left the
// delete is saved, takes the depot's rights rows with it and retires its code.
TEST_F(Depots, ADepotThatABillNamesIsNotDeletedItsRightsRowsGoWithIt)
{
    for (const RecordUse& u : masterdata::DepotUses()) {
        SCOPED_TRACE(QStringLiteral("%1.%2").arg(QLatin1String(u.table), QLatin1String(u.column)).toStdString());
        insertNaming(u, QStringLiteral("C02"));
        auto f = openOn(QStringLiteral("C02"));
        prompter.expectMessage(QStringLiteral("仓库 \"B仓\" 在%1中已经使用，不能删除此仓库！").arg(QString::fromUtf8(u.kind)));
        f->runTool(QStringLiteral("bbDel"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_FALSE(f->AdoItem.hasPendingUpdates());
        EXPECT_EQ(f->AdoItem.asString(QStringLiteral("DepotNO")), QStringLiteral("C02"));
        db.conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(u.table)));
    }
    db.conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, DepotNO, IsHave) VALUES ('u1', 'C02', 1), ('u1', 'C01', 1)"));
    auto f = openOn(QStringLiteral("C02"));
    f->runTool(QStringLiteral("bbDel"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(stored(QStringLiteral("C02")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Popedom WHERE DepotNO = 'C02'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Popedom WHERE DepotNO = 'C01'")), 1);
    EXPECT_TRUE(masterdata::CodeRetired(db.conn(), QStringLiteral("Depot"), QStringLiteral("C02")));
}

// A deletes B仓 in its list (nothing names it yet); B, on another
// workstation, stores a transfer into it; A's 保存 counts again, under its
// lock, and keeps the depot.
TEST_F(Depots, TheSaveCountsTheBillsStoredSinceDelete)
{
    std::unique_ptr<db::Connection> other = db.tdb.openAnother();
    for (const RecordUse& u : masterdata::DepotUses()) {
        SCOPED_TRACE(QStringLiteral("%1.%2").arg(QLatin1String(u.table), QLatin1String(u.column)).toStdString());
        auto f = openOn(QStringLiteral("C02"));
        f->runTool(QStringLiteral("bbDel"));
        ASSERT_TRUE(f->AdoItem.hasPendingUpdates());
        insertNaming(u, QStringLiteral("C02"), {}, other.get());
        prompter.expectMessage(QStringLiteral("仓库 \"B仓\" 在%1中已经使用，不能删除此仓库！").arg(QString::fromUtf8(u.kind)));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(stored(QStringLiteral("C02")), 1);
        EXPECT_FALSE(masterdata::CodeRetired(db.conn(), QStringLiteral("Depot"), QStringLiteral("C02")));
        f->runTool(QStringLiteral("bbCancel"));
        other->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(u.table)));
    }
}

// PostgreSQL: B's receipt into B仓 is being saved (it holds the depot, its
// row written, not committed) when A's 保存 of the depot's delete counts.
// A waits for B's save and then counts its receipt: the depot stays.
TEST_F(Depots, ADeleteWaitsForABillBeingSavedWithTheDepotAndCountsIt)
{
    if (testsupport::testBackend() != db::Backend::PostgreSQL)
        GTEST_SKIP() << "SQLite lets one writer at a time: the delete runs wholly before or after the save";
    grant(516, QStringLiteral("11111111"));
    std::atomic<int> aPid { 0 };
    QStringList told;
    const QStringList errors = testsupport::RunTogether(db, 2, [&](testsupport::Workstation& w, int i, const std::function<void()>& release) {
        db::Connection& c = w.dm.conn();
        if (i == 0) {
            masterdata::TfrmDepot a(w.dm);
            a.FormCreate();
            a.FormShow();
            a.FormActivate();
            if (!a.AdoItem.locate(QStringLiteral("DepotNO"), QStringLiteral("C02")))
                throw std::runtime_error("no depot C02");
            a.runTool(QStringLiteral("bbDel"));
            aPid = c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
            release();
            a.runTool(QStringLiteral("bbSave"));
            told = w.prompter.texts;
            return;
        }
        db::Transaction tx(c);
        c.query(QStringLiteral("SELECT DepotNO FROM Depot WHERE DepotNO = 'C02' FOR KEY SHARE"));
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO) VALUES ('B1', 'B1', 1, 'C02')"));
        release();
        // B commits once A's save waits for it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until
               && c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE pid = :p AND NOT granted"), { { QStringLiteral("p"), aPid.load() } })
                          .toInt()
                   == 0) {
        }
        tx.commit();
    });
    EXPECT_EQ(errors.join(QString()), QString());
    // Nothing else was pending: the list is read again, the depot in it.
    EXPECT_EQ(told, QStringList{ QStringLiteral("仓库 \"B仓\" 在入库单中已经使用，不能删除此仓库！列表已重新读取，显示的是现在保存的内容。") });
    EXPECT_EQ(stored(QStringLiteral("C02")), 1);
    EXPECT_FALSE(masterdata::CodeRetired(db.conn(), QStringLiteral("Depot"), QStringLiteral("C02")));
}

// A stored depot's code cannot be typed over (its bills would name another
// depot); a new depot's code is typed, but not one another depot holds or a
// deleted depot held.
TEST_F(Depots, AStoredCodeStaysAndNoCodeIsGivenTwice)
{
    auto f = openOn(QStringLiteral("C01"));
    EXPECT_THROW(f->AdoItem.setValue(QStringLiteral("DepotNO"), QStringLiteral("Z01")), db::DbError);
    f->AdoItem.setValue(QStringLiteral("Depot"), QStringLiteral("甲仓"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Depot WHERE DepotNO = 'C01' AND Depot = '甲仓'")), 1);
    ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("DepotNO"), QStringLiteral("C02")));
    f->runTool(QStringLiteral("bbDel"));
    f->runTool(QStringLiteral("bbSave"));
    ASSERT_EQ(stored(QStringLiteral("C02")), 0);

    const struct {
        const char* code;
        QString refusal;
    } cases[] = {
        { "C01", QStringLiteral("仓库编号[C01]已存在，不可以重复使用！") },
        { "C02", QStringLiteral("仓库编号[C02]曾给过已删除的仓库，不可以重复使用！") },
        { "C03", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        f->runTool(QStringLiteral("bbAdd"));
        f->AdoItem.setValue(QStringLiteral("DepotNO"), QLatin1String(c.code));
        f->AdoItem.setValue(QStringLiteral("Depot"), QStringLiteral("E仓"));
        f->AdoItem.setValue(QStringLiteral("DepotType"), QStringLiteral("成品仓库"));
        if (!c.refusal.isEmpty())
            prompter.expectMessage(c.refusal);
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Depot WHERE Depot = 'E仓'")), c.refusal.isEmpty() ? 1 : 0);
        if (!c.refusal.isEmpty())
            f->runTool(QStringLiteral("bbCancel"));
    }
}

// New depots the grid's filter row hides when 保存 is pressed are saved with
// the rest: the save's count of new rows sees every row, not the ones shown,
// and does not take a hidden new row for a stored one whose code was typed over.
TEST_F(Depots, NewDepotsTheGridFilterHidesAreSavedWithTheRest)
{
    auto f = openOn(QStringLiteral("C01"));
    for (const char* code : { "C05", "C06" }) {
        f->runTool(QStringLiteral("bbAdd"));
        f->AdoItem.setValue(QStringLiteral("DepotNO"), QLatin1String(code));
        f->AdoItem.setValue(QStringLiteral("Depot"), QStringLiteral("新仓%1").arg(QLatin1String(code)));
        f->AdoItem.setValue(QStringLiteral("DepotType"), QStringLiteral("成品仓库"));
    }
    f->AdoItem.post();
    f->AdoItem.setGridFilter([](const db::Dataset& d, int) { return d.asString(QStringLiteral("DepotNO")) != QLatin1String("C05"); });
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_TRUE(prompter.messageTexts().isEmpty()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored(QStringLiteral("C05")), 1);
    EXPECT_EQ(stored(QStringLiteral("C06")), 1);
}

// The setup lists whose rows others name by a code: workshops (documents;
// rights rows made for every user), supplier types (suppliers), size types
// (every bill that keeps sizes). Each list holds two rows, codes 1 and 2.
class KeptCodeLists : public RecordUses {
protected:
    struct List {
        const masterdata::KeptCodeKind& kind;
        std::function<std::unique_ptr<framework::TfrmBase1>(KeptCodeLists&)> open;
        QString code1, code2, name2;
        QVariantMap newRow;   // a new row's other values
    };
    void SetUp() override
    {
        RecordUses::SetUp();
        db.setSizes({ { QStringLiteral("Size01"), QStringLiteral("35") } });
        db.conn().exec(QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName) VALUES (1, 'W1', '裁断车间'), (2, 'W2', '针车车间')"));
        db.conn().exec(QStringLiteral("INSERT INTO ProvidersType (TypeNO, TypeName) VALUES ('01', '布料'), ('02', '皮料')"));
        db.conn().exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, Size01) VALUES ('01', '男鞋', '40'), ('02', '女鞋', '36')"));
    }
    template <class Form>
    static std::unique_ptr<framework::TfrmBase1> opened(KeptCodeLists& t)
    {
        return t.open<Form>();
    }
    const QList<List>& lists()
    {
        static const QList<List> l = {
            { masterdata::WorkshopCodes(), &opened<masterdata::TfrmWorkshop>, QStringLiteral("W1"), QStringLiteral("W2"),
              QStringLiteral("针车车间"), { { QStringLiteral("WShopName"), QStringLiteral("成型车间") }, { QStringLiteral("WShopID"), 3 } } },
            { masterdata::ProviderTypeCodes(), &opened<masterdata::TfrmProvidersType>, QStringLiteral("01"), QStringLiteral("02"),
              QStringLiteral("皮料"), { { QStringLiteral("TypeName"), QStringLiteral("五金") } } },
            { masterdata::SizeTypeCodes(), &opened<masterdata::TfrmSizeDefine>, QStringLiteral("01"), QStringLiteral("02"),
              QStringLiteral("女鞋"), { { QStringLiteral("TypeName"), QStringLiteral("童鞋") }, { QStringLiteral("Size01"), QStringLiteral("30") } } },
        };
        return l;
    }
    std::unique_ptr<framework::TfrmBase1> openOn(const List& l, const QString& code)
    {
        auto f = l.open(*this);
        EXPECT_TRUE(f->AdoItem.locate(QLatin1String(l.kind.codeField), code));
        return f;
    }
    int stored(const List& l, const QString& code)
    {
        return db.conn()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :c").arg(QLatin1String(l.kind.table), QLatin1String(l.kind.codeField)),
                    { { QStringLiteral("c"), code } })
            .toInt();
    }
    bool retired(const List& l, const QString& code) { return masterdata::CodeRetired(db.conn(), QLatin1String(l.kind.table), code); }
    QString refusal(const List& l, const RecordUse& u) const
    {
        return QStringLiteral("%1 \"%2\" 在%3中已经使用，不能删除此%1！").arg(l.kind.noun, l.name2, QString::fromUtf8(u.kind));
    }
    // The lists above and the depots (codes 01 and 02 too).
    std::vector<const List*> everyList()
    {
        static const List depots{ masterdata::DepotCodes(), &opened<masterdata::TfrmDepot>, QStringLiteral("01"), QStringLiteral("02"),
                                  QStringLiteral("乙仓"),
                                  { { QStringLiteral("Depot"), QStringLiteral("丙仓") }, { QStringLiteral("DepotType"), QStringLiteral("材料仓库") } } };
        db.conn().exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '甲仓', '材料仓库'), ('02', '乙仓', '成品仓库')"));
        std::vector<const List*> every;
        for (const List& l : lists())
            every.push_back(&l);
        every.push_back(&depots);
        return every;
    }
    QString nameOf(const List& l, const QString& code)
    {
        return db.conn()
            .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :c").arg(QLatin1String(l.kind.nameField), QLatin1String(l.kind.table), QLatin1String(l.kind.codeField)),
                    { { QStringLiteral("c"), code } })
            .toString();
    }
};

// 删除 of a row that a stored row names says so at once in the words of the
// other deletes and leaves the row; with none left the delete is saved,
// takes the workshop's rights rows with it (not another's) and retires the code.
TEST_F(KeptCodeLists, ARowThatStoredRowsNameIsNotDeletedItsRightsRowsGoWithIt)
{
    for (const List& l : lists()) {
        SCOPED_TRACE(l.kind.table);
        for (const RecordUse& u : l.kind.uses()) {
            SCOPED_TRACE(QStringLiteral("%1.%2%3").arg(QLatin1String(u.table), QLatin1String(u.column), QString::fromUtf8(u.condition)).toStdString());
            insertNaming(u, l.code2, placeOf(db.conn(), u, QStringLiteral("P1")));
            auto f = openOn(l, l.code2);
            prompter.expectMessage(refusal(l, u));
            f->runTool(QStringLiteral("bbDel"));
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_FALSE(f->AdoItem.hasPendingUpdates());
            EXPECT_EQ(f->AdoItem.asString(QLatin1String(l.kind.codeField)), l.code2);
            db.conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(u.table)));
        }
        if (l.kind.links)
            for (const RecordUse& link : l.kind.links())
                db.conn().exec(QStringLiteral("INSERT INTO %1 (UserId, %2, IsHave) VALUES ('u1', :a, 1), ('u1', :b, 1)")
                                   .arg(QLatin1String(link.table), QLatin1String(link.column)),
                               { { QStringLiteral("a"), l.code1 }, { QStringLiteral("b"), l.code2 } });
        auto f = openOn(l, l.code2);
        f->runTool(QStringLiteral("bbDel"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(stored(l, l.code2), 0);
        EXPECT_EQ(stored(l, l.code1), 1);
        EXPECT_TRUE(retired(l, l.code2));
        if (l.kind.links)
            for (const RecordUse& link : l.kind.links()) {
                const QString naming = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = '%3'").arg(QLatin1String(link.table), QLatin1String(link.column));
                EXPECT_EQ(count(naming.arg(l.code2)), 0);
                EXPECT_EQ(count(naming.arg(l.code1)), 1);
            }
    }
}

// A size type a material bill of materials keeps is refused in the name of
// that window: 材料BOM.
TEST_F(KeptCodeLists, ASizeTypeAMaterialBomKeepsIsRefusedInItsName)
{
    const List& sizeTypes = lists().at(2);
    ASSERT_STREQ(sizeTypes.kind.table, "SizeDefine");
    for (const RecordUse& u : sizeTypes.kind.uses())
        if (QLatin1String(u.table) == QLatin1String("GoodsBOM_Master"))
            insertNaming(u, sizeTypes.code2, placeOf(db.conn(), u, QStringLiteral("P1")));
    auto f = openOn(sizeTypes, sizeTypes.code2);
    prompter.expectMessage(QStringLiteral("尺码类型 \"女鞋\" 在材料BOM中已经使用，不能删除此尺码类型！"));
    f->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(stored(sizeTypes, sizeTypes.code2), 1);
}

// A deletes row 2 in its list (nothing names it yet); another workstation
// stores a row naming it; A's 保存 counts again, under its lock, and keeps it.
TEST_F(KeptCodeLists, TheSaveCountsTheRowsStoredSinceDelete)
{
    std::unique_ptr<db::Connection> other = db.tdb.openAnother();
    for (const List& l : lists()) {
        SCOPED_TRACE(l.kind.table);
        for (const RecordUse& u : l.kind.uses()) {
            SCOPED_TRACE(QStringLiteral("%1.%2%3").arg(QLatin1String(u.table), QLatin1String(u.column), QString::fromUtf8(u.condition)).toStdString());
            auto f = openOn(l, l.code2);
            f->runTool(QStringLiteral("bbDel"));
            ASSERT_TRUE(f->AdoItem.hasPendingUpdates());
            insertNaming(u, l.code2, placeOf(*other, u, QStringLiteral("P1")), other.get());
            prompter.expectMessage(refusal(l, u));
            f->runTool(QStringLiteral("bbSave"));
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_EQ(stored(l, l.code2), 1);
            EXPECT_FALSE(retired(l, l.code2));
            f->runTool(QStringLiteral("bbCancel"));
            other->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(u.table)));
        }
    }
}

// A deletes row 2 and renames row 1; another workstation stores a row
// naming 2 meanwhile. A's 保存 is refused in the words of 删除 and takes
// that delete out of the window: row 2 is listed again as stored, and the
// rename is stored by the next 保存. Once nothing names row 2 any more, a
// later 保存 of A (another rename) still leaves it stored: the clerk was
// told it stays.
TEST_F(KeptCodeLists, ADeleteTheSaveRefusesLeavesTheRowAsStoredAndTheOtherEditsForTheNextSave)
{
    std::unique_ptr<db::Connection> other = db.tdb.openAnother();
    for (const List* l : everyList()) {
        SCOPED_TRACE(l->kind.table);
        const QString codeField = QLatin1String(l->kind.codeField), nameField = QLatin1String(l->kind.nameField);
        const RecordUse& u = l->kind.uses().first();
        auto f = openOn(*l, l->code2);
        ASSERT_TRUE(f->runTool(QStringLiteral("bbDel")));
        ASSERT_TRUE(f->AdoItem.locate(codeField, l->code1));
        f->AdoItem.setValue(nameField, QStringLiteral("一改"));
        f->AdoItem.post();
        insertNaming(u, l->code2, placeOf(*other, u, QStringLiteral("P1")), other.get());

        prompter.expectMessage(refusal(*l, u) + QStringLiteral("该记录没有删除，已重新列出；其他的修改还没有保存，请再保存一次。"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(f->AdoItem.pendingUpdateCount(), 1) << "the rename only";
        EXPECT_TRUE(f->AdoItem.locate(codeField, l->code2)) << "listed again";
        EXPECT_EQ(f->AdoItem.updateStatus(), db::UpdateStatus::Unmodified);
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_FALSE(f->editingToolbar());
        EXPECT_EQ(nameOf(*l, l->code1), QStringLiteral("一改"));
        EXPECT_EQ(stored(*l, l->code2), 1);
        EXPECT_TRUE(f->AdoItem.locate(codeField, l->code2));

        // The row naming 2 is gone meanwhile: nothing of the refused delete is left to take along.
        other->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(u.table)));
        ASSERT_TRUE(f->AdoItem.locate(codeField, l->code1));
        f->AdoItem.setValue(nameField, QStringLiteral("二改"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(nameOf(*l, l->code1), QStringLiteral("二改"));
        EXPECT_EQ(stored(*l, l->code2), 1);
        EXPECT_FALSE(retired(*l, l->code2));
        EXPECT_TRUE(f->AdoItem.locate(codeField, l->code2));
        EXPECT_EQ(prompter.pending(), 0);
    }
}

// A code is what the list shows: blanks at either end are no part of it.
// A new code typed with them is stored without them, and refused beside
// the stored code it reads as; deleting an older row stored as "01 "
// beside 01 frees nothing (01 is neither retired nor counted).
TEST_F(KeptCodeLists, ACodeWithBlanksIsTheCodeItShows)
{
    for (const List* l : everyList()) {
        SCOPED_TRACE(l->kind.table);
        const QString codeField = QLatin1String(l->kind.codeField);
        auto f = openOn(*l, l->code1);
        const auto add = [&](const QString& code) {
            f->runTool(QStringLiteral("bbAdd"));
            f->AdoItem.setValue(codeField, code);
            for (auto it = l->newRow.cbegin(); it != l->newRow.cend(); ++it)
                f->AdoItem.setValue(it.key(), it.value());
            f->AdoItem.post();
        };
        add(l->code1 + QLatin1Char(' '));
        prompter.expectMessage(QStringLiteral("%1[%2]已存在，不可以重复使用！").arg(l->kind.codeCaption, l->code1));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TRIM(%2) = '%3'").arg(QLatin1String(l->kind.table), codeField, l->code1)), 1);
        f->runTool(QStringLiteral("bbCancel"));

        add(QStringLiteral(" N3 "));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(stored(*l, QStringLiteral("N3")), 1) << "stored as shown";

        // An older row stored with the blank, beside 01 (a text key may hold
        // both; PostgreSQL cuts the blanks a code of full width would
        // overrun, so a size type of two characters never holds "01 ").
        if (testsupport::testBackend() == db::Backend::PostgreSQL && l->code1.size() >= 2
            && QLatin1String(l->kind.table) == QLatin1String("SizeDefine"))
            continue;
        db.conn().exec(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT :c, %3 FROM %1 WHERE %2 = :d")
                           .arg(QLatin1String(l->kind.table), codeField, QLatin1String(l->kind.nameField)),
                       { { QStringLiteral("c"), l->code1 + QLatin1Char(' ') }, { QStringLiteral("d"), l->code1 } });
        insertNaming(l->kind.uses().first(), l->code1, placeOf(db.conn(), l->kind.uses().first(), QStringLiteral("P1")));
        f->runTool(QStringLiteral("bbRefresh"));
        ASSERT_TRUE(f->AdoItem.locate(codeField, l->code1 + QLatin1Char(' ')));
        f->runTool(QStringLiteral("bbDel"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(stored(*l, l->code1 + QLatin1Char(' ')), 0);
        EXPECT_EQ(stored(*l, l->code1), 1);
        EXPECT_FALSE(retired(*l, l->code1));
        db.conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(l->kind.uses().first().table)));
    }
}

// A stored row's code cannot be typed over (the rows naming it would name
// another, or none); a new row's code is typed, but not one another row
// holds or a deleted row held, nor one given to two new rows at once.
TEST_F(KeptCodeLists, AStoredCodeStaysAndNoCodeIsGivenTwice)
{
    for (const List& l : lists()) {
        SCOPED_TRACE(l.kind.table);
        const QString codeField = QLatin1String(l.kind.codeField);
        auto f = openOn(l, l.code1);
        EXPECT_THROW(f->AdoItem.setValue(codeField, QStringLiteral("Z1")), db::DbError);
        f->AdoItem.setValue(QLatin1String(l.kind.nameField), QStringLiteral("改名"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = '%3' AND %4 = '改名'")
                            .arg(QLatin1String(l.kind.table), codeField, l.code1, QLatin1String(l.kind.nameField))),
                  1);
        ASSERT_TRUE(f->AdoItem.locate(codeField, l.code2));
        f->runTool(QStringLiteral("bbDel"));
        f->runTool(QStringLiteral("bbSave"));
        ASSERT_EQ(stored(l, l.code2), 0);

        const QString caption = l.kind.codeCaption;
        const struct {
            QStringList codes;   // one new row each
            QString refusal;
        } cases[] = {
            { { l.code1 }, QStringLiteral("%1[%2]已存在，不可以重复使用！").arg(caption, l.code1) },
            { { l.code2 }, QStringLiteral("%1[%2]曾给过已删除的%3，不可以重复使用！").arg(caption, l.code2, l.kind.noun) },
            { { QStringLiteral("N1"), QStringLiteral("N1") }, QStringLiteral("%1[N1]已存在，不可以重复使用！").arg(caption) },
            { { QStringLiteral("N2") }, {} },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.codes.join(QLatin1Char(',')).toStdString());
            for (const QString& code : c.codes) {
                f->runTool(QStringLiteral("bbAdd"));
                f->AdoItem.setValue(codeField, code);
                for (auto it = l.newRow.cbegin(); it != l.newRow.cend(); ++it)
                    f->AdoItem.setValue(it.key(), it.value());
                f->AdoItem.post();
            }
            if (!c.refusal.isEmpty())
                prompter.expectMessage(c.refusal);
            f->runTool(QStringLiteral("bbSave"));
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_EQ(stored(l, c.codes.first()), c.refusal.isEmpty() ? 1 : (c.codes.first() == l.code1 ? 1 : 0));
            if (!c.refusal.isEmpty())
                f->runTool(QStringLiteral("bbCancel"));
        }
    }
}

// Two workshops or size types stored under one code before codes were kept
// unique: deleting one of them frees nothing (the documents naming the code
// keep the other, and so do the rights rows); the last one is kept like any.
TEST_F(KeptCodeLists, ACodeTwoRowsShareIsFreedOnlyByTheLast)
{
    for (const List& l : lists()) {
        if (l.kind.uses().first().table == QLatin1String("Providers"))
            continue;   // the supplier type's code is its key: never two rows
        SCOPED_TRACE(l.kind.table);
        const QString codeField = QLatin1String(l.kind.codeField);
        db.conn().exec(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT %2, %3 FROM %1 WHERE %2 = :c")
                           .arg(QLatin1String(l.kind.table), codeField, QLatin1String(l.kind.nameField)),
                       { { QStringLiteral("c"), l.code2 } });
        const RecordUse& u = l.kind.uses().first();
        insertNaming(u, l.code2);
        if (l.kind.links)
            db.conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, WShopNO, IsHave) VALUES ('u1', :c, 1)"), { { QStringLiteral("c"), l.code2 } });
        auto f = openOn(l, l.code2);
        f->runTool(QStringLiteral("bbDel"));
        f->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(stored(l, l.code2), 1);
        EXPECT_FALSE(retired(l, l.code2));
        if (l.kind.links)
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Popedom WHERE WShopNO = '%1'").arg(l.code2)), 1);
        ASSERT_TRUE(f->AdoItem.locate(codeField, l.code2));
        prompter.expectMessage(refusal(l, u));
        f->runTool(QStringLiteral("bbDel"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(stored(l, l.code2), 1);
        db.conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(u.table)));
    }
}

// Records deleted by an older version left no retired number: the upgrade
// retires, once, every number a stored row names whose record is gone (each
// counted column, the codes of depots, workshops, supplier types and size
// types too), so that none is given again; a
// record that still exists keeps its number in use, not retired.
TEST_F(RecordUses, TheUpgradeRetiresTheNumbersOfRecordsDeletedBefore)
{
    db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll) VALUES (1, '甲', 'J')"));
    db.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO) VALUES (1, '甲', 'J', '1')"));
    db.conn().exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Unit, Recoll) VALUES (1, 'C01', '皮', '米', 'P')"));
    // Codes fit the narrowest code column (a size type's, two characters).
    for (const Kind& kind : kinds())
        if (!kind.insert.isEmpty())
            db.conn().exec(kind.insert, { { QStringLiteral("c"), QStringLiteral("S1") } });
    struct Named {
        QString table;
        QVariant key;
        bool gone;
    };
    QList<Named> named;
    int plans = 0;
    for (int k = 0; k < kinds().size(); ++k) {
        const Kind& kind = kinds().at(k);
        if (QLatin1String(kind.name) == QLatin1String("product"))
            continue;
        int n = 0;
        for (const RecordUse& u : kind.uses()) {
            ++n;
            // Every column names a record gone; the first one names one that stays too.
            const QVariant gone = kind.textKey ? QVariant(QString::number(100 + n, 36)) : QVariant(100 * (k + 1) + n);
            insertNaming(u, gone, placeOf(db.conn(), u, QStringLiteral("P%1").arg(++plans)));
            named << Named{ QLatin1String(kind.masterTable), gone, true };
            if (n == 1) {
                const QVariant stays = kind.textKey ? QVariant(QStringLiteral("S1")) : QVariant(1);
                insertNaming(u, stays, placeOf(db.conn(), u, QStringLiteral("P%1").arg(++plans)));
                named << Named{ QLatin1String(kind.masterTable), stays, false };
            }
        }
    }
    db.conn().exec(QStringLiteral("DELETE FROM DataUpgrade"));
    app::upgradeDatabaseData(db.conn());
    for (const Named& n : named) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(n.table, n.key.toString()).toStdString());
        const bool retired = n.key.typeId() == QMetaType::QString ? masterdata::CodeRetired(db.conn(), n.table, n.key.toString())
                                                                  : masterdata::NumberRetired(db.conn(), n.table, n.key.toLongLong());
        EXPECT_EQ(retired, n.gone);
    }
    // The next numbers go past them: a purchase line's material is not given to a new one.
    EXPECT_EQ(masterdata::NextGivenNumber(db.conn(), QStringLiteral("Customers"), QStringLiteral("CustomerNO")),
              100 + masterdata::CustomerUses().size() + 1);
    EXPECT_EQ(masterdata::NextGivenNumber(db.conn(), QStringLiteral("Providers"), QStringLiteral("ProviderNO")),
              200 + masterdata::ProviderUses().size() + 1);
    EXPECT_EQ(masterdata::NextGivenNumber(db.conn(), QStringLiteral("Goods"), QStringLiteral("GoodsNO")),
              300 + masterdata::MaterialUses().size() + 1);
}

} // namespace
