#pragma once
// The material ledger of the document tests with sizes (S38, S39), a
// customer 7 客户乙 and the rights of the return, sale and transfer windows
// and their line queries.

#include "materials/documents/DocumentFixture.h"
#include "materials/GoodsMove.h"
#include "materials/GoodsReIN.h"
#include "materials/GoodsSale.h"

namespace returnstest {

using namespace doctest;

struct Returns : ::testing::Test, Docs {
    Returns() : Docs(true)
    {
        for (int m : { 1002, 1008, 1010, 1012, 1018 })
            testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, m, QStringLiteral("11111111111"));
        conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (7, '客户乙', 'KHY', 0)"));
    }
    static bool saved(framework::TfrmBase2& f)
    {
        f.bbSaveClick();
        return !f.editing();
    }
    // A sale to 客户乙 in depot A.
    std::unique_ptr<materials::TfrmGoodsSale> newSale(const QDate& date = QDate(2024, 3, 20))
    {
        auto f = newBill<materials::TfrmGoodsSale>(date);
        f->AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("客户乙"));
        return f;
    }
    // A transfer from one depot to another.
    std::unique_ptr<materials::TfrmGoodsMove> newTransfer(const QString& from, const QString& to,
                                                          const QDate& date = QDate(2024, 3, 20))
    {
        auto f = std::make_unique<materials::TfrmGoodsMove>(l.dm());
        f->open();
        f->bbAddListClick();
        f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(date));
        f->AdoMaster.setValue(QStringLiteral("FromDepotNO"), from);
        f->AdoMaster.setValue(QStringLiteral("ToDepotNO"), to);
        return f;
    }
    // Depot stock of a material (all movements, audited or not): quantity or one size.
    double stock(const QString& depot, int goodsNO = 1, const QString& field = QStringLiteral("Qty"))
    {
        return conn()
            .scalar(QStringLiteral("SELECT SUM(Sign * %1) FROM V_GoodsStockMX WHERE GoodsNO = :g AND DepotNO = :d").arg(field),
                    { { QStringLiteral("g"), goodsNO }, { QStringLiteral("d"), depot } })
            .toDouble();
    }
    // The charges of a bill: GIN_ID -> Qty.
    QMap<qint64, double> charges(const QString& listNO)
    {
        QMap<qint64, double> out;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT GIN_ID, Qty FROM GoodsOutAll_Detail WHERE ListNO = :l"),
                                                { { QStringLiteral("l"), listNO } }))
            out[materials::ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong()] += materials::ColumnValue(r, QStringLiteral("Qty")).toDouble();
        return out;
    }
    static QString listNO(const framework::TfrmBase2& f) { return f.AdoMaster.asString(QStringLiteral("ListNO")); }
};

} // namespace returnstest
