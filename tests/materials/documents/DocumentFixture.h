/*
 * Drives the material document forms against one test ledger. Docs fills the ledger on
 * construction; newBill then opens a form and fills its header, addLine posts lines into that
 * form's item dataset, and the test saves through the form and reads the tables back with scalar
 * or count. Purchase orders bypass the forms and go in by SQL. The forms are built on the ledger's
 * dm(), so a setting changed there and stock received there are shared by all bills of a test.
 */
#pragma once
// A material ledger with the material document windows: one depot "A"
// (and "B"), materials 1 (M001 牛皮, cost 2) and 2 (M002 布料, cost 3),
// supplier 1 供应商甲, the rights of every material window, and purchase
// orders and requirement lines written as their windows store them.

#include "fixtures/StockLedger.h"
#include "fixtures/TestBillForm.h"
#include "materials/GoodsIN.h"
#include "materials/GoodsOut.h"

#include <gtest/gtest.h>

namespace doctest {

using stocktest::Ledger;
using stocktest::Line;
using stocktest::Sizes;

inline QDateTime at(const QDate& d)
{
    return QDateTime(d, QTime(9, 0));
}

// Serves both as the base of a gtest fixture and as a local object, where a test wants a new
// ledger for each case or one with sizes.
struct Docs {
    Ledger l;
    explicit Docs(bool sizes = false) : l(sizes)
    {
        l.dm().sys.QtyPoint_G = 2;
        l.dm().sys.PricePoint = 2;
        l.depot(QStringLiteral("A"));
        l.depot(QStringLiteral("B"));
        l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
        l.goods(2, QStringLiteral("M002"), QStringLiteral("布料"), 3.0);
        l.conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '供应商甲', 'GYSJ', 0)"));
        // A window whose module is not in this list needs its own grant before it is opened, as
        // the product cost window gets in the issue tests.
        for (int m : { 1001, 1004, 1005, 1011, 1013, 1014, 1015 })
            testsupport::grantModuleRights(l.conn(), l.dm().CurrentUserId, m, QStringLiteral("11111111111"));
    }
    db::Connection& conn() { return l.conn(); }
    testsupport::ScriptedPrompter& prompter() { return l.prompter; }

    // An audited purchase order line; returns its ID.
    qint64 purchaseLine(double qty, double price, bool controlPrice, bool controlQty, int goodsNO = 1, int state = 1,
                        const QString& listNO = QStringLiteral("P1"))
    {
        // The header is written only for a list number not stored yet, so repeated calls with one
        // listNO add lines to one order. The state passed by the first call stays; later ones are
        // ignored.
        if (conn().scalar(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Master WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } })
                .toInt()
            == 0)
            conn().exec(QStringLiteral("INSERT INTO StockPlanning_Master (ListNO, BillNO, BillType, State, ProviderNO, ProviderName, Create_Date)"
                                       " VALUES (:l, :l, '采购订单', :s, 1, '供应商甲', :d)"),
                        { { QStringLiteral("l"), listNO }, { QStringLiteral("s"), state },
                          { QStringLiteral("d"), at(l.dm().clk().today()) } });
        conn().exec(QStringLiteral("INSERT INTO StockPlanning_Item (ListNO, GoodsNO, Qty, Price, ControlPrice, ControlQty, SaleOrder, ProductNO)"
                                   " VALUES (:l, :g, :q, :p, :cp, :cq, 'SO1', 'P100')"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), goodsNO }, { QStringLiteral("q"), qty },
                      { QStringLiteral("p"), price }, { QStringLiteral("cp"), controlPrice ? 1 : 0 },
                      { QStringLiteral("cq"), controlQty ? 1 : 0 } });
        // Gives the line just inserted only because IDs grow and nothing else writes to the table
        // in between.
        return conn().scalar(QStringLiteral("SELECT MAX(ID) FROM StockPlanning_Item")).toLongLong();
    }

    // A new bill of the window, header filled as the user would.
    template <class Form>
    std::unique_ptr<Form> newBill(const QDate& date = QDate(2024, 3, 20), const QString& depot = QStringLiteral("A"))
    {
        auto f = std::make_unique<Form>(l.dm());
        f->open();
        f->bbAddListClick();
        db::Dataset& m = f->AdoMaster;
        m.setValue(QStringLiteral("Create_Date"), at(date));
        m.setValue(QStringLiteral("DepotNO"), depot);
        // The forms do not share one set of header columns; testing for the field lets one
        // template fill them all.
        if (m.hasField(QStringLiteral("ProviderName")))
            m.setValue(QStringLiteral("ProviderName"), QStringLiteral("供应商甲"));
        if (m.hasField(QStringLiteral("PayType")))
            m.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
        if (m.hasField(QStringLiteral("DeptName")))
            m.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
        // Returned still in editing, without lines and unsaved.
        return f;
    }

    // Appends a line typed by material number with quantity and price.
    static void addLine(framework::TfrmBase2& f, int goodsNO, double qty, double price = -1, const Sizes& sizes = {})
    {
        db::Dataset& i = f.AdoItem;
        i.append();
        i.setValue(QStringLiteral("ListNO"), f.AdoMaster.asString(QStringLiteral("ListNO")));
        i.setValue(QStringLiteral("GoodsNO"), goodsNO);
        // Sizes go in before the quantity, so the qty passed in is written last. Nothing here
        // checks that it equals the sum of the sizes.
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            i.setValue(it.key(), it.value());
        i.setValue(QStringLiteral("Qty"), qty);
        // A negative price, the default, leaves the column to the form; 0 is a real price and is
        // written.
        if (price >= 0)
            i.setValue(QStringLiteral("Price"), price);
        i.post();
    }

    double scalar(const QString& sql) { return conn().scalar(sql).toDouble(); }
    int count(const QString& sql) { return conn().scalar(sql).toInt(); }
};

} // namespace doctest
