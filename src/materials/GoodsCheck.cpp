#include "materials/GoodsCheck.h"

#include "core/Routines.h"
#include "core/Sizes.h"
#include "core/SizeSql.h"
#include "core/StockChecks.h"
#include "core/Tints.h"
#include "db/EveryRow.h"
#include "db/FigureText.h"
#include "db/NullMath.h"
#include "db/NumberList.h"
#include "db/Schema.h"
#include "db/StaleRowError.h"
#include "framework/ToolForm.h"
#include "materials/CountLoss.h"
#include "materials/OutgoingBill.h"
#include "materials/Settle.h"
#include "materials/StockModel.h"
#include "materials/StockPickers.h"
#include "materials/StockProcedures.h"
#include "materials/StockViews.h"
#include "sales/SalesCommon.h"

#include <cmath>

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {

const QString kFactQty = QStringLiteral("FactQty");
const QString kOriginalQty = QStringLiteral("OriginalQty");
const QString kOriginalPrice = QStringLiteral("OriginalPrice");
const QString kOriginalMoney = QStringLiteral("OriginalMoney");
const QString kPLQty = QStringLiteral("PLQty");
const QString kPrice = QStringLiteral("Price");
const QString kPLPrice = QStringLiteral("PLPrice");
const QString kPLAmount = QStringLiteral("PLAmount");
const QString kCategory = QStringLiteral("GoodsType");
const QString kLinesSelect = QStringLiteral("SELECT *");
const QString kLinesFrom = QStringLiteral("FROM GoodsCheck_Item");
// Two book quantities closer than this are the same book.
constexpr double kBookTolerance = 1e-6;

bool isEditing(const db::Dataset& ds)
{
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

QVariant difference(const QVariant& a, const QVariant& b)
{
    return a.isNull() || b.isNull() ? QVariant() : QVariant(a.toDouble() - b.toDouble());
}

// The audited book of a depot's materials up to a moment, leaving out one
// sheet's own movement (:d depot, :t the moment, :l the sheet; condition
// narrows the movements): per material its quantity (StockQty), its value
// as 物料库存查询 values the stock (StockMoney: what each batch, and the
// material itself where no batch carries it, has left at its price), its
// value at the movements' own prices (ViewMoney) and each size. The load and
// the audit price the book alike from it, and a difference valued at that
// price leaves the stock valued at what is counted.
QString bookSql(core::TDM& d, const QString& condition)
{
    const QString key = stockSlaveKey(QStringLiteral("a"));
    return QStringLiteral("SELECT m.GoodsNO, SUM(m.Qty) AS StockQty, SUM(m.Qty * COALESCE(s.CostPrice, 0)) AS StockMoney,"
                          " SUM(m.ViewMoney) AS ViewMoney")
        + core::SizeSumList(d, QStringLiteral("m."))
        + QStringLiteral(" FROM (SELECT a.GoodsNO, %1 AS GIN_ID, SUM(a.Sign * a.Qty) AS Qty, SUM(a.Sign * a.Qty * a.Price) AS ViewMoney").arg(key)
        + core::SizeSumList(d, QStringLiteral("a.Sign * a."))
        + QStringLiteral(" FROM V_GoodsStockMX a WHERE a.State = 1 AND a.DepotNO = :d AND a.Create_Date < :t AND a.ListNO <> :l")
        + condition + QStringLiteral(" GROUP BY a.GoodsNO, %1) m LEFT OUTER JOIN V_GoodsStockMX_Slave s ON s.GIN_ID = m.GIN_ID"
                                     " GROUP BY m.GoodsNO").arg(key);
}

// The price a difference is valued at, from the book at the audit: the book
// price while the book holds stock worth something, else the counted price
// (nothing on the book to value it by).
bool valuedAtBook(double bookQty, double bookMoney)
{
    return core::KeptQuantity(bookQty) > 0 && bookMoney >= 0;
}

void addCalculated(db::Dataset& ds, const char* name, const QString& label)
{
    db::FieldDef f;
    f.name = QLatin1String(name);
    f.type = db::FieldType::Float;
    f.kind = db::FieldKind::Calculated;
    f.displayLabel = label;
    f.inUpdate = false;
    ds.addField(f);
}

} // namespace

TfrmGoodsCheck::TfrmGoodsCheck(core::TDM& dm, QObject* parent)
    : TfrmMaterialBill(dm, QStringLiteral("物料盘点管理"), ModuleNo, parent), ADODetail(dm.ADOConnection1)
{
    MasterTable = QStringLiteral("GoodsCheck_Master");
    ItemTable = QStringLiteral("GoodsCheck_Item");
    FindView = QStringLiteral("V_GoodsCheck");
    BillPrefix = QStringLiteral("PD");
    BillSuffix = QStringLiteral("-00");
    LineSizes = true;
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM GoodsCheck_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM GoodsCheck_Item"));
    ADODetail.setName(QStringLiteral("ADODetail"));
    AddDepotLookup(QStringLiteral("盘点仓库"));
    // The category of the load: typed in the header, never stored. A
    // computed field of every sheet shown, so that the sheet read again
    // keeps it; what is typed there is taken up before the next computing
    // (any change of a stored header field) and before the sheet is posted.
    db::FieldDef category;
    category.name = kCategory;
    category.type = db::FieldType::String;
    category.kind = db::FieldKind::Calculated;
    category.displayLabel = QStringLiteral("物料类别");
    category.inUpdate = false;
    category.visible = false;
    AdoMaster.addField(category);
    const auto takeCategory = [this](db::Dataset& ds) {
        if (ds.active() && !ds.isEmpty())
            Category = ds.asString(kCategory);
    };
    AdoMaster.onCalcFields = [this](db::Dataset& ds) { ds.setValue(kCategory, Category, true); };
    const auto masterChange = AdoMaster.onFieldChange;
    AdoMaster.onFieldChange = [takeCategory, masterChange](db::Dataset& ds, const QString& field) {
        takeCategory(ds);
        if (masterChange)
            masterChange(ds, field);
    };
    const auto masterPost = AdoMaster.beforePost;
    AdoMaster.beforePost = [takeCategory, masterPost](db::Dataset& ds) {
        takeCategory(ds);
        if (masterPost)
            masterPost(ds);
    };
    addCalculated(AdoItem, "Money", QStringLiteral("实盘|金额"));
    addCalculated(AdoItem, "PLMoney", QStringLiteral("盈亏|金额"));
    // Lines read again: so are their values (an audit, 反审核 or a receipt's
    // price settled since), and an audited sheet's lines are read as the
    // ledger books them.
    const auto itemBeforeOpen = AdoItem.beforeOpen;
    AdoItem.beforeOpen = [this, itemBeforeOpen](db::Dataset& ds) {
        readLinesAsBooked(ds);
        if (itemBeforeOpen)
            itemBeforeOpen(ds);
    };
    AdoItem.onCalcFields = [this](db::Dataset& ds) {
        const QVariant money = db::TimesOrNull(ds.value(kFactQty), ds.value(kPrice));
        const QVariant diff = differenceMoney(ds, money);
        ds.setValue(QStringLiteral("PLMoney"), diff, true);
        ds.setValue(QStringLiteral("Money"), shownAudited() ? countedWorth(ds, diff) : money, true);
    };
    const auto lookup = AdoItem.onFieldChange;
    AdoItem.onFieldChange = [this, lookup](db::Dataset& ds, const QString& field) {
        if (field.compare(kFactQty, Qt::CaseInsensitive) == 0 || field.compare(kOriginalQty, Qt::CaseInsensitive) == 0) {
            ds.setValue(kPLQty, difference(ds.value(kFactQty), ds.value(kOriginalQty)), true);
            return;
        }
        lookup(ds, field);
    };
    AdoItem.beforeDelete = [this](db::Dataset& ds) {
        if (!CheckBatchesFree(this->dm(), BatchSource::GoodsCheck, { ds.value(QStringLiteral("ID")).toLongLong() }))
            throw db::Abort();
    };
    addUseGuard(BatchUseGuard(dm, BatchSource::GoodsCheck, [this] { return QStringList { AdoMaster.asString(QStringLiteral("DepotNO")) }; }));
    buildHeader();
}

bool TfrmGoodsCheck::shownAudited() const
{
    return AdoMaster.active() && !AdoMaster.isEmpty() && AdoMaster.asInt(QStringLiteral("State")) == 1;
}

void TfrmGoodsCheck::readLinesAsBooked(db::Dataset& ds)
{
    QStringList& sql = ds.sql();
    if (sql.size() < 2 || (sql[1] != kLinesFrom && (m_bookedFrom.isEmpty() || sql[1] != m_bookedFrom)))
        return;
    sql[0] = kLinesSelect;
    sql[1] = kLinesFrom;
    const QString listNO = currentListNO();
    if (!shownAudited() || listNO.isEmpty())
        return;
    // 实盘单价 of an audited sheet is what its counted stock is worth per
    // unit in the ledger (实盘金额 over 实盘数量), read in its own column so
    // that the grid, its layouts, the print and the export show it alike;
    // the price the clerk typed stays stored and comes back at 反审核.
    QStringList columns;
    for (const QString& column : dm().conn().columnsOf(ItemTable)) {
        if (!db::SchemaInstaller::isSafeIdentifier(column))
            return;
        // PLAmount: a placed line's difference valued as its batches'
        // prices stand now (what its audit booked is stored).
        if (column.compare(kPrice, Qt::CaseInsensitive) == 0)
            columns << CountedPriceSql() + QStringLiteral(" AS Price");
        else if (column.compare(kPLAmount, Qt::CaseInsensitive) == 0)
            columns << QStringLiteral("(CASE WHEN a.PLAmount IS NULL THEN NULL ELSE %1 END) AS PLAmount").arg(CountDifferenceMoneySql());
        else
            columns << QStringLiteral("a.") + column;
    }
    if (columns.isEmpty())
        return;
    // The loss charges of this sheet only, joined by line: the bill's own
    // condition (ListNO) stays the lines' alone.
    sql[0] = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "));
    sql[1] = QStringLiteral("FROM GoodsCheck_Item a LEFT OUTER JOIN (SELECT t.DetailNO2, t.Qty, t.Money FROM %1 t) lt ON lt.DetailNO2 = a.ID")
                 .arg(CountLossTakenTable(QStringLiteral("c.ListNO = ") + db::quoted(listNO)));
    m_bookedFrom = sql[1];
}

QVariant TfrmGoodsCheck::countedWorth(const db::Dataset& line, const QVariant& diff) const
{
    const QVariant book = line.value(kOriginalMoney);
    if (book.isNull() && diff.isNull())
        return {};
    // The book and the difference as the line shows them: the three figures
    // of the line, and so the totals under them, add up as they read.
    const int places = dm().sys.MoneyPoint;
    return db::figureShown(book.toDouble(), places) + db::figureShown(diff.toDouble(), places);
}

QVariant TfrmGoodsCheck::differenceMoney(const db::Dataset& line, const QVariant& money) const
{
    const QVariant diff = line.value(kPLQty);
    const bool audited = shownAudited();
    const QVariant booked = line.hasField(kPLPrice) ? line.value(kPLPrice) : QVariant();
    if (audited) {
        // What the audit booked: the gain at its price less what the loss
        // took off its batches, at their prices as they stand.
        if (line.hasField(kPLAmount) && !line.value(kPLAmount).isNull())
            return line.value(kPLAmount);   // valued now as the lines are read (readLinesAsBooked)
        return booked.isNull() ? difference(money, line.value(kOriginalMoney)) : db::TimesOrNull(diff, booked);
    }
    const bool atBook = valuedAtBook(line.value(kOriginalQty).toDouble(), line.value(kOriginalMoney).toDouble());
    return db::TimesOrNull(diff, line.value(atBook ? kOriginalPrice : kPrice));
}

void TfrmGoodsCheck::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

void TfrmGoodsCheck::buildHeader()
{
    core::TDM& d = dm();
    LoadDepotsAndSizeTypes();
    Categories = MaterialTypeNames(d);
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> framework::HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    MasterCaptions = CommonCaptions();
    MasterCaptions << qMakePair(QStringLiteral("DepotNO"), QStringLiteral("盘点仓库"));
    editor("BillNO", QStringLiteral("单据编号："), EditorKind::Text, 0, 0);
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 1);
    SetCodeNames(editor("DepotNO", QStringLiteral("盘点仓库："), EditorKind::ComboList, 0, 2), Depots);
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 1, 0);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 1, 1).columnSpan = 2;
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 2, 0);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, 2, 1), SizeTypes);
    }
    // Not a stored field: the view edits it like the others.
    auto& category = editor("GoodsType", QStringLiteral("物料类别："), EditorKind::Combo, 2, 2);
    category.pickList = Categories;
    category.tag = 8;
    listColumns = { QStringLiteral("BillNO"), QStringLiteral("Depot"), QStringLiteral("Create_Date"), QStringLiteral("State") };
}

QList<framework::ToolItem> TfrmGoodsCheck::toolItems() const
{
    QList<framework::ToolItem> items = TfrmMaterialBill::toolItems();
    items << framework::ToolForm::item("BitBtn1", QStringLiteral("生成盘点单"));
    // Only a new sheet that was never saved is loaded from the book.
    TfrmGoodsCheck* w = self<TfrmGoodsCheck>();
    items.back().run = [w] { w->BitBtn1Click(); };
    items.back().state = [w](bool) { return framework::ToolState{ w->inserting(), true, false }; };
    return items;
}

void TfrmGoodsCheck::FormShow()
{
    TfrmMaterialBill::FormShow();
}

void TfrmGoodsCheck::FormActivate()
{
    TfrmMaterialBill::FormActivate();
    dm().form.QtyField = kFactQty;
}

void TfrmGoodsCheck::AdoItemAfterOpen()
{
    core::TDM& d = dm();
    // The lines as stored: the sheet's book by size is the one stored.
    m_bookSizes.clear();
    showLineColumns({ { QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号") },
                      { QStringLiteral("GoodsName"), QStringLiteral("物料名称") },
                      { QStringLiteral("Unit"), QStringLiteral("单位") },
                      { kOriginalQty, QStringLiteral("库存|数量") },
                      { kOriginalPrice, QStringLiteral("库存|单价") },
                      { kOriginalMoney, QStringLiteral("库存|金额") },
                      { kFactQty, QStringLiteral("实盘|数量") },
                      { kPrice, QStringLiteral("实盘|单价") },
                      { QStringLiteral("Money"), QStringLiteral("实盘|金额") },
                      { kPLQty, QStringLiteral("盈亏|数量") },
                      { QStringLiteral("PLMoney"), QStringLiteral("盈亏|金额") },
                      { QStringLiteral("Memo1"), QStringLiteral("备注") } });
    const QString blocked[] = { kOriginalQty, kPLQty, QStringLiteral("Unit"), kOriginalPrice, kOriginalMoney };
    for (int i = 0; i < 5; ++i)
        d.form.LookupOnlyField[i] = blocked[i];
    for (const QString& f : { kOriginalQty, kFactQty, kPLQty })
        AdoItem.field(f).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint_G);
    for (const QString& f : { kOriginalPrice, kPrice })
        AdoItem.field(f).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    for (const QString& f : { kOriginalMoney, QStringLiteral("Money"), QStringLiteral("PLMoney") }) {
        AdoItem.field(f).displayFormat = core::DecimalFormatMask(d.sys.MoneyPoint);
        AdoItem.field(f).totalAsShown = true;
    }
    for (const QString& f : { kOriginalQty, kFactQty })
        core::Tint(AdoItem, f, core::InfoColour, core::TintAt::Column);
    for (const QString& f : { kOriginalMoney, QStringLiteral("Money"), QStringLiteral("PLMoney") })
        core::Tint(AdoItem, f, core::MoneyGreen, core::TintAt::Column);
    lineFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") } };
    for (const QString& f : { kOriginalQty, kOriginalMoney, kFactQty, QStringLiteral("Money"), kPLQty, QStringLiteral("PLMoney") })
        lineFooters << ColumnFooter { f, FooterKind::Sum, {} };
    TfrmMaterialBill::AdoItemAfterOpen();
}

void TfrmGoodsCheck::takeMaterial(bool found, int goodsNO, const QString& code, const QString& name, const QString& unit,
                                  double costPrice)
{
    // Until the audit reads the book at the date: the depot's whole stock,
    // at the book price 生成盘点单 gives its lines (the audit's).
    double price = costPrice;
    if (found) {
        const auto book = dm().conn().rows(bookSql(dm(), QStringLiteral(" AND a.GoodsNO = :g")),
                                           { { QStringLiteral("d"), AdoMaster.asString(DepotField) },
                                             { QStringLiteral("t"), dm().conn().bindValue(QDateTime(billDate().addDays(1), QTime(0, 0))) },
                                             { QStringLiteral("l"), currentListNO() },
                                             { QStringLiteral("g"), goodsNO } });
        if (!book.empty()) {
            const double qty = ColumnValue(book.front(), QStringLiteral("StockQty")).toDouble();
            const double money = ColumnValue(book.front(), QStringLiteral("StockMoney")).toDouble();
            if (valuedAtBook(qty, money))
                price = money / qty;
        }
    }
    TfrmMaterialBill::takeMaterial(found, goodsNO, code, name, unit, price);
    const QVariant stock =
        found ? QVariant(core::GetGoodsStockQty(dm(), AdoMaster.asString(DepotField), currentListNO(), goodsNO)) : QVariant();
    AdoItem.setValue(kOriginalQty, stock, true);
    AdoItem.setValue(kOriginalPrice, found ? QVariant(price) : QVariant(), true);
    AdoItem.setValue(kOriginalMoney, db::TimesOrNull(stock, found ? QVariant(price) : QVariant()), true);
    // Its book by size, read as the quantity was.
    if (found && !core::SizeList(dm()).isEmpty()) {
        QStringList sizes;
        for (const auto& z : core::SizeList(dm()))
            sizes << z.first;
        QHash<QString, double> book =
            core::LeastStockFromDay(dm(), AdoMaster.asString(DepotField), currentListNO(), { goodsNO }, {}, sizes).value(goodsNO);
        book.remove(QStringLiteral("Qty"));
        m_bookSizes.insert(goodsNO, book);
    }
}

void TfrmGoodsCheck::info(const QString& text, core::Icon icon)
{
    dm().prompt().message(text, QStringLiteral("提示"), icon, core::Ok, core::Ok);
}

void TfrmGoodsCheck::bbAddListClick()
{
    TfrmMaterialBill::bbAddListClick();
    if (AdoMaster.active() && isEditing(AdoMaster)) {
        Category = Categories.value(0);
        quietly([this] { AdoMaster.setValue(kCategory, Category); });
    }
}

// ---- 生成盘点单 ---------------------------------------------------------------------------

void TfrmGoodsCheck::BitBtn1Click()
{
    if (!inserting())
        return;
    core::TDM& d = dm();
    const QString depot = AdoMaster.asString(DepotField).trimmed();
    if (depot.isEmpty()) {
        info(QStringLiteral("[盘点仓库]不能为空，请输入后再进行！"));
        return;
    }
    const db::Dialect& dl = d.conn().dialect();
    QString condition;
    Category = AdoMaster.asString(kCategory);
    const QString category = Category.trimmed();
    if (!category.isEmpty()) {
        // A category counts its sub-categories too: materials are kept in
        // the sub-categories, so the top category a new sheet starts on
        // would otherwise count nothing.
        QStringList ids;
        for (const QVariantMap& r :
             d.conn().rows(QStringLiteral("SELECT TypeID FROM GoodsType WHERE ") + containsLike(dl, QStringLiteral("TypeName"), category)))
            for (const QString& id : core::GetTypeAndSubTypeIDs(d, QStringLiteral("TypeID"), ColumnValue(r, QStringLiteral("TypeID")).toString(),
                                                                QStringLiteral("GoodsType"))
                                         .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool number = false;
                id.toLongLong(&number);
                if (number && !ids.contains(id))
                    ids << id;
            }
        condition = QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE TypeID IN (%1))")
                        .arg(ids.isEmpty() ? QStringLiteral("NULL") : ids.join(QStringLiteral(", ")));
    }
    // The book priced as the audit prices it (a material with nothing on
    // the book at its cost price), so that what the clerk counts against is
    // what the audit books.
    const QString sql = QStringLiteral("SELECT k.*, b.GoodsNO_BM, b.GoodsName, b.Unit, b.CostPrice FROM (") + bookSql(d, condition)
                        + QStringLiteral(") k LEFT OUTER JOIN Goods b ON k.GoodsNO = b.GoodsNO"
                                         " WHERE ABS(k.StockQty) > 0.001 OR ABS(k.ViewMoney) > 0.01 ORDER BY b.GoodsName");
    const auto rows = d.conn().rows(sql, { { QStringLiteral("d"), depot },
                                           { QStringLiteral("t"), d.conn().bindValue(QDateTime(billDate().addDays(1), QTime(0, 0))) },
                                           { QStringLiteral("l"), currentListNO() } });
    if (rows.empty()) {
        // The sheet stays as it was, and the clerk learns why.
        const QString day = billDate().toString(QStringLiteral("yyyy-MM-dd"));
        info(category.isEmpty()
                 ? QStringLiteral("仓库[%1]到%2为止没有库存，没有生成盘点明细。").arg(depot, day)
                 : QStringLiteral("仓库[%1]到%2为止没有物料类别“%3”的库存，没有生成盘点明细。\n"
                                  "可以在[物料类别]中另选一个类别，或清空它来盘点全部物料。")
                       .arg(depot, day, category));
        return;
    }
    // The new sheet starts again from the book.
    if (!dropUnsavedLinesAsked(QStringLiteral("生成盘点单")))
        return;
    if (isEditing(AdoItem))
        AdoItem.cancel();
    AdoItem.cancelUpdates();
    LoadBillDetail();
    LoadGridLayout();
    const int count = int(rows.size());
    AdoItem.disableControls();
    framework::ScopeExit restore([this] {
        AdoItem.enableControls();
        setProgress(0, 0);
    });
    const QString listNO = currentListNO();
    int n = 0;
    quietly([&] {
        for (const QVariantMap& r : rows) {
            setProgress(++n, count);
            AdoItem.append();
            AdoItem.setValue(QStringLiteral("ListNO"), listNO);
            for (const char* f : { "GoodsNO", "GoodsNO_BM", "GoodsName", "Unit" })
                AdoItem.setValue(QLatin1String(f), ColumnValue(r, QLatin1String(f)), true);
            const double qty = ColumnValue(r, QStringLiteral("StockQty")).toDouble();
            const double money = ColumnValue(r, QStringLiteral("StockMoney")).toDouble();
            const QVariant price = valuedAtBook(qty, money) ? QVariant(money / qty) : ColumnValue(r, QStringLiteral("CostPrice"));
            AdoItem.setValue(kOriginalQty, qty, true);
            AdoItem.setValue(kOriginalMoney, money, true);
            AdoItem.setValue(kOriginalPrice, price, true);
            AdoItem.setValue(kPrice, price, true);
            AdoItem.post();
            QHash<QString, double> book;
            for (const auto& z : core::SizeList(d))
                book.insert(z.first, ColumnValue(r, z.first).toDouble());
            m_bookSizes.insert(ColumnValue(r, QStringLiteral("GoodsNO")).toInt(), book);
        }
    });
    AdoItem.first();
}

// ---- save -------------------------------------------------------------------------------

void TfrmGoodsCheck::bbSaveClick()
{
    Q_EMIT focusLines();
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    if (!requireBillNO())
        return;
    // A stock-taking counts to the end of its day.
    const QDate day = billDate();
    if (!isEditing(AdoMaster))
        AdoMaster.edit();
    quietly([&] { AdoMaster.setValue(QStringLiteral("Create_Date"), QDateTime(day, QTime(23, 59, 59))); });
    if (isEditing(AdoItem))
        AdoItem.post();
    const int keep = AdoItem.recNo();
    {
        AdoItem.disableControls();
        framework::ScopeExit restore([this] { AdoItem.enableControls(); });
        for (int row = 1; row <= AdoItem.recordCount(); ++row) {
            AdoItem.setRecNo(row);
            if (AdoItem.asInt(QStringLiteral("GoodsNO")) == 0)
                return void(refuseLine(row, QStringLiteral("[物料名称]不能为空，请先输入！")));
            const QString sizes = lineSizeRefusal(AdoItem, QStringLiteral("实盘数量"), kFactQty);
            if (!sizes.isEmpty())
                return void(refuseLine(row, sizes));
        }
        if (keep > 0)
            AdoItem.setRecNo(keep);
    }
    TfrmMaterialBill::bbSaveClick();
}

// ---- audit ------------------------------------------------------------------------------

QString TfrmGoodsCheck::periodRefusal(const QString& depotNO, const QDate& day)
{
    core::TDM& d = dm();
    const QString listNO = currentListNO();
    const QString depot = QStringLiteral(" AND (DepotNO=") + db::quoted(depotNO) + QLatin1Char(')');
    struct Check {
        const char* view;
        bool byDepot;
        int daysBack;
        const char* what;
    };
    static const Check checks[] = {
        { "V_GoodsIN", true, 0, "物料入库单" },  { "V_GoodsOut", true, 0, "物料出库单" },
        { "V_GoodsOutTW", true, 0, "托外出库单" }, { "V_GoodsMove", false, 0, "物料调拨单" },
        { "V_GoodsCheck", true, 1, "物料盘点单" },
    };
    // Each kind of bill asked at once, in one statement: whether an
    // unaudited bill of the sheet's materials is dated before the day (the
    // first kind that has one is told).
    db::Connection& c = d.conn();
    QStringList asks;
    db::Params params;
    for (size_t i = 0; i < std::size(checks); ++i) {
        const Check& k = checks[i];
        asks << QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE (State = 0) AND (Create_Date < :t%2)"
                               " AND GoodsNO IN (SELECT GoodsNO FROM GoodsCheck_Item WHERE ListNO = :l%2)%3) THEN 1 ELSE 0 END AS Open%2")
                    .arg(QLatin1String(k.view))
                    .arg(i)
                    .arg(k.byDepot ? depot : QString());
        params.insert(QStringLiteral("t%1").arg(i), c.bindValue(QDateTime(day.addDays(-k.daysBack + 1), QTime(0, 0))));
        params.insert(QStringLiteral("l%1").arg(i), listNO);
    }
    const auto open = c.rows(QStringLiteral("SELECT ") + asks.join(QStringLiteral(", ")), params);
    for (size_t i = 0; i < std::size(checks); ++i) {
        const QDate tested = day.addDays(-checks[i].daysBack);
        if (!open.empty() && ColumnValue(open.front(), QStringLiteral("Open%1").arg(i)).toInt() > 0)
            return QString::fromUtf8(checks[i].what) + QStringLiteral("在") + tested.toString(QStringLiteral("yyyy-M-d"))
                   + QStringLiteral("之前有未审核的单据，请先将其审核！");
    }
    return {};
}

QString TfrmGoodsCheck::duplicateRefusal()
{
    const auto rows = dm().conn().rows(QStringLiteral("SELECT a.GoodsNO_BM, b.GoodsName"
                                                      " FROM GoodsCheck_Item a LEFT OUTER JOIN Goods b ON a.GoodsNO = b.GoodsNO"
                                                      " WHERE a.ListNO = :l"
                                                      " GROUP BY a.GoodsNO_BM, b.GoodsName"
                                                      " HAVING (COUNT(*) > 1)"),
                                       { { QStringLiteral("l"), currentListNO() } });
    if (rows.empty())
        return {};
    const QVariantMap& r = rows.front();
    return QStringLiteral("物料[") + ColumnValue(r, QStringLiteral("GoodsNO_BM")).toString() + QStringLiteral("] ")
           + ColumnValue(r, QStringLiteral("GoodsName")).toString() + QStringLiteral("\r\n在盘点表中出现了多次，不允许重复输入！");
}

void TfrmGoodsCheck::LoadBookStockLine(const QVariantMap& book)
{
    core::TDM& d = dm();
    const double qty = ColumnValue(book, QStringLiteral("StockQty")).toDouble();
    const double money = ColumnValue(book, QStringLiteral("StockMoney")).toDouble();
    if (!isEditing(AdoItem))
        AdoItem.edit();
    // The counted price follows the book price unless the clerk typed
    // another: the load and a typed material fill it with the book price
    // the sheet shows, and a price left as filled is that one.
    const QVariant counted = AdoItem.value(kPrice);
    const QVariant shownPrice = AdoItem.value(kOriginalPrice);
    const bool typed = !counted.isNull() && (shownPrice.isNull() || std::abs(counted.toDouble() - shownPrice.toDouble()) > 1e-9);
    const double bookPrice = qty != 0 ? money / qty : 0.0;
    AdoItem.setValue(kOriginalQty, qty, true);
    AdoItem.setValue(kOriginalPrice, bookPrice, true);
    AdoItem.setValue(kOriginalMoney, money, true);
    AdoItem.setValue(kPLQty, difference(AdoItem.value(kFactQty), qty), true);
    // The difference at the book price: a loss leaves the stock at what was
    // lost, never as a gain, and what is counted keeps the book's price.
    // Nothing on the book to value it by: at the counted price.
    if (valuedAtBook(qty, money)) {
        if (!typed)
            AdoItem.setValue(kPrice, bookPrice, true);
        AdoItem.setValue(kPLPrice, bookPrice, true);
    } else {
        AdoItem.setValue(kPLPrice, counted.toDouble(), true);
    }
    ADODetail.append();
    ADODetail.setValue(QStringLiteral("ListNO"), currentListNO());
    ADODetail.setValue(QStringLiteral("DetailNO"), AdoItem.value(QStringLiteral("DetailNO")));
    ADODetail.setValue(QStringLiteral("GoodsNO"), AdoItem.value(QStringLiteral("GoodsNO")));
    ADODetail.setValue(QStringLiteral("Qty"), qty);
    for (const auto& s : core::SizeList(d)) {
        const double v = ColumnValue(book, s.first).toDouble();
        if (v != 0)
            ADODetail.setValue(s.first, v);
    }
    ADODetail.post();
}

void TfrmGoodsCheck::RefreshBookStock()
{
    ADODetail.close();
    ADODetail.setSql(QStringLiteral("SELECT * FROM GoodsCheck_Detail WHERE 1 = 0"));
    ADODetail.open();
    const int count = AdoItem.recordCount();
    // The book of every material of the sheet in one read. The sheet's own
    // movement is never part of its book: a sheet audited by another
    // workstation meanwhile must not count its own difference.
    QList<int> materials;
    for (int r = 0; r < count; ++r)
        if (const int g = AdoItem.valueAt(r, QStringLiteral("GoodsNO")).toInt(); !materials.contains(g))
            materials << g;
    QHash<int, QVariantMap> books;
    if (!materials.isEmpty()) {
        core::TDM& d = dm();
        for (const QVariantMap& r : d.conn().rows(bookSql(d, QStringLiteral(" AND a.GoodsNO IN (%1)").arg(db::NumberList(materials))),
                                                  { { QStringLiteral("d"), m_bookDepot },
                                                    { QStringLiteral("t"), d.conn().bindValue(QDateTime(m_bookDay.addDays(1), QTime(0, 0))) },
                                                    { QStringLiteral("l"), currentListNO() } }))
            books.insert(ColumnValue(r, QStringLiteral("GoodsNO")).toInt(), r);
    }
    AdoItem.disableControls();
    framework::ScopeExit restore([this] {
        AdoItem.enableControls();
        setProgress(0, 0);
    });
    quietly([&] {
        for (int row = 1; row <= count; ++row) {
            setProgress(row, count);
            AdoItem.setRecNo(row);
            AdoItem.edit();
            AdoItem.setValue(QStringLiteral("DetailNO"), row);
            LoadBookStockLine(books.value(AdoItem.asInt(QStringLiteral("GoodsNO"))));
            AdoItem.post();
        }
    });
}

QHash<qint64, QVariantList> TfrmGoodsCheck::countedAsShown()
{
    QHash<qint64, QVariantList> shown;
    if (!AdoItem.active())
        return shown;
    const auto sizes = core::SizeList(dm());
    for (int r = 0; r < AdoItem.recordCount(); ++r) {
        QVariantList counted{ AdoItem.valueAt(r, QStringLiteral("GoodsNO")).toInt(), AdoItem.valueAt(r, kFactQty).toDouble() };
        for (const auto& s : sizes)
            counted << (AdoItem.hasField(s.first) ? AdoItem.valueAt(r, s.first).toDouble() : 0.0);
        shown.insert(AdoItem.valueAt(r, QStringLiteral("ID")).toLongLong(), counted);
    }
    return shown;
}

QString TfrmGoodsCheck::bookedOtherwiseThanShown(const QHash<qint64, QVariantList>& shown, const QString& shownDepot,
                                                 const QDate& shownDay)
{
    const QHash<qint64, QVariantList> stored = countedAsShown();
    const auto figure = [](const QVariant& v) { return QString::number(v.toDouble(), 'g', 12); };
    QStringList lines;
    // The header the book was read for, where it is not the one shown.
    if (m_bookDepot.trimmed() != shownDepot.trimmed()) {
        const auto depotName = [this](const QString& no) {
            const QString name = dm().conn()
                                     .scalar(QStringLiteral("SELECT Depot FROM Depot WHERE DepotNO = :d"), { { QStringLiteral("d"), no } })
                                     .toString()
                                     .trimmed();
            return name.isEmpty() ? no.trimmed() : name;
        };
        lines << QStringLiteral("盘点仓库：") + depotName(m_bookDepot) + QStringLiteral("（本窗口显示 ") + depotName(shownDepot)
                     + QStringLiteral("）");
    }
    if (m_bookDay != shownDay)
        lines << QStringLiteral("盘点日期：") + m_bookDay.toString(QStringLiteral("yyyy-M-d")) + QStringLiteral("（本窗口显示 ")
                     + shownDay.toString(QStringLiteral("yyyy-M-d")) + QStringLiteral("）");
    for (int r = 0; r < AdoItem.recordCount(); ++r) {
        const qint64 id = AdoItem.valueAt(r, QStringLiteral("ID")).toLongLong();
        const auto was = shown.constFind(id);
        if (was != shown.cend() && was.value() == stored.value(id))
            continue;
        QString line = QStringLiteral("物料[") + AdoItem.valueAt(r, QStringLiteral("GoodsNO_BM")).toString() + QStringLiteral("] ")
            + (AdoItem.hasField(QStringLiteral("GoodsName")) ? AdoItem.valueAt(r, QStringLiteral("GoodsName")).toString() : QString())
            + QStringLiteral("：实盘数量 ") + figure(AdoItem.valueAt(r, kFactQty));
        line += was == shown.cend() ? QStringLiteral("（本窗口没有这一行）")
                                    : QStringLiteral("（本窗口显示 ") + figure(was.value().at(1)) + QStringLiteral("）");
        line += QStringLiteral("，账面数量 ") + figure(AdoItem.valueAt(r, kOriginalQty)) + QStringLiteral("，盈亏数量 ")
            + figure(AdoItem.valueAt(r, kPLQty));
        lines << line;
    }
    int removed = 0;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        removed += stored.contains(it.key()) ? 0 : 1;
    if (removed > 0)
        lines << QStringLiteral("本窗口显示的 %1 行已在其他工作站删除，没有记账。").arg(removed);
    if (lines.isEmpty())
        return {};
    return QStringLiteral("该盘点单已被其他工作站修改，审核按保存的盘点数据记账：\n") + lines.join(QLatin1Char('\n'))
        + QStringLiteral("\n窗口已显示审核后的盘点数据。");
}

bool TfrmGoodsCheck::MovedBook::operator==(const MovedBook& o) const
{
    const auto same = [](double a, double b) { return std::abs(a - b) <= kBookTolerance; };
    if (!same(was, o.was) || !same(now, o.now) || sizes.size() != o.sizes.size())
        return false;
    for (int i = 0; i < sizes.size(); ++i)
        if (std::get<0>(sizes[i]) != std::get<0>(o.sizes[i]) || !same(std::get<1>(sizes[i]), std::get<1>(o.sizes[i]))
            || !same(std::get<2>(sizes[i]), std::get<2>(o.sizes[i])))
            return false;
    return true;
}

QMap<qint64, TfrmGoodsCheck::MovedBook> TfrmGoodsCheck::movedBook(const QHash<qint64, double>& sheetBook,
                                                                  const QHash<int, QHash<QString, double>>& sheetSizes) const
{
    const auto& sizes = core::SizeList(dm());
    QMap<qint64, MovedBook> moved;
    for (int r = 0; r < AdoItem.recordCount(); ++r) {
        const qint64 id = AdoItem.valueAt(r, QStringLiteral("ID")).toLongLong();
        MovedBook m { sheetBook.value(id), AdoItem.valueAt(r, kOriginalQty).toDouble(), {} };
        // The book of each size counts where the line books its sizes (as
        // the stock views take them): counted by size, or counted 0. The
        // book rows of the lines were read in the lines' order.
        const int goodsNO = AdoItem.valueAt(r, QStringLiteral("GoodsNO")).toInt();
        const auto sheet = sheetSizes.constFind(goodsNO);
        bool booksSizes = AdoItem.valueAt(r, kFactQty).toDouble() == 0;
        for (const auto& z : sizes)
            booksSizes = booksSizes || (AdoItem.hasField(z.first) && AdoItem.valueAt(r, z.first).toDouble() != 0);
        if (sheet != sheetSizes.cend() && booksSizes && r < ADODetail.recordCount()
            && ADODetail.valueAt(r, QStringLiteral("GoodsNO")).toInt() == goodsNO)
            for (const auto& z : sizes) {
                const double was = sheet->value(z.first), now = ADODetail.valueAt(r, z.first).toDouble();
                if (std::abs(now - was) > kBookTolerance)
                    m.sizes.append(std::make_tuple(z.first, was, now));
            }
        if (std::abs(m.now - m.was) > kBookTolerance || !m.sizes.isEmpty())
            moved.insert(id, m);
    }
    return moved;
}

QString TfrmGoodsCheck::movedBookQuestion(const QMap<qint64, MovedBook>& moved) const
{
    const auto figure = [](double v) { return QString::number(v, 'g', 12); };
    const auto& sizes = core::SizeList(dm());
    constexpr int kListed = 20;
    QStringList lines;
    for (int r = 0; r < AdoItem.recordCount() && lines.size() < kListed; ++r) {
        const auto it = moved.constFind(AdoItem.valueAt(r, QStringLiteral("ID")).toLongLong());
        if (it == moved.cend())
            continue;
        const double was = it->was, now = it->now;
        const double counted = AdoItem.valueAt(r, kFactQty).toDouble();
        QString line = QStringLiteral("物料[%1] %2：盘点单上账面数量 %3，现在账面数量 %4；实盘数量 %5，盈亏数量由 %6 变为 %7")
                           .arg(AdoItem.valueAt(r, QStringLiteral("GoodsNO_BM")).toString(),
                                AdoItem.hasField(QStringLiteral("GoodsName")) ? AdoItem.valueAt(r, QStringLiteral("GoodsName")).toString()
                                                                              : QString(),
                                figure(was), figure(now), figure(counted), figure(counted - was), figure(counted - now));
        for (const auto& [size, sizeWas, sizeNow] : it->sizes) {
            QString caption = size;
            for (const auto& z : sizes)
                if (z.first == size)
                    caption = z.second;
            const double sizeCounted = AdoItem.hasField(size) ? AdoItem.valueAt(r, size).toDouble() : 0.0;
            line += QStringLiteral("；%1码账面数量由 %2 变为 %3，盈亏由 %4 变为 %5")
                        .arg(caption, figure(sizeWas), figure(sizeNow), figure(sizeCounted - sizeWas), figure(sizeCounted - sizeNow));
        }
        lines << line;
    }
    if (moved.size() > lines.size())
        lines << QStringLiteral("另有 %1 种物料的账面数量也已变动。").arg(moved.size() - lines.size());
    return QStringLiteral("下列物料现在的账面数量与盘点单上的不同，审核按实盘数量记账，盈亏按现在的账面数量计算：\n") + lines.join(QLatin1Char('\n'))
        + QStringLiteral("\n要按现在的账面数量审核吗？");
}

QString TfrmGoodsCheck::writeAudit(core::Icon& icon, const QHash<qint64, QVariantList>& shown, QString& question)
{
    core::TDM& d = dm();
    db::Connection& c = d.conn();
    const QString listNO = currentListNO();
    // The header as this window shows it, before the book is read.
    const QString shownDepot = AdoMaster.asString(QStringLiteral("DepotNO"));
    const QDate shownDay = billDate();
    db::Transaction t(c);
    // Read again under the transaction: a second press or another
    // workstation may have audited the sheet since the list was read. The
    // row lock is the one every save of the sheet takes before it writes
    // (its stored state), so the sheet holds still until the audit ends.
    QString sql = QStringLiteral("SELECT State, DepotNO, Create_Date FROM GoodsCheck_Master WHERE ListNO = :l");
    if (c.dialect().isPostgres())
        sql += QStringLiteral(" FOR UPDATE");
    else
        c.exec(QStringLiteral("UPDATE GoodsCheck_Master SET ListNO = ListNO WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } });
    QSqlQuery q = c.query(sql, { { QStringLiteral("l"), listNO } });
    QString refusal;
    if (!q.next())
        refusal = QStringLiteral("该单据已被其他用户删除，请刷新后再操作！");
    else if (q.value(0).toInt() == 1)
        refusal = QStringLiteral("该单据已经审核，不能重复审核！");
    if (refusal.isEmpty()) {
        refusal = duplicateRefusal();
        icon = core::Icon::Warning;
    }
    if (!refusal.isEmpty()) {
        t.rollback();
        return refusal;
    }
    // The book is that of the sheet's depot and day as stored, for the
    // lines as stored: another workstation may have changed the sheet since
    // this window read it, and every stored line must be booked.
    m_bookDepot = q.value(1).toString();
    const QVariant day = q.value(2);
    const QDateTime at = day.metaType().id() == QMetaType::QDateTime
        ? day.toDateTime()
        : QDateTime::fromString(day.toString().left(19).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate);
    m_bookDay = at.isValid() ? at.date() : billDate();
    // Closed before the ledger's scratch tables come and go: SQLite drops no
    // table while a statement is open on the connection.
    q.finish();
    // The period as stored, under the depot's lock, which a material bill's
    // audit and un-audit take too: none of them can slip in between.
    LockDepot(c, m_bookDepot);
    refusal = periodRefusal(m_bookDepot, m_bookDay);
    icon = core::Icon::Information;
    QString counted;
    if (refusal.isEmpty() && core::FindGoodsInOpenCheck(d, m_bookDepot, listNO, counted, m_bookDay)) {
        refusal = StockTakingRefusal(true, counted);
        icon = core::Icon::Warning;
    }
    if (!refusal.isEmpty()) {
        t.rollback();
        return refusal;
    }
    // Every line, those the grid's filter row hides too: each is booked, and
    // the clerk is told only of lines that differ from what the window held.
    const db::EveryRow everyLine(AdoItem);
    reopenForBill(AdoItem);
    if (AdoItem.isEmpty()) {
        t.rollback();
        return QStringLiteral("本单据中没有明细数据，不能进行审核！");
    }
    // The book the stored sheet shows, before the audit reads it again: its
    // lines' book quantity, and the book by size it keeps per material.
    QHash<qint64, double> sheetBook;
    for (int r = 0; r < AdoItem.recordCount(); ++r)
        sheetBook.insert(AdoItem.valueAt(r, QStringLiteral("ID")).toLongLong(), AdoItem.valueAt(r, kOriginalQty).toDouble());
    QHash<int, QHash<QString, double>> sheetSizes;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT * FROM GoodsCheck_Book WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } })) {
        QHash<QString, double>& book = sheetSizes[ColumnValue(r, QStringLiteral("GoodsNO")).toInt()];
        for (const auto& z : core::SizeList(d))
            book.insert(z.first, ColumnValue(r, z.first).toDouble());
    }
    RefreshBookStock();
    // The count is booked whatever the book, but not behind the clerk's back:
    // a book other than the sheet's is asked about first, and the question
    // waits outside the transaction and its locks. Asked again when it moved
    // once more since the clerk agreed.
    const QMap<qint64, MovedBook> moved = movedBook(sheetBook, sheetSizes);
    if (!moved.isEmpty() && moved != m_agreedBook) {
        question = movedBookQuestion(moved);
        m_agreedBook = moved;
        t.rollback();
        return {};
    }
    m_bookedOtherwise = bookedOtherwiseThanShown(shown, shownDepot, shownDay);
    AdoItem.applyUpdates(ItemTable);
    c.exec(QStringLiteral("DELETE FROM GoodsCheck_Detail WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } });
    ADODetail.applyUpdates(QStringLiteral("GoodsCheck_Detail"));
    // The loss leaves the batches of the day as an issue of the day takes
    // them, valued at what it took; placed while the sheet is still open,
    // so that its own difference is no batch the spread may find.
    refusal = PlaceCountLosses(d, listNO, m_bookDay, m_bookDepot, d.sys.isCheckGStockQty);
    if (!refusal.isEmpty()) {
        icon = core::Icon::Warning;
        t.rollback();
        return refusal;
    }
    c.exec(QStringLiteral("UPDATE GoodsCheck_Master SET Checker = :u, State = 1, Check_Date = :n WHERE ListNO = :l"),
           { { QStringLiteral("u"), d.CurrentUserName },
             { QStringLiteral("n"), c.bindValue(d.clk().now()) },
             { QStringLiteral("l"), listNO } });
    // Its gains are batches: without the stock test the lines waiting for
    // them take them.
    TakeUpWaitingLinesOf(d, QStringLiteral("GoodsCheck_Master"), QStringLiteral("GoodsCheck_Item"), QStringLiteral("DepotNO"), listNO);
    // From now on the sheet shows the book it booked, by size too.
    for (int r = 0; r < ADODetail.recordCount(); ++r) {
        QHash<QString, double> sizes;
        for (const auto& z : core::SizeList(d))
            sizes.insert(z.first, ADODetail.valueAt(r, z.first).toDouble());
        writeBookSizes(ADODetail.valueAt(r, QStringLiteral("GoodsNO")).toInt(), ADODetail.valueAt(r, QStringLiteral("Qty")).toDouble(), sizes);
    }
    t.commit();
    return {};
}

void TfrmGoodsCheck::writeBookSizes(int goodsNO, double qty, const QHash<QString, double>& sizes)
{
    db::Connection& c = dm().conn();
    const db::Params key { { QStringLiteral("l"), currentListNO() }, { QStringLiteral("g"), goodsNO } };
    c.exec(QStringLiteral("DELETE FROM GoodsCheck_Book WHERE ListNO = :l AND GoodsNO = :g"), key);
    QString columns = QStringLiteral("ListNO, GoodsNO, Qty"), values = QStringLiteral(":l, :g, :q");
    db::Params params = key;
    params.insert(QStringLiteral("q"), qty);
    for (const auto& z : core::SizeList(dm())) {
        const double v = sizes.value(z.first);
        if (v == 0)
            continue;
        columns += QStringLiteral(", ") + z.first;
        values += QStringLiteral(", :") + z.first;
        params.insert(z.first, v);
    }
    c.exec(QStringLiteral("INSERT INTO GoodsCheck_Book (%1) VALUES (%2)").arg(columns, values), params);
}

void TfrmGoodsCheck::writeBill()
{
    TfrmMaterialBill::writeBill();
    db::Connection& c = dm().conn();
    const QString listNO = currentListNO();
    // A material no longer on the sheet loses its book.
    c.exec(QStringLiteral("DELETE FROM GoodsCheck_Book WHERE ListNO = :l AND GoodsNO NOT IN"
                          " (SELECT GoodsNO FROM GoodsCheck_Item WHERE ListNO = :l AND GoodsNO IS NOT NULL)"),
           { { QStringLiteral("l"), listNO } });
    // Every line, those a grid filter hides too.
    const db::EveryRow everyLine(AdoItem);
    for (auto it = m_bookSizes.cbegin(); it != m_bookSizes.cend(); ++it) {
        int row = -1;
        for (int r = 0; r < AdoItem.recordCount() && row < 0; ++r)
            if (AdoItem.valueAt(r, QStringLiteral("GoodsNO")).toInt() == it.key())
                row = r;
        if (row >= 0)
            writeBookSizes(it.key(), AdoItem.valueAt(row, kOriginalQty).toDouble(), it.value());
    }
    // Stored now: the sheet's book is the one stored.
    c.onCommit([this] { m_bookSizes.clear(); });
}

void TfrmGoodsCheck::deleteBillRows(const QString& listNO)
{
    dm().conn().exec(QStringLiteral("DELETE FROM GoodsCheck_Book WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } });
    TfrmMaterialBill::deleteBillRows(listNO);
}

void TfrmGoodsCheck::bbCheckupClick()
{
    if (!AdoMaster.active() || AdoMaster.isEmpty() || editing())
        return;
    core::TDM& d = dm();
    if (d.prompt().message(QStringLiteral("单据审核后不能再修改，真的要审核\n编号为 %1 的单据吗？").arg(billKeyValue()),
                           QStringLiteral("审核单据"), core::Icon::Question, core::Ok | core::Cancel, core::Ok)
        != core::Ok)
        return;
    framework::ToolState st = toolState(QStringLiteral("bbCheckup"));
    st.enabled = false;
    setToolState(QStringLiteral("bbCheckup"), st);
    if (!AdoItem.active() || AdoItem.isEmpty()) {
        info(QStringLiteral("本单据中没有明细数据，不能进行审核！"));
        return;
    }
    const QString listNO = currentListNO();
    QString refusal;
    core::Icon icon = core::Icon::Information;
    m_bookedOtherwise.clear();
    m_agreedBook.clear();
    bool audited = false;
    try {
        const framework::ScopeExit hold = holdReload();
        QHash<qint64, QVariantList> shown;
        {
            const db::EveryRow everyLine(AdoItem);
            shown = countedAsShown();
        }
        for (;;) {
            QString question;
            refusal = writeAudit(icon, shown, question);
            if (question.isEmpty()) {
                audited = refusal.isEmpty();
                break;
            }
            // 否 books nothing: the sheet stays as stored, unaudited.
            if (d.prompt().message(question, QStringLiteral("审核单据"), core::Icon::Question, core::Yes | core::No, core::No) != core::Yes)
                break;
        }
    } catch (const db::StaleRowError&) {
        // Rolled back: the sheet stays unaudited as the other workstation left it.
        refusal = QStringLiteral("该盘点单已被其他工作站修改，没有审核。请刷新后再审核！");
    } catch (const db::DbError& e) {
        d.prompt().error(e.message());
    }
    if (!refusal.isEmpty())
        info(refusal, icon);
    ADODetail.close();
    // The stored sheet, whatever happened: audited, or as it was.
    if (isEditing(AdoItem))
        AdoItem.cancel();
    AdoItem.cancelUpdates();
    // Reading the book put the header in editing; nothing of it changed.
    if (isEditing(AdoMaster))
        AdoMaster.cancel();
    AdoMaster.refresh();
    if (!AdoMaster.locate(QStringLiteral("ListNO"), listNO) && AdoMaster.recordCount() > 0)
        AdoMaster.first();
    LoadBillDetail();
    UpdateBillButtons(editing());
    // Told once the sheet shows what was booked.
    if (audited && !m_bookedOtherwise.isEmpty())
        info(m_bookedOtherwise, core::Icon::Warning);
}

QString TfrmGoodsCheck::auditRefusal(bool audit)
{
    const QString refusal = TfrmMaterialBill::auditRefusal(audit);
    if (!refusal.isEmpty() || audit)
        return refusal;
    QList<qint64> ids;
    for (const QVariantMap& r : dm().conn().rows(QStringLiteral("SELECT ID FROM GoodsCheck_Item WHERE ListNO = :l"),
                                                 { { QStringLiteral("l"), currentListNO() } }))
        ids << ColumnValue(r, QStringLiteral("ID")).toLongLong();
    return TakenBatchRefusal(dm(), ReadStoredBatches(dm(), BatchSource::GoodsCheck, ids), true);
}

void TfrmGoodsCheck::bbReCheckupClick()
{
    if (AdoMaster.active() && !AdoMaster.isEmpty()) {
        const QString listNO = db::quoted(currentListNO());
        // Under the depot's lock (auditRefusal): the loss gives back what
        // it took, and the difference is valued again at the next audit.
        qryShare << QStringLiteral("DELETE FROM GoodsCheck_Detail WHERE ListNO=") + listNO
                 << QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO=") + listNO
                 << QStringLiteral("UPDATE GoodsCheck_Item SET PLAmount = NULL WHERE ListNO=") + listNO;
    }
    TfrmMaterialBill::bbReCheckupClick();
    // A refusal before the step leaves nothing for the next one.
    qryShare.clear();
}

void TfrmGoodsCheck::bbAlldelClick()
{
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    // A sheet whose batches were charged would leave charges on vanished batches.
    if (!CheckBillBatchesFree(dm(), BatchSource::GoodsCheck, currentListNO()))
        return;
    qryShare << QStringLiteral("DELETE FROM GoodsCheck_Detail WHERE ListNO=") + db::quoted(currentListNO());
    TfrmMaterialBill::bbAlldelClick();
}

} // namespace materials
