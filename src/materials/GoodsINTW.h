#pragma once
// TfrmGoodsINTW "托外入库管理" (1007, GoodsIN_Master kind 2, "TW"): the
// material an outside processor made from issued material, received into a
// material depot. Each line names the issue it answers (outListNO); its
// sub-lines (GoodsINTW_Detail, page "耗用原料明细") say which issue lines'
// material was consumed and how much (outID, Qty). Lines come from the
// picker TfrmGetData6 (Ctrl+O): one line per issue and result material,
// with sub-lines for every issue line not yet consumed. 托外余数 of a
// sub-line is what the other receipts left of its issue line; a
// consumption typed above it is cut to it, and the save refuses one that
// what is stored then no longer covers. The audit (under the
// stock-taking lock, as is the un-audit) sets FactPrice := Price. What
// comes back is received by size: a pick that brings sizes ticks 尺码, and
// a bill whose stored lines carry sizes shows them on screen and on paper.
//
// TfrmGetData6 "选取托外出库单": per audited issue and result material, the
// quantity expected back (Qty), received so far by receipts in any state
// (AQty) and still to come (SQty, also per size), offered while issued
// material of it is not fully consumed. No rows until 查询. Only the tick,
// SQty and its sizes are typed into.

#include "framework/Base3.h"
#include "framework/GetBase1.h"

#include <QHash>
#include <QPair>

namespace materials {

class TfrmGetData6 : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetData6(core::TDM& dm, QObject* parent = nullptr);
    void FormShow() override;
    void bbFindExecute() override;
    QString BuildQuery();
};

class TfrmGoodsINTW : public framework::TfrmBase3 {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1007;
    explicit TfrmGoodsINTW(core::TDM& dm, QObject* parent = nullptr);

    void open();
    QString OnlyListNO;   // set before the first show: the list holds this one bill

    QList<QPair<QString, QString>> Depots, SizeTypes;
    QStringList PayTypes;

    // An issue line as its sub-lines show it.
    struct OutLine {
        QString code, name, unit;
        double price = 0;
        double left = 0;   // issued - consumed by other receipts (托外余数)
    };
    QHash<qint64, OutLine> OutLines;

    QList<framework::ToolItem> toolItems() const override;
    void FormShow() override;
    void FormActivate() override;
    void AdoMasterAfterOpen() override;
    void AdoItemAfterOpen() override;
    void LoadBillDetail() override;
    // What comes back is received by size: a bill whose stored lines carry
    // sizes shows them, 尺码 ticked or not (a pick that brings sizes ticks it).
    bool billUsesSizes() const override;
    void bbAddListClick() override;
    void bbSaveClick() override;
    void bbCheckupClick() override;
    void bbReCheckupClick() override;
    void bbAlldelClick() override;
    void bbRefreshClick() override;

    // "选取托外出库单..." (Ctrl+O).
    virtual void bbSelectExecute();
    virtual void ProviderButtonClick();
    // Appends the sub-lines of receipt line detailNO for the issue lines
    // (ID, unconsumed quantity) of rows.
    void AppendConsumedLines(int detailNO, const QList<QPair<qint64, double>>& issueLines);

protected:
    // The base's writes, then, in the same transaction: an issue line this
    // save uses more of is refused when all receipts together use more of
    // it than it issues (another workstation lowered it, or another receipt
    // used it, since the pick).
    void writeBill() override;
    // Only an audited outside issue gives material to a receipt: a line
    // this save adds or points at another issue, and a used-up row it adds,
    // points at another issue line or raises, is refused while its issue is
    // not audited (un-audited since the pick). Inside the save's transaction,
    // after the issue lines' save lock. A row stored before keeps saving.
    QString takeOpenQuantities() override;

private:
    void buildHeader();
    QString listTail() const;
    void loadOutLines(const QList<qint64>& extraIds);
    bool lockAllows(bool audit);
    bool checkBill();
    void takeProvider(int number, const QString& name);
    void quietly(const std::function<void()>& step);
    db::Dataset m_depotLookup;
    QList<qint64> m_pickedIds;
    bool m_quiet = false;
    // Whether the stored lines of the bill m_sizesOf carry sizes, read once
    // per bill shown (again after each load of its lines).
    mutable QString m_sizesOf;
    mutable bool m_storedSizes = false;
};

} // namespace materials
