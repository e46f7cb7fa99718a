#pragma once
// Order delivery tracking: per sales-order line what was ordered, cancelled,
// put into production, re-produced, received and delivered, and what is
// still to deliver; open lines of old orders stand out in colour.
//   TfrmSaleTrack (717) counts the delivery notes (Sale_Detail),
//   TfrmSaleOutTrack (722) the stock-out notes (SaleOut_Detail).
// Page 明细查询 lists order lines, page 汇总查询 (with isUseTrackHZ) sums
// them per customer, delivery point and product. A double-click on a line
// that delivered something lists its delivery lines.

#include "framework/FBase1_Page.h"
#include "sales/OrderOpenQty.h"

#include <QColor>
#include <QDateTime>

namespace sales {

// The background of a tracked order line: open lines of orders at least
// days2 whole days old are red, at least days1 amber; complete lines, and
// every line unless 0 < days1 < days2, keep the normal colour (invalid).
QColor TrackRowColour(bool complete, const QDateTime& orderDate, const QDateTime& now, int days1, int days2);

class TfrmSaleTracker : public framework::TfrmFBase1_Page {
    Q_OBJECT
public:
    static constexpr const char* OrderDateBox = "cbOrderDate";
    static constexpr const char* OrderFrom = "dtOrderFrom";
    static constexpr const char* OrderTo = "dtOrderTo";
    static constexpr const char* SaleDateBox = "cbSaleDate";
    static constexpr const char* SaleFrom = "dtSaleFrom";
    static constexpr const char* SaleTo = "dtSaleTo";
    static constexpr const char* DoneBox = "cbDone";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* AreaFilter = "edArea";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* SpecFilter = "edSpec";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* ColourFilter = "edCaiJiao";
    static constexpr const char* MemoFilter = "edMemo";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* SaleTypeBox = "cbSaleType";

    void open();
    // The statement of a page (0 order lines, 1 their sums).
    QString BuildQuery(int page);

    void FormShow() override;
    void bbFindClick() override;
    void RzPageControl1Change(int page) override;
    void AdoItemAfterOpen() override;
    void AdoItem1AfterOpen() override;
    void DBGrid1DblClick() override;
    void bbPrintClick() override;

protected:
    TfrmSaleTracker(core::TDM& dm, int moduleNo, DeliveryBook book, QObject* parent);

private:
    bool hasProduced() const;
    bool hasReceived() const;
    bool hasReproduced() const;
    void setupColumns(db::Dataset& ds, bool lines);
    // "合计", the quantity sums and the sums of the size columns that hold quantities.
    void setFooters(db::Dataset& ds, QList<framework::ColumnFooter>& footers);
    const DeliveryBook m_book;
    QString m_userFields;
};

class TfrmSaleTrack : public TfrmSaleTracker {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 717;
    explicit TfrmSaleTrack(core::TDM& dm, QObject* parent = nullptr) : TfrmSaleTracker(dm, ModuleNo, DeliveryBook::Sale, parent) {}
};

class TfrmSaleOutTrack : public TfrmSaleTracker {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 722;
    explicit TfrmSaleOutTrack(core::TDM& dm, QObject* parent = nullptr)
        : TfrmSaleTracker(dm, ModuleNo, DeliveryBook::SaleOut, parent)
    {
    }
};

} // namespace sales
