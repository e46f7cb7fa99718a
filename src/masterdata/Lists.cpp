#include "masterdata/Lists.h"

#include "masterdata/Declarations.h"
#include "masterdata/GivenNumbers.h"
#include "masterdata/RecordUses.h"

#include <map>

namespace masterdata {

namespace {

const QString kBaseTypes = QStringLiteral("基础类型");

void declare(db::Dataset& ds, const QString& name, const QString& label, int width, bool visible = true,
             db::FieldType type = db::FieldType::String)
{
    ds.addField(ColumnDef(name, label, width, visible, type));
}

} // namespace

// ---- TfrmBaseInfo --------------------------------------------------------------------------

TfrmBaseInfo::TfrmBaseInfo(core::TDM& dm, QObject* parent) : TfrmBase1(dm, QStringLiteral("基础资料设定"), 521, parent)
{
    setObjectName(QStringLiteral("TfrmBaseInfo"));
    hasTree = true;
    AdoItem.sql() = QStringList{ QStringLiteral("SELECT *"), QStringLiteral("FROM T_System"), QStringLiteral("ORDER BY SystemNO") };
    declare(AdoItem, QStringLiteral("ID"), QStringLiteral("ID"), 4, false, db::FieldType::Integer);
    declare(AdoItem, QStringLiteral("SystemType"), QStringLiteral("SystemType"), 10, false);
    declare(AdoItem, QStringLiteral("SystemNO"), QStringLiteral("项目编号"), 10);
    declare(AdoItem, QStringLiteral("SystemName"), QStringLiteral("项目名称"), 24);
    declare(AdoItem, QStringLiteral("Memo"), QStringLiteral("备注"), 20);
    AdoItem.beforePost = [this](db::Dataset& ds) {
        const QString list = selectedList();
        if (list.isEmpty())
            throw db::Abort();   // the root holds no list
        ds.setValue(QStringLiteral("SystemType"), list);
    };
}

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
        root.children << framework::SideNode{ RowValue(r, QStringLiteral("Name")).toString(), {} };
    }
    treeNodes = { root };
    treePath = root.children.isEmpty() ? QList<int>{ 0 } : QList<int>{ 0, 0 };
    m_shownList = selectedList();
    panelsChanged();
}

QString TfrmBaseInfo::selectedList() const
{
    return treePath.size() == 2 ? selectedText() : QString();
}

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
    AdoItem.setFilterPredicate([list](const db::Dataset& ds, int) {
        return !list.isEmpty() && ds.asString(QStringLiteral("SystemType")) == list;
    });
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
        setEnabled(QStringLiteral("bbAdd"), false);
        setGridReadOnly(true);
    }
    applyListFilter();
}

// ---- the plain lists ------------------------------------------------------------------------

TfrmProvidersType::TfrmProvidersType(core::TDM& dm, QObject* parent)
    : TfrmBase1(dm, QStringLiteral("供应商类型"), 502, parent)
{
    setObjectName(QStringLiteral("TfrmProvidersType"));
    AdoItem.sql() = QStringList{ QStringLiteral("SELECT TypeNO, TypeName, Memo"), QStringLiteral("FROM ProvidersType"),
                                 QStringLiteral("ORDER BY TypeNO") };
    declare(AdoItem, QStringLiteral("TypeNO"), QStringLiteral("类型编号"), 10);
    declare(AdoItem, QStringLiteral("TypeName"), QStringLiteral("类型名称"), 20);
    declare(AdoItem, QStringLiteral("Memo"), QStringLiteral("说明"), 40);
}

TfrmDepot::TfrmDepot(core::TDM& dm, QObject* parent) : TfrmBase1(dm, QStringLiteral("仓库信息设置"), 516, parent)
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
    // Set, not added to: reopening never repeats the two values.
    AdoItem.field(QStringLiteral("DepotType")).pickList = { QStringLiteral("材料仓库"), QStringLiteral("成品仓库") };
}

void TfrmDepot::DataSource1DataChange()
{
    TfrmBase1::DataSource1DataChange();
    // The code is typed only into a row not stored yet: the bills of a
    // stored depot would otherwise name another one, or none.
    if (!AdoItem.active() || !AdoItem.hasField(QStringLiteral("DepotNO")))
        return;
    const bool fresh = AdoItem.state() == db::DatasetState::Insert || AdoItem.updateStatus() == db::UpdateStatus::Inserted;
    AdoItem.field(QStringLiteral("DepotNO")).readOnly = !AdoItem.isEmpty() && !fresh;
}

QString TfrmDepot::useRefusal(const QString& code, const QString& name)
{
    const QString kind = FirstUseKind(dm().conn(), DepotUses(), code);
    if (kind.isEmpty())
        return {};
    const QString shown = name.trimmed().isEmpty() ? code : name;
    return QStringLiteral("仓库 \"%1\" 在%2中已经使用，不能删除此仓库！").arg(shown, kind);
}

void TfrmDepot::bbDelClick()
{
    // Told at once; the save counts again, under its lock, what is stored then.
    if (AdoItem.active() && !AdoItem.isEmpty() && AdoItem.updateStatus() != db::UpdateStatus::Inserted
        && AdoItem.state() != db::DatasetState::Insert) {
        const QString refusal = useRefusal(AdoItem.asString(QStringLiteral("DepotNO")),
                                           AdoItem.asString(QStringLiteral("Depot")));
        if (!refusal.isEmpty()) {
            dm().prompt().warn(refusal);
            return;
        }
    }
    TfrmBase1::bbDelClick();
}

QString TfrmDepot::uniqueRowsRefusal()
{
    db::Connection& c = dm().conn();
    // The depots deleted, in the order of their codes (as every save locks
    // depots): each one's row held first (PostgreSQL; a bill saving with it
    // meanwhile holds it too, and is waited for and counted), then its uses.
    QStringList gone;
    std::map<QString, QString> deleted;   // code -> name
    const QVariantList deletedCodes = AdoItem.deletedValues(QStringLiteral("DepotNO"));
    const QVariantList deletedNames = AdoItem.deletedValues(QStringLiteral("Depot"));
    for (int i = 0; i < deletedCodes.size(); ++i)
        deleted[deletedCodes.at(i).toString()] = deletedNames.value(i).toString();
    for (const auto& [code, name] : deleted) {
        if (c.dialect().isPostgres())
            c.query(QStringLiteral("SELECT DepotNO FROM Depot WHERE DepotNO = :d FOR UPDATE"), { { QStringLiteral("d"), code } });
        const QString refusal = useRefusal(code, name);
        if (!refusal.isEmpty())
            return refusal;
        gone << code;
    }
    // The codes given: new rows only (the column is read-only in stored
    // ones, and a code changed all the same is refused), each one no depot
    // holds and none held before.
    const QList<QVariantList> given = AdoItem.valuesGiven({ QStringLiteral("DepotNO") });
    int inserted = 0;
    for (int row = 0; row < AdoItem.recordCount(); ++row)
        if (AdoItem.updateStatusAt(row) == db::UpdateStatus::Inserted)
            ++inserted;
    if (given.size() > inserted)
        return QStringLiteral("已保存的仓库不可以修改仓库编号！单据按仓库编号记着仓库，请取消后重新操作。");
    for (const QVariantList& row : given) {
        const QString code = row.value(0).toString();
        if (code.trimmed().isEmpty())
            continue;
        if (!gone.contains(code)
            && c.scalar(QStringLiteral("SELECT COUNT(*) FROM Depot WHERE DepotNO = :d"), { { QStringLiteral("d"), code } }).toInt() > 0)
            return QStringLiteral("仓库编号[%1]已存在，不可以重复使用！").arg(code);
        // The bills of the deleted depot would read as this one's.
        if (gone.contains(code) || CodeRetired(c, QStringLiteral("Depot"), code))
            return QStringLiteral("仓库编号[%1]曾给过已删除的仓库，不可以重复使用！").arg(code);
    }
    // Everything may be written: the codes freed are given no more, and the
    // rights rows of the depots deleted go with them (a refusal after this
    // point rolls them back with the rest).
    for (const QString& code : std::as_const(gone)) {
        RetireCode(c, QStringLiteral("Depot"), code);
        for (const RecordUse& link : DepotLinks())
            c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = :d").arg(QLatin1String(link.table), QLatin1String(link.column)),
                   { { QStringLiteral("d"), code } });
    }
    return {};
}

TfrmWorkshop::TfrmWorkshop(core::TDM& dm, QObject* parent) : TfrmBase1(dm, QStringLiteral("生产车间设置"), 518, parent)
{
    setObjectName(QStringLiteral("TfrmWorkshop"));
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
