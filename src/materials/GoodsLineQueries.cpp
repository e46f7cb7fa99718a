/*
 * Builds six list windows over the lines of stock bills, one row per bill line, from a single
 * class steered by its Kind. The constructor picks the filter controls and grid columns for the
 * kind. FormShow sets the filter defaults and opens the grid without rows, and bbFindClick then
 * runs the real search. Both put the text from BuildQuery into the data module's shared form
 * settings before the base class runs it. Once rows are open, AdoItemAfterOpen applies number
 * formats, tints and totals, and a double click opens the bill behind the row. The small classes
 * at the end only supply kind, caption, module number and document class.
 */
#include "materials/GoodsLineQueries.h"

#include "core/Rights.h"
#include "core/Sizes.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "core/WindowHost.h"
#include "materials/GoodsStock.h"
#include "materials/StockPickers.h"
#include "materials/StockProcedures.h"

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {

// Sets a column's decimals by field name. A name the dataset doesn't have is skipped, which lets
// AdoItemAfterOpen pass the same names for every kind, although Qty1, JGPrice and CostMoney are
// declared for Machining only.
void format(db::Dataset& ds, const char* field, int decimals)
{
    if (ds.hasField(QLatin1String(field)))
        ds.field(QLatin1String(field)).displayFormat = core::DecimalFormatMask(decimals);
}

} // namespace

// The kind is fixed for the life of the window. The field names declared here have to match the
// names and aliases BuildQuery selects for the same kind, so a column added on one side needs its
// partner on the other.
TfrmGoodsLineQuery::TfrmGoodsLineQuery(core::TDM& dm, Kind kind, const QString& caption, int moduleNo,
                                       const QString& documentClass, QObject* parent)
    : framework::TfrmFBase1(dm, caption, moduleNo, parent), m_kind(kind), m_documentClass(documentClass)
{
    // The supplier label stands for Receipt and Return; the other four kinds replace it. The
    // control behind it is always PartyFilter, and BuildQuery decides by kind which column its
    // text is compared with.
    QString party = QStringLiteral("供应商：");
    if (kind == Kind::WorkshopReturn)
        party = QStringLiteral("退料部门：");
    else if (kind == Kind::Issue)
        party = QStringLiteral("领料部门：");
    else if (kind == Kind::Machining)
        party = QStringLiteral("加工厂商：");
    else if (kind == Kind::Sale)
        party = QStringLiteral("客户名称：");
    filters << filterControl(DateFrom, QStringLiteral("日期范围："), EditorKind::Date)
            << filterControl(DateTo, QStringLiteral("至"), EditorKind::Date)
            << filterControl(BillNOFilter, QStringLiteral("单据编号：")) << filterControl(PartyFilter, party)
            << filterControl(CodeFilter, QStringLiteral("物料编号：")) << filterControl(NameFilter, QStringLiteral("物料名称："));
    // A sale gets no order or product filter, though its grid still has both columns.
    if (kind != Kind::Sale)
        filters << filterControl(OrderFilter, QStringLiteral("指令单号：")) << filterControl(ProductFilter, QStringLiteral("货号："));
    filters << filterControl(MemoFilter, QStringLiteral("备注："))
            << filterControl(StateBox, QStringLiteral("单据类型："), EditorKind::ComboList,
                             { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") })
            << filterControl(TypeBox, QStringLiteral("类别："), EditorKind::Combo)
            << filterControl(DepotBox, QStringLiteral("仓库名称："), EditorKind::CodeName);
    if (kind == Kind::Machining)
        filters << filterControl(ProcessingFilter, QStringLiteral("加工方式："));

    db::Dataset& ds = AdoItem;
    DeclareColumn(ds, "DepotNO", QStringLiteral("仓库编号"), db::FieldType::String, false);
    DeclareColumn(ds, "Depot", QStringLiteral("仓库名称"), db::FieldType::String);
    DeclareColumn(ds, "Create_Date", QStringLiteral("日期"), db::FieldType::DateTime);
    ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    DeclareColumn(ds, "ListNO", QStringLiteral("ListNO"), db::FieldType::String, false);
    DeclareColumn(ds, "BillNO", QStringLiteral("单据编号"), db::FieldType::String);
    // The party columns follow the bill's other side: a provider or customer with its payment
    // type, or a department with a person. Each case mirrors the party list chosen in BuildQuery.
    switch (kind) {
    case Kind::Receipt:
    case Kind::Machining:
        DeclareColumn(ds, "ProviderNO", QStringLiteral("厂商编号"), db::FieldType::Integer, false);
        DeclareColumn(ds, "ProviderName", kind == Kind::Machining ? QStringLiteral("加工厂商") : QStringLiteral("供应商"),
                db::FieldType::String);
        DeclareColumn(ds, "PayType", QStringLiteral("支付方式"), db::FieldType::String);
        DeclareColumn(ds, "Consignee", QStringLiteral("收货人"), db::FieldType::String, false);
        break;
    case Kind::WorkshopReturn:
        DeclareColumn(ds, "DeptName", QStringLiteral("退料部门"), db::FieldType::String);
        DeclareColumn(ds, "Consignee", QStringLiteral("退料人"), db::FieldType::String);
        break;
    case Kind::Issue:
        DeclareColumn(ds, "DeptName", QStringLiteral("领料部门"), db::FieldType::String);
        DeclareColumn(ds, "Receiptor", QStringLiteral("领料人"), db::FieldType::String);
        break;
    case Kind::Return:
    case Kind::Sale:
        DeclareColumn(ds, "ProviderNO", kind == Kind::Sale ? QStringLiteral("客户编号") : QStringLiteral("厂商编号"),
                      db::FieldType::Integer, false);
        DeclareColumn(ds, "ProviderName", kind == Kind::Sale ? QStringLiteral("客户") : QStringLiteral("供应商"), db::FieldType::String);
        DeclareColumn(ds, "PayType", QStringLiteral("支付方式"), db::FieldType::String);
        break;
    }
    DeclareColumn(ds, "BillType", QStringLiteral("BillType"), db::FieldType::Integer, false);
    DeclareColumn(ds, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(ds, "GoodsNO_BM", QStringLiteral("物料编号"), db::FieldType::String);
    DeclareColumn(ds, "GoodsName", QStringLiteral("物料名称"), db::FieldType::String);
    if (kind == Kind::Machining)
        DeclareColumn(ds, "Processing", QStringLiteral("加工方式"), db::FieldType::String);
    DeclareColumn(ds, "TypeName", QStringLiteral("物料类别"), db::FieldType::String);
    DeclareColumn(ds, "Unit", QStringLiteral("计量单位"), db::FieldType::String);
    // Machining has two quantities and two amounts per line: what was handed out at cost price,
    // and what came back at the processing price. The other kinds have one of each.
    if (kind == Kind::Machining) {
        DeclareColumn(ds, "Qty1", QStringLiteral("领取数量"), db::FieldType::Float);
        DeclareColumn(ds, "Price", QStringLiteral("成本价"), db::FieldType::Float);
        DeclareColumn(ds, "CostMoney", QStringLiteral("成本金额"), db::FieldType::Float);
        DeclareColumn(ds, "Qty", QStringLiteral("交回数量"), db::FieldType::Float);
        DeclareColumn(ds, "JGPrice", QStringLiteral("加工价"), db::FieldType::Float);
        DeclareColumn(ds, "Money", QStringLiteral("加工费"), db::FieldType::Float);
    } else {
        DeclareColumn(ds, "Price", QStringLiteral("单价"), db::FieldType::Float);
        // Only these two kinds keep BuildQuery's default amounts list, the one that selects
        // PieceText.
        if (kind == Kind::Receipt || kind == Kind::WorkshopReturn)
            DeclareColumn(ds, "PieceText", QStringLiteral("件数"), db::FieldType::String);
        DeclareColumn(ds, "Qty", QStringLiteral("数量"), db::FieldType::Float);
        DeclareColumn(ds, "Money", QStringLiteral("金额"), db::FieldType::Float);
    }
    DeclareColumn(ds, "SaleOrder", QStringLiteral("指令单号"), db::FieldType::String);
    DeclareColumn(ds, "ProductNO", QStringLiteral("货号"), db::FieldType::String);
    DeclareColumn(ds, "Memo1", QStringLiteral("备注"), db::FieldType::String);
}

// Runs the form steps in their required order for a window opened from code. FormShow prepares the
// filters and the first query, so it comes before FormActivate.
void TfrmGoodsLineQuery::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Everything the first query depends on is set before the base FormShow at the end: filter
// defaults, size columns, TopClause and QuerySQL.
void TfrmGoodsLineQuery::FormShow()
{
    core::TDM& d = dm();
    // The results of findFilter are used without a null check here and on the next line. That
    // holds because the constructor adds DepotBox and TypeBox for every kind; making either one
    // conditional would need a check.
    FillDepotBox(d, *framework::findFilter(filters, QLatin1String(DepotBox)), true);
    framework::findFilter(filters, QLatin1String(TypeBox))->items = MaterialTypeNames(d);
    framework::setFilterValue(filters, QLatin1String(StateBox), QStringLiteral("全部"));
    const QDate today = d.clk().today();
    // A setting of 0 means 7 days. With today the 15th the range starts on the 8th, and as
    // BuildQuery includes both end days, it covers eight calendar days.
    const int days = d.sys.ReportDays == 0 ? 7 : d.sys.ReportDays;
    framework::setFilterValue(filters, QLatin1String(DateFrom), today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd")));
    framework::setFilterValue(filters, QLatin1String(DateTo), today.toString(QStringLiteral("yyyy-MM-dd")));
    // Size columns are rebuilt only while the dataset is closed. Removing the old ones first keeps
    // a repeated show from adding them twice.
    if (!AdoItem.active()) {
        core::RemoveSizeFields(AdoItem);
        // SizeColumnWidth belongs to the shared data module. It is widened to 6 just for
        // AddSizeFields and then set to 4, whatever it held before, so nothing that may leave
        // early should go between these lines.
        d.SizeColumnWidth = 6;
        core::AddSizeFields(d, AdoItem, false);
        d.SizeColumnWidth = 4;
    }
    // The window opens with its columns but no rows.
    d.form.TopClause = QStringLiteral(" Top 0 ");
    d.form.QuerySQL = BuildQuery();
    framework::TfrmFBase1::FormShow();
}

// Clearing TopClause is what lets rows through; with the value FormShow left there, the search
// would still return none. The SQL is rebuilt on each click, so it reflects the filters as they
// stand now.
void TfrmGoodsLineQuery::bbFindClick()
{
    dm().form.TopClause.clear();
    dm().form.QuerySQL = BuildQuery();
    RefreshQuery();
}

// Assembles the SELECT from the kind and the current filter texts. It changes neither filters nor
// form settings, so the callers store the result. The fixed part already has a WHERE, which is why
// each filter below can simply append a piece starting with AND.
QString TfrmGoodsLineQuery::BuildQuery()
{
    core::TDM& d = dm();
    const db::Dialect& dl = d.conn().dialect();
    // Receipts, workshop returns and machining are read from the GoodsIN tables, the rest from the
    // GoodsOut tables. AdoItemAfterOpen repeats this test for its tint, so a new kind has to be
    // placed in both.
    const bool incoming = m_kind == Kind::Receipt || m_kind == Kind::WorkshopReturn || m_kind == Kind::Machining;
    const QString master = incoming ? QStringLiteral("GoodsIN_Master") : QStringLiteral("GoodsOut_Master");
    const QString lines = incoming ? QStringLiteral("GoodsIN_Item") : QStringLiteral("GoodsOut_Item");
    // Type 4 is the issue, the one case below that doesn't set billType. Type 2, the
    // outside-processing receipts of TfrmGoodsINTW, is selected by no kind here.
    int billType = 4;
    QString party;
    QString amounts = QStringLiteral(", a.Price, a.PieceText, a.Qty, a.Price * a.Qty AS Money");
    switch (m_kind) {
    case Kind::Receipt:
        billType = 1;
        party = QStringLiteral("b.ProviderNO, b.ProviderName, b.PayType, b.Consignee");
        break;
    case Kind::WorkshopReturn:
        billType = 5;
        party = QStringLiteral("b.DeptName, b.Consignee");
        break;
    case Kind::Machining:
        billType = 6;
        party = QStringLiteral("b.ProviderNO, b.ProviderName, b.PayType, b.Consignee");
        // Money is the processing fee, not the material's worth. With Price 2, Qty1 100, JGPrice
        // 0.5 and Qty 90, CostMoney is 200 and Money is 45.
        amounts = QStringLiteral(", a.Price, a.Qty1, a.Processing, a.JGPrice, a.Qty, a.Price * a.Qty1 AS CostMoney, a.JGPrice * a.Qty AS Money");
        break;
    case Kind::Issue:
        party = QStringLiteral("b.DeptName, b.Receiptor");
        amounts = QStringLiteral(", a.Price, a.Qty, a.Price * a.Qty AS Money");
        break;
    case Kind::Return:
    case Kind::Sale:
        billType = m_kind == Kind::Return ? 3 : 7;
        party = QStringLiteral("b.ProviderNO, b.ProviderName, b.PayType");
        amounts = QStringLiteral(", a.Price, a.Qty, a.Price * a.Qty AS Money");
        break;
    }
    // Joins the bill's memo and the line's memo, with a dot only when both have text: "A" and "B"
    // give "A.B", "A" alone gives "A". A null memo counts as empty, since its comparison isn't
    // true and the CASE falls to ELSE.
    const QString memo = dl.concat({ dl.isNull(QStringLiteral("b.Memo"), QStringLiteral("''")),
                                     QStringLiteral("CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"),
                                     dl.isNull(QStringLiteral("a.Memo1"), QStringLiteral("''")) });
    // The outer joins keep a line whose material, material type or depot record is missing; its
    // names are then null. Lines with quantity 0 are left out for every kind.
    QString sql = QStringLiteral("SELECT b.DepotNO, d.Depot, b.Create_Date, b.ListNO, b.BillNO, ") + party
                  + QStringLiteral(", b.BillType, a.GoodsNO, g.GoodsNO_BM, g.GoodsName, gt.TypeName, g.Unit") + amounts
                  + QStringLiteral(", a.ProductNO, a.SaleOrder, ") + memo + QStringLiteral(" AS Memo1")
                  + core::SizeFieldList(d, QStringLiteral("a")) + QStringLiteral(" FROM ") + master + QStringLiteral(" b JOIN ")
                  + lines
                  + QStringLiteral(" a ON a.ListNO = b.ListNO LEFT OUTER JOIN Goods g ON g.GoodsNO = a.GoodsNO"
                                   " LEFT OUTER JOIN GoodsType gt ON g.TypeID = gt.TypeID"
                                   " LEFT OUTER JOIN Depot d ON d.DepotNO = b.DepotNO")
                  + QStringLiteral(" WHERE (b.BillType = %1) AND (a.Qty <> 0)").arg(billType);
    // Text that isn't a valid yyyy-MM-dd date, including an empty box, leaves that end of the
    // range open.
    const QDate from = QDate::fromString(filterText(QLatin1String(DateFrom)), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(filterText(QLatin1String(DateTo)), QStringLiteral("yyyy-MM-dd"));
    if (from.isValid())
        sql += QStringLiteral(" AND b.Create_Date >= ") + dl.dayStartLiteral(from);
    // The upper bound is the start of the following day, exclusive. A bill made at 17:40 on the
    // 15th is thus found when the range ends on the 15th, which a comparison with the 15th itself
    // would miss.
    if (to.isValid())
        sql += QStringLiteral(" AND b.Create_Date < ") + dl.dayStartLiteral(to.addDays(1));
    // The text for all bills, or any other text, adds no condition.
    const QString state = filterText(QLatin1String(StateBox));
    if (state == QStringLiteral("未审核"))
        sql += QStringLiteral(" AND (b.State = 0)");
    else if (state == QStringLiteral("已审核"))
        sql += QStringLiteral(" AND (b.State = 1)");
    const QString depot = filterText(QLatin1String(DepotBox));
    // Another user's depot stays out whether the list or a typed name asks for it.
    sql += core::DepotRightsFilter(d, QStringLiteral("b"));
    // The box's text is compared with the depot number, not its name. It is added to the rights
    // filter with AND, so it can only narrow the depots allowed there.
    if (!depot.isEmpty())
        sql += QStringLiteral(" AND (b.DepotNO = ") + db::quoted(depot) + QLatin1Char(')');
    const QString type = filterText(QLatin1String(TypeBox));
    // Matches the exact type name and takes in every TypeID that carries it.
    if (!type.isEmpty())
        sql += QStringLiteral(" AND (a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE TypeID IN (SELECT TypeID FROM GoodsType WHERE TypeName = ")
               + db::quoted(type) + QStringLiteral(")))");
    // Appends one substring condition to sql, which it captures by reference, so the calls must
    // come after the base statement and before ORDER BY. An empty box appends nothing.
    auto contains = [&](const char* box, const QString& expr) {
        const QString t = filterText(QLatin1String(box));
        if (!t.isEmpty())
            sql += QStringLiteral(" AND ") + containsLike(dl, expr, t);
    };
    contains(BillNOFilter, QStringLiteral("b.BillNO"));
    const QString partyText = filterText(QLatin1String(PartyFilter));
    if (!partyText.isEmpty()) {
        // Provider kinds look the text up in Providers, by name or by Recoll, and match on
        // ProviderNO rather than on the ProviderName stored with the bill and shown in the grid.
        // Issues and workshop returns search the bill's department name.
        if (m_kind == Kind::Sale)   // the customer's name as the bill holds it
            sql += QStringLiteral(" AND ") + containsLike(dl, QStringLiteral("b.ProviderName"), partyText);
        else if (m_kind == Kind::Receipt || m_kind == Kind::Machining || m_kind == Kind::Return)
            sql += QStringLiteral(" AND (b.ProviderNO IN (SELECT ProviderNO FROM Providers WHERE ")
                   + containsLike(dl, QStringLiteral("ProviderName"), partyText) + QStringLiteral(" OR ")
                   + containsLike(dl, QStringLiteral("Recoll"), partyText) + QStringLiteral("))");
        else
            sql += QStringLiteral(" AND ") + containsLike(dl, QStringLiteral("b.DeptName"), partyText);
    }
    contains(CodeFilter, QStringLiteral("g.GoodsNO_BM"));
    const QString name = filterText(QLatin1String(NameFilter));
    // The parentheses are needed: AND binds tighter than OR, so without them a hit on Recoll would
    // bypass the kind, date and depot conditions.
    if (!name.isEmpty())
        sql += QStringLiteral(" AND (") + containsLike(dl, QStringLiteral("g.GoodsName"), name) + QStringLiteral(" OR ")
               + containsLike(dl, QStringLiteral("g.Recoll"), name) + QLatin1Char(')');
    // Sale has neither of these two controls, so the calls count on filterText giving empty text
    // for a control that isn't there.
    contains(OrderFilter, QStringLiteral("a.SaleOrder"));
    contains(ProductFilter, QStringLiteral("a.ProductNO"));
    const QString memoText = filterText(QLatin1String(MemoFilter));
    // Searches the two memos separately, not the joined text, so "A.B" as shown in the grid isn't
    // found by typing it when the dot comes from the join.
    if (!memoText.isEmpty())
        sql += QStringLiteral(" AND (") + containsLike(dl, QStringLiteral("a.Memo1"), memoText) + QStringLiteral(" OR ")
               + containsLike(dl, QStringLiteral("b.Memo"), memoText) + QLatin1Char(')');
    if (m_kind == Kind::Machining)
        contains(ProcessingFilter, QStringLiteral("a.Processing"));
    // Ending on the line ID gives a fixed order to lines of one bill that have the same material.
    sql += QStringLiteral(" ORDER BY b.DepotNO, b.BillNO, gt.TypeName, g.GoodsNO_BM, a.ID");
    return sql;
}

// Runs after each opening of the rows, so the decimals follow the current system settings.
void TfrmGoodsLineQuery::AdoItemAfterOpen()
{
    const core::SysParams& s = dm().sys;
    for (const char* f : { "Qty", "Qty1" })
        format(AdoItem, f, s.QtyPoint_G);
    for (const char* f : { "Price", "JGPrice" })
        format(AdoItem, f, s.PricePoint);
    for (const char* f : { "Money", "CostMoney" })
        format(AdoItem, f, s.MoneyPoint);
    // The receipts' lines tint their quantity column as well as its sum.
    const bool received = m_kind == Kind::Receipt || m_kind == Kind::WorkshopReturn || m_kind == Kind::Machining;
    core::Tint(AdoItem, QStringLiteral("Qty"), core::InfoColour, received ? core::TintAt::ColumnAndFooter : core::TintAt::Footer);
    core::Tint(AdoItem, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Footer);
    // Assigning the list instead of appending to it keeps totals from piling up with each search.
    // The Machining and size totals are then added to this fresh list, before the base handler
    // runs.
    gridFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter { QStringLiteral("Qty"), FooterKind::Sum, {} },
                    ColumnFooter { QStringLiteral("Money"), FooterKind::Sum, {} } };
    if (m_kind == Kind::Machining)
        gridFooters << ColumnFooter { QStringLiteral("Qty1"), FooterKind::Sum, {} }
                    << ColumnFooter { QStringLiteral("CostMoney"), FooterKind::Sum, {} };
    for (const auto& size : core::SizeList(dm()))
        gridFooters << ColumnFooter { size.first, FooterKind::Sum, {} };
    framework::TfrmFBase1::AdoItemAfterOpen();
    Q_EMIT focusGrid();
}

// Opens the bill by ListNO, the key that joins master and lines, not by the BillNO the user reads.
// The document class given to the constructor decides which window opens. With no open row or an
// empty ListNO nothing happens.
void TfrmGoodsLineQuery::DBGrid1DblClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    const QString listNO = AdoItem.asString(QStringLiteral("ListNO"));
    if (listNO.isEmpty())
        return;
    core::OpenDrillDown(dm(), m_documentClass, listNO);
}

// In this and the following constructors the kind and the document class must belong together: the
// kind decides which bills are listed, the class name which window a double click opens for them.
TfrmGoodsINItem::TfrmGoodsINItem(core::TDM& dm, QObject* parent)
    : TfrmGoodsLineQuery(dm, Kind::Receipt, QStringLiteral("物料入库明细"), 1011, QStringLiteral("TfrmGoodsIN"), parent)
{
}

TfrmGoodsReOutItem::TfrmGoodsReOutItem(core::TDM& dm, QObject* parent)
    : TfrmGoodsLineQuery(dm, Kind::WorkshopReturn, QStringLiteral("车间退料明细"), 1014, QStringLiteral("TfrmGoodsReOut"), parent)
{
}

TfrmGoodsMachiningItem::TfrmGoodsMachiningItem(core::TDM& dm, QObject* parent)
    : TfrmGoodsLineQuery(dm, Kind::Machining, QStringLiteral("外加工明细"), 1015, QStringLiteral("TfrmGoodsMachining"), parent)
{
}

TfrmGoodsOutItem::TfrmGoodsOutItem(core::TDM& dm, QObject* parent)
    : TfrmGoodsLineQuery(dm, Kind::Issue, QStringLiteral("领料出库明细"), 1013, QStringLiteral("TfrmGoodsOut"), parent)
{
}

TfrmGoodsReINItem::TfrmGoodsReINItem(core::TDM& dm, QObject* parent)
    : TfrmGoodsLineQuery(dm, Kind::Return, QStringLiteral("厂商退货明细"), 1012, QStringLiteral("TfrmGoodsReIN"), parent)
{
}

TfrmGoodsSaleItem::TfrmGoodsSaleItem(core::TDM& dm, QObject* parent)
    : TfrmGoodsLineQuery(dm, Kind::Sale, QStringLiteral("物料销售明细"), 1018, QStringLiteral("TfrmGoodsSale"), parent)
{
}

} // namespace materials
