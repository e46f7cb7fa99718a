// A sales order names its customer and each line's product by number.
// Another workstation may delete one of them while the order is typed: the
// save, inside its transaction, refuses the order naming the record and what
// to do, keeps every edit and writes nothing; the next customer is never
// given the deleted one's number, so a second 保存 is refused too; with
// another one chosen it goes through. The save and the delete meet on the record: while one of them
// holds it the other waits, bounded, and is refused as busy.

#include "db/Refusal.h"
#include "fixtures/SalesDb.h"
#include "fixtures/TestBillForm.h"
#include "fixtures/Workstations.h"
#include "framework/GetProduct.h"
#include "framework/NamedRecords.h"
#include "masterdata/Parties.h"
#include "masterdata/Products.h"
#include "sales/Order.h"

#include <QSet>
#include <memory>

namespace {

class OrderNamedRecords : public testsupport::SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        // A customer and a product no bill names yet.
        conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, Area, State) VALUES (3, '西部商行', 'XBSH', '西部', 0)"));
        conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit, Price) VALUES ('C300', '窄版', '双', 40)"));
    }

    // A master-data window on workstation d, as the view opens it.
    template <class Form>
    std::unique_ptr<Form> openOn(core::TDM& d)
    {
        auto f = std::make_unique<Form>(d);
        if (!m_granted.contains(f->Tag())) {
            testsupport::grantModuleRights(conn(), d.CurrentUserId, f->Tag(), QStringLiteral("11111111"));
            m_granted << f->Tag();
        }
        f->FormCreate();
        f->FormShow();
        f->FormActivate();
        return f;
    }

    int productId(const QString& model)
    {
        return count(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = :m"), { { QStringLiteral("m"), model } });
    }

    // 新建 with the customer typed and one line of 10 pairs of the model,
    // chosen as the product finder chooses it; not saved.
    void typeOrder(sales::TfrmOrder& f, const QString& customer, const QString& model)
    {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("Customer"), customer);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        f.AdoItem.setValue(QStringLiteral("ProductNO"), model);
        f.AdoItem.setValue(QStringLiteral("P_ID"), productId(model));
        f.AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
        f.AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
        f.AdoItem.setValue(QStringLiteral("Qty"), 10);
        f.AdoItem.setValue(QStringLiteral("Price"), 5.0);
        f.AdoItem.post();
    }

    int orders() { return count(QStringLiteral("SELECT COUNT(*) FROM Order_Master")); }

private:
    QSet<int> m_granted;
};

struct DeletedCase {
    const char* name;
    bool customer;          // else the line's product
    const char* refusal;
};

TEST_F(OrderNamedRecords, AnOrderNamingARecordDeletedMeanwhileIsRefusedAndKeepsItsEdits)
{
    const DeletedCase cases[] = {
        { "customer", true, "客户“西部商行”已被删除，请重新选择客户！" },
        { "product", false, "产品“C300”已被删除，请重新选择产品！" },
    };
    for (const DeletedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // B types an order for 西部商行 of C300, not saved.
        sales::TfrmOrder b(dm());
        b.open();
        typeOrder(b, QStringLiteral("西部商行"), QStringLiteral("C300"));
        ASSERT_EQ(b.AdoMaster.asInt(QStringLiteral("CustomerNO")), 3);
        const int c300 = productId(QStringLiteral("C300"));
        ASSERT_NE(c300, 0);

        // A deletes it in its master window: no bill names it yet.
        {
            testsupport::Workstation a(db, 1);
            if (c.customer) {
                auto customers = openOn<masterdata::TfrmCustomers>(a.dm);
                ASSERT_TRUE(customers->AdoItem.locate(QStringLiteral("CustomerNO"), 3));
                customers->runTool(QStringLiteral("bbDel"));
            } else {
                auto products = openOn<masterdata::TfrmProduct>(a.dm);
                ASSERT_TRUE(products->AdoItem.locate(QStringLiteral("ID"), c300));
                products->runTool(QStringLiteral("bbDel"));
            }
        }
        ASSERT_EQ(count(c.customer ? QStringLiteral("SELECT COUNT(*) FROM Customers WHERE CustomerNO = 3")
                                   : QStringLiteral("SELECT COUNT(*) FROM Product WHERE ProductNO = 'C300'")),
                  0);

        // B's 保存: refused by name, nothing written, everything typed kept.
        prompter.expectMessage(QString::fromUtf8(c.refusal));
        b.runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_TRUE(b.editing());
        EXPECT_EQ(orders(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item")), 0);
        EXPECT_EQ(b.AdoMaster.asInt(QStringLiteral("CustomerNO")), 3);
        EXPECT_EQ(b.AdoMaster.asString(QStringLiteral("Customer")), QStringLiteral("西部商行"));
        ASSERT_EQ(b.AdoItem.recordCount(), 1);
        EXPECT_EQ(b.AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("C300"));
        EXPECT_EQ(b.AdoItem.asInt(QStringLiteral("P_ID")), c300);
        EXPECT_DOUBLE_EQ(b.AdoItem.asFloat(QStringLiteral("Qty")), 10.0);

        if (c.customer) {
            // A's next customer is not given number 3 again, though the
            // highest left is 2: it is offered 4, the deleted one's number
            // is refused typed, and 东部鞋城 is stored under 4.
            {
                testsupport::Workstation a(db, 1);
                auto customers = openOn<masterdata::TfrmCustomers>(a.dm);
                ASSERT_TRUE(customers->runTool(QStringLiteral("bbAdd")));
                EXPECT_EQ(customers->AdoItem.asInt(QStringLiteral("CustomerNO")), 4);
                customers->AdoItem.setValue(QStringLiteral("Customer"), QStringLiteral("东部鞋城"));
                customers->AdoItem.setValue(QStringLiteral("CustomerNO"), 3);
                customers->runTool(QStringLiteral("bbSave"));
                EXPECT_EQ(a.prompter.texts.value(0), QStringLiteral("客户编号[3]曾给过已删除的客户，不可以重复使用！"));
                customers->AdoItem.setValue(QStringLiteral("CustomerNO"), 4);
                ASSERT_TRUE(customers->runTool(QStringLiteral("bbSave")));
                EXPECT_EQ(a.prompter.texts.size(), 1);
            }
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Customers WHERE CustomerNO = 3")), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT CustomerNO FROM Customers WHERE Customer = '东部鞋城'")), 4);

            // B presses 保存 again: still refused, nothing stands under 东部鞋城.
            prompter.expectMessage(QString::fromUtf8(c.refusal));
            b.runTool(QStringLiteral("bbSave"));
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_TRUE(b.editing());
            EXPECT_EQ(orders(), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Master WHERE CustomerNO IN (3, 4) OR PlaceNO IN (3, 4)")), 0);

            // B chooses another customer: the order goes through.
            b.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南"));
            ASSERT_EQ(b.AdoMaster.asInt(QStringLiteral("CustomerNO")), 1);
        } else {
            b.AdoItem.edit();
            b.AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
            b.AdoItem.setValue(QStringLiteral("P_ID"), productId(QStringLiteral("A100")));
            b.AdoItem.post();
        }
        b.runTool(QStringLiteral("bbSave"));
        EXPECT_FALSE(b.editing());
        EXPECT_EQ(orders(), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item")), 1);
        conn().exec(QStringLiteral("DELETE FROM Order_Item"));
        conn().exec(QStringLiteral("DELETE FROM Order_Master"));
        conn().exec(QStringLiteral("DELETE FROM Customers WHERE CustomerNO = 3"));
        conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, Area, State) VALUES (3, '西部商行', 'XBSH', '西部', 0)"));
        if (productId(QStringLiteral("C300")) == 0)
            conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit, Price) VALUES ('C300', '窄版', '双', 40)"));
    }
}

// B types (or picks through "…") a line of B200, then chooses its 类型: the
// line's texts changed after its product was linked, so the save's post
// links it again. A deletes B200 meanwhile. The link is not dropped for the
// save to pass unnamed: the save refuses it as a deleted product, keeps the
// line as typed; only where the texts name one other product (A added a
// second B200 meanwhile) the link moves to it and the order is saved.
TEST_F(OrderNamedRecords, ALineWhoseProductWasDeletedAfterItWasLinkedIsRefused)
{
    struct Case {
        const char* name;
        bool picked;         // through "…", else 型号 typed
        bool another;        // A adds a second B200 before the delete
    } cases[] = {
        { "typed", false, false },
        { "picked", true, false },
        { "typed, another B200 left", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int b200 = productId(QStringLiteral("B200"));
        ASSERT_NE(b200, 0);
        sales::TfrmOrder b(dm());
        b.open();
        ASSERT_TRUE(b.runTool(QStringLiteral("bbAddList")));
        b.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南"));
        ASSERT_TRUE(b.runTool(QStringLiteral("bbAdd")));
        if (c.picked) {
            prompter.expectDialog(QStringLiteral("GetPrice"), [](core::DialogForm& f) {
                auto& g = dynamic_cast<framework::TfrmGetPrice&>(f);
                return g.AdoGetData.locate(QStringLiteral("ProductNO"), QStringLiteral("B200"));
            });
            b.ProductNOButtonClick();
        } else {
            b.AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("B200"));
        }
        b.AdoItem.setValue(QStringLiteral("Qty"), 7);
        b.AdoItem.post();
        ASSERT_EQ(b.AdoItem.asInt(QStringLiteral("P_ID")), b200);
        EXPECT_EQ(b.AdoItem.asString(QStringLiteral("Unit")), QStringLiteral("双"));
        b.AdoItem.edit();
        b.AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("女鞋"));

        int other = 0;
        {
            testsupport::Workstation a(db, 1);
            if (c.another) {
                a.dm.conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit, Price) VALUES ('B200', '窄版', '双', 32)"));
                other = a.dm.conn().scalar(QStringLiteral("SELECT MAX(ID) FROM Product WHERE ProductNO = 'B200'")).toInt();
            }
            auto products = openOn<masterdata::TfrmProduct>(a.dm);
            ASSERT_TRUE(products->AdoItem.locate(QStringLiteral("ID"), b200));
            products->runTool(QStringLiteral("bbDel"));
        }
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Product WHERE ID = :id"), { { QStringLiteral("id"), b200 } }), 0);

        if (!c.another)
            prompter.expectMessage(QStringLiteral("产品“B200”已被删除，请重新选择产品！"));
        b.runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        if (c.another) {
            EXPECT_FALSE(b.editing());
            EXPECT_EQ(count(QStringLiteral("SELECT P_ID FROM Order_Item WHERE ProductNO = 'B200'")), other);
        } else {
            EXPECT_TRUE(b.editing());
            EXPECT_EQ(orders(), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item")), 0);
            ASSERT_EQ(b.AdoItem.recordCount(), 1);
            EXPECT_EQ(b.AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("B200"));
            EXPECT_EQ(b.AdoItem.asString(QStringLiteral("Type")), QStringLiteral("女鞋"));
            EXPECT_EQ(b.AdoItem.asInt(QStringLiteral("P_ID")), b200);
            EXPECT_DOUBLE_EQ(b.AdoItem.asFloat(QStringLiteral("Qty")), 7.0);
        }
        conn().exec(QStringLiteral("DELETE FROM Order_Item"));
        conn().exec(QStringLiteral("DELETE FROM Order_Master"));
        conn().exec(QStringLiteral("DELETE FROM Product WHERE ProductNO = 'B200'"));
        conn().exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit, Price) VALUES ('B200', '加宽', '双', 30)"));
    }
}

// The two sides meet on the record. While a save holds it (the order
// checked, not yet committed) the customer's delete waits for it and, past
// the bound, is refused as busy; while a delete holds it, the order's save
// waits and is refused as busy with its edits kept; once the delete has
// committed the save finds the customer gone.
TEST_F(OrderNamedRecords, TheSaveAndTheDeleteOfACustomerWaitForEachOther)
{
    const QString busy = db::refusalText(db::Refusal::Busy).section(QStringLiteral("\r\n"), 0, 0);
    db::ConnectionParams shortWait = db.tdb.params();
    shortWait.lockWaitMs = 50;

    // A save holding customer 3: a delete on another workstation cannot
    // take it until the save ends.
    {
        db::Transaction save(conn());
        conn().exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, CustomerNO, Customer) VALUES ('L1', 'D1', 3, '西部商行')"));
        ASSERT_EQ(framework::GoneRecordRefusal(conn(), framework::NamedKind::Customer, { { 3, QStringLiteral("西部商行") } }), QString());
        auto other = db::Connection::open(shortWait);
        try {
            db::Transaction del(*other);
            framework::LockRecordForDelete(*other, framework::NamedKind::Customer, 3);
            ADD_FAILURE() << "the delete took the customer a save holds";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.message().startsWith(busy)) << e.message().toStdString();
        }
        save.commit();
    }
    // Its order now counts against the delete.
    {
        testsupport::Workstation a(db, 1);
        auto customers = openOn<masterdata::TfrmCustomers>(a.dm);
        ASSERT_TRUE(customers->AdoItem.locate(QStringLiteral("CustomerNO"), 3));
        customers->runTool(QStringLiteral("bbDel"));
        EXPECT_EQ(a.prompter.texts.value(1), QStringLiteral("客户 \"西部商行\" 在销售订单中已经使用，不能删除此客户！"));
    }
    conn().exec(QStringLiteral("DELETE FROM Order_Master"));

    // A delete holding customer 3 (its uses counted, the row taken out, not
    // yet committed): the order's save waits for it and is refused as busy.
    auto b = db::Connection::open(shortWait);
    db::Connection* own = dm().ADOConnection1;
    dm().ADOConnection1 = b.get();
    {
        sales::TfrmOrder order(dm());
        order.open();
        typeOrder(order, QStringLiteral("西部商行"), QStringLiteral("A100"));
        auto deleting = std::make_unique<db::Transaction>(conn());
        framework::LockRecordForDelete(conn(), framework::NamedKind::Customer, 3);
        conn().exec(QStringLiteral("DELETE FROM Customers WHERE CustomerNO = 3"));

        prompter.expectMessage(busy);
        order.runTool(QStringLiteral("bbSave"));
        EXPECT_TRUE(order.editing());
        EXPECT_EQ(order.AdoMaster.asString(QStringLiteral("Customer")), QStringLiteral("西部商行"));

        deleting->commit();
        deleting.reset();
        prompter.expectMessage(QStringLiteral("客户“西部商行”已被删除，请重新选择客户！"));
        order.runTool(QStringLiteral("bbSave"));
        EXPECT_TRUE(order.editing());
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(orders(), 0);
    }
    dm().ADOConnection1 = own;
}

} // namespace
