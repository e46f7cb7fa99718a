#pragma once
// TfrmGoodsOutTW "托外出库管理" (1006, GoodsOutTW_Master, "T"): material sent
// from a material depot to an outside processor (a supplier) to be worked
// into another material. Each line holds the material issued (Qty, at its
// price) and the material expected back (GoodsNO1, Qty1; the sizes total
// into Qty1). The save is the outgoing save: every line is charged to the
// depot's batches and weighed against the depot's stock by its Qty alone.
// Its sizes describe what comes back, never the material sent out: they are
// neither charged nor weighed, nor counted as that material's stock; a
// material kept by sizes keeps its sizes in stock as an issue without sizes
// leaves them.
// Lines are typed or picked from the depot's stock (bbGetHZ) or single
// batches (bbGetMX, with isGetGInID). The list shows the bills of the
// user's depots; deleting a bill deletes its charges. A line an outside
// receipt used up (GoodsINTW_Detail.outID) is not deleted, nor its bill,
// nor its material changed or its Qty lowered below what was used of it:
// refused as the clerk deletes it and again inside the save or delete.

#include "materials/OutgoingBill.h"

namespace materials {

class TfrmGoodsOutTW : public TfrmOutgoingBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1006;
    explicit TfrmGoodsOutTW(core::TDM& dm, QObject* parent = nullptr);

    void open();

    QList<framework::ToolItem> toolItems() const override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;

    // The button of 加工厂商: the supplier finder.
    virtual void ProviderButtonClick();

protected:
    bool CheckBill() override;
    QString StockRefusal() const override;

private:
    // Inside the save or the delete, under the lock of the issue lines: the
    // refusal for the lines ids (deleted, or changed in the window) while
    // an outside receipt uses them; empty when none is.
    QString usedLineRefusal(const QList<qint64>& ids, bool deleted);
    void buildHeader();
    void findProvider();
    void takeProvider(int number, const QString& name);
    void lookupResultMaterial(const QString& field);
};

} // namespace materials
