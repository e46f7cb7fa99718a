#pragma once
// TfrmSale (销售发货管理, module 702): the delivery note - finished shoes sent
// to a customer, taken from open order lines one to one (the line keeps the
// order line in ProductID) or as totals (the line keeps the ids of the order
// lines of its group in WhereSQL and is spread over them at save). Every save
// rebuilds, in Sale_Detail, what each line delivered of which order line;
// that is the delivered quantity the pickers, the order guards and the
// trackers subtract. Settlement rows (Sale_JS) pin a line against delete.
//
// TfrmSaleOut (销售出库单, module 721): the same note on the tables SaleOut_*,
// a separate book: its pickers, limits and allocation count only stock-out
// notes.

#include "framework/HeaderButtons.h"
#include "sales/DeliveryBill.h"
#include "sales/LineAssortment.h"
#include "sales/OrderOpenQty.h"

#include <QStringList>
#include <memory>

namespace framework {
class TfrmGetBase1;
}

namespace sales {

// The tables and texts of one kind of delivery note.
struct DeliveryTables {
    QString caption;
    int module = 0;
    QString master, item, detail, settled, findView;
    DeliveryBook book = DeliveryBook::Sale;
};

enum class DeliveryPick {
    Lines,      // bbGetMX: open order lines, one delivery line each
    Totals,     // bbGetHZ: open totals per customer, place and product
    Received,   // bbGetWGIn: received, undelivered order lines
    Produced,   // bbGetMake: produced, undelivered order lines
};

class TfrmSale : public TfrmDeliveryBill, public framework::HeaderButtons {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 702;
    explicit TfrmSale(core::TDM& dm, QObject* parent = nullptr);

    // Creation, first show and activation, as the main window runs them.
    void open();
    // Shows only the note of this ListNO (the delivery queries' double-click).
    QString OnlyListNO;
    // Set while a picker's rows are copied into the lines.
    bool Picking = false;

    // The shares of the summary lines, filled by AllocateOrderLines and
    // written by the save.
    db::Dataset ADODetail;

    QList<framework::ToolItem> toolItems() const override;
    // The two pick buttons of the header; the picks are off the toolbar.
    QList<Button> headerButtons() const override;
    QStringList offToolbarItems() const override;

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void DataSource1DataChange() override;
    void bbSaveClick() override;
    void bbCheckupClick() override;
    void bbAlldelClick() override;
    void bbRefreshClick() override;
    void bbPrintClick() override;
    // With isMustOrder a copy is refused: its lines would come from no pick.
    void Add_2Click() override;
    void lineCopied() override;
    QList<framework::SourceModel> keptSourceModels() const override;

    virtual void bbGetMXExecute();
    virtual void bbGetHZExecute();
    virtual void bbGetWGInExecute();
    virtual void bbGetMakeExecute();
    virtual void bbLookPriceExecute();
    // The ellipsis of the ProductNO column.
    virtual void ProductNOButtonClick();
    virtual void CustomerButtonClick();
    virtual void PlaceButtonClick();
    // Prints the note with one layout of the print menu.
    virtual void ReportMenuItemClick(const QString& name);

    // " WHERE a.ProductID IN (ids)" of the order lines open for this note
    // under the condition (a summary pick's WHERE part narrowed to a group);
    // the condition itself when none is open.
    QString BuildOpenLineFilter(const QString& condition);
    // Numbers the lines and spreads the summary lines (ADODetail).
    void AllocateOrderLines();

protected:
    TfrmSale(core::TDM& dm, const DeliveryTables& tables, QObject* parent);
    const DeliveryTables& tables() const { return m_tables; }
    void writeBill() override;
    virtual std::unique_ptr<framework::TfrmGetBase1> createPicker(DeliveryPick kind);
    // Which picks the header offers (BitBtn1/BitBtn2 and the actions).
    virtual bool pickEnabled(DeliveryPick kind, bool editing) const;
    void runPick(DeliveryPick kind);
    // The checks of 保存 before the allocation; false after the refusal.
    bool checkNote();
    bool checkLine(int row);
    // The production and order limits of the current line: the refusal's
    // text, empty when the line is within them.
    QString withinLimits(int row);
    // Inside the save's lock: the limits of every line, then the allocation.
    QString takeOpenQuantities() override;
    void applySizeColumns() override;
    bool m_stockOut = false;

private:
    void init();
    void wireFields();
    void buildHeader();
    void takeCustomer(bool placeOnly, int number, const QString& name);
    void findCustomer(bool place);
    // One line of a picked row; a total's part (split: one of two) gives its
    // order lines, quantity and sizes. Sizes open below 0 go to overTaken.
    void takePickedRow(DeliveryPick kind, const db::Dataset& picked, const QString& summaryWhere, const PickPart* part,
                       bool split, OverTaken& overTaken);
    QString groupCondition(const db::Dataset& picked) const;
    DeliveryTables m_tables;
    LineAssortment m_assortment;
};

class TfrmSaleOut : public TfrmSale {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 721;
    explicit TfrmSaleOut(core::TDM& dm, QObject* parent = nullptr);

protected:
    std::unique_ptr<framework::TfrmGetBase1> createPicker(DeliveryPick kind) override;
    bool pickEnabled(DeliveryPick kind, bool editing) const override;
};

} // namespace sales
