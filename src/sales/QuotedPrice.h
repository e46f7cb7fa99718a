#pragma once
// TfrmQuotedPrice (报价单, module 608): prices one product for a customer
// from its cost items (成本项): each line a usage (用量), a unit price (料价)
// and the cost (成本) they give; the header holds the quoted price the user
// sets after looking at the total.

#include "framework/Base2.h"

#include <QVariant>

namespace sales {

// One cost line's three numbers after the user edited one of them.
struct CostLine {
    QVariant qty;
    QVariant price;
    QVariant money;
};
enum class CostColumn { Qty, Price, Money };
// Qty or Price edited: Money := Qty × Price (empty counts 0). Money edited:
// Qty := Money ÷ Price when both are non-zero, else Qty and Price emptied.
CostLine RecalcCostLine(CostColumn edited, const CostLine& line);

class TfrmQuotedPrice : public framework::TfrmBase2 {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 608;
    explicit TfrmQuotedPrice(core::TDM& dm, QObject* parent = nullptr);

    void open();
    QStringList CostItems;     // T_System "报价成本项" in SystemNO order

    QList<framework::ToolItem> toolItems() const override;
    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbAddListClick() override;
    void bbSaveClick() override;
    // 新建并初始『成本项』 (Ctrl+B): a new quotation with one line per cost item.
    virtual void bbAddWithItemsClick();

private:
    // The header's editors and the list's columns, declared before the
    // window's frame is built from them.
    void buildHeader();
    bool m_inChange = false;
    QString m_productLabel = QStringLiteral("型号：");
    QString m_typeLabel = QStringLiteral("类型：");
};

} // namespace sales
