// A line picked from a purchase line (a receipt, a return to the supplier)
// or from requirement lines (an issue) keeps their material: typed over at
// the cell it goes back with a word, put into the row another way the save
// refuses it and writes nothing; a typed line takes any material.

#include "DocumentFixture.h"

#include "materials/GoodsReIN.h"

using namespace doctest;

namespace {

struct Picks : Docs {
    Picks() { testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, 1002, QStringLiteral("11111111111")); }

    static bool saved(framework::TfrmBase2& f)
    {
        f.bbSaveClick();
        return !f.editing();
    }
    // Material 1 as the picker leaves it on a new line, with the link.
    static void appendPicked(framework::TfrmBase2& f, const QList<QPair<QString, QVariant>>& link)
    {
        db::Dataset& i = f.AdoItem;
        i.append();
        QList<QPair<QString, QVariant>> values = link;
        values << qMakePair(QStringLiteral("ListNO"), f.AdoMaster.value(QStringLiteral("ListNO")))
               << qMakePair(QStringLiteral("GoodsNO"), QVariant(1)) << qMakePair(QStringLiteral("GoodsNO_BM"), QVariant(QStringLiteral("M001")))
               << qMakePair(QStringLiteral("GoodsName"), QVariant(QStringLiteral("牛皮")))
               << qMakePair(QStringLiteral("Unit"), QVariant(QStringLiteral("M"))) << qMakePair(QStringLiteral("Price"), QVariant(5.0))
               << qMakePair(QStringLiteral("Qty"), QVariant(3.0));
        QList<QPair<int, QVariant>> byIndex;
        for (const auto& v : values)
            byIndex << qMakePair(i.fieldIndex(v.first), v.second);
        i.setValuesQuietly(byIndex);
        i.post();
    }
    // Material goodsNO put into the current line past its cells.
    static void force(framework::TfrmBase2& f, int goodsNO, const QString& code, const QString& name)
    {
        db::Dataset& i = f.AdoItem;
        i.edit();
        i.setValuesQuietly({ { i.fieldIndex(QStringLiteral("GoodsNO")), goodsNO },
                             { i.fieldIndex(QStringLiteral("GoodsNO_BM")), code },
                             { i.fieldIndex(QStringLiteral("GoodsName")), name } });
        i.post();
    }
};

} // namespace

TEST(PickedMaterial, APickedLineKeepsItsSourcesMaterialAtTheCellAndAtTheSave)
{
    enum class Kind { Receipt, Return, Issue };
    struct Window {
        Kind kind;
        const char* name;
        const char* source;   // the source as the messages name it
        const char* table;    // the lines' table
    };
    const Window windows[] = {
        { Kind::Receipt, "物料入库管理", "采购订单", "GoodsIN_Item" },
        { Kind::Return, "厂商退货管理", "采购入库", "GoodsOut_Item" },
        { Kind::Issue, "领料出库管理", "定额单", "GoodsOut_Item" },
    };
    struct Typed {
        const char* field;
        QVariant value;
    };
    const QList<Typed> typedOver { { "GoodsNO_BM", QStringLiteral("M002") }, { "GoodsName", QStringLiteral("布料") }, { "GoodsNO", 2 } };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        Picks t;
        t.l.receipt(QStringLiteral("R0"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 }, { 2, 100, {}, 3.0 } });
        const qint64 sp = t.purchaseLine(10, 5, false, false);
        std::unique_ptr<framework::TfrmBase2> f;
        QList<QPair<QString, QVariant>> link;
        if (w.kind == Kind::Receipt) {
            f = t.newBill<materials::TfrmGoodsIN>();
            link << qMakePair(QStringLiteral("spID"), QVariant(sp));
        } else if (w.kind == Kind::Return) {
            f = t.newBill<materials::TfrmGoodsReIN>();
            link << qMakePair(QStringLiteral("spID"), QVariant(sp)) << qMakePair(QStringLiteral("StockQty"), QVariant(3.0));
        } else {
            f = t.newBill<materials::TfrmGoodsOut>();
            QStringList ids;
            for (double qty : { 2.0, 4.0 }) {
                t.conn().exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, Qty, SaleOrder, ProductNO)"
                                             " VALUES ('MR1', 1, :q, 'SO1', 'P100')"),
                              { { QStringLiteral("q"), qty } });
                const qint64 id = t.conn().scalar(QStringLiteral("SELECT MAX(ID) FROM MaterielRequirement_Item")).toLongLong();
                t.conn().exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, DetailNO, MRID) VALUES ('P1', 1, :m)"),
                              { { QStringLiteral("m"), id } });
                ids << QString::number(id);
            }
            link << qMakePair(QStringLiteral("WhereSQL"), QVariant(QStringLiteral(" WHERE a.ID IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')')));
        }
        db::Dataset& i = f->AdoItem;
        const QString source = QString::fromUtf8(w.source);
        const QString table = QString::fromUtf8(w.table);
        const QString word = QStringLiteral("选取的%1明细行不能修改[物料]！").arg(source);
        const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));
        // The bill's stored lines (of material goodsNO; 0: all).
        auto stored = [&](int goodsNO) {
            return t.conn()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = :l AND (:g = 0 OR GoodsNO = :g)").arg(table),
                        { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), goodsNO } })
                .toInt();
        };
        auto expectMaterial1 = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(i.asInt(QStringLiteral("GoodsNO")), 1);
            EXPECT_EQ(i.asString(QStringLiteral("GoodsNO_BM")), QStringLiteral("M001"));
            EXPECT_EQ(i.asString(QStringLiteral("GoodsName")), QStringLiteral("牛皮"));
            EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Price")), 5);
        };

        // At the cell, a new picked line: each material cell typed over goes back.
        Picks::appendPicked(*f, link);
        for (const Typed& c : typedOver) {
            SCOPED_TRACE(c.field);
            t.prompter().expectMessage(word);
            i.edit();
            i.setValue(QLatin1String(c.field), c.value);
            i.post();
            expectMaterial1("typed over");
        }
        // The material picker of the code column is not opened for it.
        t.prompter().expectMessage(word);
        i.edit();
        dynamic_cast<materials::TfrmMaterialBill&>(*f).GoodsButtonClick();
        i.post();
        expectMaterial1("the ellipsis");

        // Past the cell: the save refuses, naming both, writes nothing and keeps the edits.
        Picks::force(*f, 2, QStringLiteral("M002"), QStringLiteral("布料"));
        t.prompter().expectMessage(QStringLiteral("选取的%1明细行不能修改[物料]：“M002”应为“M001”，请改回后再保存！").arg(source));
        EXPECT_FALSE(Picks::saved(*f));
        EXPECT_EQ(stored(0), 0);
        EXPECT_EQ(i.asInt(QStringLiteral("GoodsNO")), 2);

        // Put back, with a typed line of another material beside it, it saves.
        Picks::force(*f, 1, QStringLiteral("M001"), QStringLiteral("牛皮"));
        i.append();
        i.setValue(QStringLiteral("ListNO"), f->AdoMaster.value(QStringLiteral("ListNO")));
        i.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M002"));
        EXPECT_EQ(i.asInt(QStringLiteral("GoodsNO")), 2);
        EXPECT_EQ(i.asString(QStringLiteral("GoodsName")), QStringLiteral("布料"));
        i.setValue(QStringLiteral("Qty"), 1.0);
        i.post();
        ASSERT_TRUE(Picks::saved(*f));
        EXPECT_EQ(stored(1), 1);
        EXPECT_EQ(stored(2), 1);

        // The stored picked line, edited again, keeps its material as read;
        // the typed one still takes another.
        f->bbEditClick();
        ASSERT_TRUE(i.locate(QStringLiteral("GoodsNO"), 1));
        t.prompter().expectMessage(word);
        i.edit();
        i.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M002"));
        i.post();
        expectMaterial1("stored, typed over");
        ASSERT_TRUE(i.locate(QStringLiteral("GoodsNO"), 2));
        i.edit();
        i.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M001"));
        EXPECT_EQ(i.asInt(QStringLiteral("GoodsNO")), 1);
        i.setValue(QStringLiteral("Qty"), 1.0);
        i.post();
        EXPECT_TRUE(Picks::saved(*f));
        EXPECT_EQ(stored(1), 2);
        EXPECT_EQ(t.prompter().pending(), 0);
    }
}
