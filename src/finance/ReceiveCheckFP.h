#pragma once
// 客户对账管理 settled by quantity (TfrmReceiveCheck_FP, module 1101, when
// isUseFPJS is on): a delivery line is settled in parts, each part a record
// of Sale_JS (quantity, price, date, note, settler). Tabs: the lines with
// their delivered, settled and open quantities (batch settle of a range,
// price-adjusted settle of one line, undo, delivery-price copy), the records,
// the statement in detail and in summary, and the lines by day (the
// spreadsheet statement's source).
//
// The records of one settle are written in one transaction; a record is never
// changed, only appended or deleted.

#include "finance/ReceiveCheck.h"

#include <optional>

namespace finance {

// The settlement dialog: date, quantity and price (shown as the caller
// asks), "统一单价：" and a note.
class TfrmChooseDlg1 : public core::DialogForm {
public:
    explicit TfrmChooseDlg1(core::TDM& dm) : m_dm(dm) {}
    QString dialogKind() const override { return QStringLiteral("ChooseDlg1"); }
    QString caption() const override { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    core::TDM& dm() const { return m_dm; }

    QDate date;
    QString QtyText;          // "本次结算数量："
    QString PriceText;        // "结算单价：" (or the uniform price)
    QString Memo;             // "备注："
    bool ShowQty = false;
    bool ShowPrice = false;
    bool ShowUniform = false; // "统一单价：" shown: it enables the price
    bool Uniform = false;
    std::optional<double> Bound;   // the open quantity the quantity may not exceed

    bool priceEnabled() const { return ShowPrice || (ShowUniform && Uniform); }
    // "确定": false (the dialog stays open) after a message on an empty or
    // unreadable number or a quantity above the bound.
    bool BitBtn1Click();
    double qty() const { return QtyText.trimmed().toDouble(); }
    double price() const { return PriceText.trimmed().toDouble(); }

private:
    core::TDM& m_dm;
    QString m_caption = QStringLiteral("批量结算");
};

class TfrmReceiveCheck_FP : public TfrmCustomerReconcile {
    Q_OBJECT
public:
    explicit TfrmReceiveCheck_FP(core::TDM& dm, QObject* parent = nullptr);

    db::Dataset AdoItem;     // 1 lines to settle
    db::Dataset AdoItem2;    // 2 settlement records
    db::Dataset AdoItem3;    // 3 statement detail
    db::Dataset AdoItem4;    // 4 statement summary (SQL or procedure)
    db::Dataset AdoItem5;    // 5 lines by day
    db::Dataset ADODay;      // the days of tab 5 (opened by the spreadsheet statement)
    int RememberedLine = 0;  // the line last settled or undone: tab 1 returns to it

    void FormShow() override;
    void bbCheck1Click();    // batch settle of the range
    void bbCheck2Click();    // price-adjusted settle of the current line
    void bbUnCheckClick();
    void DBGrid1DblClick();
    void bbTheSameExecute(); // delivery-price copy over the range
    void bbPrintClick() override;
    // The status box changed: the settlement span belongs to "已结算" only.
    void RzComboBox3Change();
    void FilterChanged(const QString& name) override;
    // The open quantity of the current line: its quantity less its records.
    double UnsettledQty();
    void rangeMarked(const QString& focusedField) override;
    void gridDoubleClicked() override { DBGrid1DblClick(); }

protected:
    void runTab(int tab) override;
    QList<framework::ToolItem> actionItems() const override;
    std::function<void()> actionHandler(const QString& itemName) override;
    void updateActions() override;

private:
    struct Record {
        int saleID;
        double qty, price;
        QString listNO, billNO;   // the line's delivery bill
    };
    void appendSettlements(const QList<Record>& records, const TfrmChooseDlg1& dlg);
    void rerunLines();
    void lineChanged(db::Dataset& ds);
    bool lineHasRecords(const db::Dataset& ds) const;
    int m_lineFilter = 0;     // one-shot: tab 2 shows this line's records
    QString m_focusedField;
};

void RegisterReceiveCheckFPProcedures();

} // namespace finance
