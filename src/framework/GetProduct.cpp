/*
 * Offers products and past deliveries as one priced list, and ties the lines of a bill to products
 * by the model texts typed in them. For the look-up, PickProduct fills a TfrmGetPrice, whose
 * bbFindExecute prepares the user columns, joins productPart and deliveryPart into one query and
 * opens it; CopyFoundRow then copies a row into the line. For the link, ProductsNamedBy lists the
 * products a line's texts fit; LinkTypedModel keeps a line's P_ID in step with them,
 * LinkStoredTypedModels does so for unlinked lines in stored tables, and ProductNamedBySql states
 * the rule in SQL.
 */
#include "framework/GetProduct.h"

#include "core/Captions.h"
#include "core/InputMethod.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "db/Dialect.h"
#include "db/ProcedureRegistry.h"

#include <QSqlQuery>
#include <algorithm>
#include <memory>
#include <optional>

namespace framework {

namespace {

// These texts have to stay one and the same: they are items of the source filter, the values
// setSource writes and what BuildQuery compares; kProductData is also the RecType of product rows.
const QString kProductData = QStringLiteral("产品资料");
const QString kDeliveries = QStringLiteral("销售发货");

// One result column: name as the query gives it, label for the grid (empty: hidden), and target,
// the field of the caller's line that takes the value (empty: none).
struct ResultField {
    const char* name;
    const char* label;
    db::FieldType type;
    const char* target;
};

const ResultField kResultFields[] = {
    { "Create_Date", "日期", db::FieldType::DateTime, "" },
    { "Customer", "客户", db::FieldType::String, "Customer" },
    { "P_ID", "", db::FieldType::Integer, "P_ID" },
    { "ProductID", "", db::FieldType::Integer, "" },
    { "ProductNO", "型号", db::FieldType::String, "ProductNO" },
    { "Type", "类型", db::FieldType::String, "Type" },
    { "Spec", "规格", db::FieldType::String, "Spec" },
    { "Materials", "材料", db::FieldType::String, "Materials" },
    { "CaiJiao", "颜色", db::FieldType::String, "CaiJiao" },
    { "Unit", "单位", db::FieldType::String, "Unit" },
    { "Price", "单价", db::FieldType::Float, "Price" },
    { "Memo1", "备注", db::FieldType::String, "Memo1" },
    { "RecType", "来源", db::FieldType::String, "" },
};

} // namespace

TfrmGetPrice::TfrmGetPrice(core::TDM& dm, QObject* parent)
    : LookupDialog(dm, QStringLiteral("GetPrice"), QStringLiteral("产品资料"), parent), AdoGetData(dm.ADOConnection1)
{
    AdoGetData.setName(QStringLiteral("AdoGetData"));
    AdoGetData.addField(QStringLiteral("ID"), db::FieldType::Integer).visible = false;
    for (const ResultField& r : kResultFields) {
        db::FieldDef& f = AdoGetData.addField(QLatin1String(r.name), r.type, r.type == db::FieldType::String ? 50 : 0);
        f.displayLabel = QString::fromUtf8(r.label);
        f.visible = *r.label != 0;
        f.lookupResultField = QLatin1String(r.target);
    }
    AdoGetData.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-mm-dd");
    AdoGetData.field(QStringLiteral("RecType")).displayWidth = 8;
    filters = {
        { QLatin1String(ProductNOFilter), QStringLiteral("型号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(SpecFilter), QStringLiteral("规格："), EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), QStringLiteral("类型："), EditorKind::Combo, {}, {}, true },
        { QLatin1String(MaterialsFilter), QStringLiteral("材料："), EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(SourceFilter), QStringLiteral("来源："), EditorKind::ComboList,
          { QString(), kProductData, kDeliveries }, {}, true },
    };
    okCaption = QStringLiteral("选用(Enter)");
    AdoGetData.afterOpen = [this](db::Dataset&) { AdoGetDataAfterOpen(); };
    AdoGetData.beforeInsert = [](db::Dataset&) { throw db::Abort(); };
}

void TfrmGetPrice::setSource(int source)
{
    // 1 gives the product data, 2 the deliveries; another number empties the filter, which
    // BuildQuery reads as both.
    setFilterText(QLatin1String(SourceFilter), source == 1 ? kProductData : source == 2 ? kDeliveries : QString());
}

// Builds the history half. The inner select, with aliases x, y and z, finds the IDs of the lines
// to show and applies the filters; the outer one, with a, b and c, reads those lines' columns.
// Columns and their order must match productPart, as UNION pairs them by position.
QString TfrmGetPrice::deliveryPart() const
{
    const core::SysParams& s = dm().sys;
    const db::Dialect& d = dm().conn().dialect();
    const bool settled = s.isUseFPJS && s.isShowFactPrice;
    // Three price sources: without isUseFPJS the line's own FactPrice, with both switches the
    // settled price from Sale_JS, and with isUseFPJS alone the line's Price. The grouping at the
    // end has to use the same one, or the latest line would be sought for another price than the
    // one shown.
    QString priceColumns;
    if (!s.isUseFPJS)
        priceColumns = QStringLiteral("a.FactPrice as Price, a.Memo1, ") + db::quoted(QStringLiteral("发货单"));
    else if (settled)
        priceColumns = QStringLiteral("c.FactPrice as Price, a.Memo1, ") + db::quoted(QStringLiteral("结算价格"));
    else
        priceColumns = QStringLiteral("a.Price, a.Memo1, ") + db::quoted(QStringLiteral("发货价格"));
    // Grouping reduces Sale_JS to distinct pairs: two entries for one line at the same price join
    // once, at two prices twice.
    const QString settlements = QStringLiteral("(SELECT saleid, factprice FROM Sale_JS GROUP BY saleid, factprice)");

    QString sql = QStringLiteral("SELECT 1 as ID, b.Customer, b.Create_Date, a.P_ID, a.ProductID, a.ProductNO, a.Type, "
                                 "a.Spec, a.Materials, a.CaiJiao, a.Unit, ")
        + priceColumns + QStringLiteral(" AS RecType") + m_deliveryUserFields
        + QStringLiteral(" FROM Sale_Item a LEFT OUTER JOIN Sale_Master b ON b.ListNO = a.ListNO");
    if (s.isShowFactPrice)
        sql += QStringLiteral(" LEFT OUTER JOIN %1 c ON a.ID = c.saleid").arg(settlements);
    sql += QStringLiteral(" WHERE a.ID IN (");
    // The last line (highest ID) of each customer, variant and price.
    if (settled)
        sql += QStringLiteral("SELECT MAX(x.ID) AS ID FROM Sale_Item x LEFT OUTER JOIN %1 z ON z.saleid = x.ID"
                              " LEFT OUTER JOIN Sale_Master y ON x.ListNO = y.ListNO")
                   .arg(settlements);
    else
        sql += QStringLiteral("SELECT MAX(x.ID) AS ID FROM Sale_Item x LEFT OUTER JOIN Sale_Master y ON x.ListNO = y.ListNO");
    sql += QStringLiteral(" WHERE (y.State = 1) AND y.SaleType=") + db::quoted(QStringLiteral("大货"));

    // Takes the part before the first space, so 2024-3-5 0:00:00 is read as 2024-3-5; an empty or
    // unreadable setting gives an invalid date and no lower limit.
    const QDate since = QDate::fromString(s.ShowPLastDate.section(QLatin1Char(' '), 0, 0), QStringLiteral("yyyy-M-d"));
    if (since.isValid())
        sql += QStringLiteral(" AND (y.Create_Date>=%1)").arg(d.dayStartLiteral(since));
    const QString spec = filterText(QLatin1String(SpecFilter));
    if (!spec.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("x.Spec"), spec));
    const QString no = filterText(QLatin1String(ProductNOFilter));
    if (!no.isEmpty()) {
        // Here either switch asks for the whole model, and FuzzyMatch plays no part; productPart
        // wants both switches and no FuzzyMatch for that.
        if (s.isUsePSpec || s.isUsePMaterials)
            sql += QStringLiteral(" AND (x.ProductNO = %1)").arg(db::quoted(no));
        else
            sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("x.ProductNO"), no));
    }
    const QString materials = filterText(QLatin1String(MaterialsFilter));
    if (!materials.isEmpty())
        sql += QStringLiteral(" AND (x.Materials = %1)").arg(db::quoted(materials));
    const QString customer = filterText(QLatin1String(CustomerFilter));
    if (!customer.isEmpty())
        sql += QStringLiteral(" AND (y.CustomerNO IN (select CustomerNO From Customers Where %1 Or %2))")
                   .arg(containsCondition(QStringLiteral("Customer"), customer),
                        containsCondition(QStringLiteral("Recoll"), customer));
    const QString type = filterText(QLatin1String(TypeFilter));
    if (!type.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("x.Type"), type));

    // Each branch below ends with the bracket that closes the a.ID IN list begun above. With
    // settled prices, HAVING drops the groups without a price, that is the lines not settled.
    const QString group = QStringLiteral(" GROUP BY y.CustomerNO, x.ProductNO, x.Type, x.Spec, x.Materials, x.CaiJiao, ");
    if (!s.isUseFPJS)
        sql += group + QStringLiteral("x.FactPrice)");
    else if (settled)
        sql += group + QStringLiteral("z.factprice HAVING (z.factprice IS NOT NULL))");
    else
        sql += group + QStringLiteral("x.Price)");
    return sql;
}

// Builds the product half, with ID fixed at 0 and the product's own ID given out as P_ID. The
// fixed 0 for ProductID keeps the columns paired with those of deliveryPart.
QString TfrmGetPrice::productPart() const
{
    const core::SysParams& s = dm().sys;
    QString sql = QStringLiteral("SELECT 0 as ID, a.Customer, a.Create_Date, a.ID AS P_ID, 0 as ProductID, a.ProductNO, "
                                 "b.TypeName AS Type, a.Spec, a.Materials, a.CaiJiao, a.Unit")
        + (UseCostPrice ? QStringLiteral(" , a.CostPrice AS Price") : QStringLiteral(" , a.Price"))
        + QStringLiteral(", a.Memo AS Memo1, ") + db::quoted(kProductData) + QStringLiteral(" AS RecType") + UserFieldList
        // A product without a category (or of one deleted since) is offered
        // too: it is a product all the same, and nothing else lets a bill take it.
        + QStringLiteral(" FROM Product a LEFT OUTER JOIN ProductType b ON a.TypeID = b.TypeID WHERE a.ID<>0");
    const QString spec = filterText(QLatin1String(SpecFilter));
    if (!spec.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("a.Spec"), spec));
    const QString no = filterText(QLatin1String(ProductNOFilter));
    if (!no.isEmpty()) {
        // The whole model is asked for only when spec and materials are both in use and no fuzzy
        // match is wanted; otherwise a part of the model, or of Recoll, is enough.
        if (s.isUsePSpec && s.isUsePMaterials && !FuzzyMatch)
            sql += QStringLiteral(" AND (a.ProductNO = %1)").arg(db::quoted(no));
        else
            sql += QStringLiteral(" AND (%1 Or %2)")
                       .arg(containsCondition(QStringLiteral("a.ProductNO"), no),
                            containsCondition(QStringLiteral("a.Recoll"), no));
    }
    const QString materials = filterText(QLatin1String(MaterialsFilter));
    if (!materials.isEmpty()) {
        if (FuzzyMatch)
            sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("a.Materials"), materials));
        else
            sql += QStringLiteral(" AND (a.Materials = %1)").arg(db::quoted(materials));
    }
    const QString customer = filterText(QLatin1String(CustomerFilter));
    if (!customer.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("a.Customer"), customer));
    const QString type = filterText(QLatin1String(TypeFilter));
    if (!type.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("b.TypeName"), type));
    return sql;
}

QString TfrmGetPrice::BuildQuery() const
{
    const QString source = filterText(QLatin1String(SourceFilter));
    QStringList parts;
    // Each test leaves out the other source, so an empty filter takes both parts and the list of
    // parts is never empty.
    if (source != kProductData)
        parts << deliveryPart();
    if (source != kDeliveries)
        parts << productPart();
    // Ordered by the result's own column names over the whole result, so the
    // order reads the same with one source or two on both back ends; product
    // rows (ID 0) come before history rows (ID 1). The file database leaves
    // the type column out of the order.
    const QString type = dm().isMSSQL() ? QStringLiteral(", Type") : QString();
    // UNION also merges rows alike in all columns. The arg call belongs to the last literal alone,
    // so a percent sign in a filter text inside the parts is not touched by it.
    return QStringLiteral("SELECT * FROM (") + parts.join(QStringLiteral(" UNION "))
        + QStringLiteral(") p ORDER BY ID, Customer%1, ProductNO, Create_Date DESC").arg(type);
}

void TfrmGetPrice::FormShow()
{
    const std::pair<const char*, const char*> labels[] = { { ProductNOFilter, "ProductNO" },
                                                           { TypeFilter, "Type" },
                                                           { MaterialsFilter, "Materials" },
                                                           { SpecFilter, "Spec" } };
    for (const auto& [filter, field] : labels)
        if (FilterControl* f = findFilter(filters, QLatin1String(filter)))
            core::SetCaptionLabel(dm(), f->caption, QLatin1String(field));
    FilterControl* types = findFilter(filters, QLatin1String(TypeFilter));
    types->items.clear();
    const QString sql = dm().sys.iSoftType != 0
        ? QStringLiteral("SELECT TypeName AS SystemName FROM ProductType ORDER BY TypeNO")
        : QStringLiteral("SELECT SystemName FROM T_System WHERE SystemType =%1 Order by SystemNO")
              .arg(db::quoted(QStringLiteral("产品类型")));
    for (const QVariantMap& row : dm().conn().rows(sql))
        types->items << row.first().toString();
    core::ActivateIme(dm(), dm().ImeName);
    Q_EMIT changed();
}

void TfrmGetPrice::bbFindExecute()
{
    // Done once per dialog and before BuildQuery, since both halves append these columns. A second
    // pass would add the user fields to the dataset again.
    if (!FieldsPrepared) {
        const int after = AdoGetData.fieldIndex(QStringLiteral("Materials"));
        UserFieldList = core::AddUserFields(dm(), AdoGetData, after, true, QStringLiteral("Product"), QStringLiteral("a"));
        core::LoadUserFieldNames(dm(), QStringLiteral("Product"));
        // The delivery lines carry a user column only where the site added
        // it to them too; elsewhere the history rows show it empty.
        const QStringList saleColumns = dm().conn().columnsOf(QStringLiteral("Sale_Item"));
        // Example: for a.Finish the history half gets a.Finish if Sale_Item has that column and
        // NULL AS Finish if not. Either way both halves keep the same number of columns in the
        // same order, which UNION requires.
        m_deliveryUserFields.clear();
        for (const QString& part : UserFieldList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = part.trimmed().section(QLatin1Char('.'), 1);
            if (AdoGetData.hasField(name))
                AdoGetData.field(name).lookupResultField = name;
            m_deliveryUserFields += saleColumns.contains(name.toLower())
                ? QStringLiteral(", a.") + name
                : QStringLiteral(", NULL AS ") + name;
        }
        FieldsPrepared = true;
    }
    PriceSQL = BuildQuery();
    AdoGetData.close();
    AdoGetData.setSql(PriceSQL);
    AdoGetData.open();
    Q_EMIT changed();
}

void TfrmGetPrice::AdoGetDataAfterOpen()
{
    const core::SysParams& s = dm().sys;
    core::ApplyProductCaptions(dm(), AdoGetData);
    if (dm().ProductNOWidth > 0)
        AdoGetData.field(QStringLiteral("ProductNO")).displayWidth = dm().ProductNOWidth;
    const std::pair<const char*, bool> optional[] = { { "Spec", s.isUsePSpec },
                                                      { "Materials", s.isUsePMaterials },
                                                      { "CaiJiao", s.isUsePColor } };
    for (const auto& [name, used] : optional) {
        db::FieldDef& f = AdoGetData.field(QLatin1String(name));
        f.visible = used;
        if (!used)
            f.tag = 1;
    }
    // Without customers on products the filter goes as well; PickProduct leaves it empty under the
    // same switch, so its prefill puts no hidden text into the search.
    if (s.isNOCustomerOfProduct) {
        AdoGetData.field(QStringLiteral("Create_Date")).visible = false;
        AdoGetData.field(QStringLiteral("Customer")).visible = false;
        findFilter(filters, QLatin1String(CustomerFilter))->visible = false;
    }
    if (s.iSoftType == 1) {
        AdoGetData.field(QStringLiteral("RecType")).visible = false;
        findFilter(filters, QLatin1String(SourceFilter))->visible = false;
    }
    for (int i = 0; i < AdoGetData.fieldCount(); ++i)
        AdoGetData.fieldAt(i).readOnly = true;
    AdoGetData.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(s.PricePoint);
    core::Tint(AdoGetData, QStringLiteral("Price"), core::MoneyGreen);
    footers = { { QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("记录数:") },
                { QStringLiteral("Type"), FooterKind::Count, {} } };
}

void CopyPickedRow(const db::Dataset& picked, db::Dataset& Lines, const QString& FieldName)
{
    core::CopyPickedCustomer(picked, Lines, FieldName);
}

bool CopyFoundRow(core::TDM& dm, core::DialogForm& dlg, const db::Dataset& found, db::Dataset& Lines,
                  const QString& FieldName, int Threshold)
{
    const int rows = found.recordCount();
    // The order matters: no hits end at once, the dialog runs only above Threshold, and the
    // emptiness test comes last because a new search in the dialog can leave nothing to copy. With
    // Threshold 1 a single hit is copied unasked; with 0 it is shown first.
    if (rows == 0 || (rows > Threshold && !dm.prompt().runDialog(dlg)) || found.isEmpty())
        return false;
    CopyPickedRow(found, Lines, FieldName);
    return true;
}

bool PickProduct(core::TDM& dm, db::Dataset& Lines, const QString& ProductNO, const QString& Customer, int Threshold,
                 int Source, bool FuzzyMatch, bool UseCostPrice, bool NoPrefill, const QString& FieldName)
{
    TfrmGetPrice dlg(dm);
    dlg.setSource(Source);
    if (Lines.state() == db::DatasetState::Browse)
        Lines.edit();
    if (!NoPrefill) {
        if (!dm.sys.isNOCustomerOfProduct)
            dlg.setFilterText(QLatin1String(TfrmGetPrice::CustomerFilter), Customer);
        dlg.setFilterText(QLatin1String(TfrmGetPrice::ProductNOFilter), ProductNO);
        if (Lines.hasField(QStringLiteral("ProductNO")))
            Lines.setValue(QStringLiteral("ProductNO"), ProductNO, true);
    }
    // An empty model ends here, after it was written to the line, so clearing the cell reaches the
    // line but starts no search.
    if (!NoPrefill && ProductNO.isEmpty())
        return false;
    // Both must be set before the search, because productPart reads them while building the SQL.
    dlg.FuzzyMatch = FuzzyMatch;
    dlg.UseCostPrice = UseCostPrice;
    dlg.bbFindExecute();
    return CopyFoundRow(dm, dlg, dlg.AdoGetData, Lines, FieldName, Threshold);
}

namespace {

const char* const kModelTexts[] = { "ProductNO", "Type", "Spec", "Materials" };

// The line's model texts as one key; stored: as read from the database.
QString modelKey(const db::Dataset& Lines, bool stored)
{
    QStringList parts;
    for (const char* name : kModelTexts) {
        // Asked at every post of a line: the field is looked up once.
        const QString field = QLatin1String(name);
        const int at = Lines.fieldIndex(field);
        if (at >= 0)
            parts << (stored ? Lines.oldValue(field) : Lines.value(at)).toString().trimmed();
    }
    // The separator keeps AB with C apart from A with BC, which would otherwise give the same key.
    return parts.join(QChar(0x1F));
}

// A model's texts as the link compares them, trimmed; empty: not given.
struct ModelTexts {
    QString type, spec, materials;
};

// One product of a model, with the texts it carries (its type only where the
// lines' list 产品类型 holds its category's name).
struct ModelProduct {
    int id = 0;
    ModelTexts texts;
};

// The products with their texts, by their model as the look-up trims it
// (model, id, spec, materials, type), for the condition given.
QSqlQuery readModelProducts(db::Connection& c, const QString& where, db::Params params)
{
    // params is this function's own copy, so adding the list name leaves the caller's alone. where
    // goes in after the joins and may be empty, which reads all products.
    params.insert(QStringLiteral("list"), QStringLiteral("产品类型"));
    return c.query(QStringLiteral("SELECT TRIM(p.ProductNO) AS model, p.ID AS id, p.Spec AS spec, p.Materials AS materials,"
                                  " CASE WHEN EXISTS (SELECT 1 FROM T_System s WHERE s.SystemType = :list"
                                  " AND TRIM(s.SystemName) = TRIM(t.TypeName)) THEN t.TypeName ELSE NULL END AS type"
                                  " FROM Product p LEFT OUTER JOIN ProductType t ON t.TypeID = p.TypeID%1 ORDER BY p.ID")
                       .arg(where),
                   params);
}

// Reads by position, so it depends on the column order in readModelProducts: 1 id, 2 spec, 3
// materials, 4 type. A NULL becomes an empty text, which agrees takes as not given.
ModelProduct modelProduct(const QSqlQuery& q)
{
    return ModelProduct{ q.value(1).toInt(), { q.value(4).toString().trimmed(), q.value(2).toString().trimmed(), q.value(3).toString().trimmed() } };
}

QList<ModelProduct> productsOfModel(db::Connection& c, const QString& model)
{
    QList<ModelProduct> out;
    QSqlQuery q = readModelProducts(c, QStringLiteral(" WHERE TRIM(p.ProductNO) = :model"), { { QStringLiteral("model"), model } });
    while (q.next())
        out << modelProduct(q);
    return out;
}

// An empty text on either side agrees with anything; two given texts must be equal, case included.
bool agrees(const QString& line, const QString& product) { return line.isEmpty() || product.isEmpty() || line == product; }

// Example: products 5 with spec 10mm, 7 with 20mm and 9 without one. A line with spec 10mm fits 5
// and 9, a line without a spec fits all three. A text missing on a product can therefore leave a
// line with several fits.
QList<int> productsFitting(const QList<ModelProduct>& ofModel, const ModelTexts& line)
{
    QList<int> ids;
    for (const ModelProduct& p : ofModel)
        if (agrees(line.type, p.texts.type) && agrees(line.spec, p.texts.spec) && agrees(line.materials, p.texts.materials))
            ids << p.id;
    return ids;
}

QString lineText(const db::Dataset& Lines, const char* field)
{
    const QString name = QLatin1String(field);
    return Lines.hasField(name) ? Lines.asString(name).trimmed() : QString();
}

} // namespace

// Gives the IDs of all products the line's model, type, spec and materials fit, in ID order.
// Callers go by the count: one can be linked, several leave it open which is meant, none means no
// such product. A line without a model names none.
QList<int> ProductsNamedBy(core::TDM& dm, const db::Dataset& Lines)
{
    const QString model = lineText(Lines, "ProductNO");
    if (model.isEmpty())
        return {};
    return productsFitting(productsOfModel(dm.conn(), model),
                           { lineText(Lines, "Type"), lineText(Lines, "Spec"), lineText(Lines, "Materials") });
}

QString MissingProductRefusal(core::TDM& dm, const db::Dataset& Lines, const QString& caption)
{
    if (const QList<int> named = ProductsNamedBy(dm, Lines); named.size() > 1)
        return QStringLiteral("[%1]“%2”对应%3个产品，请在[%4]等栏中注明是哪一个后再保存！")
            .arg(caption, lineText(Lines, "ProductNO"))
            .arg(named.size())
            .arg(core::GetProductFieldCaption(dm, QStringLiteral("Spec"), QStringLiteral("规格")));
    return QStringLiteral("[%1]资料不存在，请核对后再输入！").arg(caption);
}

// The rule of productsFitting as an SQL condition, for use in a larger statement: product and line
// are the table names or aliases there, pasted in as given. A change to agrees or
// readModelProducts has to be made here too, or the two would name different products.
QString ProductNamedBySql(const QString& product, const QString& line)
{
    // A text counts only where both carry one, trimmed and compared whole;
    // the product's 类型 is its category's name only where 产品类型 lists it.
    auto agreesSql = [&](const QString& lineText, const QString& productText) {
        // COALESCE turns NULL into an empty text, so NULL, empty and blank alike count as not
        // given.
        return QStringLiteral(" AND (COALESCE(TRIM(%1), '') = '' OR COALESCE(TRIM(%2), '') = '' OR TRIM(%1) = TRIM(%2))")
            .arg(lineText, productText);
    };
    // Gives NULL for a category that is missing or not in the list, and NULL then agrees with any
    // type on the line.
    const QString productType =
        QStringLiteral("(SELECT t.TypeName FROM ProductType t WHERE t.TypeID = %1.TypeID AND EXISTS (SELECT 1 FROM T_System s"
                       " WHERE s.SystemType = %2 AND TRIM(s.SystemName) = TRIM(t.TypeName)))")
            .arg(product, db::quoted(QStringLiteral("产品类型")));
    return QStringLiteral("(TRIM(%1.ProductNO) = TRIM(%2.ProductNO)").arg(product, line)
        + agreesSql(line + QStringLiteral(".Type"), productType)
        + agreesSql(line + QStringLiteral(".Spec"), product + QStringLiteral(".Spec"))
        + agreesSql(line + QStringLiteral(".Materials"), product + QStringLiteral(".Materials")) + QLatin1Char(')');
}

namespace {

// The 单位, 单价 and 类型 a line linked to product takes where it has none
// yet; its 类型 only where the lines' list 产品类型 holds the name of the
// product's category, as the link reads a product's type.
void fillFromProduct(core::TDM& dm, db::Dataset& Lines, int product, bool costPrice)
{
    const QString unit = QStringLiteral("Unit"), price = QStringLiteral("Price"), type = QStringLiteral("Type");
    // A price of 0 counts as not given. What the line already carries is kept, and with nothing to
    // fill the query is spared.
    const bool wantsUnit = Lines.hasField(unit) && Lines.asString(unit).trimmed().isEmpty();
    const bool wantsPrice = Lines.hasField(price) && Lines.asFloat(price) == 0;
    const bool wantsType = Lines.hasField(type) && Lines.asString(type).trimmed().isEmpty();
    if (!wantsUnit && !wantsPrice && !wantsType)
        return;
    const auto rows = dm.conn().rows(QStringLiteral("SELECT p.Unit AS u, p.%1 AS p,"
                                                    " CASE WHEN EXISTS (SELECT 1 FROM T_System s WHERE s.SystemType = :list"
                                                    " AND TRIM(s.SystemName) = TRIM(t.TypeName)) THEN TRIM(t.TypeName) END AS t"
                                                    " FROM Product p LEFT OUTER JOIN ProductType t ON t.TypeID = p.TypeID WHERE p.ID = :id")
                                         .arg(costPrice ? QStringLiteral("CostPrice") : QStringLiteral("Price")),
                                     { { QStringLiteral("id"), product }, { QStringLiteral("list"), QStringLiteral("产品类型") } });
    if (rows.empty())
        return;
    const QVariantMap& row = rows.front();
    const QString given = row.value(QStringLiteral("u")).toString().trimmed();
    if (wantsUnit && !given.isEmpty())
        Lines.setValue(unit, given, true);
    const QVariant cost = row.value(QStringLiteral("p"));
    if (wantsPrice && !cost.isNull() && cost.toDouble() != 0)
        Lines.setValue(price, cost, true);
    const QString category = row.value(QStringLiteral("t")).toString();
    if (wantsType && !category.isEmpty())
        Lines.setValue(type, category, true);
}

} // namespace

void FillFromNamedProduct(core::TDM& dm, db::Dataset& Lines)
{
    const QList<int> ids = ProductsNamedBy(dm, Lines);
    // With several fits there is no telling whose unit and price apply, so nothing is filled. The
    // false takes Price, not CostPrice.
    if (ids.size() == 1)
        fillFromProduct(dm, Lines, ids.first(), false);
}

// Brings the line's P_ID into step with its model texts. Links remembers per row the product and
// the texts it was linked by; while the texts are unchanged the line is left alone, otherwise the
// products are looked up again. The result, 0 included, is noted at the end, so the next call on
// the same texts ends early.
void LinkTypedModel(core::TDM& dm, db::Dataset& Lines, TypedModelLinks& Links, bool CostPrice, const HeldProduct& Held)
{
    const int pidField = Lines.fieldIndex(QStringLiteral("P_ID"));
    if (pidField < 0 || !Lines.hasField(QStringLiteral("ProductNO")))
        return;
    const db::Bookmark row = Lines.bookmark();
    const QString key = modelKey(Lines, false);
    const int pid = Lines.value(pidField).toInt();
    const auto made = Links.constFind(row);
    if (pid != 0) {
        // The texts the product was chosen by: those it was linked by here,
        // or those stored with it, or those a pick or copy brought with it
        // (first seen at the post that put it there, as every pick posts
        // its lines). Texts typed over any of them are looked up again.
        QString chosenBy;
        // An entry counts only while it names the product now on the line; if P_ID was changed
        // since, for example by another pick, it says nothing about the new product.
        if (made != Links.cend() && made->first == pid) {
            chosenBy = made->second;
        } else if (Lines.updateStatus() != db::UpdateStatus::Inserted && Lines.oldValue(QStringLiteral("P_ID")).toInt() == pid) {
            // For a stored line still on its stored product, the texts it was read with are the
            // ones to compare with.
            chosenBy = modelKey(Lines, true);
        } else {
            // First sight of this product on the line: nothing is looked up yet, and the present
            // texts become the ones later calls compare with.
            Links.insert(row, qMakePair(pid, key));
            return;
        }
        if (key == chosenBy)
            return;
    } else if (Lines.asString(QStringLiteral("ProductNO")).trimmed().isEmpty()
               || (made != Links.cend() && made->first == 0 && made->second == key)) {
        // Unlinked and without a model there is nothing to look up; unlinked with the same texts
        // as last time, the look-up is not repeated.
        return;
    }
    // A line held to its source line's model keeps that line's product:
    // its 类型, 规格 or 材料 typed over name no other.
    if (const std::optional<int> held = Held ? Held(Lines) : std::nullopt) {
        // Held gives no value for a line that is not held. A held 0 leaves P_ID as it is; a
        // product other than the present one replaces it.
        if (*held != 0 && *held != pid)
            Lines.setValueQuietly(pidField, *held);
        Links.insert(row, qMakePair(*held != 0 ? *held : pid, key));
        return;
    }
    const QList<int> ids = ProductsNamedBy(dm, Lines);
    // The present product wins while it still fits. Example with P_ID 5: fits 5 and 7 keep 5, a
    // lone 7 moves the link to 7, and fits 7 and 9, or none, give 0, which unlinks the line unless
    // product 5 is gone.
    int linked = pid != 0 && ids.contains(pid) ? pid : (ids.size() == 1 ? ids.first() : 0);
    // A product deleted meanwhile is not dropped from its line: the line
    // would be saved unlinked and nothing would tell the clerk. Kept, it is
    // refused by the save as a deleted product; another product its texts
    // name alone takes the link over.
    if (linked == 0 && pid != 0
        && dm.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Product WHERE ID = :id"), { { QStringLiteral("id"), pid } }).toInt() == 0)
        linked = pid;
    if (linked != pid) {
        Lines.setValueQuietly(pidField, linked == 0 ? QVariant() : QVariant(linked));
        // A stored line whose model was not typed over is only linked: what
        // it holds stays as stored.
        if (linked != 0 && (Lines.updateStatus() == db::UpdateStatus::Inserted || key != modelKey(Lines, true)))
            fillFromProduct(dm, Lines, linked, CostPrice);
    }
    // By the texts as they stand now: a 类型 filled from the product is no
    // text typed over.
    Links.insert(row, qMakePair(linked, modelKey(Lines, false)));
}

namespace {

// Every product by its model as the look-up trims it, with its texts, read
// once for all the lines of the link.
QHash<QString, QList<ModelProduct>> productsByModel(db::Connection& c)
{
    QHash<QString, QList<ModelProduct>> out;
    QSqlQuery q = readModelProducts(c, {}, {});
    while (q.next())
        out[q.value(0).toString()] << modelProduct(q);
    return out;
}

} // namespace

// Links the stored lines that have a model but no product, table by table, and returns the sum of
// what its updates report. Per table it collects the distinct spellings, works out which name
// exactly one product, writes those to a scratch table and updates the matching lines with one
// statement.
int LinkStoredTypedModels(db::Connection& c)
{
    const char* const tables[] = { "Order_Item",   "Sale_Item",          "SaleOut_Item",    "Make_Item",
                                   "MakePlan_Item", "MakeTransPlan_Item", "ProductWGIn_Item" };
    const char* const texts[] = { "Type", "Spec", "Materials" };
    std::optional<QHash<QString, QList<ModelProduct>>> products;
    std::unique_ptr<db::TempTable> links;
    int linked = 0;
    for (const char* name : tables) {
        const QString table = QLatin1String(name);
        if (!c.tableExists(table))
            continue;
        const QStringList columns = c.columnsOf(table);
        if (!columns.contains(QStringLiteral("p_id")) || !columns.contains(QStringLiteral("productno")))
            continue;
        // The lines are taken by their texts as stored: each spelling once,
        // its product worked out here, and the lines of every spelling that
        // names one product linked by one statement through a scratch table
        // of the spellings (each text NULL-safe). A statement per spelling
        // would read the whole table each time.
        QStringList given;
        // The position in given ties the steps below together: entry i is column i + 1 of combos,
        // column t0, t1 or t2 of the scratch table and one condition of match.
        for (const char* t : texts)
            if (columns.contains(QString::fromLatin1(t).toLower()))
                given << QLatin1String(t);
        QString select = QStringLiteral("ProductNO AS m");
        for (int i = 0; i < given.size(); ++i)
            select += QStringLiteral(", %1 AS t%2").arg(given[i]).arg(i);
        // Used for the reading and for the update, so a line that already has a product is left
        // alone.
        const QString unlinked = QStringLiteral("(P_ID IS NULL OR P_ID = 0) AND ProductNO IS NOT NULL");
        if (!products)
            products = productsByModel(c);
        QList<QVariantList> found;   // m, t0.., id
        QSqlQuery combos = c.query(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3").arg(select, table, unlinked));
        while (combos.next()) {
            // The stored spelling is kept beside the trimmed one: the products are found by the
            // trimmed text, but the update compares the column with the text as stored, blanks
            // included.
            const QVariant stored = combos.value(0);
            const QString model = stored.toString().trimmed();
            if (model.isEmpty())
                continue;
            const auto ofModel = products->constFind(model);
            if (ofModel == products->cend())
                continue;
            ModelTexts line;
            QVariantList row{ stored };
            for (int i = 0; i < given.size(); ++i) {
                const QVariant value = combos.value(i + 1);
                const QString text = value.toString().trimmed();
                if (given[i] == QLatin1String("Type"))
                    line.type = text;
                else if (given[i] == QLatin1String("Spec"))
                    line.spec = text;
                else
                    line.materials = text;
                // Untrimmed for the same reason, and a NULL stays NULL.
                row << value;
            }
            const QList<int> ids = productsFitting(*ofModel, line);
            // No fit or several: the lines of this spelling stay unlinked.
            if (ids.size() != 1)
                continue;
            row << ids.first();
            found << row;
        }
        // Ends the read on the table before the statements below write to it.
        combos.finish();
        if (found.isEmpty())
            continue;
        if (!links) {
            const db::Dialect& d = c.dialect();
            links = std::make_unique<db::TempTable>(c, QStringLiteral("erp_typed_links"),
                                                    QStringLiteral("m %1, t0 %1, t1 %1, t2 %1, id integer").arg(d.textType(0)));
            c.exec(QStringLiteral("CREATE INDEX erp_typed_links_m ON erp_typed_links (m)"));
        } else {
            // Spellings left from the table before could match here beside the new ones, and the
            // subselect of the update might then find more than one ID.
            c.exec(QStringLiteral("DELETE FROM erp_typed_links"));
        }
        // In batches of rows of bound values.
        const int width = int(given.size()) + 2;
        QString cols = QStringLiteral("m");
        for (int i = 0; i < given.size(); ++i)
            cols += QStringLiteral(", t%1").arg(i);
        cols += QStringLiteral(", id");
        const QString one = QStringLiteral("(") + QStringList(width, QStringLiteral("?")).join(QStringLiteral(", ")) + QStringLiteral(")");
        // With three texts a row holds 5 values, so a full batch binds 1000; 450 rows go in as
        // 200, 200 and 50.
        constexpr int kBatch = 200;
        for (int at = 0; at < found.size(); at += kBatch) {
            const int n = std::min(kBatch, int(found.size()) - at);
            db::PositionalParams values;
            for (int r = at; r < at + n; ++r)
                values << found.at(r);
            c.execPositional(QStringLiteral("INSERT INTO erp_typed_links (%1) VALUES %2")
                                 .arg(cols, QStringList(n, one).join(QStringLiteral(", "))),
                             values);
        }
        // In SQL NULL = NULL is not true, so a text missing on both sides needs its own test, or
        // lines with a NULL text would stay unlinked.
        QString match = QStringLiteral("k.m = %1.ProductNO").arg(table);
        for (int i = 0; i < given.size(); ++i)
            match += QStringLiteral(" AND (k.t%1 = %2.%3 OR (k.t%1 IS NULL AND %2.%3 IS NULL))").arg(i).arg(table, given[i]);
        // EXISTS limits the update to lines whose spelling is in the scratch table. Without it the
        // subselect would give NULL for the other unlinked lines, and they would be written too.
        linked += c.exec(QStringLiteral("UPDATE %1 SET P_ID = (SELECT k.id FROM erp_typed_links k WHERE %2)"
                                        " WHERE %3 AND EXISTS (SELECT 1 FROM erp_typed_links k WHERE %2)")
                             .arg(table, match, unlinked));
    }
    return linked;
}

} // namespace framework
