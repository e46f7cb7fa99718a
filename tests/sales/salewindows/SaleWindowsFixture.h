/*
 * Extends the sales fixture so that tests can open the sales windows as the current user and start
 * from known delivery notes. SetUp gives that user rights through one role per module. Notes go
 * straight into Sale_Master and Sale_Item with no window involved, each line described by a
 * SaleLineRow. The line ids come back in the order given, so a test can refer to a line later.
 */
#pragma once
// The sales fixture with rights on the direct delivery, returns, delivery
// query and tracking modules, and a direct way to write delivery notes.

#include "fixtures/SalesDb.h"

namespace testsupport {

// Only product and qty must be given: { "A100", 3, 5 } is three at price 5, with weight and rebate
// left as invalid QVariants rather than zero.
struct SaleLineRow {
    const char* product;
    double qty;
    double price = 0;
    QVariant weight = {};
    QVariant rebate = {};
    const char* memo = "";
};

class SaleWindowsTest : public SalesTest {
protected:
    void SetUp() override
    {
        // The base goes first, since the rights below need its connection and current user.
        SalesTest::SetUp();
        // The seven modules get roles 200 to 206, each tied to the user by its own Popedom row.
        int role = 200;
        for (int module : { 703, 712, 714, 717, 722, 354, 1121 }) {
            conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) "
                                       "VALUES (:r, :m, 1, 1, '11111111111')"),
                        { { QStringLiteral("r"), role }, { QStringLiteral("m"), module } });
            conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, :r, 1)"),
                        { { QStringLiteral("u"), dm().CurrentUserId }, { QStringLiteral("r"), role } });
            ++role;
        }
    }

    // A delivery note written directly; returns the ids of its lines.
    QList<int> insertNote(const QString& listNO, const QString& billNO, int customerNO, const QList<SaleLineRow>& lines,
                          int state = 1, const QDateTime& date = {}, const QString& saleType = QStringLiteral("内销"))
    {
        const QDateTime when = date.isValid() ? date : db.clock.now();
        // The customer's name is copied from Customers and also fills Place. A customerNO not
        // found there inserts no master row, yet the lines below are still written.
        conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Place, SaleType, "
                                   "Create_Date, RebateTax) SELECT :l, :b, :s, CustomerNO, Customer, Customer, :t, :d, 0.9 "
                                   "FROM Customers WHERE CustomerNO = :c"),
                    { { "l", listNO }, { "b", billNO }, { "s", state }, { "t", saleType },
                      { "d", when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) }, { "c", customerNO } });
        QList<int> ids;
        int no = 0;
        for (const SaleLineRow& l : lines) {
            conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, DetailNO1, ProductNO, Type, Unit, Qty, Price, Weight, Rebate, "
                                       "Memo1, P_ID) VALUES (:l, :n, :p, '男鞋', '双', :q, :pr, :w, :r, :m, "
                                       "(SELECT MIN(ID) FROM Product WHERE ProductNO = :p))"),
                        { { "l", listNO }, { "n", ++no }, { "p", QString::fromUtf8(l.product) }, { "q", l.qty },
                          { "pr", l.price }, { "w", l.weight }, { "r", l.rebate }, { "m", QString::fromUtf8(l.memo) } });
            // Read straight after each insert, so the highest ID is that of the line just written.
            ids << conn().scalar(QStringLiteral("SELECT MAX(ID) FROM Sale_Item")).toInt();
        }
        return ids;
    }
};

} // namespace testsupport
