#pragma once
// The money vouchers, edited as flat audited lists: 收款单管理 (TfrmReceive,
// module 1106, table Receive), 付款单管理 (TfrmPayment, 1107, Payment) and
// 其他应收款 (TfrmReceive_Else, 1115, Receive_Else). Vouchers carry the
// number the user types; nothing is generated. A row names its party by
// number or by name: either is looked up and fills the other.
//
// Number lists of the filter panel reach SQL only as parsed integers; a list
// holding anything else is refused with a message and the list is not run.

#include "framework/Base1_Check.h"

namespace finance {

class TfrmMoneyVoucher : public framework::TfrmBase1_Check {
    Q_OBJECT
public:
    // Filter names of the panel.
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* PartyNOFilter = "edPartyNO";
    static constexpr const char* PartyFilter = "edParty";
    static constexpr const char* StateBox = "cbState";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* MemoFilter = "edMemo";
    static constexpr const char* KindFilter = "cbKind";

    void open();
    // The list statement of the filter panel; empty after a refused filter
    // (the message already shown).
    QString BuildListSQL();

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbFindClick() override;

protected:
    // Titles, formats and footers of the columns, set before the base
    // applies the saved layout.
    virtual void labelColumns();
    struct Shape {
        QString table;
        QString partyNO;         // CustomerNO / ProviderNO
        QString partyName;       // Customer / ProviderName
        bool supplier = false;
        QString partyNOLabel;    // "客户编号：" ...; empty: no number filter
        QString partyLabel;      // "客户名称：" / "客户："
        QString memoColumn;      // the column of "备注："
        QString order;
        QString nameRequired;    // message for an empty party name
    };
    TfrmMoneyVoucher(core::TDM& dm, const QString& caption, int moduleNo, Shape shape, QObject* parent);
    // The row checks before a row is posted; false after the message.
    virtual bool rowIsValid();
    // A field the form computes or fills from another after it changed.
    virtual void fieldChanged(db::Dataset& ds, const QString& field);
    // The extra filters between the party and the state.
    virtual QString extraConditions() { return {}; }
    const Shape m_shape;

private:
    void lookUpParty(db::Dataset& ds, bool byNumber);
    bool m_settingParty = false;
};

class TfrmReceive : public TfrmMoneyVoucher {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1106;
    explicit TfrmReceive(core::TDM& dm, QObject* parent = nullptr);

protected:
    void labelColumns() override;
};

class TfrmPayment : public TfrmMoneyVoucher {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1107;
    explicit TfrmPayment(core::TDM& dm, QObject* parent = nullptr);

protected:
    void labelColumns() override;
    bool rowIsValid() override;
};

class TfrmReceive_Else : public TfrmMoneyVoucher {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1115;
    static constexpr const char* KindList = "其他应款项类型";
    explicit TfrmReceive_Else(core::TDM& dm, QObject* parent = nullptr);

protected:
    void labelColumns() override;
    void fieldChanged(db::Dataset& ds, const QString& field) override;
    QString extraConditions() override;

private:
    QStringList m_kinds;
};

} // namespace finance
