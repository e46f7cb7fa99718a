#pragma once
// The customer finder TfrmFindCustomers and FindCustomer (its supplier twin
// is in FindProviders.h). FindCustomer resolves a typed customer number,
// name or search code: one usable customer is taken without a dialog,
// several open the finder listing them, none returns 0 and an empty name.
// Opened directly, the finder lists every customer, whatever its State (the
// supplier finder only the usable suppliers), and filters them as the user
// types (search code and name, case ignored).

#include "framework/GetBase1.h"

namespace framework {

// What differs between the customer and the supplier finder.
struct PartnerTable {
    QString table;          // "Customers"
    QString keyField;       // "CustomerNO"
    QString nameField;      // "Customer"
    QString ownColumns;     // the finder's own query columns
    QString lookupColumns;  // the columns FindCustomer / FindProvider read
    QList<QPair<QString, QString>> gridColumns;   // field, title
    // The rows the finder lists when a window opens it directly.
    QString ownCondition = QStringLiteral("(State = 0)");
};

// The grid columns of a partner finder: its number and name, then the
// contact columns both finders show.
QList<QPair<QString, QString>> partnerGridColumns(const QString& keyField, const QString& keyTitle,
                                                  const QString& nameField, const QString& nameTitle);

class TfrmFindPartners : public LookupDialog {
    Q_OBJECT
public:
    TfrmFindPartners(core::TDM& dm, const QString& kind, const PartnerTable& table, QObject* parent = nullptr);

    static constexpr const char* FilterBox = "Edit1";

    // The finder's own query, and the rows the grid shows (DataSource1):
    // normally the own query, the lookup's rows when a lookup opened it.
    db::Dataset ownQuery;
    db::Dataset* DataSource1 = nullptr;
    db::Dataset* gridDataset() override { return DataSource1; }
    const PartnerTable& partnerTable() const { return m_table; }

    // Direct use: empties the box and opens the own query.
    void openOwnQuery();
    // Shows rows of another dataset (the lookup's), labelled like the own ones.
    void bindGrid(db::Dataset* rows);

    void filterEdited(const QString& name) override;
    // Edit1Change: the rows shown are those whose search code or name
    // contains the text (case ignored); an empty box shows every row.
    virtual void Edit1Change();
    // 刷新资料 (F5): the box emptied and the rows read again.
    virtual void Action1Execute();
    void find() override { Action1Execute(); }

private:
    void labelColumns(db::Dataset& ds);
    PartnerTable m_table;
};

class TfrmFindCustomers : public TfrmFindPartners {
    Q_OBJECT
public:
    explicit TfrmFindCustomers(core::TDM& dm, QObject* parent = nullptr);
    db::Dataset& AdoFindCustomers = ownQuery;
};

// The shared lookup of FindCustomer and FindProvider; area (may be nullptr)
// receives the Area column when found.
int FindPartner(core::TDM& dm, TfrmFindPartners& finder, int number, QString& name, QString* area);

// Returns the customer number found, 0 when none. Customer: in the typed name
// or search code (number 0), out the found name or empty; Area: the found
// customer's area, unchanged when none is found.
int FindCustomer(core::TDM& dm, int CustomerNO, QString& Customer, QString& Area);

} // namespace framework
