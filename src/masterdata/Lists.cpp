/*
 * Sets up the simple master-data list windows, each a query and its declared columns over the
 * AdoItem dataset of TfrmBase1. Supplier types, depots and workshops share TfrmKeptCodeList, which
 * hands data changes, deletes and the save's checks to a KeptCodes object working on the same
 * rows. TfrmBaseInfo instead loads the whole of T_System once and shows one list at a time: the
 * tree node picks the list, a filter hides the other rows, and a posted row is stamped with the
 * list's name.
 */
#include "masterdata/Lists.h"

#include "masterdata/Declarations.h"

namespace masterdata {

namespace {

// The T_System list whose entries are themselves the names of lists; BuildTypeTree makes its nodes
// from it.
const QString kBaseTypes = QStringLiteral("基础类型");

void declare(db::Dataset& ds, const QString& name, const QString& label, int width, bool visible = true,
             db::FieldType type = db::FieldType::String)
{
    ds.addField(ColumnDef(name, label, width, visible, type));
}

} // namespace

// ---- TfrmKeptCodeList ----------------------------------------------------------------------

TfrmKeptCodeList::TfrmKeptCodeList(core::TDM& dm, const QString& caption, int moduleNo, const KeptCodeKind& kind,
                                   QObject* parent)
    : TfrmBase1(dm, caption, moduleNo, parent), m_codes(kind, AdoItem)
{
}

void TfrmKeptCodeList::DataSource1DataChange()
{
    TfrmBase1::DataSource1DataChange();
    m_codes.markCodeField();
}

// Only a row that passes the check reaches the base delete; a refused one stays in the cache and
// the user is shown why.
void TfrmKeptCodeList::bbDelClick()
{
    // Told at once; the save counts again, under its lock, what is stored then.
    const QString refusal = m_codes.deleteRefusal(dm().conn());
    if (refusal.isEmpty())
        TfrmBase1::bbDelClick();
    else
        dm().prompt().warn(refusal);
}

// Has to run before uniqueRowsRefusal in the same transaction: that step retires the codes of
// deleted rows without counting their uses again.
QString TfrmKeptCodeList::deletesRefusal(QList<db::Bookmark>& kept) { return m_codes.deletesRefusal(dm().conn(), kept); }

// More than a check: when it returns empty it has already retired the freed codes and deleted
// their link rows, so it belongs inside the save's transaction.
QString TfrmKeptCodeList::uniqueRowsRefusal() { return m_codes.saveRefusal(dm().conn()); }

// ---- TfrmBaseInfo --------------------------------------------------------------------------

TfrmBaseInfo::TfrmBaseInfo(core::TDM& dm, QObject* parent) : TfrmBase1(dm, QStringLiteral("基础资料设定"), 521, parent)
{
    setObjectName(QStringLiteral("TfrmBaseInfo"));
    hasTree = true;
    // Every list is loaded together, so changing the node needs only a new filter and no new
    // query.
    AdoItem.sql() = QStringList{ QStringLiteral("SELECT *"), QStringLiteral("FROM T_System"), QStringLiteral("ORDER BY SystemNO") };
    declare(AdoItem, QStringLiteral("ID"), QStringLiteral("ID"), 4, false, db::FieldType::Integer);
    declare(AdoItem, QStringLiteral("SystemType"), QStringLiteral("SystemType"), 10, false);
    declare(AdoItem, QStringLiteral("SystemNO"), QStringLiteral("项目编号"), 10);
    declare(AdoItem, QStringLiteral("SystemName"), QStringLiteral("项目名称"), 24);
    declare(AdoItem, QStringLiteral("Memo"), QStringLiteral("备注"), 20);
    // SystemType is a hidden column the user cannot fill in, so each posted row takes it from the
    // selected node. Without it the row would match no list and vanish under the filter.
    AdoItem.beforePost = [this](db::Dataset& ds) {
        const QString list = selectedList();
        if (list.isEmpty())
            throw db::Abort();   // the root holds no list
        ds.setValue(QStringLiteral("SystemType"), list);
    };
}

// Builds the tree from two sets of names. The first is the entries of the base list. The second
// covers those entries marked 扩展 in Memo: each item of such a list becomes a node of its own,
// named by list and item. If list A is marked and holds items X and Y, the nodes are A, A-X and
// A-Y, and rows of the last two carry "A-X" or "A-Y" as their SystemType.
void TfrmBaseInfo::BuildTypeTree()
{
    db::Connection& c = dm().conn();
    const QString types = db::quoted(kBaseTypes);
    const QString sql =
        QStringLiteral("SELECT SystemName AS Name, SystemNO FROM T_System WHERE SystemType = %1 "
                       "UNION SELECT %2 AS Name, SystemNO FROM T_System WHERE SystemType IN "
                       "(SELECT SystemName FROM T_System WHERE SystemType = %1 AND Memo = %3) "
                       "ORDER BY 1, 2")
            .arg(types, c.dialect().concat({ QStringLiteral("SystemType"), db::quoted(QStringLiteral("-")), QStringLiteral("SystemName") }),
                 db::quoted(QStringLiteral("扩展")));
    framework::SideNode root{ QStringLiteral("设置基础资料"), {} };
    for (const QVariantMap& r : c.rows(sql)) {
        // Read through RowValue because a driver may change the alias's case; PostgreSQL folds an
        // unquoted Name to name.
        root.children << framework::SideNode{ RowValue(r, QStringLiteral("Name")).toString(), {} };
    }
    treeNodes = { root };
    // A path holds one index per level: {0, 0} is the first list under the root, {0} the root
    // itself when there are no lists.
    treePath = root.children.isEmpty() ? QList<int>{ 0 } : QList<int>{ 0, 0 };
    m_shownList = selectedList();
    panelsChanged();
}

// Two levels mean a list node; on the root the result is empty, which callers take as no list
// chosen.
QString TfrmBaseInfo::selectedList() const
{
    return treePath.size() == 2 ? selectedText() : QString();
}

// The order matters. The tree comes first so that m_shownList is set when AdoItemAfterOpen filters
// by it, and TreeView1Change comes last because it does nothing until AdoItem is active.
void TfrmBaseInfo::FormShow()
{
    BuildTypeTree();
    TfrmBase1::FormShow();
    TreeView1Change();
}

void TfrmBaseInfo::applyListFilter()
{
    // Set again each time: setting the predicate applies it to the rows now.
    const QString list = m_shownList;
    // The predicate holds its own copy of the name, so a later change of m_shownList has no effect
    // until this runs again. An empty name hides every row.
    AdoItem.setFilterPredicate([list](const db::Dataset& ds, int) {
        return !list.isEmpty() && ds.asString(QStringLiteral("SystemType")) == list;
    });
    // Set after the filter, so the count text is made anew for each list shown.
    setStatus(0, countText(AdoItem));
}

void TfrmBaseInfo::AdoItemAfterOpen()
{
    TfrmBase1::AdoItemAfterOpen();
    applyListFilter();
}

void TfrmBaseInfo::TreeView1Change()
{
    if (!AdoItem.active() || selectedText().isEmpty())
        return;
    const QString list = selectedList();
    if (!list.isEmpty()) {
        // A list node opens the list to a user who may add and edit; a
        // refused right 1 stays refused whatever node is clicked.
        setEnabled(QStringLiteral("bbAdd"), right(1));
        setGridReadOnly(!right(1));
        m_shownList = list;
    } else {
        // The root keeps m_shownList, so the rows of the last list stay in view but can be neither
        // added to nor edited.
        setEnabled(QStringLiteral("bbAdd"), false);
        setGridReadOnly(true);
    }
    applyListFilter();
}

// ---- the plain lists ------------------------------------------------------------------------

TfrmProvidersType::TfrmProvidersType(core::TDM& dm, QObject* parent)
    : TfrmKeptCodeList(dm, QStringLiteral("供应商类型"), 502, ProviderTypeCodes(), parent)
{
    setObjectName(QStringLiteral("TfrmProvidersType"));
    // TypeNO has to be among the columns: markCodeField does nothing when the dataset lacks the
    // code field.
    AdoItem.sql() = QStringList{ QStringLiteral("SELECT TypeNO, TypeName, Memo"), QStringLiteral("FROM ProvidersType"),
                                 QStringLiteral("ORDER BY TypeNO") };
    declare(AdoItem, QStringLiteral("TypeNO"), QStringLiteral("类型编号"), 10);
    declare(AdoItem, QStringLiteral("TypeName"), QStringLiteral("类型名称"), 20);
    declare(AdoItem, QStringLiteral("Memo"), QStringLiteral("说明"), 40);
}

TfrmDepot::TfrmDepot(core::TDM& dm, QObject* parent)
    : TfrmKeptCodeList(dm, QStringLiteral("仓库信息设置"), 516, DepotCodes(), parent)
{
    setObjectName(QStringLiteral("TfrmDepot"));
    AdoItem.sql() = QStringList{ QStringLiteral("SELECT *"), QStringLiteral("FROM Depot"), QStringLiteral("ORDER BY DepotNO") };
    declare(AdoItem, QStringLiteral("DepotNO"), QStringLiteral("仓库编号"), 10);
    declare(AdoItem, QStringLiteral("Depot"), QStringLiteral("仓库名称"), 12);
    declare(AdoItem, QStringLiteral("DepotType"), QStringLiteral("仓库类型"), 12);
    declare(AdoItem, QStringLiteral("Memo"), QStringLiteral("备注"), 30);
}

void TfrmDepot::AdoItemAfterOpen()
{
    TfrmBase1::AdoItemAfterOpen();
    // Set, not added to: reopening never repeats the two values. A depot of
    // any other type would be offered in no bill: the list is closed.
    db::FieldDef& type = AdoItem.field(QStringLiteral("DepotType"));
    // Assigning the list replaces whatever an earlier opening left there.
    type.pickList = { QStringLiteral("材料仓库"), QStringLiteral("成品仓库") };
    type.pickListOnly = true;
}

TfrmWorkshop::TfrmWorkshop(core::TDM& dm, QObject* parent)
    : TfrmKeptCodeList(dm, QStringLiteral("生产车间设置"), 518, WorkshopCodes(), parent)
{
    setObjectName(QStringLiteral("TfrmWorkshop"));
    // Sorted by the stage number first and the code second. The code kept unique and read-only is
    // WShopNO; WShopID is an ordinary column that several workshops may share as far as this
    // window checks.
    AdoItem.sql() = QStringList{ QStringLiteral("SELECT *"), QStringLiteral("FROM Workshop"),
                                 QStringLiteral("ORDER BY WShopID, WShopNO") };
    declare(AdoItem, QStringLiteral("ID"), QStringLiteral("ID"), 4, false, db::FieldType::Integer);
    declare(AdoItem, QStringLiteral("WShopID"), QStringLiteral("工段序号"), 9, true, db::FieldType::Integer);
    declare(AdoItem, QStringLiteral("WShopNO"), QStringLiteral("车间编号"), 10);
    declare(AdoItem, QStringLiteral("WShopName"), QStringLiteral("车间名称"), 20);
    declare(AdoItem, QStringLiteral("WSAllName"), QStringLiteral("工段"), 10);
    declare(AdoItem, QStringLiteral("isUseTop"), QStringLiteral("接指令"), 7, true, db::FieldType::Bool);
    declare(AdoItem, QStringLiteral("Memo"), QStringLiteral("备注"), 30);
}

} // namespace masterdata
