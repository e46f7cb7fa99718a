#include "production/MakeAllot.h"

#include "core/Allocation.h"
#include "core/Captions.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/Routines.h"
#include "core/ServiceUtil.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "core/WindowHost.h"
#include "db/NumberList.h"
#include "framework/LinesAsRead.h"
#include "framework/PickerRegistry.h"
#include "framework/SizeFit.h"
#include "framework/ToolForm.h"
#include "production/BillSetup.h"
#include "production/GetOrderToProduce.h"
#include "production/LineChecks.h"
#include "sales/ListColumnTyping.h"
#include "sales/OrderOpenQty.h"
#include "sales/RaisedPart.h"
#include "sales/SalesCommon.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <optional>

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

namespace {

const QString kDetailNO = QStringLiteral("DetailNO");
const QString kUsedRefusal = QStringLiteral("此条记录在投产库存调减中已使用，不能删除此条记录！");
const QString kOrderStock = QStringLiteral("订单库存");
const QString kFreeStock = QStringLiteral("备货库存");

const char* const kMemoJoin = "COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                              " || COALESCE(a.Memo1, '') AS Memo1";

// The source of a decrease line as it was picked: an order line's stock
// ("WHERE a.ProductID=n") or a free production line ("WHERE a.ID=n").
struct DecreaseSource {
    bool orderLine = false;
    qint64 id = 0;
};

// Only the number re-enters SQL; any other text names no source.
std::optional<DecreaseSource> SourceOf(const QString& whereSql)
{
    static const QRegularExpression form(QStringLiteral("^\\s*WHERE\\s+a\\.(ProductID|ID)\\s*=\\s*(\\d{1,18})\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(whereSql);
    if (!m.hasMatch())
        return std::nullopt;
    return DecreaseSource{ m.captured(1).compare(QLatin1String("ProductID"), Qt::CaseInsensitive) == 0, m.captured(2).toLongLong() };
}

QString SourceCondition(const QString& whereSql)
{
    const std::optional<DecreaseSource> source = SourceOf(whereSql);
    if (!source)
        return {};
    return QStringLiteral(" WHERE a.%1 = %2").arg(source->orderLine ? QStringLiteral("ProductID") : QStringLiteral("ID"),
                                                  QString::number(source->id));
}

// The production lines of a source still holding quantity: the line less
// the decreases of other adjustment bills, less this save's earlier takes,
// lowest id first.
QString DecreaseCandidateSql(core::TDM& dm, const QString& condition, const QString& usedTable, const QString& listNO)
{
    const QString key = db::quoted(listNO);
    const QString open = QStringLiteral("COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) - COALESCE(u.Qty, 0)");
    const QString sums = core::SizeSumList(dm, {});
    // Before the save used anything (the open sizes a raised part is
    // fitted to) no take of this bill is subtracted.
    const QString used = usedTable.isEmpty() ? QStringLiteral("MakeAllot_Detail WHERE 1 = 0")
                                             : QStringLiteral("%1 WHERE ListNO = %2").arg(usedTable, key);
    return QStringLiteral("SELECT a.ID AS MakeID, %1 AS Qty").arg(open)
        + core::SizeDiff3List(dm, {}, QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("u"))
        + QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN (SELECT MakeID, SUM(Qty) AS Qty%1 FROM MakeAllot_Detail"
                         " WHERE ListNO <> %2 GROUP BY MakeID) c ON a.ID = c.MakeID"
                         " LEFT OUTER JOIN (SELECT MakeID, SUM(Qty) AS Qty%1 FROM %3 GROUP BY MakeID) u"
                         " ON a.ID = u.MakeID")
              .arg(sums, key, used)
        + condition + QStringLiteral(" AND %1 > 0 ORDER BY a.ID").arg(open);
}

bool emptyNumber(const QVariant& v) { return v.isNull() || v.toLongLong() == 0; }

// The current decrease line takes no more than it took when stored: the same
// source for the same increase line, no figure of `fields` raised.
bool TakesAsStored(const db::Dataset& ds, const QStringList& fields)
{
    switch (ds.updateStatus()) {
    case db::UpdateStatus::Unmodified:
        return true;
    case db::UpdateStatus::Modified:
        break;
    default:
        return false;
    }
    for (const QString& f : { kWhereSQL, kDetailNO })
        if (ds.oldValue(f).toString().trimmed() != ds.asString(f).trimmed())
            return false;
    for (const QString& f : fields)
        if (ds.asFloat(f) > ds.oldValue(f).toDouble() + 1e-9)
            return false;
    return true;
}

// The current decrease line was stored with a take of the source it names
// now: whatever its figures say, it took from that source and keeps
// taking from it.
bool StoredWithTake(const db::Dataset& ds)
{
    switch (ds.updateStatus()) {
    case db::UpdateStatus::Unmodified:
        return !emptyNumber(ds.value(kDetailNO1));
    case db::UpdateStatus::Modified:
        return ds.oldValue(kWhereSQL).toString().trimmed() == ds.asString(kWhereSQL).trimmed()
            && !emptyNumber(ds.oldValue(kDetailNO1));
    default:
        return false;
    }
}

// Where the site uses no sizes, the sizes of a line were fitted to what its
// source had open when the clerk typed its quantity; another workstation
// may have taken some of them since. While the candidates still have the
// line's quantity open by their sizes but not the line's own sizes, the
// sizes are fitted afresh to what is open now, in size order.
void RefitToOpenSizes(core::TDM& d, db::Dataset& line, const std::vector<core::AllocCandidate>& candidates)
{
    const auto& sizes = core::SizeList(d);
    QList<double> open;
    double total = 0;
    bool fits = true;
    for (const auto& s : sizes) {
        double v = 0;
        for (const core::AllocCandidate& c : candidates)
            v += std::max(0.0, c.open.value(s.first));
        open << v;
        total += v;
        fits = fits && line.asFloat(s.first) <= v + 1e-9;
    }
    if (fits || total + 1e-9 < line.asFloat(kQty))
        return;
    QList<QPair<int, QVariant>> cleared, before;
    for (const auto& s : sizes) {
        const int f = line.fieldIndex(s.first);
        cleared << qMakePair(f, QVariant());
        before << qMakePair(f, line.value(f));
    }
    line.edit();
    line.setValuesQuietly(cleared);
    framework::FitSizesToQty(d, line, kQty, open);
    // A fit that found nothing to fit leaves the sizes as they were.
    if (line.state() != db::DatasetState::Browse) {
        line.setValuesQuietly(before);
        line.post();
    }
}

// The last production line of a source (its condition) as the one
// candidate, nothing open on it; none when the source has no production line.
std::vector<core::AllocCandidate> LastProductionLine(core::TDM& dm, const QString& condition)
{
    const qint64 last = dm.conn().scalar(QStringLiteral("SELECT MAX(a.ID) FROM Make_Item a") + condition).toLongLong();
    if (last == 0)
        return {};
    core::AllocCandidate c;
    c.key = last;
    return { c };
}

// A decrease line's source as its refusals name it: the order's or the
// production order's number and the model.
QString SourceName(const db::Dataset& line)
{
    const QString bill = line.asString(QStringLiteral("Order_BillNO")).trimmed();
    return (bill.isEmpty() ? QString() : bill + QLatin1Char(' ')) + line.asString(kProductNO).trimmed();
}

// The candidate of `key` holds an open figure in one of `sizes`: its
// production line was made by sizes.
bool SizedSource(const std::vector<core::AllocCandidate>& candidates, qint64 key, const QStringList& sizes)
{
    for (const core::AllocCandidate& c : candidates)
        if (c.key == key)
            return std::any_of(sizes.cbegin(), sizes.cend(), [&c](const QString& s) { return c.open.value(s) != 0; });
    return false;
}

// Shows only the named columns (and the size columns) of a line dataset.
void ShowOnly(db::Dataset& ds, const QStringList& shown)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        db::FieldDef& f = ds.fieldAt(i);
        if (f.tag == core::SizeFieldTag)
            continue;
        bool keep = false;
        for (const QString& s : shown)
            keep = keep || s.compare(f.name, Qt::CaseInsensitive) == 0;
        if (!keep) {
            f.visible = false;
            f.tag = 1;
        }
    }
}

} // namespace

QString OrderStockSql(core::TDM& dm, const QString& leadColumns, const QString& userFields, const QString& where)
{
    sales::OpenQtyTerms t;
    t.from = sales::OpenFrom::Produced;
    const QString stock = sales::OpenQtyExpr(t);
    sales::ProductionTerms increases;
    increases.netOfDecreases = false;
    increases.billType = QStringLiteral("B");
    return QStringLiteral("SELECT ") + leadColumns
        + QStringLiteral("a.IsGet, a.P_ID, b.BillNO, b.Create_Date, b.CustomerNO, d.Customer, b.Place, a.ProductID,"
                         " a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit, a.Price, a.Qty, r.Qty AS RQty,"
                         " m.Qty AS MQty, z.Qty AS ZQty, j.Qty AS JQty, c.Qty AS AQty, %1 AS SQty, ")
              .arg(stock)
        + QLatin1String(kMemoJoin) + userFields + sales::OpenSizeList(dm, t) + sales::OrderLinesFrom()
        + sales::OpenQtyJoins(dm, t) + sales::ProductionJoin(dm, increases, QStringLiteral("z")) + sales::DecreasesJoin(QStringLiteral("j"))
        + QStringLiteral(" WHERE (%1 > 0)").arg(stock) + where + QStringLiteral(" ORDER BY b.CustomerNO, b.Place, a.Type, a.ProductNO");
}

// ---- the adjustment bill --------------------------------------------------------------------

TfrmMakeAllot::TfrmMakeAllot(core::TDM& dm, QObject* parent)
    : framework::TfrmBase3(dm, QStringLiteral("投产库存调整"), ModuleNo, parent), ADODetail1(&dm.conn())
{
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM Make_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM Make_Item"));
    AdoItem.setName(QStringLiteral("AdoItem"));
    ADODetail.setSql(QStringLiteral("SELECT *\nFROM MakeAllot_Item"));
    page1Caption = QStringLiteral("库存调减－");
    // The "∷" cell of an increase line picks its sources.
    lineButtons = { { QStringLiteral("get"), QStringLiteral("∷"),
                      [this](int row) { runOwnTool(QStringLiteral("bbSave"), [this, row] { GetStockForLine(row + 1); }); } } };
    LineSizes = true;
    // The "∷" cell of an increase line picks its sources.
    db::FieldDef get;
    get.name = QStringLiteral("get");
    get.type = db::FieldType::String;
    get.size = 2;
    get.kind = db::FieldKind::Calculated;
    get.displayLabel = QStringLiteral(" ");
    get.displayWidth = 2;
    get.readOnly = true;
    get.inUpdate = false;
    AdoItem.addField(get);
    AdoItem.onCalcFields = [](db::Dataset& ds) { ds.setValue(QStringLiteral("get"), QStringLiteral("∷"), true); };
    // An increase line another adjustment has decreased is a production line others rest on.
    AdoItem.beforeDelete = [this](db::Dataset& ds) {
        const qint64 id = ds.value(QStringLiteral("ID")).toLongLong();
        if (id == 0 || ds.updateStatus() == db::UpdateStatus::Inserted)
            return;
        if (this->dm().conn().scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM MakeAllot_Detail WHERE MakeID = %1").arg(id)).toInt() > 0) {
            this->dm().prompt().warn(kUsedRefusal);
            throw db::Abort();
        }
    };
    // Again inside the save's and the delete's transaction, under the lock
    // another adjustment takes on the production lines it decreases (this
    // bill's own decreases are written again by its save).
    UseGuard used;
    used.refusal = [this](const QList<qint64>& ids, bool) -> QString {
        // With the production lines this bill decreases, in one batch (the
        // lock takes a batch in one order): two adjustments each decreasing
        // the other's lines would otherwise take two batches in opposite
        // orders and wait for each other.
        QList<qint64> locked = ids;
        if (ADODetail1.active() && ADODetail1.hasField(kMakeID))
            for (int r = 0; r < ADODetail1.recordCount(); ++r)
                if (const qint64 id = ADODetail1.valueAt(r, kMakeID).toLongLong(); id != 0)
                    locked << id;
        lockSourceLines(QStringLiteral("Make_Item"), locked);
        const int n = this->dm().conn()
                          .scalar(QStringLiteral("SELECT COUNT(*) FROM MakeAllot_Detail WHERE ListNO <> :l AND MakeID IN (%1)")
                                      .arg(db::NumberList(ids)),
                                  { { QStringLiteral("l"), currentListNO() } })
                          .toInt();
        return n > 0 ? kUsedRefusal : QString();
    };
    addUseGuard(used);
    // The production lines the decreases were spread over, then the order
    // lines the increase lines receive stock for, as the save locks them.
    framework::SourceLink decreased = ProductionLineLink(kMakeID, QStringLiteral("生产指令单"));
    decreased.lines = &ADODetail1;
    linkSources(decreased);
    linkSources(sales::OrderLineLink());
    // An increase line's model is typed as any column: it names the product
    // it counts for, picked or typed afresh.
    LinkTypedModels = true;
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_quiet)
            return;
        if (field.compare(kProductNO, Qt::CaseInsensitive) == 0) {
            m_quiet = true;
            framework::ScopeExit back([this] { m_quiet = false; });
            linkTypedModel();
            return;
        }
        if (const auto entry = sales::ListColumnEntry(ds, field, m_pickLists)) {
            if (*entry != ds.asString(field)) {
                m_quiet = true;
                framework::ScopeExit back([this] { m_quiet = false; });
                ds.setValue(field, *entry);
            }
            return;
        }
    };
    ADODetail.beforePost = [this](db::Dataset& ds) {
        if (ds.asString(QStringLiteral("ListNO")).isEmpty())
            ds.setValue(QStringLiteral("ListNO"), currentListNO());
    };
    ADODetail.afterOpen = [this](db::Dataset&) { applySubLineSizes(); };
    for (int i = 0; i < 5; ++i)
        m_pickLists[i] = sales::SystemList(dm, QString::fromUtf8(sales::ProductListTypes[i]));
    buildHeader();
}

TfrmMakeAllot::~TfrmMakeAllot() = default;

void TfrmMakeAllot::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

QList<framework::ToolItem> TfrmMakeAllot::toolItems() const
{
    using framework::ToolForm;
    TfrmMakeAllot* w = self<TfrmMakeAllot>();
    QList<framework::ToolItem> items = framework::TfrmBase3::toolItems();
    auto add = [&](const char* name, const QString& caption, const char* key, void (TfrmMakeAllot::*handler)()) {
        items << ToolForm::item(name, caption, caption + QStringLiteral("[%1]").arg(QLatin1String(key)));
        items.back().shortcut = QLatin1String(key);
        items.back().run = [w, handler] { (w->*handler)(); };
        items.back().state = whileEditing();
        items.back().pick = true;
    };
    add("bbSelect", QStringLiteral("选取订单..."), "Ctrl+O", &TfrmMakeAllot::bbSelectExecute);
    add("bbGetMaked", QStringLiteral("选取库存..."), "Ctrl+T", &TfrmMakeAllot::bbGetMakedExecute);
    return items;
}

void TfrmMakeAllot::buildHeader()
{
    core::TDM& d = dm();
    m_sizeTypes = sales::SizeTypeList(d);
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> framework::HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    editor("BillNO", QStringLiteral("单据编号："), EditorKind::Text, 0, 0);
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 1);
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 1, 0);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, 1, 1), m_sizeTypes);
    }
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 2, 0);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 1).columnSpan = 2;
    listColumns = { QStringLiteral("BillNO"), QStringLiteral("Create_Date") };
    if (!d.sys.isNoUseSize)
        listColumns << QStringLiteral("SizeTypeNO");
    listColumns << QStringLiteral("Creator") << QStringLiteral("Memo") << QStringLiteral("State");
}

void TfrmMakeAllot::FormShow()
{
    core::TDM& d = dm();
    const QString name = core::GetModuleName(d, QString::number(ModuleNo));
    if (!name.isEmpty())
        setCaption(name);
    if (!ADODetail.active()) {
        core::RemoveSizeFields(ADODetail);
        core::AddSizeFields(d, ADODetail, true);
    }
    d.form.ListTailSQL = QStringLiteral(" AND (BillType='B') ORDER BY State, BillNO DESC");
    framework::TfrmBase3::FormShow();
    if (!OnlyListNO.isEmpty())
        ShowOnlyBill(OnlyListNO);
    Label(AdoMaster, QStringLiteral("BillNO"), QStringLiteral("单据编号"));
    Label(AdoMaster, QStringLiteral("Create_Date"), QStringLiteral("制单日期"));
    Label(AdoMaster, QStringLiteral("SizeTypeNO"), QStringLiteral("尺码编号"));
    Label(AdoMaster, QStringLiteral("Creator"), QStringLiteral("制单人"));
    Label(AdoMaster, QStringLiteral("Memo"), QStringLiteral("备注说明"));
    Label(AdoMaster, QStringLiteral("State"), QStringLiteral(" "));
}

void TfrmMakeAllot::FormActivate()
{
    framework::TfrmBase3::FormActivate();
    core::FormContext& f = dm().form;
    f.QtyField = kQty;
    f.SubItemTable = QStringLiteral("MakeAllot_Item");
    f.ItemTable = QStringLiteral("Make_Item");
    f.MasterTable = QStringLiteral("Make_Master");
    f.FindView = QStringLiteral("V_Make");
    f.ListTailSQL = QStringLiteral(" AND (BillType='B') ORDER BY State, BillNO DESC");
    f.BillKeyField = QStringLiteral("BillNO");
}

void TfrmMakeAllot::AdoItemAfterOpen()
{
    framework::TfrmBase3::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    sales::SetupProductColumns(d, ds);
    ShowOnly(ds, { QStringLiteral("Order_BillNO"), QStringLiteral("Customer"), kProductNO, QStringLiteral("Type"),
                   QStringLiteral("Spec"), QStringLiteral("Materials"), QStringLiteral("CaiJiao"), QStringLiteral("Unit"), kQty,
                   QStringLiteral("get"), QStringLiteral("Memo1") });
    Label(ds, QStringLiteral("Order_BillNO"), QStringLiteral("订单号"));
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, kQty, QStringLiteral("数量"));
    Label(ds, QStringLiteral("get"), QStringLiteral(" "));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    ds.field(kQty).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    core::Tint(ds, kQty, core::MoneyGreen, core::TintAt::Column);
    if (!d.sys.isMustUseProduct)
        for (int i = 0; i < 5; ++i)
            if (ds.hasField(QLatin1String(sales::ProductListColumns[i])))
                ds.field(QLatin1String(sales::ProductListColumns[i])).pickList = m_pickLists[i];
    KeepUserSums(ds, lineFooters);
    lineFooters << ColumnFooter{ kQty, FooterKind::Sum, {} };
}

void TfrmMakeAllot::applySubLineSizes()
{
    core::TDM& d = dm();
    db::Dataset& ds = ADODetail;
    if (!ds.active())
        return;
    core::ApplySizeType(d, billUsesSizes(), ds, billSizeType());
    sales::SetupProductColumns(d, ds);
    ShowOnly(ds, { QStringLiteral("Order_BillNO"), QStringLiteral("Customer"), kProductNO, QStringLiteral("Type"),
                   QStringLiteral("Spec"), QStringLiteral("Materials"), QStringLiteral("CaiJiao"), QStringLiteral("Unit"), kQty,
                   QStringLiteral("Memo1") });
    Label(ds, QStringLiteral("Order_BillNO"), QStringLiteral("订单号"));
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("CaiJiao"), QStringLiteral("彩胶"), ds.field(QStringLiteral("CaiJiao")).visible);
    Label(ds, kQty, QStringLiteral("数量"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    ds.field(kQty).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    core::Tint(ds, kQty, core::MoneyGreen, core::TintAt::Column);
    subLineFooters.clear();
    subLineFooters << ColumnFooter{ kProductNO, FooterKind::Static, QStringLiteral("合计") } << ColumnFooter{ kQty, FooterKind::Sum, {} };
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (ds.fieldAt(i).tag == core::SizeFieldTag)
            subLineFooters << ColumnFooter{ ds.fieldAt(i).name, FooterKind::Sum, {} };
}

void TfrmMakeAllot::DataSource2DataChange()
{
    framework::TfrmBase3::DataSource2DataChange();
    // Ticking sizes or choosing another size type relabels the decrease lines too.
    if (ADODetail.active() && !AdoMaster.isEmpty())
        applySubLineSizes();
}

void TfrmMakeAllot::DBGrid1DblClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty() || emptyNumber(AdoItem.value(kDetailNO)))
        return;
    framework::TfrmBase3::DBGrid1DblClick();
}

void TfrmMakeAllot::bbAddListClick()
{
    framework::TfrmBase3::bbAddListClick();
    core::TDM& d = dm();
    m_quiet = true;
    framework::ScopeExit back([this] { m_quiet = false; });
    AdoMaster.setValue(QStringLiteral("BillNO"), core::NextBillNO(d, {}, QStringLiteral("yymmdd"), {}, QStringLiteral("-00")));
    AdoMaster.setValue(QStringLiteral("BillType"), QStringLiteral("B"));
    AdoMaster.setValue(QStringLiteral("IsUseSize"), d.sys.DefaultUseSize ? 1 : 0);
    AdoMaster.setValue(QStringLiteral("SizeTypeNO"), m_sizeTypes.isEmpty() ? QVariant() : QVariant(m_sizeTypes.first().first));
    applySubLineSizes();
    Q_EMIT linesReloaded();
}

// ---- picking ---------------------------------------------------------------------------------

bool TfrmMakeAllot::keepUnsavedQuestion(const db::Dataset& lines)
{
    if (!lines.hasPendingUpdates())
        return true;
    return dm().prompt().confirm(QStringLiteral("明细中有尚未保存的修改，选取后将放弃这些修改。是否继续？"), QStringLiteral("提示"), false);
}

void TfrmMakeAllot::bbSelectExecute()
{
    core::TDM& d = dm();
    // The increase lines are read again before the picked ones go in: the
    // clerk says whether his unsaved ones may go before he picks, not after.
    if (!keepUnsavedQuestion(AdoItem))
        return;
    auto picker = framework::CreatePicker(d, QStringLiteral("TfrmGetOrder1"));
    auto* p = dynamic_cast<TfrmGetOrderToProduce*>(picker.get());
    if (!p)
        return;
    if (beforeSelect)
        beforeSelect(*p);
    if (!d.prompt().runDialog(*p) || !p->AdoGetData.active())
        return;
    db::Dataset& picked = p->AdoGetData;
    if (!TickedPicks(*this, picked))
        return;
    if (sales::IsEditingState(AdoItem))
        AdoItem.post();
    const QString listNO = currentListNO();
    int n = d.conn().scalar(QStringLiteral("SELECT MAX(DetailNO) AS DetailNO FROM Make_Item WHERE ListNO = %1").arg(db::quoted(listNO))).toInt();
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    AdoItem.cancelUpdates();
    reopenForBill(AdoItem);
    RzPageControl1Change(0);
    m_quiet = true;
    const framework::ScopeExit done = addingPickedLines([this] { m_quiet = false; });
    int row = 0;
    const int total = picked.recordCount();
    for (picked.first(); !picked.eof(); picked.next()) {
        AdoItem.append();
        AdoItem.setValue(kDetailNO, ++n);
        for (const char* f : { "P_ID", "ProductID", "Customer", "ProductNO", "Type", "Spec", "Materials", "CaiJiao", "Unit" })
            AdoItem.setValue(QLatin1String(f), picked.value(QLatin1String(f)));
        AdoItem.setValue(QStringLiteral("Order_ListNO"), picked.value(QStringLiteral("ListNO")));
        AdoItem.setValue(QStringLiteral("Order_BillNO"), picked.value(QStringLiteral("BillNO")));
        const QString memo = picked.asString(QStringLiteral("Memo1")).trimmed();
        if (!memo.isEmpty())
            AdoItem.setValue(QStringLiteral("Memo1"), memo);
        AdoItem.post();
        setProgress(++row, total);
    }
}

void TfrmMakeAllot::GetStockForLine(int row)
{
    if (!editing() || !AdoItem.active() || row < 1 || row > AdoItem.recordCount())
        return;
    AdoItem.setRecNo(row);
    bbGetMakedExecute();
}

void TfrmMakeAllot::bbGetMakedExecute()
{
    core::TDM& d = dm();
    if (sales::IsEditingState(AdoItem))
        AdoItem.post();
    // Sources are picked for an increase line that came from an order line.
    if (AdoItem.active() && !AdoItem.isEmpty() && emptyNumber(AdoItem.value(kDetailNO)))
        return;
    const QVariant receiver = AdoItem.active() && !AdoItem.isEmpty() ? AdoItem.value(kDetailNO) : QVariant();
    // The decrease lines are read again before the picked sources go in:
    // asked before the picker opens.
    if (!keepUnsavedQuestion(ADODetail))
        return;
    TfrmGetOrder5 p(d);
    if (beforeGetMaked)
        beforeGetMaked(p);
    if (!d.prompt().runDialog(p) || !p.AdoGetData.active())
        return;
    db::Dataset& picked = p.AdoGetData;
    if (!TickedPicks(*this, picked))
        return;
    if (sales::IsEditingState(ADODetail))
        ADODetail.post();
    const bool free = p.freeStock();
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    ADODetail.cancelUpdates();
    reopenForBill(ADODetail);
    RzPageControl1Change(1);
    ADODetail.disableControls();
    framework::ScopeExit done([this] {
        ADODetail.enableControls();
        core::ActivateIme(dm(), dm().ImeName);
        Q_EMIT linesReloaded();
    });
    const auto& sizes = core::SizeList(d);
    QStringList overTakenRows;
    for (picked.first(); !picked.eof(); picked.next()) {
        ADODetail.append();
        ADODetail.setValue(QStringLiteral("ListNO"), currentListNO());
        ADODetail.setValue(kDetailNO, receiver);
        ADODetail.setValue(QStringLiteral("Order_BillNO"), picked.value(QStringLiteral("BillNO")));
        for (const char* f : { "Customer", "ProductNO", "Type", "Spec", "Materials", "CaiJiao", "Unit" })
            ADODetail.setValue(QLatin1String(f), picked.value(QLatin1String(f)));
        ADODetail.setValue(kWhereSQL, QStringLiteral("WHERE a.%1=%2")
                                          .arg(free ? QStringLiteral("ID") : QStringLiteral("ProductID"))
                                          .arg(picked.value(QStringLiteral("ProductID")).toLongLong()));
        // Only what is still open: a size taken beyond its source shows
        // below 0 and is taken as none, the other sizes only up to the open
        // quantity.
        sales::OverTaken overTaken;
        const QList<double> taken = sales::SizesToPick(d, picked, &overTaken);
        for (int i = 0; i < sizes.size() && i < taken.size(); ++i)
            if (taken.at(i) > 0)
                ADODetail.setValue(sizes.at(i).first, taken.at(i));
        ADODetail.setValue(kQty, picked.value(QStringLiteral("SQty")));
        ADODetail.post();
        if (!overTaken.isEmpty())
            overTakenRows << sales::OverTakenRow(d, picked.asString(QStringLiteral("BillNO")),
                                                 picked.asString(QStringLiteral("ProductNO")), overTaken);
    }
    if (!overTakenRows.isEmpty())
        d.prompt().info(sales::OverTakenMessage(overTakenRows));
}

sales::OrderAllocation TfrmMakeAllot::decreaseSourcesOpen(const QString& where, const QString& listNO)
{
    core::TDM& d = dm();
    sales::OrderAllocation a;
    a.detailTable = QStringLiteral("MakeAllot_Detail");
    a.listNO = listNO;
    // Decrease lines name their source only in WhereSQL, an order line or
    // a free production line; lines of the other kind never share one.
    a.keyColumn = QString();
    a.keyExpr = sales::PickedLineIds(where, QStringLiteral("a.ID")).isEmpty() ? QStringLiteral("a.ProductID") : QStringLiteral("a.ID");
    a.candidates = [&d](const QString& condition, const QString& used, const QString& bill) {
        return DecreaseCandidateSql(d, condition, used, bill);
    };
    return a;
}

// ---- save --------------------------------------------------------------------------------------

bool TfrmMakeAllot::failLine(int page, const QString& text)
{
    dm().prompt().info(text);
    RzPageControl1Change(page);
    Q_EMIT focusLines();
    return false;
}

void TfrmMakeAllot::dropOrphanDecreases()
{
    // A decrease line whose increase line was removed goes with it; lines
    // picked for no increase line (no DetailNO) are write-downs and stay.
    // With every increase line removed the bill is a write-down: its
    // decrease lines stay, belonging to no increase line from now on, so
    // that a line picked later does not take them over by its number.
    if (AdoItem.isEmpty()) {
        for (int row = 1; row <= ADODetail.recordCount(); ++row) {
            ADODetail.setRecNo(row);
            if (emptyNumber(ADODetail.value(kDetailNO)))
                continue;
            ADODetail.edit();
            ADODetail.setValue(kDetailNO, QVariant());
            ADODetail.post();
        }
        return;
    }
    QSet<qint64> receivers;
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        const QVariant v = AdoItem.valueAt(row - 1, kDetailNO);
        if (!emptyNumber(v))
            receivers.insert(v.toLongLong());
    }
    for (int row = 1; row <= ADODetail.recordCount();) {
        ADODetail.setRecNo(row);
        const QVariant v = ADODetail.value(kDetailNO);
        if (!emptyNumber(v) && !receivers.contains(v.toLongLong()))
            ADODetail.remove();
        else
            ++row;
    }
}

bool TfrmMakeAllot::checkDecreaseLines()
{
    core::TDM& d = dm();
    const QString listNO = currentListNO();
    const db::Bookmark current = ADODetail.bookmark();
    for (int row = 1; row <= ADODetail.recordCount();) {
        ADODetail.setRecNo(row);
        const QString where = ADODetail.asString(kWhereSQL).trimmed();
        if (where.isEmpty()) {
            ADODetail.remove();
            continue;
        }
        const double qty = ADODetail.asFloat(kQty);
        // A part raised where sizes are not used takes what its source
        // still has open beside the bill's other decrease lines; so does a
        // quantity without sizes from production made by sizes, the clerk
        // having no sizes to say which it is.
        if (qty != 0) {
            sales::FitPartToOpenSizes(d, *this, ADODetail, decreaseSourcesOpen(where, listNO));
            if (d.sys.isNoUseSize && core::SumSizeQty(d, ADODetail) == 0 && lineSizesChanged(ADODetail, kQty)) {
                const QList<double> open = sales::OpenSizesBesideLine(d, ADODetail, decreaseSourcesOpen(where, listNO));
                if (std::any_of(open.cbegin(), open.cend(), [](double v) { return v > 0; }))
                    framework::FitSizesToQty(d, ADODetail, kQty, open);
            }
        }
        const QString lineRefusal = qty == 0 ? QStringLiteral("[数量]不能为零，请先输入！") : lineSizeRefusal(ADODetail);
        // A refused line stays current, for the clerk to mend.
        if (!lineRefusal.isEmpty())
            return failLine(1, lineRefusal);
        ++row;
    }
    if (current >= 0 && ADODetail.bookmarkValid(current))
        ADODetail.gotoBookmark(current);
    return true;
}

QString TfrmMakeAllot::spreadDecreases()
{
    core::TDM& d = dm();
    const QString listNO = currentListNO();
    ADODetail1.close();
    ADODetail1.setConnection(&d.conn());
    ADODetail1.setSql(QStringLiteral("SELECT * FROM MakeAllot_Detail WHERE 1 = 0"));
    ADODetail1.open();
    int k = d.conn().scalar(QStringLiteral("SELECT MAX(DetailNO1) AS DetailNO1 FROM MakeAllot_Detail WHERE ListNO = %1").arg(db::quoted(listNO))).toInt();
    for (int row = 0; row < ADODetail.recordCount(); ++row)
        k = qMax(k, ADODetail.valueAt(row, kDetailNO1).toInt());
    const db::Bookmark current = ADODetail.bookmark();
    framework::ScopeExit restore([&] {
        setProgress(0, 0);
        if (current >= 0 && ADODetail.bookmarkValid(current))
            ADODetail.gotoBookmark(current);
    });
    auto used = core::CreateSizeTempTable(d, QStringLiteral("Tmp_Used") + core::MakeTimeStampId(d), kMakeID);
    QSet<int> taken;
    QString refusal;
    m_shortRow = 0;
    m_sizesAsked = false;
    const QStringList sizeFields = core::SpreadFields(d, false);
    for (int row = 1; row <= ADODetail.recordCount(); ++row) {
        ADODetail.setRecNo(row);
        // Sizes that add up are the line's own, taken size by size, 尺码
        // shown or not.
        const bool byTotal = core::SumSizeQty(d, ADODetail) == 0;
        // A line that gives an increase line its quantity.
        const bool gives = !emptyNumber(ADODetail.value(kDetailNO));
        int number = ADODetail.asInt(kDetailNO1);
        if (number <= 0 || taken.contains(number)) {
            number = ++k;
            ADODetail.edit();
            ADODetail.setValue(kDetailNO1, number);
            ADODetail.post();
        }
        taken.insert(number);
        const QString condition = SourceCondition(ADODetail.asString(kWhereSQL).trimmed());
        // Not weighed again: the same source for the same receiver, no figure raised.
        const bool asStored = TakesAsStored(ADODetail, core::SpreadFields(d, byTotal) << kQty);
        std::vector<core::AllocCandidate> candidates;
        if (!condition.isEmpty()) {
            // The open sizes are read by quantity too: they tell a source
            // produced by sizes.
            candidates = core::ReadCandidates(d, DecreaseCandidateSql(d, condition, used->name(), listNO), kMakeID,
                                              QStringList(sizeFields) << kQty);
            // A line stored with a take still takes what it took when
            // another adjustment has since taken all its source had open,
            // and a raised one its raised part as well: what is beyond the
            // open quantity goes on the source's last production line, as a
            // write-down's rest does. It never goes without a take.
            if (candidates.empty() && StoredWithTake(ADODetail))
                candidates = LastProductionLine(d, condition);
            if (d.sys.isNoUseSize && !byTotal && !asStored)
                RefitToOpenSizes(d, ADODetail, candidates);
        }
        // What an increase line receives is what its decreases take of
        // their sources' open production: a part beyond it (taken by
        // another adjustment since the pick) would be stock from nowhere.
        // A line that takes what it took when stored is weighed as before,
        // unless it has nothing left to take it from.
        if (gives && refusal.isEmpty() && (!asStored || candidates.empty())) {
            refusal = decreaseShortRefusal(candidates, byTotal);
            if (!refusal.isEmpty())
                m_shortRow = row;
        }
        const bool found = !condition.isEmpty() && core::RecordTakes(d, ADODetail, ADODetail1, kDetailNO1, byTotal, candidates, kMakeID);
        if (found) {
            bool takesSized = false;
            for (int r = 1; r <= ADODetail1.recordCount(); ++r) {
                ADODetail1.setRecNo(r);
                if (ADODetail1.asInt(kDetailNO1) != number)
                    continue;
                takesSized = takesSized || SizedSource(candidates, ADODetail1.value(kMakeID).toLongLong(), sizeFields);
                if (byTotal)
                    continue;
                ADODetail1.edit();
                ADODetail1.setValue(kQty, core::SumSizeQty(d, ADODetail1));
                ADODetail1.post();
            }
            // A quantity without sizes taken from production by sizes would
            // leave the source's open sizes apart from its open quantity:
            // the clerk says which sizes it is, where sizes are used (else
            // they were fitted before the spread). Asked of the lines this
            // save adds or changes.
            if (byTotal && takesSized && refusal.isEmpty() && !d.sys.isNoUseSize
                && (!asStored || lineSizesChanged(ADODetail, kQty))) {
                refusal = decreaseSizesRefusal();
                m_shortRow = row;
                m_sizesAsked = true;
            }
            core::AppendUsedRows(d, used->name(), ADODetail, ADODetail1, number, true, kMakeID, kDetailNO1);
        } else {
            // Nothing open at the source: the line stays and reduces nothing.
            taken.remove(number);
            ADODetail.edit();
            ADODetail.setValue(kDetailNO1, QVariant());
            ADODetail.post();
        }
        setProgress(row, ADODetail.recordCount());
    }
    return refusal;
}

QString TfrmMakeAllot::decreaseShortRefusal(const std::vector<core::AllocCandidate>& candidates, bool byTotal)
{
    core::TDM& d = dm();
    // Where the site uses no sizes the clerk sees the stock in pairs alone:
    // it is weighed and named so (the sizes follow what is open).
    byTotal = byTotal || d.sys.isNoUseSize;
    std::vector<std::pair<QString, double>> need;
    for (const QString& f : core::SpreadFields(d, byTotal))
        need.emplace_back(f, ADODetail.asFloat(f));
    // What the open production lines give within their open sizes and
    // quantities, oldest first, as the spread takes it.
    const std::vector<double> given = core::GivenWithinOpenQty(candidates, need, core::PairWeights(d, need));
    const auto& sizes = core::SizeList(d);
    const auto figure = [](double v) { return QString::number(v, 'g', 12); };
    for (size_t f = 0; f < need.size(); ++f) {
        const double wanted = need[f].second;
        const double got = f < given.size() ? given[f] : 0;
        if (wanted <= 0 || wanted - got <= 1e-9)
            continue;
        QString what;
        QString unit = ADODetail.asString(QStringLiteral("Unit")).trimmed();
        if (!byTotal)
            for (const auto& s : sizes)
                if (s.first == need[f].first) {
                    const bool foot = s.second == QStringLiteral("左脚") || s.second == QStringLiteral("右脚");
                    what = foot ? s.second : s.second + QStringLiteral("码");
                    unit = core::SizeCountUnit(d, s.second);
                }
        return QStringLiteral("投产库存“%1”%2只剩%3%4可调减，本单调减%5%4：调增的数量只能来自调减实际减得的数量。"
                              "请修改调减数量或重新选取投产库存明细！")
            .arg(SourceName(ADODetail), what.isEmpty() ? QString() : QStringLiteral("的") + what, figure(std::max(0.0, got)), unit,
                 figure(wanted));
    }
    return {};
}

QString TfrmMakeAllot::decreaseSizesRefusal() const
{
    return QStringLiteral("投产库存“%1”是按尺码投产的，请输入调减的各尺码数量！").arg(SourceName(ADODetail));
}

QList<qint64> TfrmMakeAllot::productionLinesToLock()
{
    db::Connection& c = dm().conn();
    QList<qint64> freeLines, orderLines;
    if (ADODetail.active())
        for (int row = 0; row < ADODetail.recordCount(); ++row)
            if (const auto source = SourceOf(ADODetail.valueAt(row, kWhereSQL).toString().trimmed()))
                (source->orderLine ? orderLines : freeLines) << source->id;
    QList<qint64> lines;
    if (ADODetail1.active())
        for (int r = 0; r < ADODetail1.recordCount(); ++r)
            if (const qint64 id = ADODetail1.valueAt(r, kMakeID).toLongLong(); id != 0)
                lines << id;
    QStringList of;
    if (!freeLines.isEmpty())
        of << QStringLiteral("ID IN (%1)").arg(db::NumberList(freeLines));
    if (!orderLines.isEmpty())
        of << QStringLiteral("ProductID IN (%1)").arg(db::NumberList(orderLines));
    // The use guard locks the stored increase lines it finds removed or
    // changed: another adjustment may be spreading over them.
    if (!inserting())
        of << QStringLiteral("ListNO = %1").arg(db::quoted(currentListNO()));
    if (!of.isEmpty()) {
        QSqlQuery q = c.query(QStringLiteral("SELECT ID FROM Make_Item WHERE %1").arg(of.join(QStringLiteral(" OR "))));
        while (q.next())
            lines << q.value(0).toLongLong();
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

void TfrmMakeAllot::lockBeforeChecks()
{
    // Two adjustments of one source meet here, in one order. Taken only in
    // the later steps, each in a batch of its own (the use guard's lines,
    // the source links' lines as the spread before the lock found them,
    // then the whole source), two saves whose first spreads began on
    // different production lines each held a part and waited for the other.
    lockSourceLines(QStringLiteral("Make_Item"), productionLinesToLock());
}

QString TfrmMakeAllot::decreaseSourceRefusal()
{
    db::Connection& c = dm().conn();
    const QString listNO = db::quoted(currentListNO());
    // Every production line the decreases may be spread over, read again
    // under the save's lock and in one batch (already held since the save's
    // first lock step, but for a production line of a source stored since):
    // a delete of one waits for this save, a delete before it is seen below.
    lockSourceLines(QStringLiteral("Make_Item"), productionLinesToLock());

    // A decrease line the save brings in names a source that is still
    // there: its free production line, or its order line. One that gives
    // an increase line its quantity takes it from production still there
    // (a production line of the order line, or its production on another
    // bill): else the increase would be stock from nowhere. A write-down
    // from an order line with nothing produced reduces nothing, as before.
    const QList<QVariantList> given = ADODetail.valuesGiven({ kWhereSQL, QStringLiteral("Order_BillNO"), kDetailNO });
    QList<qint64> givenFree, givenOrder, givenIncreases;
    for (const QVariantList& row : given)
        if (const auto source = SourceOf(row.value(0).toString().trimmed())) {
            (source->orderLine ? givenOrder : givenFree) << source->id;
            if (source->orderLine && !emptyNumber(row.value(2)))
                givenIncreases << source->id;
        }
    // What is there, read in one statement per table for every line the
    // save brings in.
    const auto idsOf = [&c](const QString& sql) {
        QSet<qint64> out;
        QSqlQuery q = c.query(sql);
        while (q.next())
            out.insert(q.value(0).toLongLong());
        return out;
    };
    const QSet<qint64> freeThere = givenFree.isEmpty()
        ? QSet<qint64>()
        : idsOf(QStringLiteral("SELECT ID FROM Make_Item WHERE ID IN (%1)").arg(db::NumberList(givenFree)));
    const QSet<qint64> orderThere = givenOrder.isEmpty()
        ? QSet<qint64>()
        : idsOf(QStringLiteral("SELECT ProductID FROM Order_Item WHERE ProductID IN (%1)").arg(db::NumberList(givenOrder)));
    QSet<qint64> producedElsewhere;
    if (!givenIncreases.isEmpty()) {
        const QString in = db::NumberList(givenIncreases);
        producedElsewhere = idsOf(QStringLiteral("SELECT ProductID FROM Make_Item WHERE ProductID IN (%1) AND ListNO <> %2"
                                                 " UNION SELECT ProductID FROM Make_Detail WHERE ProductID IN (%1) AND ListNO <> %2")
                                      .arg(in, listNO));
    }

    // A decrease line the save brings in names a source that is still
    // there: its free production line, or its order line. One that gives
    // an increase line its quantity takes it from production still there
    // (a production line of the order line, or its production on another
    // bill): else the increase would be stock from nowhere. A write-down
    // from an order line with nothing produced reduces nothing, as before.
    for (const QVariantList& row : given) {
        const auto source = SourceOf(row.value(0).toString().trimmed());
        if (!source)
            continue;
        bool there = (source->orderLine ? orderThere : freeThere).contains(source->id);
        if (there && source->orderLine && !emptyNumber(row.value(2)))
            there = producedElsewhere.contains(source->id);
        if (!there)
            return framework::SourceGoneRefusal(QStringLiteral("投产库存"), row.value(1).toString().trimmed());
    }
    return {};
}

bool TfrmMakeAllot::checkIncreaseLines()
{
    core::TDM& d = dm();
    for (AdoItem.first(); !AdoItem.eof(); AdoItem.next()) {
        QString failure = LineHeadProblem(d, AdoItem);
        if (failure.isEmpty())
            failure = LineQtyProblem(*this, AdoItem);
        if (!failure.isEmpty())
            return failLine(0, failure);
    }
    return true;
}

bool TfrmMakeAllot::rebuildIncreaseLines()
{
    core::TDM& d = dm();
    const auto& sizes = core::SizeList(d);
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        AdoItem.setRecNo(row);
        const QVariant own = AdoItem.value(kDetailNO);
        AdoItem.edit();
        for (const auto& s : sizes)
            AdoItem.setValue(s.first, QVariant());
        AdoItem.setValue(kQty, 0);
        if (!emptyNumber(own)) {
            for (int dec = 0; dec < ADODetail.recordCount(); ++dec) {
                const QVariant v = ADODetail.valueAt(dec, kDetailNO);
                if (emptyNumber(v) || v.toLongLong() != own.toLongLong())
                    continue;
                double decSizes = 0;
                for (const auto& s : sizes)
                    decSizes += std::abs(ADODetail.valueAt(dec, s.first).toDouble());
                // A decrease with sizes (they add up: checked before) gives them on.
                if (decSizes != 0) {
                    for (const auto& s : sizes) {
                        const double q = ADODetail.valueAt(dec, s.first).toDouble();
                        if (q != 0)
                            AdoItem.setValue(s.first, AdoItem.asFloat(s.first) + q);
                    }
                } else {
                    AdoItem.setValue(kQty, AdoItem.asFloat(kQty) + ADODetail.valueAt(dec, kQty).toDouble());
                }
            }
        }
        AdoItem.post();
        if (AdoItem.asFloat(kQty) == 0)
            return failLine(0, QStringLiteral("[数量]不能为零，请先输入！"));
        const QString sizeRefusal = lineSizeRefusal(AdoItem);
        if (!sizeRefusal.isEmpty())
            return failLine(0, sizeRefusal);
    }
    return true;
}

void TfrmMakeAllot::bbSaveClick()
{
    core::TDM& d = dm();
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[单据编号]不能为空，请先输入！"));
        RzPageControl1Change(0);
        return;
    }
    if (sales::IsEditingState(AdoItem))
        AdoItem.post();
    if (sales::IsEditingState(ADODetail))
        ADODetail.post();
    dropOrphanDecreases();
    ADODetail1.close();
    if (!ADODetail.isEmpty()) {
        if (!checkDecreaseLines())
            return;
        // What the save expects to take, so that its locks on those
        // production lines come in the bill's order; spread again inside,
        // where what the decreases take is weighed.
        spreadDecreases();
    }
    if (AdoItem.isEmpty()) {
        if (ADODetail.isEmpty()) {
            d.prompt().info(QStringLiteral("单据没有任何数据需要保存！"));
            return;
        }
    } else if (ADODetail.isEmpty() ? !checkIncreaseLines() : !rebuildIncreaseLines()) {
        return;
    }
    m_shortRow = 0;
    m_sizesAsked = false;
    if (!saveUnique([this] { writeBill(); })) {
        // A decrease that took less than it gives stays current, for the clerk to mend.
        if (m_shortRow > 0 && m_shortRow <= ADODetail.recordCount()) {
            ADODetail.setRecNo(m_shortRow);
            RzPageControl1Change(1);
        }
        // Sizes asked for are shown, 尺码 off by default or unticked.
        if (m_sizesAsked && !AdoMaster.field(QStringLiteral("IsUseSize")).readOnly && !AdoMaster.asBool(QStringLiteral("IsUseSize"))) {
            if (AdoMaster.state() == db::DatasetState::Browse)
                AdoMaster.edit();
            AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        }
        return;
    }
    ADODetail1.close();
    LoadBillDetail();
    UpdateBillButtons(editing());
}

// The decreases' shares and the production rows are rebuilt from this
// window's lines: none may have been changed by another workstation meanwhile.
QString TfrmMakeAllot::takeOpenQuantities()
{
    // The increase lines' order lines are held since the source links; with
    // 必须审核 their orders are still audited, as the picker offered them.
    if (const QString open = sales::UnauditedOrderRefusal(dm(), AdoItem, QStringLiteral("投产")); !open.isEmpty())
        return open;
    // The decreases are spread inside the lock, from what is stored now,
    // after their sources were found still there.
    if (ADODetail.active() && !ADODetail.isEmpty()) {
        const QString gone = decreaseSourceRefusal();
        if (!gone.isEmpty())
            return gone;
        const QString shortOf = spreadDecreases();
        if (!shortOf.isEmpty())
            return shortOf;
    }
    lockUsedLines(QStringLiteral("Make_Item"), ADODetail1, QStringLiteral("MakeID"));
    // The increase lines give the production rows (source line, quantity)
    // and take their decreases by DetailNO; a decrease is spread by its
    // condition and quantity under its number.
    framework::RequireLinesAsRead(*this, AdoItem, QStringLiteral("Make_Item"),
                                  { QStringLiteral("ProductID"), kQty, kDetailNO, kDetailNO1 });
    if (ADODetail.active())
        framework::RequireLinesAsRead(*this, ADODetail, QStringLiteral("MakeAllot_Item"), { kWhereSQL, kQty, kDetailNO, kDetailNO1 });
    return {};
}

void TfrmMakeAllot::writeBill()
{
    core::TDM& d = dm();
    const QString key = db::quoted(currentListNO());
    const QString sizes = core::SizeFieldList(d, {});
    ADODetail.applyUpdates(QStringLiteral("MakeAllot_Item"));
    framework::TfrmBase2::writeBill();
    // One production row per increase line of an order line, keyed by the line's id.
    d.conn().exec(QStringLiteral("DELETE FROM Make_Detail WHERE ListNO = %1").arg(key));
    d.conn().exec(QStringLiteral("INSERT INTO Make_Detail (ListNO, DetailNO1, ProductID, Qty%1) SELECT ListNO, ID, ProductID, Qty%1"
                                 " FROM Make_Item WHERE ListNO = %2 AND COALESCE(ProductID, 0) <> 0")
                      .arg(sizes, key));
    d.conn().exec(QStringLiteral("UPDATE Make_Item SET DetailNO1 = ID WHERE ListNO = %1 AND COALESCE(ProductID, 0) <> 0").arg(key));
    linesChangedByWrite();
    d.conn().exec(QStringLiteral("DELETE FROM MakeAllot_Detail WHERE ListNO = %1").arg(key));
    if (ADODetail1.active())
        ADODetail1.applyUpdates(QStringLiteral("MakeAllot_Detail"));
}

bool TfrmMakeAllot::hasLinesToAudit()
{
    return framework::TfrmBase3::hasLinesToAudit() || (ADODetail.active() && !ADODetail.isEmpty());
}

void TfrmMakeAllot::bbAlldelClick()
{
    const QString listNO = currentListNO();
    if (listNO.isEmpty())
        return;
    const QString key = db::quoted(listNO);
    // Another adjustment that decreased one of this bill's increase lines rests on it.
    const int used = dm().conn()
                         .scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM MakeAllot_Detail WHERE ListNO <> %1"
                                                " AND MakeID IN (SELECT ID FROM Make_Item WHERE ListNO = %1)")
                                     .arg(key))
                         .toInt();
    if (used > 0) {
        dm().prompt().warn(kUsedRefusal);
        return;
    }
    qryShare << QStringLiteral("DELETE FROM Make_Detail\nWHERE ListNO=%1").arg(key)
             << QStringLiteral("DELETE FROM MakeAllot_Detail\nWHERE ListNO=%1").arg(key);
    framework::TfrmBase3::bbAlldelClick();
}

// ---- the stock picker --------------------------------------------------------------------------

TfrmGetOrder5::TfrmGetOrder5(core::TDM& dm, QObject* parent) : framework::TfrmGetBase1(dm, QStringLiteral("GetBase1"), parent)
{
    setCaption(QStringLiteral("选取投产库存明细"));
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    filters = {
        { QLatin1String(KindBox), QStringLiteral("库存类型："), EditorKind::ComboList, { kOrderStock, kFreeStock }, kOrderStock, true },
        { QLatin1String(DateBox), QStringLiteral("订货日期："), EditorKind::Check, {}, QStringLiteral("1"), true },
        { QLatin1String(DateFrom), {}, EditorKind::Date, {},
          sales::SpanStart(dm, dm.sys.OrderDays, 10).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, dm.clk().today().toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(PlaceFilter), QStringLiteral("交货点："), EditorKind::Text, {}, {}, true },
    };
    AdoGetData.afterOpen = [this](db::Dataset&) { AdoGetDataAfterOpen(); };
}

bool TfrmGetOrder5::freeStock() const
{
    return m_lastFree;
}

QString TfrmGetOrder5::BuildQuery()
{
    core::TDM& d = dm();
    m_lastFree = filterText(QLatin1String(KindBox)) == kFreeStock;
    if (auto* box = framework::findFilter(filters, QLatin1String(DateBox)))
        box->caption = m_lastFree ? QStringLiteral("投产日期：") : QStringLiteral("订货日期：");
    QString where;
    if (filterText(QLatin1String(DateBox)) == QLatin1String("1")) {
        const QDate from = QDate::fromString(filterText(QLatin1String(DateFrom)), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(filterText(QLatin1String(DateTo)), QStringLiteral("yyyy-MM-dd"));
        if (from.isValid() && to.isValid())
            where += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
        else
            where += QStringLiteral(" AND (1 = 0)");
    }
    where += sales::LikeFilter(d, filters, ProductNOFilter, QStringLiteral("a.ProductNO"));
    where += sales::LikeFilter(d, filters, MaterialsFilter, QStringLiteral("a.Materials"));
    where += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("a.Type"));
    if (m_lastFree) {
        where += sales::LikeFilter(d, filters, CustomerFilter, QStringLiteral("a.Customer"));
        // Free production only: a totals line (set WhereSQL) was made for
        // order lines, and a decrease on it would reach every one of them.
        const QString stock = QStringLiteral("COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0)");
        return QStringLiteral("SELECT a.EmployeeName, a.IsGet, a.P_ID, CAST(NULL AS INTEGER) AS CustomerNO, a.Customer, b.Create_Date,"
                              " b.BillNO, '' AS Place, a.ID AS ProductID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao,"
                              " a.Unit, CAST(NULL AS FLOAT) AS Price, CAST(NULL AS FLOAT) AS Qty, CAST(NULL AS FLOAT) AS RQty,"
                              " a.Qty AS MQty, CAST(NULL AS FLOAT) AS ZQty, c.Qty AS JQty, CAST(NULL AS FLOAT) AS AQty,"
                              " %1 AS SQty, a.Memo1")
                   .arg(stock)
            + core::SizeDiffList(d, {}, QStringLiteral("a"), QStringLiteral("c"))
            + QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN (SELECT MakeID, SUM(Qty) AS Qty%1 FROM MakeAllot_Detail"
                             " GROUP BY MakeID) c ON a.ID = c.MakeID LEFT OUTER JOIN Make_Master b ON a.ListNO = b.ListNO"
                             " WHERE %2 > 0 AND COALESCE(a.ProductID, 0) = 0 AND COALESCE(a.WhereSQL, '') = ''")
                  .arg(core::SizeSumList(d, {}), stock)
            + where + QStringLiteral(" ORDER BY b.BillNO, a.ID");
    }
    where += sales::CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    where += sales::CustomerFilterCondition(d, filters, PlaceFilter, QStringLiteral("b.PlaceNO"));
    return OrderStockSql(d, QStringLiteral("'' AS EmployeeName, "), {}, where);
}

void TfrmGetOrder5::bbFindExecute()
{
    dm().form.PickerSQL = BuildQuery();
    dm().form.PickerShowsSizes = true;
    framework::TfrmGetBase1::bbFindExecute();
}

void TfrmGetOrder5::AdoGetDataAfterOpen()
{
    core::TDM& d = dm();
    db::Dataset& ds = AdoGetData;
    const bool free = m_lastFree;
    sales::SetupProductColumns(d, ds);
    QString orderNO = core::ReadSiteText(d, QStringLiteral("OrderNO"));
    QString orderDate = core::ReadSiteText(d, QStringLiteral("OrderDate"));
    if (orderNO.isEmpty())
        orderNO = QStringLiteral("订单号");
    if (orderDate.isEmpty())
        orderDate = QStringLiteral("订货日期");
    for (const char* hidden : { "P_ID", "CustomerNO", "ProductID", "BillNO", "Create_Date", "Place" })
        Label(ds, QLatin1String(hidden), {}, false);
    Label(ds, QStringLiteral("EmployeeName"), QStringLiteral("生产人"), free);
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"), !free);
    Label(ds, QStringLiteral("Qty"), QStringLiteral("订单数"), !free);
    Label(ds, QStringLiteral("RQty"), QStringLiteral("撤消数"), !free);
    Label(ds, QStringLiteral("MQty"), QStringLiteral("投产数"));
    Label(ds, QStringLiteral("ZQty"), QStringLiteral("调增"), !free);
    Label(ds, QStringLiteral("JQty"), QStringLiteral("调减"));
    Label(ds, QStringLiteral("AQty"), QStringLiteral("发货数"), !free);
    Label(ds, QStringLiteral("SQty"), QStringLiteral("余数"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    if (ds.hasField(QStringLiteral("BillNO")))
        ds.field(QStringLiteral("BillNO")).displayLabel = free ? QStringLiteral("指令单号") : orderNO;
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayLabel = free ? QStringLiteral("投产日期") : orderDate;
    if (ds.hasField(QStringLiteral("Price")))
        ds.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    for (const char* f : { "Qty", "RQty", "MQty", "ZQty", "JQty", "AQty", "SQty" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    core::Tint(ds, QStringLiteral("SQty"), core::MoneyGreen);
    FinishPickerColumns(ds, footers);
    QStringList summed = { QStringLiteral("MQty"), QStringLiteral("JQty"), QStringLiteral("SQty") };
    if (!free)
        summed << QStringLiteral("Qty") << QStringLiteral("RQty") << QStringLiteral("ZQty") << QStringLiteral("AQty");
    for (const QString& f : summed)
        footers << ColumnFooter{ f, FooterKind::Sum, {} };
}

void RegisterMakeAllotPickers()
{
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder5"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder5>(dm); });
}

// ---- the stock query ----------------------------------------------------------------------------

TfrmMakeStock::TfrmMakeStock(core::TDM& dm, QObject* parent)
    : TfrmProductionQuery(dm, QStringLiteral("投产库存查询"), ModuleNo, false, parent)
{
    m_userFieldTable = QStringLiteral("Order_Item");
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString specLabel = QStringLiteral("规格：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, specLabel, QStringLiteral("Spec"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    filters = {
        { QLatin1String(DateBox), QStringLiteral("订货日期："), EditorKind::Check, {}, QStringLiteral("1"), true },
        { QLatin1String(DateFrom), {}, EditorKind::Date, {},
          sales::SpanStart(dm, dm.sys.ReportDays, 7).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, dm.clk().today().toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(BillNOFilter), QStringLiteral("订单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(PlaceFilter), QStringLiteral("交货点："), EditorKind::Text, {}, {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(SpecFilter), specLabel, EditorKind::Text, {}, {}, true },
    };
}

QString TfrmMakeStock::BuildQuery()
{
    core::TDM& d = dm();
    QString where;
    if (filterText(QLatin1String(DateBox)) == QLatin1String("1")) {
        QDate from, to;
        sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
        where += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
    }
    where += sales::LikeFilter(d, filters, BillNOFilter, QStringLiteral("b.BillNO"));
    where += sales::LikeFilter(d, filters, ProductNOFilter, QStringLiteral("a.ProductNO"));
    where += sales::CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    where += sales::LikeFilter(d, filters, PlaceFilter, QStringLiteral("b.Place"));
    const QString memo = filterText(QLatin1String(MemoFilter));
    if (!memo.isEmpty())
        where += QStringLiteral(" AND (%1 OR %2)")
                     .arg(sales::ContainsText(d, QStringLiteral("a.Memo1"), memo), sales::ContainsText(d, QStringLiteral("b.Memo"), memo));
    where += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("a.Type"));
    where += sales::LikeFilter(d, filters, SpecFilter, QStringLiteral("a.Spec"));
    where += sales::LikeFilter(d, filters, MaterialsFilter, QStringLiteral("a.Materials"));
    return OrderStockSql(d, {}, m_userFields, where);
}

void TfrmMakeStock::FormShow()
{
    showQuery(4, false);
}

void TfrmMakeStock::AdoItemAfterOpen()
{
    framework::TfrmFBase1::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    sales::SetupProductColumns(d, ds);
    for (const char* hidden : { "IsGet", "P_ID", "ProductID", "BillNO", "Place", "CustomerNO" })
        Label(ds, QLatin1String(hidden), {}, false);
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("订单号"), false);
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"), false);
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"), false);
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("订货日期"));
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("订货数"));
    Label(ds, QStringLiteral("RQty"), QStringLiteral("撤消数"));
    Label(ds, QStringLiteral("MQty"), QStringLiteral("投产数"));
    Label(ds, QStringLiteral("ZQty"), QStringLiteral("调增"));
    Label(ds, QStringLiteral("JQty"), QStringLiteral("调减"));
    Label(ds, QStringLiteral("AQty"), QStringLiteral("发货数"));
    Label(ds, QStringLiteral("SQty"), QStringLiteral("余数"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    if (ds.hasField(QStringLiteral("Price")))
        ds.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    // Ordered and open in green, cancelled in light red, delivered in the info colour.
    const std::pair<const char*, int> tints[] = { { "Qty", core::MoneyGreen }, { "RQty", 0xFFACAC },
                                                  { "AQty", core::InfoColour }, { "SQty", core::MoneyGreen } };
    for (const auto& [field, rgb] : tints)
        core::Tint(ds, QLatin1String(field), rgb, core::TintAt::Column);
    gridFooters.clear();
    gridFooters << ColumnFooter{ kProductNO, FooterKind::Static, QStringLiteral("合计") };
    for (const char* f : { "Qty", "RQty", "AQty", "SQty", "MQty", "ZQty", "JQty" }) {
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
        gridFooters << ColumnFooter{ QLatin1String(f), FooterKind::Sum, {} };
    }
    sales::UsedSizeFooters(d, ds, gridFooters);
}

void TfrmMakeStock::bbPrintClick()
{
    sales::PrintWithUsedSizes(dm(), AdoItem, [this] { framework::TfrmFBase1::bbPrintClick(); });
}

void TfrmMakeStock::DBGrid1DblClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    if (std::lround(AdoItem.asFloat(QStringLiteral("AQty"))) == 0)
        return;
    core::OpenDrillDown(dm(), QStringLiteral("TfrmMakeItem"), QString::number(AdoItem.value(QStringLiteral("ProductID")).toLongLong()));
}

} // namespace production
