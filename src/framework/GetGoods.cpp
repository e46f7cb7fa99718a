/*
 * Resolves typed material data to one row of Goods. PickGoods seeds a TfrmGetGoods with the
 * caller's number, code and name, lets bbFindExecute build and open the query, and then either
 * takes the row or runs the dialog to choose from. In the dialog, opening the query and moving
 * between rows reach the class through the afterOpen and onDataChange handlers set in the
 * constructor: the first formats the columns, the second loads the current material's picture.
 * MaterialTextBefore finds the text a material cell held before it was typed over.
 */
#include "framework/GetGoods.h"

#include "core/InputMethod.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "framework/PicturePreview.h"

namespace framework {

namespace {

// The result columns with their labels (GoodsNO is the hidden key).
void declareGoodsFields(db::Dataset& ds)
{
    const std::pair<const char*, const char*> labels[] = {
        { "TypeName", "类别" }, { "GoodsNO", "物料编号" }, { "GoodsNO_BM", "物料编号" }, { "GoodsName", "物料名称" },
        { "Unit", "计量单位" }, { "CostPrice", "进价" },   { "Memo", "备注" },
    };
    for (const auto& [name, label] : labels) {
        // GoodsNO and CostPrice get number types, as PickGoods reads them back with asInt and
        // asFloat; the rest is text.
        db::FieldDef& f = ds.addField(QLatin1String(name),
                                      QLatin1String(name) == QLatin1String("GoodsNO")     ? db::FieldType::Integer
                                      : QLatin1String(name) == QLatin1String("CostPrice") ? db::FieldType::Float
                                                                                           : db::FieldType::String);
        f.displayLabel = QString::fromUtf8(label);
        f.readOnly = true;
        // Hidden but needed: ShowPicture and PickGoods take the material from this column.
        f.visible = QLatin1String(name) != QLatin1String("GoodsNO");
    }
}

} // namespace

TfrmGetGoods::TfrmGetGoods(core::TDM& dm, QObject* parent)
    : LookupDialog(dm, QStringLiteral("GetGoods"), QStringLiteral("物料资料"), parent), AdoGetData(dm.ADOConnection1)
{
    AdoGetData.setName(QStringLiteral("AdoGetData"));
    declareGoodsFields(AdoGetData);
    filters = {
        { QLatin1String(CodeFilter), QStringLiteral("物料编号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(NameFilter), QStringLiteral("物料名称："), EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), QStringLiteral("类型："), EditorKind::Combo, {}, {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true },
    };
    okCaption = QStringLiteral("选用(Enter)");
    AdoGetData.afterOpen = [this](db::Dataset&) { AdoGetDataAfterOpen(); };
    AdoGetData.onDataChange = [this](db::Dataset&) { DataSource1DataChange(); };
    AdoGetData.beforeInsert = [](db::Dataset&) { throw db::Abort(); };
}

QString TfrmGetGoods::BuildQuery() const
{
    QString sql = QStringLiteral(
        "SELECT b.TypeName, a.GoodsNO, a.GoodsNO_BM, a.GoodsName, a.Unit, a.CostPrice, a.Memo,  a.MustOrder"
        " FROM Goods a LEFT OUTER JOIN GoodsType b ON a.TypeID = b.TypeID WHERE (a.State = 0)");
    // The number is joined to the other filters with AND: a filter text that does not fit that
    // material leaves the result empty.
    if (StartGoodsNO != 0)
        sql += QStringLiteral(" AND (a.GoodsNO=%1)").arg(StartGoodsNO);
    const QString code = filterText(QLatin1String(CodeFilter));
    if (!code.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("a.GoodsNO_BM"), code));
    const QString name = filterText(QLatin1String(NameFilter));
    if (!name.isEmpty())
        sql += QStringLiteral(" AND (%1 Or %2)")
                   .arg(containsCondition(QStringLiteral("a.GoodsName"), name),
                        containsCondition(QStringLiteral("a.Recoll"), name));
    const QString memo = filterText(QLatin1String(MemoFilter));
    if (!memo.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(containsCondition(QStringLiteral("a.Memo"), memo));
    // Matched through a subselect on GoodsType, so every category whose name holds the text
    // counts, not just one.
    const QString type = filterText(QLatin1String(TypeFilter));
    if (!type.isEmpty())
        sql += QStringLiteral(" AND (a.TypeID IN (SELECT TypeID FROM GoodsType WHERE %1))")
                   .arg(containsCondition(QStringLiteral("TypeName"), type));
    return sql + QStringLiteral(" ORDER BY b.TypeNO, a.GoodsNO_BM, a.Recoll");
}

void TfrmGetGoods::FormShow()
{
    FilterControl* types = findFilter(filters, QLatin1String(TypeFilter));
    // Emptied first, or showing the form again would list each category twice.
    types->items.clear();
    for (const QVariantMap& row : dm().conn().rows(QStringLiteral("SELECT TypeName FROM GoodsType Order by TypeNO")))
        types->items << row.first().toString();
    core::ActivateIme(dm(), dm().ImeName);
    Q_EMIT changed();
}

void TfrmGetGoods::bbFindExecute()
{
    GoodsSQL = BuildQuery();
    AdoGetData.close();
    AdoGetData.setSql(GoodsSQL);
    AdoGetData.open();
    Q_EMIT changed();
}

void TfrmGetGoods::AdoGetDataAfterOpen()
{
    // Covers also a field the constructor did not declare: MustOrder is in the SELECT but not in
    // declareGoodsFields, hence the hasField check below.
    for (int i = 0; i < AdoGetData.fieldCount(); ++i)
        AdoGetData.fieldAt(i).readOnly = true;
    if (AdoGetData.hasField(QStringLiteral("MustOrder")))
        AdoGetData.field(QStringLiteral("MustOrder")).visible = false;
    AdoGetData.field(QStringLiteral("CostPrice")).displayFormat = core::DecimalFormatMask(dm().sys.PricePoint);
    core::Tint(AdoGetData, QStringLiteral("CostPrice"), core::MoneyGreen);
    footers = { { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("记录数:") },
                { QStringLiteral("Unit"), FooterKind::Count, {} } };
}

void TfrmGetGoods::CheckBox1Click(bool checked)
{
    CheckBox1 = checked;
    ShowPicture();
}

void TfrmGetGoods::ShowPicture()
{
    // CheckBox1Click and the data change handler both come here, so the picture is read only while
    // the box is ticked and a row exists.
    if (!CheckBox1 || !AdoGetData.active() || AdoGetData.isEmpty())
        return;
    const int no = AdoGetData.asInt(QStringLiteral("GoodsNO"));
    // The handler can fire again on the same row; comparing with ShownGoodsNO spares reading the
    // picture a second time.
    if (no == ShownGoodsNO)
        return;
    // The old picture goes and the number is noted before the read, so a material without a
    // picture shows none instead of the previous one, and is not asked for again while it stays
    // current.
    picture.clear();
    ShownGoodsNO = no;
    const QVariant pic = dm().conn().scalar(QStringLiteral("select Pic from Goods Where GoodsNO=:n"),
                                            { { QStringLiteral("n"), no } });
    if (!pic.isNull()) {
        picture = pic.toByteArray();
        pictureFormat = PictureFormatOf(picture);
    }
    Q_EMIT changed();
}

void TfrmGetGoods::Image1DblClick()
{
    TfrmPicPreview preview(picture, pictureFormat);
    if (preview.image().height() < 5)
        return;
    dm().prompt().runDialog(preview);
}

bool PickGoods(core::TDM& dm, int& GoodsNO, QString& GoodsNO_BM, QString& GoodsName, QString& Unit,
               double& CostPrice, bool ShowAll, bool* Shown)
{
    if (Shown)
        *Shown = false;
    TfrmGetGoods dlg(dm);
    dlg.StartGoodsNO = GoodsNO;
    if (!ShowAll) {
        dlg.setFilterText(QLatin1String(TfrmGetGoods::CodeFilter), GoodsNO_BM);
        dlg.setFilterText(QLatin1String(TfrmGetGoods::NameFilter), GoodsName);
    }
    // Nothing to search by: return before the values are cleared further down, so the caller's
    // Unit and CostPrice stay as they are.
    if (GoodsNO == 0 && GoodsNO_BM.isEmpty() && GoodsName.isEmpty() && !ShowAll)
        return false;
    // A code typed whole names its material; a part of one is no name at
    // all, so the materials it is part of are shown to choose from, one too.
    bool partOfCode = false;
    // Example: with codes A1 and A12 in use, typing a1 finds one whole match, so StartGoodsNO
    // narrows the search to A1, although the code filter alone would let A12 through as well.
    // Typing A finds no whole match and sets partOfCode; so does a code that two usable materials
    // share.
    if (!ShowAll && GoodsNO == 0 && !GoodsNO_BM.isEmpty()) {
        const auto whole = dm.conn().rows(
            QStringLiteral("SELECT GoodsNO FROM Goods WHERE State = 0 AND LOWER(GoodsNO_BM) = LOWER(:c)"), { { QStringLiteral("c"), GoodsNO_BM } });
        if (whole.size() == 1)
            dlg.StartGoodsNO = whole.front().first().toInt();
        else
            partOfCode = true;
    }
    // The typed values went into dlg above, so the caller's can be emptied here; every false
    // return below leaves them empty.
    GoodsNO = 0;
    GoodsNO_BM.clear();
    GoodsName.clear();
    Unit.clear();
    CostPrice = 0;
    dlg.bbFindExecute();
    const int rows = dlg.AdoGetData.recordCount();
    if (rows == 0)
        return false;
    if (rows > 1 || partOfCode) {
        if (Shown)
            *Shown = true;
        if (!dm.prompt().runDialog(dlg) || dlg.AdoGetData.isEmpty())
            return false;
    }
    // The dataset's current row: the single hit, or the one chosen in the dialog.
    const db::Dataset& r = dlg.AdoGetData;
    GoodsNO = r.asInt(QStringLiteral("GoodsNO"));
    GoodsNO_BM = r.asString(QStringLiteral("GoodsNO_BM"));
    GoodsName = r.asString(QStringLiteral("GoodsName"));
    Unit = r.asString(QStringLiteral("Unit"));
    CostPrice = r.asFloat(QStringLiteral("CostPrice"));
    return true;
}

QVariant MaterialTextBefore(core::TDM& dm, const db::Dataset& lines, const QString& field, const QString& suffix)
{
    const QString numberField = QStringLiteral("GoodsNO") + suffix;
    const int goodsNO = lines.asInt(numberField);
    if (goodsNO == 0)
        return {};
    // As read, while the line keeps the material it was read with; else the
    // material's own, which a lookup copied.
    if (lines.oldValue(numberField).toInt() == goodsNO)
        return lines.oldValue(field);
    // Compared by prefix because of the suffix: GoodsName2 reads GoodsName, and a field with
    // another start, such as GoodsNO_BM2, reads GoodsNO_BM.
    const QString column = field.startsWith(QLatin1String("GoodsName"), Qt::CaseInsensitive) ? QStringLiteral("GoodsName")
                                                                                            : QStringLiteral("GoodsNO_BM");
    return dm.conn().scalar(QStringLiteral("SELECT %1 FROM Goods WHERE GoodsNO = :n").arg(column), { { QStringLiteral("n"), goodsNO } });
}

} // namespace framework
