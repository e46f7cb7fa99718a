/*
 * Runs the customer look-up: PickCustomer builds a dialog, seeds its name filter, runs the search
 * and hands the result to CopyFoundRow, which copies one row into the caller's line. BuildQuery
 * turns the dialog's current filter texts into SQL, and bbFindExecute keeps that SQL in
 * CustomerSQL and reopens AdoGetData with it, so the first search and each later one take the same
 * path. The constructor declares the fields beforehand, because their lookupResultField says where
 * a picked value goes.
 */
#include "framework/GetCustomer.h"

#include "core/InputMethod.h"
#include "core/Keys.h"
#include "framework/GetProduct.h"

namespace framework {

TfrmGetCustomer::TfrmGetCustomer(core::TDM& dm, QObject* parent)
    : LookupDialog(dm, QStringLiteral("GetCustomer"), QStringLiteral("客户资料"), parent), AdoGetData(dm.ADOConnection1)
{
    AdoGetData.setName(QStringLiteral("AdoGetData"));
    const std::pair<const char*, const char*> columns[] = {
        { "CustomerNO", "编号" }, { "Customer", "客户名称" }, { "Area", "区域" },   { "Addr", "地址" },
        { "Linkman", "联系人" },  { "MovePhone", "手机" },    { "Phone1", "电话1" }, { "Phone2", "电话2" },
        { "Fax", "传真" },
    };
    for (const auto& [name, label] : columns) {
        db::FieldDef& f = AdoGetData.addField(
            QLatin1String(name), QLatin1String(name) == QLatin1String("CustomerNO") ? db::FieldType::Integer : db::FieldType::String,
            100);
        f.displayLabel = QString::fromUtf8(label);
        f.readOnly = true;
        // The number reads as the customer window shows it: 0001, not 1.
        if (QLatin1String(name) == QLatin1String("CustomerNO"))
            f.displayFormat = core::ZeroString(4);
        f.lookupResultField = QLatin1String(name);   // copied to the field of the same name
    }
    // Both columns are part of the SELECT in BuildQuery, so they are declared here too, hidden and
    // given no lookupResultField.
    for (const char* hidden : { "Recoll", "Manager" }) {
        db::FieldDef& f = AdoGetData.addField(QLatin1String(hidden), db::FieldType::String, 50);
        f.visible = false;
        f.readOnly = true;
    }
    filters = {
        { QLatin1String(NameFilter), QStringLiteral("客户名称"), EditorKind::Text, {}, {}, true },
        { QLatin1String(AreaFilter), QStringLiteral("区域"), EditorKind::Text, {}, {}, true },
        { QLatin1String(AddrFilter), QStringLiteral("地址"), EditorKind::Text, {}, {}, true },
    };
    okCaption = QStringLiteral("选用(Enter)");
    footers = { { QStringLiteral("Customer"), FooterKind::Count, {} } };
    // The result is a list to choose from: throwing here stops an insert before a row is added.
    AdoGetData.beforeInsert = [](db::Dataset&) { throw db::Abort(); };
}

QString TfrmGetCustomer::BuildQuery() const
{
    // WHERE 1=1 lets each filter add its own AND without asking whether it is the first; with all
    // filters empty every customer is read.
    QString sql = QStringLiteral("SELECT CustomerNO, Recoll, Customer, Addr, Manager, Linkman, MovePhone, Phone1, Phone2, "
                                 "Fax, Area FROM Customers WHERE 1=1");
    const QString name = filterText(QLatin1String(NameFilter));
    if (!name.isEmpty())
        sql += QStringLiteral(" AND (%1 Or %2)")
                   .arg(containsCondition(QStringLiteral("Customer"), name), containsCondition(QStringLiteral("Recoll"), name));
    const QString area = filterText(QLatin1String(AreaFilter));
    if (!area.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("Area"), area));
    const QString addr = filterText(QLatin1String(AddrFilter));
    if (!addr.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("Addr"), addr));
    return sql;
}

void TfrmGetCustomer::FormShow()
{
    core::ActivateIme(dm(), dm().ImeName);
}

void TfrmGetCustomer::bbFindExecute()
{
    CustomerSQL = BuildQuery();
    AdoGetData.close();
    AdoGetData.setSql(CustomerSQL);
    AdoGetData.open();
    Q_EMIT changed();
}

bool PickCustomer(core::TDM& dm, db::Dataset& Lines, const QString& CustomerText, const QString& FieldName,
                  int Threshold, bool NoPrefill)
{
    TfrmGetCustomer dlg(dm);
    // Edit mode comes before the prefill below, which writes to the line. Nothing here ends it
    // when false is returned.
    if (Lines.state() == db::DatasetState::Browse)
        Lines.edit();
    if (!NoPrefill) {
        dlg.setFilterText(QLatin1String(TfrmGetCustomer::NameFilter), CustomerText);
        if (Lines.hasField(QStringLiteral("Customer")))
            Lines.setValue(QStringLiteral("Customer"), CustomerText, true);
    }
    // By now the empty text has already been written to the line's Customer; it just starts no
    // search.
    if (!NoPrefill && CustomerText.isEmpty())
        return false;
    dlg.bbFindExecute();
    // With Threshold 1 a single match is copied without a dialog and 2 matches open it; with
    // Threshold 0 a single match opens it too.
    return CopyFoundRow(dm, dlg, dlg.AdoGetData, Lines, FieldName, Threshold);
}

} // namespace framework
