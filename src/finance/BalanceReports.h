#pragma once
// The balance reports, read-only windows over registered procedures:
// 客户应收账款 (TfrmReceivable, module 1111; GetReceivable, or
// GetReceivable_FPJS when settlement by quantity is on), 供应商应付账款
// (TfrmPayable, 1112; GetPayable) and 客户对账单 (TfrmReceivable_QV, 1116;
// GetReceivable_QV, with the extra print layouts of its print folder).
//
// What the procedures count: audited documents ("ALL" in @isAll adds the
// unaudited ones); a customer or supplier list of 0 or nothing means all.

#include "framework/FBase1_Proc.h"

namespace finance {

class TfrmBalanceReport : public framework::TfrmFBase1_Proc {
    Q_OBJECT
public:
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* NumberFilter = "edNO";
    static constexpr const char* NameFilter = "edName";
    static constexpr const char* AllBox = "chkAll";

    void open();
    void FormShow() override;
    void bbFindClick() override;
    void AdoItemAfterOpen() override;
    // Fills the parameters from the panel; false after a refused entry.
    virtual bool fillParameters(bool firstRun);

protected:
    TfrmBalanceReport(core::TDM& dm, const QString& caption, int moduleNo, const QString& numberLabel,
                      const QString& nameLabel, QObject* parent);
    virtual QString procedure() const = 0;
    virtual void labelColumns() = 0;
    QString m_numberParam = QStringLiteral("@CustomerNO");
    QString m_nameParam = QStringLiteral("@Customer");
};

class TfrmReceivable : public TfrmBalanceReport {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1111;
    explicit TfrmReceivable(core::TDM& dm, QObject* parent = nullptr);
    db::Dataset AdoCustomers;   // contact columns by CustomerNO

protected:
    QString procedure() const override;
    void labelColumns() override;
};

class TfrmPayable : public TfrmBalanceReport {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1112;
    explicit TfrmPayable(core::TDM& dm, QObject* parent = nullptr);

protected:
    QString procedure() const override { return QStringLiteral("GetPayable"); }
    void labelColumns() override;
};

class TfrmReceivable_QV : public TfrmBalanceReport {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1116;
    explicit TfrmReceivable_QV(core::TDM& dm, QObject* parent = nullptr);
    ~TfrmReceivable_QV() override;
    bool fillParameters(bool firstRun) override;
    void FormShow() override;
    QList<framework::ToolItem> toolItems() const override;
    // The base's rules; then each print layout follows 打印, as the bill windows' layouts do.
    void UpdateButtons(bool editing) override;
    // Prints once with the layout of that name from the module's own print folder.
    void ReportMenuItemClick(const QString& name);

    // The filter record, the master print source: StartDate, EndDate, CustomerNO, Customer.
    db::Dataset FindRecord;
    // The print settings (.DAT) of the module's print folder, offered under 打印.
    QStringList ReportMenu;

protected:
    QString procedure() const override { return QStringLiteral("GetReceivable_QV"); }
    void labelColumns() override;
    std::function<void()> handlerOf(const QString& itemName) override;

private:
    void listLayouts();
};

void RegisterBalanceProcedures();

} // namespace finance
