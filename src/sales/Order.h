#pragma once
// TfrmOrder (销售订单管理, module 701): the sales order - a header per order
// (customer, delivery point, sale type, sizes, delivery date) and one line
// per product with its quantity, price and, when the order uses sizes, one
// quantity per size. The order line (Order_Item.ProductID) is what every
// later document of sales and production takes from, so lines another
// document uses are guarded against delete (and, without isMustCheck,
// against edit), and so is the order.
//
// TfrmOrder_LaL: the same order with six process flags on the header, a
// print menu of the templates in the module's report subfolder, prices
// hidden at first and no product button.

#include "framework/Base2.h"
#include "sales/LineAssortment.h"

#include <QStringList>

namespace sales {

class TfrmOrder : public framework::TfrmBase2 {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 701;
    explicit TfrmOrder(core::TDM& dm, QObject* parent = nullptr);

    // Creation, first show and activation, as the main window runs them.
    void open();
    // Shows only the order of this ListNO (the order-line query's double-click);
    // set before open().
    QString OnlyListNO;

    QList<framework::ToolItem> toolItems() const override;

    void FormShow() override;
    void FormActivate() override;
    void AdoMasterAfterOpen() override;
    void AdoItemAfterOpen() override;
    void AdoItemBeforePost() override;
    void DataSource1DataChange() override;
    void UpdateBillButtons(bool editing) override;
    void bbAddListClick() override;
    void Add_2Click() override;
    void bbSaveClick() override;
    void bbCheckupClick() override;
    void bbAlldelClick() override;
    void bbRefreshClick() override;
    void bbPrintClick() override;
    // Ctrl+Enter: the product and price look-up of the current line.
    virtual void bbLookPriceExecute();
    // The ellipsis of the ProductNO column: the product picker, no filters.
    virtual void ProductNOButtonClick();
    // Ctrl+R: a copy of the current line inserted before it.
    virtual void bbRedoExecute();
    // The finder buttons of the customer and delivery-point editors.
    virtual void CustomerButtonClick();
    virtual void PlaceButtonClick();

    // The sale types and size types offered on the header.
    QStringList SaleTypes;
    QList<QPair<QString, QString>> SizeTypes;
    // The size types, source of the list's 尺码类型 (SizeTypeName).
    db::Dataset ADOSizeDefine;

protected:
    // The size columns follow the order's size box and size type.
    void applySizeColumns();
    // The order-line guard of a saved line; false (after the refusal) when
    // another document uses it.
    bool lineMayChange();
    // The stored lines this save changes or deletes are locked as the
    // documents taking order lines lock them, in one batch, before any check
    // of the save looks at one.
    void lockBeforeChecks() override;
    // The use guard of order lines, under that lock from what is stored then:
    // a deleted line (at a save or the whole order's delete) that a document
    // or a register uses, and, without isMustCheck, a changed line that a
    // document uses, refused in the line guard's words.
    QString usedLineRefusal(const QList<qint64>& ids, bool deleted);
    // Lines lowered by this save, re-checked under the order-line lock
    // against what uses and what cancelled them now.
    QString takeOpenQuantities() override;
    // 反审 takes the order lines' lock first: a delivery or production order
    // saving a pick of them meanwhile lands before it, while the order is
    // still audited, or waits and sees it open.
    QString auditRefusal(bool audit) override;
    bool m_showProductButton = true;
    bool m_showOrderID = true;

private:
    void wireFields();
    void buildHeader();
    void takeCustomer(bool place, int number, const QString& name, const QString& area);
    void findCustomer(bool place);
    bool m_inFieldChange = false;
    LineAssortment m_assortment;
    QStringList m_pickLists[5];
    bool m_sizesEditing = false;   // the size columns were last set for editing
    // Reads the lines' lists (产品类型, 规格, 材料, 颜色, 计量单位) again and gives them to their columns.
    void readLineLists();
};

class TfrmOrder_LaL : public TfrmOrder {
    Q_OBJECT
public:
    explicit TfrmOrder_LaL(core::TDM& dm, QObject* parent = nullptr);

    // The template names of the module's report subfolder, one print menu item each.
    QStringList Templates;

    QList<framework::ToolItem> toolItems() const override;
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbAddListClick() override;
    void LoadGridLayout() override;
    // Prints the order with one template of the subfolder; the report folder
    // and the print key come back afterwards, also when the print fails.
    virtual void PrintTemplate(const QString& name);
};

} // namespace sales
