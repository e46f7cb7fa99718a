// A delete or edit that does not land - the row gone meanwhile, the database
// busy, any error - leaves nothing in the window's cache: the row is shown
// again as read, and the next 保存 writes the clerk's own rows only. For
// customers and suppliers (written at once) and for the small lists whose
// changes wait for 保存.
#include "masterdata/Lists.h"
#include "masterdata/MasterFixture.h"
#include "masterdata/Parties.h"

#include "db/Refusal.h"
#include "fixtures/Workstations.h"

#include <optional>

using masterdata::TfrmCustomers;
using masterdata::TfrmParty;
using masterdata::TfrmProviders;

namespace {

class UnlandedChanges : public mastertest::MasterFixture {
protected:
    void SetUp() override
    {
        MasterFixture::SetUp();
        db.conn().exec(QStringLiteral("INSERT INTO ProvidersType (TypeNO, TypeName) VALUES ('1', '布料')"));
    }
    void addParty(bool customers, int no, const QString& name)
    {
        db.conn().exec(customers ? QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll) VALUES (:n, :c, 'X')")
                                 : QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO) VALUES (:n, :c, 'X', '1')"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("c"), name } });
    }
    template <class Form>
    static std::unique_ptr<TfrmParty> openOn(core::TDM& dm)
    {
        auto f = std::make_unique<Form>(dm);
        f->FormCreate();
        f->FormShow();
        f->FormActivate();
        return f;
    }
    std::unique_ptr<TfrmParty> openParty(bool customers, core::TDM& dm)
    {
        grant(customers ? 501 : 503, QStringLiteral("11111111"));
        return customers ? openOn<TfrmCustomers>(dm) : openOn<TfrmProviders>(dm);
    }
    // "number name address" of every stored party, by number.
    QStringList storedParties(const TfrmParty& f)
    {
        QStringList out;
        for (const QVariantMap& r : db.conn().rows(QStringLiteral("SELECT %1 AS NO, %2 AS Name, Addr FROM %3 ORDER BY %1")
                                                       .arg(f.texts.numberField, f.texts.nameField, f.texts.table)))
            out << QStringLiteral("%1 %2 %3")
                       .arg(mastertest::RowValueInt(r, "NO"))
                       .arg(mastertest::RowColumn(r, "Name").toString(), mastertest::RowColumn(r, "Addr").toString())
                       .trimmed();
        return out;
    }
    // 新增, a name, 保存: the number the window offered.
    int addThroughWindow(TfrmParty& f, const QString& name)
    {
        EXPECT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        const int offered = f.AdoItem.asInt(f.texts.numberField);
        f.AdoItem.setValue(f.texts.nameField, name);
        f.runTool(QStringLiteral("bbSave"));
        return offered;
    }
    void editAddress(TfrmParty& f, int no, const QString& addr)
    {
        ASSERT_TRUE(f.AdoItem.locate(f.texts.numberField, no));
        ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
        f.AdoItem.setValue(QStringLiteral("Addr"), addr);
        f.runTool(QStringLiteral("bbSave"));
    }
    // A stored bill of another workstation naming party no.
    static QString billNaming(bool customers, int no)
    {
        return customers ? QStringLiteral("INSERT INTO Order_Master (ListNO, CustomerNO) VALUES ('D1', %1)").arg(no)
                         : QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillType, ProviderNO) VALUES ('D1', 1, %1)").arg(no);
    }
    static QString billStillNaming(bool customers, int no)
    {
        return customers ? QStringLiteral("SELECT COUNT(*) FROM Order_Master o JOIN Customers c ON c.CustomerNO = o.CustomerNO "
                                          "WHERE o.ListNO = 'D1' AND c.CustomerNO = %1").arg(no)
                         : QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master g JOIN Providers p ON p.ProviderNO = g.ProviderNO "
                                          "WHERE g.ListNO = 'D1' AND p.ProviderNO = %1").arg(no);
    }
};

// B deletes party 40; A, who still lists it, is refused, 40 leaves A's list
// (the database no longer holds it), and his next new party and his next
// edit of another are stored - nothing else is written and nothing
// refused. The same for an edit of a party B deleted.
TEST_F(UnlandedChanges, ADeleteOfAPartyAnotherWorkstationDeletedLeavesNothingForTheNextSave)
{
    for (bool customers : { true, false }) {
        SCOPED_TRACE(customers ? "客户档案" : "供应商资料");
        addParty(customers, 40, QStringLiteral("甲"));
        addParty(customers, 41, QStringLiteral("乙"));
        auto a = openParty(customers, db.dm);
        {
            testsupport::Workstation w(db, 1);
            auto b = openParty(customers, w.dm);
            ASSERT_TRUE(b->AdoItem.locate(b->texts.numberField, 40));
            ASSERT_TRUE(b->runTool(QStringLiteral("bbDel")));
            ASSERT_EQ(storedParties(*a), QStringList{ QStringLiteral("41 乙") });
        }

        ASSERT_TRUE(a->AdoItem.locate(a->texts.numberField, 40));
        prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok)
            .expectMessage(QStringLiteral("要删除的记录已被其他工作站删除。请刷新后再操作！"));
        a->runTool(QStringLiteral("bbDel"));
        EXPECT_FALSE(a->AdoItem.hasPendingUpdates());
        EXPECT_EQ(a->AdoItem.recordCount(), 1);
        EXPECT_EQ(a->AdoItem.asInt(a->texts.numberField), 41);
        EXPECT_TRUE(a->toolState(QStringLiteral("bbRefresh")).enabled);

        const int offered = addThroughWindow(*a, QStringLiteral("东部鞋城"));
        editAddress(*a, 41, QStringLiteral("南街"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(storedParties(*a), (QStringList{ QStringLiteral("41 乙 南街"), QStringLiteral("%1 东部鞋城").arg(offered) }));
        EXPECT_FALSE(a->AdoItem.hasPendingUpdates());
        EXPECT_FALSE(a->AdoItem.locate(a->texts.numberField, 40)) << "listed though gone";

        // An edit of a party deleted meanwhile is refused the same way: the
        // row goes back as read and the next new party is stored alone.
        ASSERT_TRUE(a->AdoItem.locate(a->texts.numberField, 41));
        ASSERT_TRUE(a->runTool(QStringLiteral("bbEdit")));
        a->AdoItem.setValue(QStringLiteral("Addr"), QStringLiteral("北街"));
        db.tdb.openAnother()->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = 41").arg(a->texts.table, a->texts.numberField));
        prompter.expectMessage(QStringLiteral("要保存的记录已被其他工作站删除，您的修改没有保存。请刷新后重新修改！"));
        a->runTool(QStringLiteral("bbSave"));
        EXPECT_FALSE(a->AdoItem.hasPendingUpdates());
        EXPECT_FALSE(a->AdoItem.locate(a->texts.numberField, 41)) << "listed though gone";
        EXPECT_TRUE(a->toolState(QStringLiteral("bbRefresh")).enabled);
        const int next = addThroughWindow(*a, QStringLiteral("西城鞋业"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(storedParties(*a),
                  (QStringList{ QStringLiteral("%1 东部鞋城").arg(offered), QStringLiteral("%1 西城鞋业").arg(next) }));
        db.conn().exec(QStringLiteral("DELETE FROM %1").arg(a->texts.table));
    }
}

enum class Cause { Busy, Error };

// The delete of party 40 does not land: another workstation holds the table
// (on PostgreSQL a table lock that lets the delete's checks pass and stops
// its DELETE), or the database refuses the statement. The party is listed
// again; once the cause is gone another workstation stores a bill naming
// it, and A's next 保存 stores A's new party and leaves 40 and the bill as
// they are: only a delete of its own, with its use count, takes 40 away.
TEST_F(UnlandedChanges, ADeleteThatDoesNotLandIsNotTakenAlongByTheNextSave)
{
    const bool pg = db.conn().dialect().isPostgres();
    for (Cause cause : { Cause::Busy, Cause::Error }) {
        for (bool customers : { true, false }) {
            SCOPED_TRACE(customers ? "客户档案" : "供应商资料");
            SCOPED_TRACE(cause == Cause::Busy ? "busy" : "error");
            addParty(customers, 40, QStringLiteral("甲"));
            addParty(customers, 41, QStringLiteral("乙"));
            auto a = openParty(customers, db.dm);
            const QString table = a->texts.table;
            auto other = db.tdb.openAnother();
            std::optional<db::Transaction> hold;
            if (cause == Cause::Busy) {
                hold.emplace(*other);
                if (pg) {
                    other->exec(QStringLiteral("LOCK TABLE %1 IN SHARE MODE").arg(table));
                    db.conn().exec(QStringLiteral("SET lock_timeout = '1ms'"));
                } else {
                    db.conn().exec(QStringLiteral("PRAGMA busy_timeout = 0"));
                }
            } else {
                failOn(table, QStringLiteral("DELETE"));
            }

            ASSERT_TRUE(a->AdoItem.locate(a->texts.numberField, 40));
            prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok)
                .expectMessage(cause == Cause::Busy ? QStringLiteral("这次操作没有完成") : QString());
            a->runTool(QStringLiteral("bbDel"));
            EXPECT_FALSE(a->AdoItem.hasPendingUpdates());
            EXPECT_EQ(a->AdoItem.asInt(a->texts.numberField), 40) << "the row is shown again, as read";
            EXPECT_EQ(a->AdoItem.recordCount(), 2);

            if (cause == Cause::Busy) {
                hold.reset();
                db.conn().exec(pg ? QStringLiteral("RESET lock_timeout") : QStringLiteral("PRAGMA busy_timeout = 10000"));
            } else {
                const QString trigger = QStringLiteral("fail_%1_delete").arg(table).toLower();
                db.conn().exec(pg ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(trigger, table) : QStringLiteral("DROP TRIGGER %1").arg(trigger));
            }
            other->exec(billNaming(customers, 40));

            const int offered = addThroughWindow(*a, QStringLiteral("东部鞋城"));
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_EQ(storedParties(*a),
                      (QStringList{ QStringLiteral("40 甲"), QStringLiteral("41 乙"), QStringLiteral("%1 东部鞋城").arg(offered) }));
            EXPECT_EQ(count(billStillNaming(customers, 40)), 1);

            // Its own delete counts the bill.
            ASSERT_TRUE(a->AdoItem.locate(a->texts.numberField, 40));
            prompter.expectMessage(QStringLiteral("真的要删除"), core::Ok).expectMessage(QStringLiteral("中已经使用，不能删除此"));
            a->runTool(QStringLiteral("bbDel"));
            EXPECT_EQ(count(billStillNaming(customers, 40)), 1);
            EXPECT_EQ(prompter.pending(), 0);

            db.conn().exec(QStringLiteral("DELETE FROM %1").arg(table));
            db.conn().exec(customers ? QStringLiteral("DELETE FROM Order_Master") : QStringLiteral("DELETE FROM GoodsIN_Master"));
        }
    }
}

// The small lists keep their changes until 保存. A row another workstation
// deleted meanwhile, deleted here too, refuses the 保存; its delete is taken
// out of the cache and the row out of the list, the clerk's other edit
// stays, and the next 保存 stores it.
struct ListCase {
    const char* window;
    std::function<std::unique_ptr<framework::TfrmBase1>(core::TDM&)> make;
    const char* table;
    const char* key;
    const char* name;
    const char* rows;    // two rows of the list shown, keys 'K1' and 'K2'
    const char* shown;   // the rows of the list shown
};

TEST_F(UnlandedChanges, AListsDeleteOfARowGoneMeanwhileLeavesItsOtherEditsForTheNextSave)
{
    const ListCase cases[] = {
        { "供应商类型", [](core::TDM& dm) { return std::make_unique<masterdata::TfrmProvidersType>(dm); }, "ProvidersType", "TypeNO",
          "TypeName", "INSERT INTO ProvidersType (TypeNO, TypeName) VALUES ('K1', '甲'), ('K2', '乙')", "1 = 1" },
        { "生产车间设置", [](core::TDM& dm) { return std::make_unique<masterdata::TfrmWorkshop>(dm); }, "Workshop", "WShopNO",
          "WShopName", "INSERT INTO Workshop (WShopID, WShopNO, WShopName) VALUES (1, 'K1', '甲'), (2, 'K2', '乙')", "1 = 1" },
        // The first list of the tree is shown.
        { "基础资料设定", [](core::TDM& dm) { return std::make_unique<masterdata::TfrmBaseInfo>(dm); }, "T_System", "SystemNO",
          "SystemName",
          "INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('基础类型', '01', '计量单位'), ('计量单位', 'K1', '甲'), "
          "('计量单位', 'K2', '乙')",
          "SystemType = '计量单位'" },
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.window);
        const QString table = QString::fromLatin1(c.table), key = QString::fromLatin1(c.key), name = QString::fromLatin1(c.name);
        const QString shown = QString::fromUtf8(c.shown);
        db.conn().exec(QStringLiteral("DELETE FROM %1").arg(table));
        db.conn().exec(QString::fromUtf8(c.rows));
        auto f = c.make(db.dm);
        grant(f->Tag(), QStringLiteral("11111111"));
        f->FormCreate();
        f->FormShow();
        f->FormActivate();

        ASSERT_TRUE(f->AdoItem.locate(key, QStringLiteral("K1")));
        ASSERT_TRUE(f->runTool(QStringLiteral("bbDel")));
        ASSERT_TRUE(f->AdoItem.locate(key, QStringLiteral("K2")));
        f->AdoItem.setValue(name, QStringLiteral("丙"));
        f->AdoItem.post();
        db.tdb.openAnother()->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = 'K1' AND %3").arg(table, key, shown));

        prompter.expectMessage(QStringLiteral("要删除的记录已被其他工作站删除。该记录已从列表中去掉；其他的修改还没有保存，请再保存一次。"));
        ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
        EXPECT_TRUE(f->editingToolbar());
        EXPECT_EQ(f->AdoItem.pendingUpdateCount(), 1) << "the edit of K2 only";
        EXPECT_FALSE(f->AdoItem.locate(key, QStringLiteral("K1"))) << "listed though gone";
        ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_FALSE(f->editingToolbar());
        EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(name, table, shown)).toString(), QStringLiteral("丙"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, shown)), 1);
    }
}

} // namespace
