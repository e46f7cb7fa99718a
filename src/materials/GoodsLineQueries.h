#pragma once
// The line queries of the material documents, one builder for all: the
// lines (quantity not 0) of one document kind over a date span with their
// document, depot, material and category, filtered by state, depot,
// category and texts (taken literally); footers sum quantity and amount.
// They open with columns and no rows; 查询 fetches. A double-click opens a
// new window of the document on that one bill.
//
//   TfrmGoodsINItem        "物料入库明细" (1011): receipts (kind 1)
//   TfrmGoodsReOutItem     "车间退料明细" (1014): workshop returns (kind 5)
//   TfrmGoodsMachiningItem "外加工明细"   (1015): outside machining (kind 6)
//   TfrmGoodsOutItem       "领料出库明细" (1013): issues (kind 4)
//   TfrmGoodsReINItem      "厂商退货明细" (1012): returns to suppliers (kind 3)
//   TfrmGoodsSaleItem      "物料销售明细" (1018): material sales (kind 7; the
//                          customer filtered by the name in the bill, no
//                          order and product filters)
//
// The empty depot entry lists the depots the user may use.

#include "framework/FBase1.h"

namespace materials {

class TfrmGoodsLineQuery : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    enum class Kind { Receipt, WorkshopReturn, Machining, Issue, Return, Sale };

    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* PartyFilter = "edParty";       // supplier, firm or department
    static constexpr const char* CodeFilter = "edCode";
    static constexpr const char* NameFilter = "edName";
    static constexpr const char* OrderFilter = "edOrder";
    static constexpr const char* ProductFilter = "edProduct";
    static constexpr const char* MemoFilter = "edMemo";
    static constexpr const char* StateBox = "cbState";
    static constexpr const char* TypeBox = "cbType";
    static constexpr const char* DepotBox = "cbDepot";
    static constexpr const char* ProcessingFilter = "edProcessing";

    void open();
    QString BuildQuery();
    // The document window a double-click opens.
    QString DocumentClass() const { return m_documentClass; }

    void FormShow() override;
    void bbFindClick() override;
    void AdoItemAfterOpen() override;
    void DBGrid1DblClick() override;

protected:
    TfrmGoodsLineQuery(core::TDM& dm, Kind kind, const QString& caption, int moduleNo, const QString& documentClass,
                       QObject* parent);

private:
    Kind m_kind;
    QString m_documentClass;
};

class TfrmGoodsINItem : public TfrmGoodsLineQuery {
    Q_OBJECT
public:
    explicit TfrmGoodsINItem(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmGoodsReOutItem : public TfrmGoodsLineQuery {
    Q_OBJECT
public:
    explicit TfrmGoodsReOutItem(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmGoodsMachiningItem : public TfrmGoodsLineQuery {
    Q_OBJECT
public:
    explicit TfrmGoodsMachiningItem(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmGoodsOutItem : public TfrmGoodsLineQuery {
    Q_OBJECT
public:
    explicit TfrmGoodsOutItem(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmGoodsReINItem : public TfrmGoodsLineQuery {
    Q_OBJECT
public:
    explicit TfrmGoodsReINItem(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmGoodsSaleItem : public TfrmGoodsLineQuery {
    Q_OBJECT
public:
    explicit TfrmGoodsSaleItem(core::TDM& dm, QObject* parent = nullptr);
};

} // namespace materials
