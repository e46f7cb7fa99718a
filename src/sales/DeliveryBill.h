#pragma once
// TfrmDeliveryBill: what the delivery note (TfrmSale) and the direct delivery
// note (TfrmSaleCK) share on Sale_Master: the header's lists, the sale type a
// workstation may be bound to (Setting.INI, USER SETTING, SaleType: its bill
// list, bill-number series and uniqueness are that type's) and the defaults
// of a new note.

#include "framework/Base2.h"

#include <QStringList>

namespace sales {

class TfrmDeliveryBill : public framework::TfrmBase2 {
    Q_OBJECT
public:
    // The sale type this workstation is bound to; empty: all.
    QString WorkstationSaleType;
    // Lists offered on the header.
    QStringList SaleTypes, PayTypes, Shippers;
    QList<QPair<QString, QString>> SizeTypes, Depots;
    // The layouts of the print menu (file names without extension).
    QStringList ReportMenu;

    // A new note: sale type, bill number, payment, sizes and depot.
    void bbAddListClick() override;
    void Add_2Click() override;

protected:
    TfrmDeliveryBill(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent);
    // Loads the header's lists and the product lists of the line columns.
    void loadLists();
    // Reads the workstation's sale type; the bill list's tail under it.
    QString readWorkstationSaleType();
    // The bill list's tail: the sale-type condition, then the order.
    QString listTail() const;
    // "AND SaleType='...' " of the workstation's sale type; empty without one.
    QString saleTypeCondition() const;
    // A line of a sample delivery (SaleType 样品) is a source of 产量录入:
    // an output line picked from it keeps its id (ProductID, Make_ListNO
    // 样品). Inside the save's and the delete's transaction, under the lock
    // that output's save takes on the delivery lines, a line such output
    // took from is not deleted, nor lowered (quantity or a size) below what
    // it took. For the notes stored in Sale_Item.
    void guardSampleOutput();
    // What a kind of note sets on a new header beyond the shared defaults.
    virtual void newBillDefaults() {}
    virtual void applySizeColumns() = 0;

    bool m_inFieldChange = false;
    // Pick lists of the line columns Type, Spec, Materials, CaiJiao, Unit.
    QStringList m_pickLists[5];

private:
    // The guard's refusal for lines ids (deleted, else changed); empty
    // when no output is left short.
    QString sampleOutputRefusal(const QList<qint64>& ids, bool deleted);
};

} // namespace sales
