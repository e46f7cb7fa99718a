#pragma once
// TfrmGetData7 "选取定额单": material quotas - requirement lines that a
// purchase order links (StockPlanning_Detail.MRID), not closed (MRClose),
// with more than 0.00001 left after every issue recorded in GoodsOut_Detail;
// one row per material, order number and product number (SQty and sizes:
// what is still to issue). ExcludeIDs (requirement lines taken by the
// caller's unsaved lines) are left out. No rows until 查询; filter texts are
// matched literally. Only the tick, SQty and its sizes are typed into.
//
// GroupLineIds gives, for a ticked row, the requirement lines it stands for
// (lowest id first); an empty order or product number also matches NULL.

#include "framework/GetBase1.h"

namespace materials {

class TfrmGetData7 : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetData7(core::TDM& dm, QObject* parent = nullptr);
    QString ExcludeIDs;
    void FormShow() override;
    void bbFindExecute() override;
    QString BuildQuery();
    // The open requirement lines of the group of the current row of AdoGetData,
    // leaving out what documents other than listNO issued.
    QList<qint64> GroupLineIds(const QString& listNO);

private:
    // The conditions of the last search (filters and exclusions), bound values.
    QString m_condition;
};

// The open quantity of a requirement line expression: its Qty less what
// documents other than listNO issued against it (alias c, see QuotaSource).
QString QuotaOpenSql(core::TDM& dm, const QString& listNO, bool perSize);

} // namespace materials
