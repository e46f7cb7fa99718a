#pragma once
// The finished-goods warehouse's read-only windows and the view they read.
//
//   TfrmProductStock   产品库存查询 (351): stock quantity, average price and
//     value per product up to a cut-off date, for one finished-goods depot or
//     all, optionally with one quantity column per depot ("QTY" + n).
//   TfrmProductStockMX 产品出入库明细 (353): what came in (page 0 "入库明细账":
//     receipt lines of both kinds and returns) and what went out (page 1
//     "出库明细账": delivery-note, direct-delivery and stock-out lines) in a
//     period, each row with its document kind (单据类型); it opens on the
//     audited bills, as the stock query counts them. Rights: 1 查询,
//     2 另存为, 3 打印设置, 4 打印.
//
// Both open on the first finished-goods depot while deliveries choose their
// depot (isUseDepotOfSale), else on every depot.
//
// Stock is never stored: V_ProductStockMX gives one signed movement row per
// receipt line (in, at its price or else the product's cost price), per
// delivery-note, direct-delivery and stock-out line (out) and per return
// (in, the pairs returned less those scrapped), the last two at the
// product's cost price, with the document's date, audit state and depot.
// A return names a model only; of the products of that model it is booked
// to the one its line describes, else the one its customer was delivered,
// else the one kept for its customer, else the lowest-numbered. A line
// (or return) that names no product - a model typed, not picked, that names
// none or several - counts under its typed 型号, with its texts as typed: a
// row of its own in the stock query, its texts in the ledger. A delivery has a depot only while deliveries choose one
// (isUseDepotOfSale); a return has none. Both windows show what moved
// without a depot under 未指定仓库, so that the depots add up to the total.
// Production-stock adjustments and stock covers book production to order
// lines and move no goods. The view carries one column per size and is
// written anew from the size list whenever it is (re)created.

#include "framework/FBase1.h"

namespace db {
class SchemaRegistry;
}

namespace production {

// The depot column (stock query) and depot name (ledger) of what moved
// without a depot.
inline constexpr const char* NoDepotName = "未指定仓库";

// V_ProductStockMX and the receipts' find view V_ProductWGIn.
void registerProductStockViews(db::SchemaRegistry& reg);

class TfrmProductStock : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 351;
    static constexpr const char* CutOff = "StartDate";
    static constexpr const char* DepotBox = "DepotNO";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* PerDepotBox = "cbPerDepot";
    static constexpr const char* UnauditedBox = "cbUnaudited";
    static constexpr const char* FuzzyBox = "cbFuzzy";

    explicit TfrmProductStock(core::TDM& dm, QObject* parent = nullptr);
    void open();

    // The depots of the per-depot columns of the last build (code, name), in
    // column order; an empty code is the column of movements without a depot.
    QList<QPair<QString, QString>> DepotColumns;
    // The statement of the current filters; fills DepotColumns.
    QString BuildQuery();
    void FormShow() override;
    void bbFindClick() override;
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;
    // A filter the user changed: ticking the per-depot columns means every
    // depot; choosing one depot clears the per-depot columns.
    void FilterChanged(const QString& name) override;

private:
    // The product filter: cut-off date and product conditions, without the depot.
    QString productFilter() const;
    QString stateFilter() const;
};

class TfrmProductStockMX : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 353;
    static constexpr const char* DepotBox = "DepotNO";
    static constexpr const char* DateFrom = "StartDate";
    static constexpr const char* DateTo = "EndDate";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* StateBox = "cbState";
    static constexpr const char* FuzzyBox = "cbFuzzy";
    static const QStringList PageCaptions;

    explicit TfrmProductStockMX(core::TDM& dm, QObject* parent = nullptr);
    void open();

    // Page datasets: AdoItem the receipts, AdoItem2 the deliveries.
    db::Dataset AdoItem2;
    db::Dataset& page(int index) { return index == 1 ? AdoItem2 : AdoItem; }
    int pageIndex() const { return m_page; }
    bool pageRun(int index) const { return m_ran[index == 1 ? 1 : 0]; }
    // The report name of a page: caption + "(入库明细账)" / "(出库明细账)".
    QString pageReportName(int index) const;

    void FormShow() override;
    void FormActivate() override;
    void RefreshQuery() override { RunReport(); }
    void bbFindClick() override { RunReport(); }
    void bbRefreshClick() override { RunReport(); }
    void bbPrintClick() override;
    void RzPageControl1Change(int index);
    void RunReport();
    void AdoItemAfterOpen() override;
    // The filter text G and the statement of a page.
    QString BuildFilter() const;
    QString pageStatement(int index) const;

protected:
    db::Dataset& printedDataset() override { return page(m_page); }
    db::Dataset& browsedDataset() override { return page(m_page); }

private:
    int m_page = 0;
    bool m_ran[2] = { false, false };
};

} // namespace production
