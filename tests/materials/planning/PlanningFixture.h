/*
 * Seeds master data with plain SQL and then drives the real windows and pickers over it, so that a
 * test reads like a planner's working day. The insert helpers write bills of materials, production
 * orders and audited requirement lines; the window helpers open a form on a fresh bill; the pick
 * helpers tick picker rows and hand the picker's dataset to the form's TakePick. Everything shares
 * the ledger's one connection, so what a save wrote can be read back with a query at once. Goods
 * must exist before a line names them, and a line before the picker that should offer it searches.
 */
#pragma once
// Production lines, bills of materials and materials for the planning
// windows: sizes S38 "38", S39 "39" and SL "左脚"; materials 1 M001 牛皮
// (cost 2) and 2 M002 布料 (cost 3); supplier 1 供应商甲; the audited
// product bill B1 for A100/男鞋/客户甲 with three lines: M001 2 per pair,
// M002 inverted (4 pairs per unit), M001 by size (S38 1.5, S39 2, SL 1).

#include "fixtures/StockLedger.h"
#include "fixtures/TestBillForm.h"
#include "materials/MaterielRequirement.h"
#include "materials/StockPlanning.h"

#include <gtest/gtest.h>

namespace plantest {

using stocktest::Ledger;
using Sizes = QMap<QString, double>;

// A plain struct and not a gtest fixture: a test class can inherit it beside ::testing::Test, and
// a test with several cases can create one per case. Each instance owns its own Ledger.
struct Plan {
    // The first string of each pair is the column name. The size maps passed to the helpers below
    // must use these names as keys, because the keys go straight into the SQL.
    Ledger l { { { QStringLiteral("S38"), QStringLiteral("38") },
                 { QStringLiteral("S39"), QStringLiteral("39") },
                 { QStringLiteral("SL"), QStringLiteral("左脚") } } };
    Plan()
    {
        l.dm().sys.QtyPoint_G = 2;
        l.dm().sys.OrderDays = 10;
        l.depot(QStringLiteral("A"));
        l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
        l.goods(2, QStringLiteral("M002"), QStringLiteral("布料"), 3.0);
        conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '供应商甲', 'GYSJ', 0)"));
        // Granted to the current user before a test opens its first window. A test for a window
        // under another module number has to extend this list.
        for (int m : { 901, 904, 905, 906, 908, 909, 921, 922, 1001, 1013 })
            testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, m, QStringLiteral("11111111111"));
        bom(QStringLiteral("B1"), QStringLiteral("A100"), 1);
        bomLine(QStringLiteral("B1"), 1, 1, 2, false, false);
        // Inverted: 4 pairs per unit means 1/4 = 0.25 per pair, so 10 pairs need 2.5.
        bomLine(QStringLiteral("B1"), 2, 2, 4, true, false);
        // A sized line carries 0 as its quantity; its usage sits in the size columns. With 4 pairs
        // of S38 it asks for 4 x 1.5 = 6.
        bomLine(QStringLiteral("B1"), 3, 1, 0, false, true,
                { { QStringLiteral("S38"), 1.5 }, { QStringLiteral("S39"), 2 }, { QStringLiteral("SL"), 1 } });
    }
    db::Connection& conn() { return l.conn(); }
    core::TDM& dm() { return l.dm(); }
    testsupport::ScriptedPrompter& prompter() { return l.prompter; }
    // A null result converts to 0 here and to an empty string in text(), so neither can tell NULL
    // from a real zero or blank. Where that matters, call conn().scalar() and test isNull().
    double scalar(const QString& sql) { return conn().scalar(sql).toDouble(); }
    QString text(const QString& sql) { return conn().scalar(sql).toString(); }

    // The list number serves as bill number too. Type and customer are the same constants
    // production() writes, so a production line matches a bill here by its product number alone.
    // State 1 is audited, 0 is not.
    void bom(const QString& listNO, const QString& product, int state)
    {
        conn().exec(QStringLiteral("INSERT INTO BOM_Master (ListNO, BillNO, State, ProductNO, Type, Customer)"
                                   " VALUES (:l, :l, :s, :p, '男鞋', '客户甲')"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("s"), state }, { QStringLiteral("p"), product } });
    }
    void bomLine(const QString& listNO, int orderNO, int goodsNO, double qty, bool inverted, bool sized, const Sizes& sizes = {})
    {
        QString cols, vals;
        db::Params p = { { QStringLiteral("l"), listNO }, { QStringLiteral("o"), orderNO }, { QStringLiteral("g"), goodsNO },
                         { QStringLiteral("q"), qty },    { QStringLiteral("s"), inverted ? 1 : 0 },
                         { QStringLiteral("z"), sized ? 1 : 0 } };
        // Both strings grow in the same loop, so columns and placeholders stay in step: S38 = 1.5
        // adds ",S38" to the columns, ",:S38" to the values and binds 1.5 under S38. An empty map
        // leaves the statement without size columns.
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
            cols += QLatin1Char(',') + it.key();
            vals += QStringLiteral(",:") + it.key();
            p.insert(it.key(), it.value());
        }
        // Code, name and price are copied from Goods by the SELECT. A goodsNO that is not in Goods
        // therefore inserts no row and raises no error.
        conn().exec(QStringLiteral("INSERT INTO BOM_Item (ListNO, OrderNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Sign, IsSize,"
                                   " Part, UseDept, ProviderNO, ProviderName, Price%1)"
                                   " SELECT :l, :o, GoodsNO, GoodsNO_BM, GoodsName, 'M', :q, :s, :z, '鞋面', '裁断', 1, '供应商甲', CostPrice%2"
                                   " FROM Goods WHERE GoodsNO = :g")
                        .arg(cols, vals),
                    p);
    }
    // An audited production order with one line per entry; returns the line ids.
    QList<int> production(const QString& listNO, const QList<std::pair<QString, double>>& lines, const Sizes& sizes = {},
                          const QString& bomListNO = {})
    {
        // The bill number is "SC-" plus the list number: M1 becomes SC-M1, which the requirement
        // shows as its SaleOrder. A master row is added on every call, so give each call a list
        // number of its own.
        conn().exec(QStringLiteral("INSERT INTO Make_Master (ListNO, BillNO, BillType, State, Create_Date) VALUES (:l, :b, 'A', 1, :d)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("b"), QStringLiteral("SC-") + listNO },
                      { QStringLiteral("d"), QDateTime(QDate(2024, 3, 19), QTime(9, 0)) } });
        QList<int> ids;
        for (const auto& [product, qty] : lines) {
            QString cols, vals;
            // No bill of materials is stored as NULL and not as an empty string; the cancel test
            // depends on the difference.
            db::Params p = { { QStringLiteral("l"), listNO }, { QStringLiteral("p"), product }, { QStringLiteral("q"), qty },
                             { QStringLiteral("b"), bomListNO.isEmpty() ? QVariant() : QVariant(bomListNO) } };
            // The same size quantities go on every line of the order, whatever its own qty.
            for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
                cols += QLatin1Char(',') + it.key();
                vals += QStringLiteral(",:") + it.key();
                p.insert(it.key(), it.value());
            }
            conn().exec(QStringLiteral("INSERT INTO Make_Item (ListNO, ProductNO, Type, Customer, CaiJiao, Unit, Qty, BOM_ListNO%1)"
                                       " VALUES (:l, :p, '男鞋', '客户甲', '黑', '双', :q, :b%2)")
                            .arg(cols, vals),
                        p);
            // Read straight after each insert, while the new row still has the highest ID. The
            // returned ids thus follow the order of the lines passed in.
            ids << conn().scalar(QStringLiteral("SELECT MAX(ID) FROM Make_Item")).toInt();
        }
        return ids;
    }

    // The requirement window with a new bill.
    std::unique_ptr<materials::TfrmMaterielRequirement> newRequirement()
    {
        // The window works on this Plan's data module, so it must be destroyed before the Plan:
        // declare the Plan first.
        auto f = std::make_unique<materials::TfrmMaterielRequirement>(dm());
        f->open();
        f->bbAddListClick();
        return f;
    }
    // Runs the production-line picker, ticks the rows of these production
    // lines (double-click, as the user does) and hands the pick to the form.
    void pick(materials::TfrmMaterielRequirement& f, const QList<int>& makeIDs)
    {
        materials::TfrmGetData3 picker(dm());
        picker.FormShow();
        picker.bbFindExecute();
        db::Dataset& ds = picker.AdoGetData;
        // Record numbers start at 1. The double-click acts on the current row, so the cursor has
        // to be moved before it.
        for (int row = 1; row <= ds.recordCount(); ++row) {
            // A production line has one row per matching bill of materials, and ticking one of
            // them unticks the other. With two matches the later row therefore wins.
            ds.setRecNo(row);
            if (makeIDs.contains(ds.asInt(QStringLiteral("ID"))) && !ds.asBool(QStringLiteral("IsGet")))
                picker.DBGridEh1DblClick();
        }
        // The form reads the picker's own dataset, so this call has to come while the picker is
        // still alive.
        f.TakePick(ds);
    }
    bool save(framework::TfrmBase2& f)
    {
        // A refused save leaves the form in edit mode, which is how failure is told from success.
        // Queue the message expected from a refusal before calling this.
        f.bbSaveClick();
        return !f.editing();
    }
    int isMR(int makeID)
    {
        // production() leaves isMR unset, so NULL counts as not taken.
        return conn().scalar(QStringLiteral("SELECT COALESCE(isMR, 0) FROM Make_Item WHERE ID = :i"), { { QStringLiteral("i"), makeID } }).toInt();
    }
    QString bomOf(int makeID)
    {
        return conn().scalar(QStringLiteral("SELECT BOM_ListNO FROM Make_Item WHERE ID = :i"), { { QStringLiteral("i"), makeID } }).toString();
    }
    int count(const QString& sql) { return conn().scalar(sql).toInt(); }

    // A line of an audited requirement bill (one bill per listNO); returns its ID.
    qint64 requirementLine(const QString& listNO, int goodsNO, double qty, const QString& saleOrder,
                           const QString& productNO = QStringLiteral("A100"), double pairs = 10, const Sizes& sizes = {})
    {
        // The master row is added on the first use of a list number; later calls with the same
        // number add lines to that bill.
        if (count(QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Master WHERE ListNO = '%1'").arg(listNO)) == 0)
            conn().exec(QStringLiteral("INSERT INTO MaterielRequirement_Master (ListNO, BillNO, BillType, State, Create_Date)"
                                       " VALUES (:l, :l, '订单物料需求', 1, :d)"),
                        { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), QDateTime(QDate(2024, 3, 19), QTime(9, 0)) } });
        QString cols, vals;
        db::Params p = { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), goodsNO }, { QStringLiteral("q"), qty },
                         { QStringLiteral("s"), saleOrder }, { QStringLiteral("p"), productNO }, { QStringLiteral("n"), pairs } };
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
            cols += QLatin1Char(',') + it.key();
            vals += QStringLiteral(",:") + it.key();
            p.insert(it.key(), it.value());
        }
        // P_Qty holds the pairs and Qty the material needed. Supplier 1 is fixed here; a test that
        // needs another one updates the row afterwards.
        conn().exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, P_Qty, Price,"
                                   " SaleOrder, ProductNO, ProviderNO, ProviderName, Part, UseDept%1)"
                                   " SELECT :l, GoodsNO, GoodsNO_BM, GoodsName, 'M', :q, :n, CostPrice, :s, :p, 1, '供应商甲', '鞋面', '裁断'%2"
                                   " FROM Goods WHERE GoodsNO = :g")
                        .arg(cols, vals),
                    p);
        return conn().scalar(QStringLiteral("SELECT MAX(ID) FROM MaterielRequirement_Item")).toLongLong();
    }
    // A purchase order or issue plan window with a new bill.
    template <class Form>
    std::unique_ptr<Form> newPlanning()
    {
        auto f = std::make_unique<Form>(dm());
        f->open();
        f->bbAddListClick();
        return f;
    }
    // The requirement-line picker of the window's kind, the lines ticked, handed to the form.
    template <class Form>
    void pickLines(Form& f, const QList<qint64>& ids, bool issuePlan = false)
    {
        // The flag must suit the form: false for a purchase order, true for an issue plan. Ids the
        // picker does not offer are passed over silently, so check the form's line count after the
        // pick.
        materials::TfrmGetRequirementLines picker(dm(), issuePlan);
        picker.FormShow();
        picker.bbFindExecute();
        db::Dataset& ds = picker.AdoGetData;
        for (int row = 1; row <= ds.recordCount(); ++row) {
            ds.setRecNo(row);
            if (ids.contains(ds.value(QStringLiteral("ID")).toLongLong()))
                picker.DBGridEh1DblClick();
        }
        f.TakePick(ds);
    }
    // The ids the requirement-line picker of a kind offers.
    QList<qint64> offered(bool issuePlan)
    {
        materials::TfrmGetRequirementLines picker(dm(), issuePlan);
        picker.FormShow();
        picker.bbFindExecute();
        QList<qint64> ids;
        // valueAt counts rows from 0, unlike setRecNo above, and names the row itself, so no
        // cursor has to be moved.
        for (int row = 0; row < picker.AdoGetData.recordCount(); ++row)
            ids << picker.AdoGetData.valueAt(row, QStringLiteral("ID")).toLongLong();
        return ids;
    }
};

} // namespace plantest
