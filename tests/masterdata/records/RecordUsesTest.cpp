// A customer, supplier, material or product is deleted through its window
// only while no stored row names it: every column of the schema that holds
// such a record's number is counted inside the delete's transaction, and
// each refusal names the document in the words of the others.
#include "masterdata/MasterFixture.h"
#include "masterdata/Materials.h"
#include "masterdata/Parties.h"
#include "masterdata/Products.h"
#include "masterdata/RecordUses.h"

#include "db/Schema.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>

using masterdata::RecordUse;

namespace {

// The columns that hold the number of a record of each kind, wherever they stand.
struct Kind {
    const char* name;
    const char* masterTable;
    QStringList namingColumns;
    const QList<RecordUse>& (*uses)();
};

const QList<Kind>& kinds()
{
    static const QList<Kind> k = {
        { "customer", "Customers", { QStringLiteral("CustomerNO"), QStringLiteral("PlaceNO") }, &masterdata::CustomerUses },
        { "supplier", "Providers", { QStringLiteral("ProviderNO"), QStringLiteral("ProviderNO1") }, &masterdata::ProviderUses },
        { "material", "Goods", { QStringLiteral("GoodsNO"), QStringLiteral("GoodsNO1"), QStringLiteral("MaterialNO") },
          &masterdata::MaterialUses },
        { "product", "Product", { QStringLiteral("P_ID") }, &masterdata::ProductUses },
    };
    return k;
}

class RecordUses : public mastertest::MasterFixture {
protected:
    // A row of table naming key in column, every other required column
    // filled, with the values given besides.
    void insertNaming(const RecordUse& u, qint64 key, QVariantMap values)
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
                values.insert(c.name, QStringLiteral("T1"));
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
        db.conn().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QLatin1String(u.table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                       params);
    }
};

// Every integer column of the schema named as a record's number (but the
// record's own key) is one the delete of that kind of record counts.
TEST_F(RecordUses, EveryColumnNamingARecordIsCountedByItsDelete)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        QSet<QString> counted;
        for (const RecordUse& u : k.uses())
            counted << QStringLiteral("%1.%2").arg(QLatin1String(u.table), QLatin1String(u.column)).toLower();
        QStringList missing;
        for (const db::TableDef* t : db::SchemaRegistry::instance().tables()) {
            if (t->name.compare(QLatin1String(k.masterTable), Qt::CaseInsensitive) == 0)
                continue;
            for (const db::ColumnDef& c : t->columns) {
                if (c.type != db::ColType::Int && c.type != db::ColType::BigInt)
                    continue;
                if (!k.namingColumns.contains(c.name, Qt::CaseInsensitive))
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

} // namespace
