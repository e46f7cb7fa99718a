/*
 * Resolves a business partner from a number, name or search code, and shows a dialog only when
 * several rows match. FindPartner queries the table described by a PartnerTable and, for several
 * matches, lends its own dataset to the finder through bindGrid. DataSource1 therefore points
 * either at the finder's own query or at borrowed rows, and typing in the filter box acts on
 * whichever it is. For direct use, openOwnQuery has to run first, since the constructor sets up
 * the query without opening it.
 */
#include "framework/FindCustomers.h"

#include "core/Keys.h"

namespace framework {

TfrmFindPartners::TfrmFindPartners(core::TDM& dm, const QString& kind, const PartnerTable& table, QObject* parent)
    : LookupDialog(dm, kind, QStringLiteral("查找资料..."), parent), ownQuery(dm.ADOConnection1), m_table(table)
{
    ownQuery.setName(QStringLiteral("AdoFind"));
    DataSource1 = &ownQuery;
    filters = { { QLatin1String(FilterBox), QString(), EditorKind::Text, {}, {}, true } };
    setFilterHint(filters, QLatin1String(FilterBox), QStringLiteral("助记码、名称的过滤条件"));
    focusFilter = QLatin1String(FilterBox);
    gridHint = QStringLiteral("双击或回车选取");
    findCaption = QStringLiteral("刷新资料");
    findHint = QStringLiteral("刷新资料");
    findShortcut = QStringLiteral("F5");
    okCaption = QStringLiteral("选取(&S)");
    okHint = QStringLiteral("选取当前所选资料");
    cancelCaption = QStringLiteral("关闭(&C)");
    cancelHint = QStringLiteral("关闭当前查找窗口");
}

void TfrmFindPartners::labelColumns(db::Dataset& ds)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        db::FieldDef& f = ds.fieldAt(i);
        f.readOnly = true;
        // Fields missing from gridColumns stay hidden but can still be read, which is how
        // Edit1Change searches Recoll without showing it.
        f.visible = false;
        for (const auto& [field, title] : m_table.gridColumns)
            if (field.compare(f.name, Qt::CaseInsensitive) == 0) {
                f.visible = true;
                f.displayLabel = title;
            }
        // Numbers read as the customer and supplier windows show them: 0001.
        if (f.name.compare(m_table.keyField, Qt::CaseInsensitive) == 0)
            f.displayFormat = core::ZeroString(4);
    }
}

void TfrmFindPartners::openOwnQuery()
{
    setFilterText(QLatin1String(FilterBox), QString());
    ownQuery.close();
    // The old predicate goes together with the box text; otherwise the reopened rows could stay
    // narrowed by a text no longer displayed.
    ownQuery.setFilterPredicate({});
    ownQuery.setFiltered(false);
    // For customers this reads all listed columns FROM Customers WHERE 1=1, while a table that
    // keeps the default ownCondition lists just the rows with State 0.
    ownQuery.setSql(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(m_table.ownColumns, m_table.table, m_table.ownCondition));
    ownQuery.open();
    labelColumns(ownQuery);
    DataSource1 = &ownQuery;
    Q_EMIT changed();
}

void TfrmFindPartners::bindGrid(db::Dataset* rows)
{
    // The dataset is borrowed and must not be null. It has to stay alive for as long as the grid
    // uses it, because DataSource1 keeps the bare pointer.
    DataSource1 = rows;
    labelColumns(*rows);
    Q_EMIT changed();
}

void TfrmFindPartners::filterEdited(const QString& name)
{
    if (name == QLatin1String(FilterBox))
        Edit1Change();
}

void TfrmFindPartners::Edit1Change()
{
    db::Dataset* ds = DataSource1;
    if (!ds || !ds->active())
        return;
    const QString text = filterText(QLatin1String(FilterBox)).toUpper();
    if (text.isEmpty()) {
        ds->setFilterPredicate({});
        ds->setFiltered(false);
    } else {
        // A literal, case-blind match: what the user types is never read as
        // filter syntax or as wildcards.
        const QString nameField = m_table.nameField;
        // The text and field name are captured as copies because the predicate is used after this
        // method has returned. A row passes when either field contains the text: typing "bc" keeps
        // a row whose Recoll is "ABCD", whatever its name.
        ds->setFilterPredicate([text, nameField](const db::Dataset& d, int) {
            return d.asString(QStringLiteral("Recoll")).contains(text, Qt::CaseInsensitive)
                || d.asString(nameField).contains(text, Qt::CaseInsensitive);
        });
    }
    Q_EMIT changed();
}

void TfrmFindPartners::Action1Execute()
{
    // Comparing the pointer tells a lookup from direct use. Running the own query during a lookup
    // would move the grid off the dataset from which FindPartner reads the chosen row.
    if (DataSource1 != &ownQuery) {
        // The lookup's rows stay; only the typed filter goes.
        setFilterText(QLatin1String(FilterBox), QString());
        Edit1Change();
        return;
    }
    openOwnQuery();
}

QList<QPair<QString, QString>> partnerGridColumns(const QString& keyField, const QString& keyTitle,
                                                  const QString& nameField, const QString& nameTitle)
{
    // A field listed here appears only if the query returns it, since labelColumns walks the
    // dataset's fields and looks each one up in this list.
    return { { keyField, keyTitle },
             { nameField, nameTitle },
             { QStringLiteral("Linkman"), QStringLiteral("联系人") },
             { QStringLiteral("MovePhone"), QStringLiteral("手机") },
             { QStringLiteral("Addr"), QStringLiteral("地址") },
             { QStringLiteral("Phone1"), QStringLiteral("电话1") },
             { QStringLiteral("Phone2"), QStringLiteral("电话2") },
             { QStringLiteral("Fax"), QStringLiteral("传真") } };
}

// Both column lists include Recoll because Edit1Change filters on it in either mode. Area has to
// be in the lookup list for FindPartner to pass it out.
TfrmFindCustomers::TfrmFindCustomers(core::TDM& dm, QObject* parent)
    : TfrmFindPartners(dm, QStringLiteral("FindCustomers"),
                       PartnerTable{ QStringLiteral("Customers"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"),
                                     QStringLiteral("CustomerNO, Recoll, Customer, Addr, Manager, Linkman, MovePhone, "
                                                    "Phone1, Phone2, Fax, Area"),
                                     QStringLiteral("CustomerNO, Recoll, Area, Customer, Addr, Manager, Linkman, "
                                                    "MovePhone, Phone1,  Phone2, Fax"),
                                     partnerGridColumns(QStringLiteral("CustomerNO"), QStringLiteral("客户编号"),
                                                        QStringLiteral("Customer"), QStringLiteral("客户名称")),
                                     // Every customer: the customer window never sets State, so
                                     // a customer it shows must be reachable here whatever an
                                     // older database or an import left in that column.
                                     QStringLiteral("1=1") },
                       parent)
{
}

// Builds one query from whichever criteria are given and returns the key of the row taken, or 0.
// The finder supplies the table description in each case, but its dialog runs only when more than
// one row matches.
int FindPartner(core::TDM& dm, TfrmFindPartners& finder, int number, QString& name, QString* area)
{
    // With neither criterion the query would match every row with State 0 and open the dialog on
    // all of them.
    if (number == 0 && name.isEmpty())
        return 0;
    const PartnerTable& t = finder.partnerTable();
    const db::Dialect& d = dm.conn().dialect();
    db::Dataset q(dm.ADOConnection1);
    q.setName(QStringLiteral("qryShare"));
    q.sql() << QStringLiteral("SELECT ") + t.lookupColumns << QStringLiteral("FROM ") + t.table
            << QStringLiteral("WHERE (State = 0)");
    // Number and name narrow each other: number 12 with a name finds row 12 only if its name or
    // Recoll matches too.
    if (number != 0)
        q.sql() << QStringLiteral("AND %1 = %2").arg(t.keyField).arg(number);
    if (!name.isEmpty()) {
        const QString pattern = db::Dialect::containsPattern(name);
        q.sql() << QStringLiteral("AND (%1 OR %2)")
                       .arg(d.likeCI(t.nameField, pattern, true), d.likeCI(QStringLiteral("Recoll"), pattern, true));
    }
    q.sql() << QStringLiteral("ORDER BY %1, %2").arg(t.keyField, t.nameField);
    q.open();
    // The name is cleared only after the pattern has been built from it. From here on, each return
    // of 0 leaves it empty, so the caller does not keep an unresolved text.
    name.clear();
    const int rows = q.recordCount();
    if (rows == 0)
        return 0;
    if (rows > 1) {
        finder.setFilterText(QLatin1String(TfrmFindPartners::FilterBox), QString());
        finder.bindGrid(&q);
        // A cancelled dialog counts as nothing found. The second test covers a filter typed in the
        // dialog that left no row to read, since that filter is set on q itself.
        if (!dm.prompt().runDialog(finder) || q.isEmpty())
            return 0;
    }
    // Both paths read the current row of q: the single match, or the row left current in the
    // dialog, whose grid worked directly on q.
    name = q.asString(t.nameField);
    if (area && q.hasField(QStringLiteral("Area")))
        *area = q.asString(QStringLiteral("Area"));
    return q.asInt(t.keyField);
}

int FindCustomer(core::TDM& dm, int CustomerNO, QString& Customer, QString& Area)
{
    // FindPartner makes the same test; making it here first avoids building a finder for empty
    // input.
    if (CustomerNO == 0 && Customer.isEmpty())
        return 0;
    TfrmFindCustomers finder(dm);
    return FindPartner(dm, finder, CustomerNO, Customer, &Area);
}

} // namespace framework
