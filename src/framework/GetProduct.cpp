#include "framework/GetProduct.h"

#include "core/Captions.h"
#include "core/InputMethod.h"
#include "core/Routines.h"
#include "core/SizeSql.h"

namespace framework {

namespace {

const QString kProductData = QStringLiteral("产品资料");
const QString kDeliveries = QStringLiteral("销售发货");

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
    setFilterText(QLatin1String(SourceFilter), source == 1 ? kProductData : source == 2 ? kDeliveries : QString());
}

QString TfrmGetPrice::deliveryPart() const
{
    const core::SysParams& s = dm().sys;
    const db::Dialect& d = dm().conn().dialect();
    const bool settled = s.isUseFPJS && s.isShowFactPrice;
    QString priceColumns;
    if (!s.isUseFPJS)
        priceColumns = QStringLiteral("a.FactPrice as Price, a.Memo1, ") + db::quoted(QStringLiteral("发货单"));
    else if (settled)
        priceColumns = QStringLiteral("c.FactPrice as Price, a.Memo1, ") + db::quoted(QStringLiteral("结算价格"));
    else
        priceColumns = QStringLiteral("a.Price, a.Memo1, ") + db::quoted(QStringLiteral("发货价格"));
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

    const QDate since = QDate::fromString(s.ShowPLastDate.section(QLatin1Char(' '), 0, 0), QStringLiteral("yyyy-M-d"));
    if (since.isValid())
        sql += QStringLiteral(" AND (y.Create_Date>=%1)").arg(d.dayStartLiteral(since));
    const QString spec = filterText(QLatin1String(SpecFilter));
    if (!spec.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("x.Spec"), spec));
    const QString no = filterText(QLatin1String(ProductNOFilter));
    if (!no.isEmpty()) {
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

    const QString group = QStringLiteral(" GROUP BY y.CustomerNO, x.ProductNO, x.Type, x.Spec, x.Materials, x.CaiJiao, ");
    if (!s.isUseFPJS)
        sql += group + QStringLiteral("x.FactPrice)");
    else if (settled)
        sql += group + QStringLiteral("z.factprice HAVING (z.factprice IS NOT NULL))");
    else
        sql += group + QStringLiteral("x.Price)");
    return sql;
}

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
    if (source != kProductData)
        parts << deliveryPart();
    if (source != kDeliveries)
        parts << productPart();
    // Ordered by the result's own column names over the whole result, so the
    // order reads the same with one source or two on both back ends; product
    // rows (ID 0) come before history rows (ID 1). The file database leaves
    // the type column out of the order.
    const QString type = dm().isMSSQL() ? QStringLiteral(", Type") : QString();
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
    if (!FieldsPrepared) {
        const int after = AdoGetData.fieldIndex(QStringLiteral("Materials"));
        UserFieldList = core::AddUserFields(dm(), AdoGetData, after, true, QStringLiteral("Product"), QStringLiteral("a"));
        core::LoadUserFieldNames(dm(), QStringLiteral("Product"));
        // The delivery lines carry a user column only where the site added
        // it to them too; elsewhere the history rows show it empty.
        const QStringList saleColumns = dm().conn().columnsOf(QStringLiteral("Sale_Item"));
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
    if (!NoPrefill && ProductNO.isEmpty())
        return false;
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
    return parts.join(QChar(0x1F));
}

} // namespace

QList<int> ProductsNamedBy(core::TDM& dm, const db::Dataset& Lines)
{
    const QString model = Lines.asString(QStringLiteral("ProductNO")).trimmed();
    if (model.isEmpty())
        return {};
    QString sql = QStringLiteral("SELECT p.ID AS id FROM Product p LEFT OUTER JOIN ProductType t ON t.TypeID = p.TypeID"
                                 " WHERE TRIM(p.ProductNO) = :ProductNO");
    db::Params params{ { QStringLiteral("ProductNO"), model } };
    const std::pair<const char*, const char*> given[] = {
        { "Type", "t.TypeName" }, { "Spec", "p.Spec" }, { "Materials", "p.Materials" } };
    for (const auto& [field, column] : given) {
        const QString text = Lines.hasField(QLatin1String(field)) ? Lines.asString(QLatin1String(field)).trimmed() : QString();
        if (text.isEmpty())
            continue;
        sql += QStringLiteral(" AND TRIM(COALESCE(%1, '')) = :%2").arg(QLatin1String(column), QLatin1String(field));
        params.insert(QLatin1String(field), text);
    }
    QList<int> ids;
    for (const auto& row : dm.conn().rows(sql + QStringLiteral(" ORDER BY p.ID"), params))
        ids << row.value(QStringLiteral("id")).toInt();
    return ids;
}

void LinkTypedModel(core::TDM& dm, db::Dataset& Lines, TypedModelLinks& Links)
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
        // or those stored with it; a product chosen otherwise stays.
        QString chosenBy;
        if (made != Links.cend() && made->first == pid)
            chosenBy = made->second;
        else if (Lines.updateStatus() != db::UpdateStatus::Inserted && Lines.oldValue(QStringLiteral("P_ID")).toInt() == pid)
            chosenBy = modelKey(Lines, true);
        else
            return;
        if (key == chosenBy)
            return;
    } else if (Lines.asString(QStringLiteral("ProductNO")).trimmed().isEmpty()
               || (made != Links.cend() && made->first == 0 && made->second == key)) {
        return;
    }
    const QList<int> ids = ProductsNamedBy(dm, Lines);
    const int linked = pid != 0 && ids.contains(pid) ? pid : (ids.size() == 1 ? ids.first() : 0);
    if (linked != pid)
        Lines.setValueQuietly(pidField, linked == 0 ? QVariant() : QVariant(linked));
    Links.insert(row, qMakePair(linked, key));
}

} // namespace framework
