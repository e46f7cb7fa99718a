#pragma once
// TfrmGoodsOut "领料出库管理" (1003, GoodsOut_Master kind 4, "CK"): material
// handed from a material depot to a workshop. Lines are typed (a typed
// material proposes the depot's whole stock), picked from stock totals
// (bbGetHZ, Ctrl+H) or single batches (bbGetMX, Ctrl+M, with isGetGInID).
// The save is the outgoing save (stock test under the depot lock, batch
// charges); lines naming a requirement line (spID) are written to
// GoodsOut_Detail in the same transaction. The depot is fixed while the
// bill has lines; a new bill starts with the depot of the last one saved.
// Quota lines (bbSelect, with isUseGoodsRation) are spread over the
// requirement lines they stand for in GoodsOut_Detail at save.
// Ctrl+G copies the first selected 指令单号/货号/备注 cell down the range.

#include "materials/OutgoingBill.h"

#include <QMap>

namespace materials {

class TfrmGoodsOut : public TfrmOutgoingBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1003;
    explicit TfrmGoodsOut(core::TDM& dm, QObject* parent = nullptr);

    void open();

    QList<framework::ToolItem> toolItems() const override;
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbAddListClick() override;
    void bbSaveClick() override;
    void bbAlldelClick() override;

    // "选取定额单..." (Ctrl+O, with isUseGoodsRation): quota groups.
    virtual void bbSelectExecute();
    // Ctrl+G over the rows between selStart and selEnd (1-based, either order)
    // in the current column field.
    virtual void bbTheSameExecute();
    void setSelection(int first, int last, const QString& field)
    {
        m_selFirst = first;
        m_selLast = last;
        m_selField = field;
    }

    QStringList Departments, Receivers;
    // The quota rows of the last save: each line with a requirement-line
    // selection (WhereSQL " WHERE a.ID IN (...)") spread over those lines,
    // lowest id first, the excess to the highest; what earlier lines of the
    // save took is not offered again. Runs inside the save's transaction and
    // first takes the save lock of every requirement line it spreads over,
    // so a second issue over them (from any depot) reads what this one took.
    struct QuotaRow {
        int detailNO1;
        qint64 spID;
        double qty;
        QMap<QString, double> sizes;
    };
    QList<QuotaRow> QuotaRows;
    void AllocateQuotaLines();
    // The requirement-line ids of a WhereSQL; empty for anything but
    // " WHERE a.ID IN (<integers>)".
    static QList<qint64> QuotaLineIds(const QString& whereSQL);
    // Each line's MakeID: the production line its requirement lines (its
    // quota selection, or its one spID) all belong to; empty when they
    // belong to several or to none. The production cost analysis costs the
    // line to it.
    void SetLineProductionLines();

protected:
    bool CheckBill() override;
    QString StockRefusal() const override;
    void writeBill() override;
    QString defaultDepot() const override;
    void AllocateLinkRows() override { AllocateQuotaLines(); }
    // A quota line keeps the material of its requirement lines (and a
    // batch line its batch's, as in every outgoing bill).
    QList<framework::SourceModel> pickedMaterials() const override;
    // The quota rows besides: the requirement line and the line's number.
    QStringList lineBasis() const override
    {
        return TfrmOutgoingBill::lineBasis() << QStringLiteral("spID") << QStringLiteral("DetailNO1");
    }

private:
    void buildHeader();
    QString m_lastDepot;
    int m_selFirst = 0;
    int m_selLast = 0;
    QString m_selField;
};

} // namespace materials
