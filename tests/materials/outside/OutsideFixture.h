#pragma once
// The material ledger of the document tests, with the rights of the
// stock-taking and outside-processing windows and helpers that write their
// documents as the user would.

#include "../documents/DocumentFixture.h"

#include "materials/GoodsCheck.h"
#include "materials/GoodsINTW.h"
#include "materials/GoodsOutTW.h"
#include "materials/GoodsTW.h"

namespace outsidetest {

using namespace doctest;

struct Outside : Docs {
    explicit Outside(bool sizes = false) : Docs(sizes)
    {
        for (int m : { 1006, 1007, 1009, 1016, 1017 })
            testsupport::grantModuleRights(l.conn(), l.dm().CurrentUserId, m, QStringLiteral("11111111111"));
        l.goods(3, QStringLiteral("M003"), QStringLiteral("成品鞋面"), 5.0);
    }

    bool saved(framework::TfrmBase2& f)
    {
        f.bbSaveClick();
        return !f.editing();
    }
    void audit(framework::TfrmBase2& f)
    {
        prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
        f.bbCheckupClick();
    }
    void unaudit(framework::TfrmBase2& f)
    {
        prompter().expectMessage(QStringLiteral("真的要反审"), core::Ok);
        f.bbReCheckupClick();
    }
    int state(const QString& table, const QString& listNO)
    {
        return conn().scalar(QStringLiteral("SELECT State FROM %1 WHERE ListNO = :l").arg(table), { { QStringLiteral("l"), listNO } }).toInt();
    }

    // A counted line typed by material number.
    static void countLine(materials::TfrmGoodsCheck& f, int goodsNO, const QVariant& counted, const Sizes& sizes = {})
    {
        db::Dataset& i = f.AdoItem;
        i.append();
        i.setValue(QStringLiteral("GoodsNO"), goodsNO);
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            i.setValue(it.key(), it.value());
        if (counted.isValid())   // else the sizes make it
            i.setValue(QStringLiteral("FactQty"), counted);
        i.post();
    }

    // A saved stock-taking of depot A on date with the lines (material, counted).
    std::unique_ptr<materials::TfrmGoodsCheck> stockTaking(const QDate& date, const QList<QPair<int, double>>& lines)
    {
        auto f = newBill<materials::TfrmGoodsCheck>(date);
        for (const auto& l : lines)
            countLine(*f, l.first, l.second);
        EXPECT_TRUE(saved(*f));
        return f;
    }

    // An outside issue line: issued material, quantity, price, result material,
    // quantity back (and its sizes, which add up to it).
    struct IssueLine {
        int goodsNO;
        double qty;
        double price;
        int result;
        double back;
        Sizes backSizes = {};
    };
    // A saved (and, when asked, audited) outside issue from depot A; returns its ListNO.
    QString outsideIssue(const QDate& date, const QList<IssueLine>& lines, bool audited = true)
    {
        auto f = newBill<materials::TfrmGoodsOutTW>(date);
        for (const IssueLine& x : lines) {
            if (!x.backSizes.isEmpty())
                f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
            db::Dataset& i = f->AdoItem;
            i.append();
            i.setValue(QStringLiteral("GoodsNO"), x.goodsNO);
            i.setValue(QStringLiteral("Qty"), x.qty);
            i.setValue(QStringLiteral("Price"), x.price);
            i.setValue(QStringLiteral("GoodsNO1"), x.result);
            for (auto it = x.backSizes.cbegin(); it != x.backSizes.cend(); ++it)
                i.setValue(it.key(), it.value());
            i.setValue(QStringLiteral("Qty1"), x.back);
            i.post();
        }
        EXPECT_TRUE(saved(*f));
        if (audited)
            audit(*f);
        return f->AdoMaster.asString(QStringLiteral("ListNO"));
    }
};

} // namespace outsidetest
