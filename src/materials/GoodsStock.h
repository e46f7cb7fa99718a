#pragma once
// The stock query windows (query base TfrmFBase1). Each opens with its
// columns and no rows; 查询 builds the statement from the filters and runs it.
//
//   TfrmGoodsStock "物料库存查询" (341): the stock of each material up to the
//     end of an as-of date, in one depot or all the depots the user may see,
//     one row per material and valuation price, optionally one column per
//     depot (Qty1, Qty2, ... labelled with the depot names); audited
//     documents only unless 包括未审核的单据.
//   TfrmGoodsStockKY "可用库存查询" (924): stock in hand + open purchase-order
//     quantity - unissued quota quantity per material.
//   TfrmGoodsStockItem "物料库存明细" (342): the batches of a depot whose
//     remainder is not within 0.001 of zero, with charged quantity, remainder
//     and its value at the batch price.
// Filter texts are matched literally.

#include "framework/FBase1.h"

namespace materials {

// Fills a material-depot box with the depots the user may use, each drawn
// as its code with its name beside it as the bills draw them (the box's text
// is the code), after an empty entry (all depots) when asked. Returns the
// codes in the box's order.
QStringList FillDepotBox(core::TDM& dm, framework::FilterControl& box, bool emptyFirst);
// A filter control of the stock windows and pickers.
// Declares (or relabels) a result column of a query or picker.
void DeclareColumn(db::Dataset& ds, const char* name, const QString& label, db::FieldType type = db::FieldType::String,
                   bool visible = true);
framework::FilterControl filterControl(const char* name, const QString& caption,
                                       framework::EditorKind kind = framework::EditorKind::Text,
                                       const QStringList& items = {});

class TfrmGoodsStock : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    explicit TfrmGoodsStock(core::TDM& dm, QObject* parent = nullptr);
    static inline const QString Caption = QStringLiteral("物料库存查询");

    void FormShow() override;
    void bbFindClick() override;
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;
    // 分仓库显示库存 ticked: the depot goes back to the empty entry; a depot
    // chosen clears the tick.
    void RzCheckBox1Click();
    void RzDBComboBox1Change();
    void FilterChanged(const QString& name) override;
    // The statement of the filters as they stand (first build: no rows).
    void BuildStockQuery();
    // Depot columns of the last build: (field, depot name).
    QList<QPair<QString, QString>> depotColumns;

private:
    bool m_firstBuild = true;
};

class TfrmGoodsStockKY : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    explicit TfrmGoodsStockKY(core::TDM& dm, QObject* parent = nullptr);
    static inline const QString Caption = QStringLiteral("可用库存查询");

    void FormShow() override;
    void bbFindClick() override;
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;
    void BuildAvailableQuery(bool columnsOnly = false);
};

class TfrmGoodsStockItem : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    explicit TfrmGoodsStockItem(core::TDM& dm, QObject* parent = nullptr);
    static inline const QString Caption = QStringLiteral("物料库存明细");

    void FormShow() override;
    void bbFindClick() override;
    // The batches come from a scratch view that lives for one run only, so
    // 刷新 makes it again (running the last statement would find it gone).
    void bbRefreshClick() override { bbFindClick(); }
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;
    void BuildQuery(const QString& batchSource, bool columnsOnly);
};

} // namespace materials
