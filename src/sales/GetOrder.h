#pragma once
// TfrmGetOrder (选取订单未发明细): the order lines that still have something
// to deliver - ordered, less cancelled, less delivered on delivery notes
// (less the outside-work balance with isUseMakeTWOut) - with what was put
// into production shown beside. Lines closed for delivery are never listed.
//
// The caller sets ExcludeKeys (order-line ids its unsaved lines hold), runs
// the picker through the prompter and takes the ticked rows (IsGet = 1):
// ProductID, the order's BillNO, customer and place, the product columns,
// the open quantity SQty and the open quantity of each size.

#include "framework/GetBase1.h"
#include "sales/OrderOpenQty.h"

namespace sales {

class TfrmGetOrder : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetOrder(core::TDM& dm, QObject* parent = nullptr);

    static constexpr const char* DateBox = "cbDate";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* TypeFilter = "cbType";

    // Order-line ids to leave out, comma-separated (only whole numbers count).
    QString ExcludeKeys;
    // Which delivery book counts as delivered (stock-out notes pick over their own).
    DeliveryBook Book = DeliveryBook::Sale;

    // The statement of the current filters.
    QString BuildQuery();
    void FormShow() override;
    void bbFindExecute() override;
    virtual void AdoGetDataAfterOpen();

private:
    QString m_userFields;       // ",a.<field>" per common user field
    bool m_fieldsLoaded = false;
    bool m_siteMode = false;
};

} // namespace sales
