#pragma once
// The finished-product receipts, one bill implementation behind two windows
// on the same tables (ProductWGIn_Master / _Item / _Detail):
//
//   TfrmProductIn    产品入库单     module 810, type "A": lines from audited
//                                   production-order lines (TfrmGetData11)
//   TfrmProductInWG  产品采购入库单 module 911, type "B": lines from audited
//                                   purchase-plan lines (TfrmGetData1), with
//                                   supplier and settlement mode
//
// Both number "R" + yymmdd + "-001" from one series. A line keeps its source
// line (MakeWGID) - summed per source line that is what has been received -
// and, when the source was tied to one order line, that order line
// (ProductID); a source line that was a total keeps the ids of its order
// lines in WhereSQL. Every save rebuilds the receipt's ProductWGIn_Detail:
// one row per line of one order line with its whole quantity, and the totals
// spread over what their order lines still await (ordered less received by
// other receipts). Summed per order line these rows are what has reached the
// warehouse.

#include "framework/Base2.h"

#include <functional>

namespace production {

class TfrmGetReceiptSource;

struct ProductInKind {
    int moduleNo = 0;
    QString caption;
    QString billType;     // ProductWGIn_Master.BillType
    bool bought = false;  // supplier, settlement mode, cost prices
    QString picker;       // class name of the source-line picker
    QString pickCaption;  // the pick action's caption
};

class TfrmProductInBill : public framework::TfrmBase2 {
    Q_OBJECT
public:
    TfrmProductInBill(core::TDM& dm, const ProductInKind& kind, QObject* parent = nullptr);
    ~TfrmProductInBill() override;

    const ProductInKind& kind() const { return m_kind; }

    // Creation, first show and activation, as the main window runs them.
    void open();
    // Shows only the receipt of this ListNO (a line query's double-click); set before open().
    QString OnlyListNO;

    // The allocation rows a save collects for the total lines.
    db::Dataset ADODetail;
    // The finished-goods depots (code, name), size types and settlement modes offered.
    QList<QPair<QString, QString>> Depots;
    QList<QPair<QString, QString>> SizeTypes;
    QStringList PayTypes;
    // Sources of the bill list's depot and size-type names.
    db::Dataset ADODepot;
    db::Dataset ADOSizeDefine;

    QList<framework::ToolItem> toolItems() const override;

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbAddListClick() override;
    void Add_2Click() override;
    void lineCopied() override;
    QList<framework::SourceModel> keptSourceModels() const override;
    void bbSaveClick() override;
    void bbAlldelClick() override;
    void bbRefreshClick() override;

    // Ctrl+O: lines from the source lines still to be received.
    virtual void bbGetExecute();
    virtual void ProviderButtonClick();

    // The picker a pick uses; the caller may preset it (tests).
    std::function<void(TfrmGetReceiptSource&)> beforePick;

private:
    void buildHeader();
    void wireFields();
    void appendPicked(db::Dataset& picked);
    bool checkLines();
    void allocate();
    QString takeOpenQuantities() override;

    ProductInKind m_kind;
    QStringList m_pickLists[5];
    bool m_quiet = false;
};

class TfrmProductIn : public TfrmProductInBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 810;
    explicit TfrmProductIn(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmProductInWG : public TfrmProductInBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 911;
    explicit TfrmProductInWG(core::TDM& dm, QObject* parent = nullptr);
};

// The candidate order lines of a receipt's total line at save: ordered, less
// received by the other receipts of both kinds, less what this save already
// took (usedTable under listNO), above 0, lowest first.
QString ReceiptCandidateSql(core::TDM& dm, const QString& where, const QString& usedTable, const QString& listNO);

// The order-line condition a receipt line takes over from its source line:
// the source's id list as it stands; for a source that kept only its picking
// condition (no order line was open when it was picked), the order lines its
// own allocation rows name; empty when there are none. Stored text other than
// the id list never reaches a receipt's SQL.
QString ReceiptLineCondition(core::TDM& dm, const QString& sourceWhere, qint64 sourceLineId);

} // namespace production
