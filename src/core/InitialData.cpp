/*
 * Seeds a database with the rows the program starts from, inside one transaction. The tables at
 * the top and in signSeeds() and moduleSeeds() hold the content; the install functions compare
 * them with what is stored and write the difference. Operation strings tie the parts together:
 * each letter stands for a caption in Sign, and its place in the string is the place of the right
 * in a role's Popedom string. The order of letters is therefore stored data, and a string may grow
 * only at its end.
 */
#include "core/InitialData.h"

#include "core/DESCrypt.h"
#include "core/Settings.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace core {

namespace {

// Operation letters, one per rights position of each kind of window.
const QString BillOps = QStringLiteral("ABCDEFGIKJ");          // new, edit, delete, audit, un-audit, find record, find bills, save as, print setup, print
// Built from BillOps, so BillOps has to be defined first: constants of one file are initialised
// from top to bottom. The added letter takes position 11, and the ten positions before it mean the
// same as in BillOps.
const QString BillPriceOps = BillOps + QStringLiteral("L");   // ... and editing line prices
// Position 11 is P here but L in BillPriceOps, so a right can be read only together with the
// Operation of its own module.
const QString BomOps = BillOps + QStringLiteral("PQ");        // ... usage columns, other columns
const QString ListOps = QStringLiteral("MCHIKJ");             // add and edit, delete, query, save as, print setup, print
// Audit and un-audit stand in the middle: query is position 3 in ListOps but 5 here. A stored
// module can't be moved from ListOps to this string by installModules, as "MCHIKJ" is not the
// beginning of "MCDEHIKJ".
const QString CheckListOps = QStringLiteral("MCDEHIKJ");      // list operations with audit and un-audit
const QString QueryOps = QStringLiteral("HIKJ");              // query, save as, print setup, print
const QString SizeOps = QStringLiteral("MHIKJ");              // the size list has no delete
const QString TreeOps = QStringLiteral("MC");                 // category trees and roles: add and edit, delete
const QString ReconOps = QStringLiteral("HNOIKJ");            // query, settle, undo settlement, save as, print setup, print
const QString PeriodOps = QStringLiteral("RHIKJ");            // filter, query, save as, print setup, print
const QString NoOps;                                          // dialogs and commands that read no rights
// Not an operation letter: signSeeds() has no "0", and installAdministrator skips the main modules
// that carry it.
const QString MainOps = QStringLiteral("0");

// The lists whose names the windows read; each needs its "基础类型" row to be
// kept in the basic-information window.
const char* const ListNames[] = {
    "产品类型", "颜色", "计量单位", "规格", "材料", "销售类型", "收款方式", "付款方式", "发货人员",
    "收货人", "领料人", "部门信息", "部位名称", "加工方式", "刀模搭配", "报价成本项", "其他应款项类型",
};
// The type under which the list names themselves are stored; installLists uses it both to look for
// rows and to insert them, so the two can't drift apart.
const QString ListOfLists = QStringLiteral("基础类型");

// Collects the first column of the result as text. Later look-ups in the set are exact, so a
// stored name that differs in case counts as missing.
QSet<QString> existing(db::Connection& c, const QString& sql)
{
    QSet<QString> out;
    QSqlQuery q = c.query(sql);
    while (q.next())
        out.insert(q.value(0).toString());
    return out;
}

// The table name is joined into the statement as it stands, so pass only fixed names from the
// code.
int count(db::Connection& c, const QString& table)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// Only the letter decides whether a row is missing. A caption that was changed in the database
// stays, and changing a caption in signSeeds() reaches only databases that lack that letter.
void installSigns(db::Connection& c)
{
    const QSet<QString> have = existing(c, QStringLiteral("SELECT ID FROM Sign"));
    for (const SignSeed& s : signSeeds()) {
        if (!have.contains(QString(s.id)))
            c.exec(QStringLiteral("INSERT INTO Sign (ID, Name) VALUES (:id, :name)"),
                   { { QStringLiteral("id"), QString(s.id) }, { QStringLiteral("name"), s.name } });
    }
}

// Missing modules are added. A module an older version installed with fewer
// operations gets the ones added since at the end of its list: the roles'
// rights strings keep their positions, and a position beyond a role's string
// is not granted, so each new operation starts off until a role is given it.
void installModules(db::Connection& c)
{
    // Module number to stored operations, read in full before the loop writes anything. It is not
    // updated while rows are inserted, so a number listed twice in moduleSeeds() would be inserted
    // twice.
    QHash<QString, QString> have;
    QSqlQuery q = c.query(QStringLiteral("SELECT ModuleNO, Operation FROM Module"));
    while (q.next())
        have.insert(q.value(0).toString(), q.value(1).toString());
    for (const ModuleSeed& m : moduleSeeds()) {
        // The keys were read as text, so the number is turned into text as well: 701 is looked up
        // as "701".
        const auto stored = have.constFind(QString::number(m.moduleNo));
        // Three outcomes. No row: insert. A stored "ABCDEFGIKJ" against "ABCDEFGIKJL": shorter and
        // its beginning, so it is extended and positions 1 to 10 keep their meaning. A stored
        // string that is as long or longer, or has other letters at the front: left alone, since
        // replacing it would give the roles' existing rights another meaning.
        if (stored == have.cend())
            c.exec(QStringLiteral("INSERT INTO Module (ModuleNO, ModuleName, Operation) VALUES (:no, :name, :op)"),
                   { { QStringLiteral("no"), m.moduleNo }, { QStringLiteral("name"), m.name }, { QStringLiteral("op"), m.operation } });
        else if (stored->size() < m.operation.size() && m.operation.startsWith(*stored))
            c.exec(QStringLiteral("UPDATE Module SET Operation = :op WHERE ModuleNO = :no"),
                   { { QStringLiteral("no"), m.moduleNo }, { QStringLiteral("op"), m.operation } });
    }
    // Items that older versions named in English; a name the site changed stays.
    c.exec(QStringLiteral("UPDATE Module SET ModuleName = :name WHERE ModuleNO = 204 AND ModuleName = 'FastReport'"),
           { { QStringLiteral("name"), QStringLiteral("报表模板设计") } });
}

void installLists(db::Connection& c)
{
    const QSet<QString> have = existing(c, QStringLiteral("SELECT SystemName FROM T_System WHERE SystemType = ") + db::quoted(ListOfLists));
    // Counts every name in ListNames, also those already stored, so the number depends on the
    // place in the array and not on what is missing. The second name gets "02" even when it is the
    // only one inserted. Add new names at the end: one put in the middle would shift the numbers
    // after it and could repeat a number an existing database already uses.
    int no = 0;
    for (const char* name : ListNames) {
        ++no;
        const QString n = QString::fromUtf8(name);
        if (!have.contains(n))
            c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES (:type, :no, :name)"),
                   { { QStringLiteral("type"), ListOfLists },
                     { QStringLiteral("no"), QStringLiteral("%1").arg(no, 2, 10, QLatin1Char('0')) },
                     { QStringLiteral("name"), n } });
    }
}

// The administrator: one role granted every module and operation, and the
// user "system" holding it, who logs in with an empty password.
void installAdministrator(db::Connection& c, const QString& textKey)
{
    // MAX over an empty table is null, which toInt() turns into 0, so the first role gets 1. Roles
    // can exist although there are no users; with 3 as the highest number the new role becomes 4
    // and leaves those roles untouched.
    const int roleId = c.scalar(QStringLiteral("SELECT MAX(RoleID) FROM Role")).toInt() + 1;
    c.exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (:id, :name)"),
           { { QStringLiteral("id"), roleId }, { QStringLiteral("name"), QStringLiteral("系统管理员") } });
    for (const ModuleSeed& m : moduleSeeds()) {
        // Numbers up to 99 are the main modules, that is the menus. They get no rights row of
        // their own; the windows below them refer to them through MainID.
        if (m.moduleNo <= 99)
            continue;
        // The integer division gives the main module: 701 / 100 = 7 and 1001 / 100 = 10. The
        // rights string has one "1" per operation letter, so a module with ListOps gets "111111".
        // It comes from moduleSeeds() and not from the Module table, so operations that exist only
        // in the database are not covered.
        c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (:role, :no, :main, 1, :pop)"),
               { { QStringLiteral("role"), roleId },
                 { QStringLiteral("no"), m.moduleNo },
                 { QStringLiteral("main"), m.moduleNo / 100 },
                 { QStringLiteral("pop"), QString(m.operation.size(), QLatin1Char('1')) } });
    }
    const QString key = textKey.isEmpty() ? Secrets().TextKey : textKey;
    // Even the empty password is stored in enciphered form and not as an empty column, so the key
    // used here matters for this row too.
    c.exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName, UserPassword) VALUES (:id, :name, :pw)"),
           { { QStringLiteral("id"), SystemUserId },
             { QStringLiteral("name"), QStringLiteral("管理员") },
             { QStringLiteral("pw"), DESCrypt::DesEncryptToHex(QString(), key) } });
    // Joins the user to the role created above; without this row the rights inserted for roleId
    // would belong to nobody.
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:id, :role, 1)"),
           { { QStringLiteral("id"), SystemUserId }, { QStringLiteral("role"), roleId } });
}

} // namespace

// Needs an entry for each letter used in the operation strings above. A new operation means a new
// letter here as well as its place at the end of a module's string.
const QList<SignSeed>& signSeeds()
{
    static const QList<SignSeed> signs = {
        { QLatin1Char('A'), QStringLiteral("新增") },
        { QLatin1Char('B'), QStringLiteral("修改") },
        { QLatin1Char('C'), QStringLiteral("删除") },
        { QLatin1Char('D'), QStringLiteral("审核") },
        { QLatin1Char('E'), QStringLiteral("反审") },
        { QLatin1Char('F'), QStringLiteral("查找记录") },
        { QLatin1Char('G'), QStringLiteral("查找单据") },
        { QLatin1Char('H'), QStringLiteral("查询") },
        { QLatin1Char('I'), QStringLiteral("另存为") },
        { QLatin1Char('J'), QStringLiteral("打印") },
        { QLatin1Char('K'), QStringLiteral("打印设置") },
        { QLatin1Char('L'), QStringLiteral("修改单价") },
        { QLatin1Char('M'), QStringLiteral("新增/修改") },
        { QLatin1Char('N'), QStringLiteral("结算") },
        { QLatin1Char('O'), QStringLiteral("撤消结算") },
        { QLatin1Char('P'), QStringLiteral("修改用量") },
        { QLatin1Char('Q'), QStringLiteral("修改其他列") },
        { QLatin1Char('R'), QStringLiteral("过滤记录") },
    };
    return signs;
}

// The list is built on the first call and shared after that; callers get a reference to the same
// constant list.
const QList<ModuleSeed>& moduleSeeds()
{
    // A window's number is its main module times 100 plus a number of its own: 1106 belongs to 11.
    // installAdministrator relies on this when it divides, so a window numbered outside its menu's
    // hundred would be filed under another menu. Numbers are also the key by which installModules
    // finds stored rows: a renumbered window is inserted as a new module and the old row stays. A
    // name changed here reaches only databases that don't have the module yet.
    static const QList<ModuleSeed> modules = {
        // Main modules (menus), numbered as their menus' tags.
        { 1, QStringLiteral("系统(&S)"), MainOps },
        { 2, QStringLiteral("工具(&T)"), MainOps },
        { 3, QStringLiteral("报表(&R)"), MainOps },
        { 4, QStringLiteral("帮助(&H)"), MainOps },
        { 5, QStringLiteral("基础信息(&B)"), MainOps },
        { 6, QStringLiteral("产品管理(&P)"), MainOps },
        { 7, QStringLiteral("销售管理(&S)"), MainOps },
        { 8, QStringLiteral("生产管理(&P)"), MainOps },
        { 9, QStringLiteral("采购管理(&S)"), MainOps },
        { 10, QStringLiteral("物料管理(&M)"), MainOps },
        { 11, QStringLiteral("财务管理(&F)"), MainOps },
        // 系统
        { 101, QStringLiteral("修改密码"), NoOps },
        { 102, QStringLiteral("角色管理"), TreeOps },
        { 103, QStringLiteral("用户管理"), ListOps },
        { 104, QStringLiteral("用户权限"), NoOps },
        { 105, QStringLiteral("参数设置"), NoOps },
        { 106, QStringLiteral("操作日志"), QueryOps },
        { 110, QStringLiteral("退出(&X)"), NoOps },
        // 工具
        { 201, QStringLiteral("报表设计(&E)"), NoOps },
        { 203, QStringLiteral("设置输入法"), NoOps },
        { 204, QStringLiteral("报表模板设计"), NoOps },
        { 205, QStringLiteral("数据结转"), NoOps },
        { 208, QStringLiteral("系统初始化"), NoOps },
        { 209, QStringLiteral("数据库备份"), NoOps },
        { 210, QStringLiteral("数据库还原"), NoOps },
        { 221, QStringLiteral("导入工资系统"), NoOps },
        // 报表
        { 301, QStringLiteral("报表查询(&Q)"), NoOps },
        { 341, QStringLiteral("物料库存查询"), QueryOps },
        { 342, QStringLiteral("物料库存明细"), QueryOps },
        { 343, QStringLiteral("物料库存汇总表"), PeriodOps },
        { 344, QStringLiteral("物料出入库明细"), QueryOps },
        { 345, QStringLiteral("物料出入库汇总"), QueryOps },
        { 351, QStringLiteral("产品库存查询"), QueryOps },
        { 353, QStringLiteral("产品出入库明细"), QueryOps },
        { 354, QStringLiteral("产品销售利润"), QueryOps },
        { 361, QStringLiteral("产品成本分析"), QueryOps },
        // 帮助
        { 402, QStringLiteral("在线升级"), NoOps },
        { 405, QStringLiteral("用户手册(&H)"), NoOps },
        { 406, QStringLiteral("关于(&A)..."), NoOps },
        // 基础信息
        { 501, QStringLiteral("客户档案"), ListOps },
        { 502, QStringLiteral("供应商类型"), ListOps },
        { 503, QStringLiteral("供应商资料"), ListOps },
        { 507, QStringLiteral("物料类别"), TreeOps },
        { 508, QStringLiteral("物料资料"), ListOps },
        { 509, QStringLiteral("尺码设置"), SizeOps },
        { 510, QStringLiteral("尺码对照表"), ListOps },
        { 516, QStringLiteral("仓库信息设置"), ListOps },
        { 518, QStringLiteral("生产车间设置"), ListOps },
        { 521, QStringLiteral("基础资料设定"), ListOps },
        // 产品管理
        { 601, QStringLiteral("产品类别"), TreeOps },
        { 602, QStringLiteral("产品资料"), ListOps },
        { 604, QStringLiteral("工价表"), CheckListOps },
        { 605, QStringLiteral("材料BOM表"), BillOps },
        { 606, QStringLiteral("产品BOM表"), BomOps },
        { 608, QStringLiteral("报价单"), BillOps },
        { 614, QStringLiteral("工艺指导书"), BillOps },
        // 销售管理
        { 701, QStringLiteral("销售订单管理"), BillPriceOps },
        { 702, QStringLiteral("销售发货管理"), BillPriceOps },
        { 703, QStringLiteral("销售退货管理"), CheckListOps },
        { 704, QStringLiteral("订单撤消登记"), CheckListOps },
        { 705, QStringLiteral("订单扣库存"), BillOps },
        { 708, QStringLiteral("订单关闭登记"), CheckListOps },
        { 711, QStringLiteral("订单明细查询"), QueryOps },
        { 712, QStringLiteral("发货明细查询"), QueryOps },
        { 713, QStringLiteral("订单汇总查询"), QueryOps },
        { 714, QStringLiteral("发货汇总查询"), QueryOps },
        { 716, QStringLiteral("订单生产跟踪"), QueryOps },
        { 717, QStringLiteral("订单发货跟踪"), QueryOps },
        { 721, QStringLiteral("销售出库单"), BillPriceOps },
        { 722, QStringLiteral("订单发货追踪"), QueryOps },
        // 生产管理
        { 801, QStringLiteral("生产指令单"), BillOps },
        { 803, QStringLiteral("投产库存调整"), BillOps },
        { 804, QStringLiteral("产量录入"), BillOps },
        { 806, QStringLiteral("车间生产计划"), BillOps },
        { 807, QStringLiteral("车间完工入库"), BillOps },
        { 808, QStringLiteral("半成品库存"), QueryOps },
        { 809, QStringLiteral("半成品再产指令"), BillOps },
        { 810, QStringLiteral("产品入库单"), BillOps },
        { 813, QStringLiteral("生产指令明细"), QueryOps },
        { 814, QStringLiteral("产量明细查询"), QueryOps },
        { 815, QStringLiteral("产量汇总查询"), QueryOps },
        { 816, QStringLiteral("车间计划明细"), QueryOps },
        { 817, QStringLiteral("车间完工明细"), QueryOps },
        { 818, QStringLiteral("投产库存查询"), QueryOps },
        { 820, QStringLiteral("产品入库明细"), QueryOps },
        { 821, QStringLiteral("产品入库进度跟踪"), QueryOps },
        { 824, QStringLiteral("投产尾数追踪表"), QueryOps },
        { 825, QStringLiteral("车间进度管控表"), QueryOps },
        { 831, QStringLiteral("生产计划单"), BillOps },
        { 834, QStringLiteral("生产计划明细"), QueryOps },
        { 838, QStringLiteral("生产进度表"), QueryOps },
        // 采购管理
        { 901, QStringLiteral("物料需求分析"), BillOps },
        { 904, QStringLiteral("采购订单管理"), BillOps },
        { 905, QStringLiteral("领料计划单"), BillOps },
        { 906, QStringLiteral("物料需求明细"), QueryOps },
        { 907, QStringLiteral("产品采购计划单"), BillOps },
        { 908, QStringLiteral("采购进度跟踪"), QueryOps },
        { 909, QStringLiteral("定额领用跟踪"), QueryOps },
        { 911, QStringLiteral("产品采购入库单"), BillOps },
        { 914, QStringLiteral("产品采购入库明细"), QueryOps },
        { 915, QStringLiteral("产品采购入库汇总"), QueryOps },
        { 916, QStringLiteral("产品采购进度跟踪"), QueryOps },
        { 921, QStringLiteral("采购订单关闭"), CheckListOps },
        { 922, QStringLiteral("定额单关闭"), CheckListOps },
        { 923, QStringLiteral("可用库存调整"), NoOps },
        { 924, QStringLiteral("可用库存查询"), QueryOps },
        // 物料管理
        { 1001, QStringLiteral("物料入库管理"), BillOps },
        { 1002, QStringLiteral("厂商退货管理"), BillOps },
        { 1003, QStringLiteral("领料出库管理"), BillOps },
        { 1004, QStringLiteral("车间退料管理"), BillOps },
        { 1005, QStringLiteral("材料外加工"), BillOps },
        { 1006, QStringLiteral("托外出库管理"), BillOps },
        { 1007, QStringLiteral("托外入库管理"), BillOps },
        { 1008, QStringLiteral("物料调拨管理"), BillOps },
        { 1009, QStringLiteral("物料盘点管理"), BillOps },
        { 1010, QStringLiteral("物料销售管理"), BillOps },
        { 1011, QStringLiteral("物料入库明细"), QueryOps },
        { 1012, QStringLiteral("厂商退货明细"), QueryOps },
        { 1013, QStringLiteral("领料出库明细"), QueryOps },
        { 1014, QStringLiteral("车间退料明细"), QueryOps },
        { 1015, QStringLiteral("外加工明细"), QueryOps },
        { 1016, QStringLiteral("物料托外追踪"), QueryOps },
        { 1017, QStringLiteral("托外成本分析"), QueryOps },
        { 1018, QStringLiteral("物料销售明细"), QueryOps },
        // 财务管理
        { 1101, QStringLiteral("客户对账管理"), ReconOps },
        { 1102, QStringLiteral("供应商对账管理"), ReconOps },
        { 1106, QStringLiteral("收款单管理"), CheckListOps },
        { 1107, QStringLiteral("付款单管理"), CheckListOps },
        { 1111, QStringLiteral("客户应收账款"), QueryOps },
        { 1112, QStringLiteral("供应商应付账款"), QueryOps },
        { 1115, QStringLiteral("其他应收款"), CheckListOps },
        { 1116, QStringLiteral("客户对账单"), QueryOps },
        { 1121, QStringLiteral("销售价格分析"), QueryOps },
    };
    return modules;
}

// Each step checks for itself what is already there, which is what makes repeated runs harmless.
// Signs, modules and list names are compared row by row, while the parameters and the
// administrator depend only on whether their table is empty.
void installInitialData(db::Connection& c, const QString& textKey)
{
    db::Transaction tx(c);
    installSigns(c);
    // Adds modules and operations but no rights. In a database that already has users
    // installAdministrator does not run, so even the administrator role has to be given a new
    // module by hand.
    installModules(c);
    installLists(c);
    // The program expects one row here, and the columns take the defaults of the table definition.
    // The check on the count keeps a second run from adding another row.
    if (count(c, QStringLiteral("SysParam")) == 0)
        c.exec(QStringLiteral("INSERT INTO SysParam DEFAULT VALUES"));
    // Any user at all stops this step, whatever the name, so "system" is not recreated beside
    // other users.
    if (count(c, QStringLiteral("UserInfo")) == 0)
        installAdministrator(c, textKey);
    // Comes last, so that signs, modules, lists, parameters and administrator are committed
    // together.
    tx.commit();
}

} // namespace core
