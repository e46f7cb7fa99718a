/*
 * Turns the filter boxes of the sales windows into SQL fragments, fills their pick lists from the
 * database and prepares their product and size columns. The filter helpers return either nothing
 * or a condition that begins with AND, so a caller appends them to a statement that already has a
 * WHERE. The column helpers write to the field definitions of the dataset they are given; for
 * sizes they build a short-lived grid model, let the core size functions work on it and copy the
 * outcome back to the fields. Nothing is cached here: settings and the connection come from the
 * data module, and each list is queried again on every call.
 */
#include "sales/SalesCommon.h"

#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "sales/OrderAllocation.h"
#include "sales/OrderOpenQty.h"

namespace sales {

QDate SpanStart(core::TDM& dm, int storedDays, int dflt)
{
    // Today counts as a day of the span, hence n - 1: with 30 days on 31 January the first day is
    // 2 January, and 1 day gives today itself.
    const int n = storedDays == 0 ? dflt : storedDays;
    return dm.clk().today().addDays(-(n - 1));
}

QStringList SystemList(core::TDM& dm, const QString& type)
{
    QStringList out;
    // Each row is a map and first() takes its first value, which is SystemName only because the
    // statement selects that single column. With a second column the alphabetically first name
    // would win.
    for (const QVariantMap& r :
         dm.conn().rows(QStringLiteral("SELECT SystemName FROM T_System WHERE SystemType = :t ORDER BY SystemNO"),
                        { { QStringLiteral("t"), type } }))
        out << r.first().toString();
    return out;
}

QString ListEntryByNumber(const QStringList& list, const QString& typed)
{
    bool ok = false;
    const int n = typed.trimmed().toInt(&ok);
    // With three entries, "2" gives the second one, while "0", "7" and "abc" come back unchanged,
    // spaces included, because only the test uses the trimmed text.
    if (ok && n >= 1 && n <= list.size())
        return list.at(n - 1);
    return typed;
}

QString IntegerList(const QString& commaList)
{
    QStringList out;
    for (const QString& part : commaList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        // Parsing and printing again leaves nothing but digits and a minus sign: "12, x,007"
        // becomes "12,7". If no part is a number the result is empty, which a caller must handle
        // before placing it inside an IN list.
        const qlonglong v = part.trimmed().toLongLong(&ok);
        if (ok)
            out << QString::number(v);
    }
    return out.join(QLatin1Char(','));
}

QString LikeFilter(core::TDM& dm, const QList<framework::FilterControl>& filters, const char* box, const QString& expr)
{
    const QString text = framework::filterValue(filters, QLatin1String(box));
    return text.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(ContainsText(dm, expr, text));
}

QString CustomerFilterCondition(core::TDM& dm, const QList<framework::FilterControl>& filters, const char* box,
                                const QString& column)
{
    const QString text = framework::filterValue(filters, QLatin1String(box));
    if (text.isEmpty())
        return {};
    // The search code is matched against the text as it stands in the box, so it is read from the
    // control itself and not through filterValue.
    QString raw;
    for (const framework::FilterControl& f : filters)
        if (f.name == QLatin1String(box))
            raw = f.text;
    // All three places are filled in one arg call; chained calls could mistake a percent sign and
    // digit within the typed text for a place still to be filled.
    return QStringLiteral(" AND (%1 IN (SELECT CustomerNO FROM Customers WHERE %2 OR %3))")
        .arg(column, ContainsText(dm, QStringLiteral("Customer"), text), ContainsText(dm, QStringLiteral("Recoll"), raw));
}

void FilterDateRange(const QList<framework::FilterControl>& filters, const char* fromBox, const char* toBox, QDate& from,
                     QDate& to)
{
    from = QDate::fromString(framework::filterValue(filters, QLatin1String(fromBox)), QStringLiteral("yyyy-MM-dd"));
    to = QDate::fromString(framework::filterValue(filters, QLatin1String(toBox)), QStringLiteral("yyyy-MM-dd"));
    // An open end becomes a far date rather than a missing one, so callers can use both bounds
    // without testing for blanks.
    if (!from.isValid())
        from = QDate(1900, 1, 1);
    if (!to.isValid())
        to = QDate(9999, 12, 31);
}

framework::HeaderEditor& AddEditor(QList<framework::HeaderEditor>& editors, const char* field, const QString& caption,
                                   framework::EditorKind kind, int row, int column)
{
    framework::HeaderEditor e;
    e.field = QLatin1String(field);
    e.caption = caption;
    e.kind = kind;
    e.row = row;
    e.column = column;
    editors << e;
    // The reference points into the list, so finish the settings of one editor before appending
    // the next, which may move the elements.
    return editors.back();
}

void Label(db::Dataset& ds, const QString& field, const QString& label, bool visible)
{
    if (!ds.hasField(field))
        return;
    db::FieldDef& f = ds.field(field);
    // An empty label keeps the present caption, which lets a caller change the visibility alone.
    if (!label.isEmpty())
        f.displayLabel = label;
    f.visible = visible;
}

void SetupProductColumns(core::TDM& dm, db::Dataset& ds)
{
    Label(ds, QStringLiteral("ProductNO"), QStringLiteral("型号"));
    Label(ds, QStringLiteral("Type"), QStringLiteral("类型"), !dm.sys.isNoUseType);
    Label(ds, QStringLiteral("Spec"), QStringLiteral("规格"), dm.sys.isUsePSpec);
    Label(ds, QStringLiteral("Materials"), QStringLiteral("材料"), dm.sys.isUsePMaterials);
    Label(ds, QStringLiteral("CaiJiao"), QStringLiteral("颜色"), dm.sys.isUsePColor);
    Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商"), dm.sys.isUseProviderOfP);
    Label(ds, QStringLiteral("Unit"), QStringLiteral("单位"));
    // Runs after the default labels above, so a caption it sets replaces the default.
    core::ApplyProductCaptions(dm, ds);
    if (ds.hasField(QStringLiteral("ProductNO")) && dm.ProductNOWidth > 0)
        ds.field(QStringLiteral("ProductNO")).displayWidth = dm.ProductNOWidth;
    const std::pair<const char*, int> formats[] = {
        { "Qty", dm.sys.QtyPoint }, { "Price", dm.sys.PricePoint }, { "Money", dm.sys.MoneyPoint } };
    for (const auto& [name, points] : formats)
        if (ds.hasField(QLatin1String(name)))
            ds.field(QLatin1String(name)).displayFormat = core::DecimalFormatMask(points);
}

void HidePricesIfBarred(core::TDM& dm, db::Dataset& ds)
{
    if (!dm.isCantViewPrice)
        return;
    // This only hides and never shows a column again, so a later step that makes these fields
    // visible would undo it.
    for (const char* name : { "Price", "Money" })
        if (ds.hasField(QLatin1String(name)))
            ds.field(QLatin1String(name)).visible = false;
}

// The two arrays are paired by position: the entries for column i are the T_System rows whose
// SystemType is ProductListTypes[i]. Change the order or length of both together.
const char* const ProductListColumns[5] = { "Type", "Spec", "Materials", "CaiJiao", "Unit" };
const char* const ProductListTypes[5] = { "产品类型", "规格", "材料", "颜色", "计量单位" };

bool IsEditingState(const db::Dataset& ds)
{
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// The tolerance is absolute and does not grow with the quantities; it absorbs cases such as 0.1 +
// 0.2 against 0.3.
bool SameQty(double a, double b) { return qAbs(a - b) < 1e-9; }

void UsedSizeFooters(core::TDM& dm, db::Dataset& ds, QList<framework::ColumnFooter>& footers)
{
    core::GridModel grid(&ds);
    grid.setColumnsFromFields();
    core::SetSizeFooters(dm, grid);
    core::ShowUsedSizeColumns(dm, false, grid, false);
    // Footers are appended without removing earlier ones, so a list that is used again must be
    // cleared first or its size sums appear twice.
    for (const core::GridColumn& c : grid.columns) {
        db::FieldDef& f = ds.field(c.fieldName);
        if (f.tag != core::SizeFieldTag)
            continue;
        f.visible = c.visible && !dm.sys.isNoUseSize;
        if (c.sumFooter)
            footers << framework::ColumnFooter{ f.name, framework::FooterKind::Sum, {} };
    }
}

void ApplyLineSizeColumns(core::TDM& dm, const db::Dataset& master, db::Dataset& lines, bool editing,
                          QList<framework::ColumnFooter>& footers)
{
    if (!lines.active() || dm.sys.isNoUseSize) {
        for (int i = 0; i < lines.fieldCount(); ++i)
            if (lines.fieldAt(i).tag == core::SizeFieldTag)
                lines.fieldAt(i).visible = false;
        return;
    }
    // The header fields are read only when there is a current row; without one the lines are
    // treated as having no sizes.
    const bool has = master.active() && !master.isEmpty();
    const bool sizes = has && master.asBool(QStringLiteral("IsUseSize"));
    const QString type = has ? master.asString(QStringLiteral("SizeTypeNO")) : QString();
    if (sizes && !type.isEmpty())
        core::ApplySizeType(dm, true, lines, type);
    else
        core::ApplySizeType(dm, false, lines, type.isEmpty() ? dm.DefaultSizeType : type);
    // Size footers from an earlier call go first, so repeated calls do not double them. This comes
    // before the return below, so a bill without sizes also loses those of the bill shown before
    // it. Footers of other columns stay.
    footers.erase(std::remove_if(footers.begin(), footers.end(),
                                 [&lines](const framework::ColumnFooter& f) {
                                     return lines.hasField(f.field) && lines.field(f.field).tag == core::SizeFieldTag;
                                 }),
                  footers.end());
    if (!sizes)
        return;
    // Sum footers; outside editing only the sizes that hold quantities stay shown.
    core::GridModel grid(&lines);
    grid.setColumnsFromFields();
    core::SetSizeFooters(dm, grid);
    // While editing, empty sizes must stay visible, or there would be no column in which to enter
    // their first quantity.
    if (!editing)
        core::ShowUsedSizeColumns(dm, false, grid, false);
    for (const core::GridColumn& c : grid.columns) {
        db::FieldDef& f = lines.field(c.fieldName);
        // Other columns are skipped so that the visibility set for them elsewhere survives.
        if (f.tag != core::SizeFieldTag)
            continue;
        f.visible = c.visible;
        if (c.sumFooter)
            footers << framework::ColumnFooter{ f.name, framework::FooterKind::Sum, {} };
    }
}

void PrintWithUsedSizes(core::TDM& dm, db::Dataset& ds, const std::function<void()>& print)
{
    core::GridModel grid(&ds);
    grid.setColumnsFromFields();
    core::SetSizeFooters(dm, grid);
    core::ShowUsedSizeColumns(dm, false, grid, true);
    dm.print.PrintSumAlign() = QStringLiteral("左对齐");
    // The alignment is a setting shared through the data module, so the guard resets it even when
    // print throws. It returns to the fixed centred value, not to whatever was set before.
    framework::ScopeExit back([&dm] { dm.print.PrintSumAlign() = QStringLiteral("居中"); });
    print();
}

namespace {

// The rows of a statement that names its columns code and name.
QList<QPair<QString, QString>> codeNames(core::TDM& dm, const QString& sql, const QVariantMap& params = {})
{
    QList<QPair<QString, QString>> out;
    // Values are fetched by name, so a statement lacking either alias yields empty strings instead
    // of an error.
    for (const auto& row : dm.conn().rows(sql, params))
        out << qMakePair(row.value(QStringLiteral("code")).toString(), row.value(QStringLiteral("name")).toString());
    return out;
}

} // namespace

QList<QPair<QString, QString>> SizeTypeList(core::TDM& dm)
{
    return codeNames(dm, QStringLiteral("SELECT TypeNO AS code, TypeName AS name FROM SizeDefine ORDER BY TypeNO"));
}

QList<QPair<QString, QString>> ProductDepots(core::TDM& dm)
{
    return codeNames(dm, QStringLiteral("SELECT DepotNO AS code, Depot AS name FROM Depot WHERE DepotType = :t ORDER BY DepotNO"),
                     { { QStringLiteral("t"), QStringLiteral("成品仓库") } });
}

void LoadDeliveryLists(core::TDM& dm, QStringList& saleTypes, QStringList& payTypes, QStringList& shippers,
                       QList<QPair<QString, QString>>& sizeTypes, QList<QPair<QString, QString>>& depots)
{
    saleTypes = SystemList(dm, QStringLiteral("销售类型"));
    payTypes = SystemList(dm, QStringLiteral("收款方式"));
    shippers = SystemList(dm, QStringLiteral("发货人员"));
    sizeTypes = SizeTypeList(dm);
    depots = ProductDepots(dm);
}

QStringList DeliveryAuditStatements(const QString& itemTable, const QString& quotedListNO)
{
    QStringList out;
    // Only a missing or zero settled price is filled: with Price 12, an empty FactPrice becomes 12
    // while 11 stays 11. Running the statements again therefore changes nothing more. The list
    // number is inserted as given, so it must arrive already quoted.
    out << QStringLiteral("UPDATE %1 SET FactPrice = Price WHERE COALESCE(FactPrice, 0) = 0 AND ListNO=%2").arg(itemTable, quotedListNO);
    for (const char* column : { "Spec", "Materials", "CaiJiao" })
        out << QStringLiteral("UPDATE %1 SET %2 = NULL WHERE ListNO=%3 AND %2=''").arg(itemTable, QLatin1String(column), quotedListNO);
    return out;
}

int SettledLineCount(core::TDM& dm, const QString& settledTable, const QString& itemTable, const QString& listNO)
{
    // Settlement rows are counted, not distinct lines: a line settled in two parts counts as 2,
    // and 0 means that nothing of the document is settled. The table names become part of the
    // statement text, while the list number is bound as a parameter.
    return dm.conn()
        .scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM %1 WHERE SaleID IN (SELECT ID FROM %2 WHERE ListNO = :l)")
                    .arg(settledTable, itemTable),
                { { QStringLiteral("l"), listNO } })
        .toInt();
}

framework::SourceLink OrderLineLink()
{
    framework::SourceLink l;
    l.column = QStringLiteral("ProductID");
    l.table = QStringLiteral("Order_Item");
    l.key = QStringLiteral("ProductID");
    l.noun = QStringLiteral("订单");
    l.nameField = QStringLiteral("Order_BillNO");
    l.totalColumn = QStringLiteral("WhereSQL");
    // The function captures nothing, so the link can be copied and kept after this call returns.
    l.totalIds = [](const QString& where) { return PickedLineIds(where); };
    return l;
}

} // namespace sales
