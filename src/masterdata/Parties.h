#pragma once
// Customers (客户档案, 501) and suppliers (供应商资料, 503): one list page of
// all rows (suppliers: of the type selected on the left) and one page with
// the editors of the current row. Rows are written when posted. A new row
// is numbered past the highest number ever given (shown with four digits),
// its number typed only while it is new; the search code follows the name.
// Checks before a row is written, in this order: name, number, search code
// empty; a new row's number taken, or given before to a party since
// deleted (a number the window proposed and left as it was moves on to the
// next free one instead, and the clerk is told once the row is written, as
// a bill's proposed number does); another row with the same name. 查询 is the combined
// finder over the list. Rights: 1 add and edit (the grid and the editors
// read-only without it), 2 delete, 3 query, 4 save as, 5 print setup, 6 print.

#include "framework/NamedRecords.h"
#include "framework/SidePanels.h"
#include "masterdata/RecordUses.h"
#include "masterdata/RowList.h"

namespace masterdata {

// What differs between the two windows.
struct PartyTexts {
    QString table;           // "Customers"
    QString numberField;     // "CustomerNO"
    QString nameField;       // "Customer"
    QString noun;            // "客户": "客户名称不能为空！", "客户编号[n]已存在…"
    QString listPage;        // "客户一览表"
    QString recordPage;      // "客户详细资料"
    QString addLog;          // "新增客户"
    QString saveLog;         // "保存客户数据"
    QString deleteCaption;   // "删除客户信息"
    QString deleteTail;      // " 的客户资料吗？"
    framework::NamedKind kind = framework::NamedKind::Customer;   // the records a bill names
};

class TfrmParty : public TfrmRowList, public framework::SidePanels {
    Q_OBJECT
public:
    TfrmParty(core::TDM& dm, const QString& caption, int moduleNo, const PartyTexts& texts, QObject* parent = nullptr);

    const PartyTexts texts;
    // The list's statement; empty: every row of the table. Emptied on activation.
    QString ListSQL;

    void RefreshList() override;
    void UpdateButtons(bool editing) override;
    void FormActivate() override;
    void DataSource1DataChange() override;
    void bbAddClick() override;
    bool appendGridRow() override;
    void bbEditClick() override;
    void bbSaveClick() override;
    void bbCancelClick() override;
    void bbRefreshClick() override;
    void bbFindClick() override;
    void bbDelClick() override;
    // Double click on the list: the row opened on the record page, as 修改 does.
    void DBGrid1DblClick() { runTool(QStringLiteral("bbEdit")); }
    int NextNumber() { return nextNumber(texts.table, texts.numberField); }

protected:
    Problem rowProblem() override;
    void showProblem(const Problem& p) override;
    // The number of the party deleted is given no more.
    void rowDeleting() override;
    // Tells of a proposed number that moved on.
    void afterRowWrite() override;
    // The stored columns that name the party, checked before a delete in this order.
    virtual const QList<RecordUse>& uses() const = 0;
    // The delete guard, inside the delete's transaction: a party that a document names
    // stays, so that no money or goods of it lose their owner; the refusal, or empty.
    QString useRefusal();
    // Fields of a new row besides its number.
    virtual void fillNewRow() {}
    // The row just appended gets its proposed number and the rest 新增 fills in.
    void fillAddedRow();
    void declareFields(const QList<db::FieldDef>& fields);
    QString quotedName() const;

private:
    // The number proposed to the row being added (0: none), and the first
    // one proposed when it moved on since (0: it did not).
    int m_proposed = 0;
    int m_movedFrom = 0;
    // The new row's number, taken meanwhile, moves on to the next free one.
    void moveProposedNumber();
};

class TfrmCustomers : public TfrmParty {
    Q_OBJECT
public:
    explicit TfrmCustomers(core::TDM& dm, QObject* parent = nullptr);

protected:
    const QList<RecordUse>& uses() const override { return CustomerUses(); }
    void fillNewRow() override;
};

class TfrmProviders : public TfrmParty {
    Q_OBJECT
public:
    explicit TfrmProviders(core::TDM& dm, QObject* parent = nullptr);

    // The supplier types, [TypeNO] TypeName, in the list on the left.
    void BuildTypeList();
    void TreeView1Change() override;
    QString selectedTypeNO() const;
    void FormCreate() override;
    // The types typed meanwhile in 供应商类型 are offered at once.
    void FormActivate() override;
    void bbRefreshClick() override;
    // Gives every supplier without a search code the code of its name.
    void FillEmptyRecoll();

protected:
    const QList<RecordUse>& uses() const override { return ProviderUses(); }
    void fillNewRow() override;
    // A supplier needs a type: without one no type node lists it.
    Problem rowProblem() override;
};

} // namespace masterdata
