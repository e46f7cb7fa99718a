#include "core/CoreTables.h"

namespace core {

using db::TableBuilder;

namespace {

// The one row of switches. Every switch is stored 0/1 and every number starts
// at 0, which the loader reads as the documented fallback (30 days, row
// height 17, ...), so a fresh row behaves like an untouched installation.
void registerSysParam(db::SchemaRegistry& reg)
{
    static const char* const integers[] = {
        "QtyPoint", "QtyPoint_G", "PricePoint", "MoneyPoint", "BillDays", "ReportDays", "OrderDays",
        "OrderRepealKind", "iResourceType", "DefaultTrackState", "iSoftType", "iRebateType",
        "iRowHeightP", "TrackDays1", "TrackDays2",
    };
    static const char* const flags[] = {
        "IsHideMenu", "DefaultUseSize", "DefaultUseSize_G", "isShow0", "UseQZHR", "IsMakeMustCheck",
        "isGetPrice", "MustMade", "MustJiTai", "ControlSaleQty", "isGetHZ", "isGetGInID", "isMustOrder",
        "isMustUseGIN", "isUseGoodsRation", "isCheckGStockQty", "isUseOnLineUpdate", "isNOCustomerOfProduct",
        "isUsePColor", "isUsePSpec", "isUsePWeight", "isUsePMaterials", "isUseDepotPopedom",
        "isNOCustomerOfBOM", "isUsePColorOfBOM", "isUsePSpecOfBOM", "isUsePMaterialsOfBOM", "isUseLastNO",
        "isUseDaoMDP", "isUseRequest", "isAllRate", "isShowFactPrice", "isMustUseProduct", "isUseDepotOfSale",
        "isProductUsePic", "isUseProviderOfP", "isMustCheck", "isUseP_ReceiveCheck1", "isUseFPJS",
        "isUsePenQi", "isShowForNegative", "isUseOrderForOutput", "isShowMX", "isAutoAddBillNoByDate",
        "isMakeTrackByOutput", "isRptSaveToTable", "isGetPIn", "isUseMakeAllot", "isUseMakeTWOut",
        "isUseSpecYW", "isUseTrackHZ", "isAddDateForSale", "isUsePiece", "isShowArea", "isUseZaiC",
        "isUseKouKC", "isNoUseSize", "isNoUseType", "isLaL", "isUseMakeNO", "isUseMakeWG", "isUsePIn",
        "isShowOrderID", "isUseWeight", "isUseOM_EName", "isUsePCost", "isUseJJ",
    };
    TableBuilder t(reg, QStringLiteral("SysParam"), QStringLiteral("core"));
    t.text(QStringLiteral("Company"), 100).def(QString());
    for (const char* name : integers)
        t.integer(QLatin1String(name)).def(0);
    for (const char* name : flags)
        t.flag(QLatin1String(name));
    t.text(QStringLiteral("DesktopName"), 50).def(QString());
    t.text(QStringLiteral("sUpdatePort"), 10).def(QString());
    t.dateTime(QStringLiteral("ShowPLastDate"));
}

} // namespace

void registerCoreTables(db::SchemaRegistry& reg)
{
    const QString area = QStringLiteral("core");

    // Document keys: the daily counter and the keys given back by abandoned bills.
    TableBuilder(reg, QStringLiteral("SysSeting"), area)
        .text(QStringLiteral("Type"), 20).notNull().key()
        .integer(QStringLiteral("NO")).def(0)
        .dateTime(QStringLiteral("SysDate"));
    TableBuilder(reg, QStringLiteral("UntappedListNO"), area)
        .text(QStringLiteral("ListNO"), 16);
    // The version of the schema the database was last upgraded to: a start
    // whose program declares the same skips the upgrade.
    TableBuilder(reg, QStringLiteral("SchemaStamp"), area)
        .text(QStringLiteral("Stamp"), 64);
    // The one-time data steps of upgrades this database has had, by name: a
    // step done is never run again.
    TableBuilder(reg, QStringLiteral("DataUpgrade"), area)
        .text(QStringLiteral("Step"), 50).notNull().key();
    // What a one-time step changed in stored documents, one row per
    // document, written in the step's own transaction.
    TableBuilder(reg, QStringLiteral("DataUpgradeLog"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("Step"), 50)
        .memo(QStringLiteral("Note"));

    // Users. The user name is what documents store as creator and checker
    // (eight characters there), so it is kept to that width here.
    TableBuilder(reg, QStringLiteral("UserInfo"), area)
        .text(QStringLiteral("UserId"), 10).notNull().key()
        .text(QStringLiteral("UserName"), 8)
        .text(QStringLiteral("UserPassword"), 100)
        .text(QStringLiteral("AutoOpenForm"), 50)
        .text(QStringLiteral("DeptName"), 20)
        .flag(QStringLiteral("isCantViewPrice"))
        .flag(QStringLiteral("isCantChooseSizeType"))
        .flag(QStringLiteral("isViewSelf"))
        .text(QStringLiteral("ViewCustomers"), 200);

    registerSysParam(reg);

    // Rights: modules, operation captions, roles and their grants.
    TableBuilder(reg, QStringLiteral("Module"), area)
        .integer(QStringLiteral("ModuleNO")).notNull().key()
        .text(QStringLiteral("ModuleName"), 50)
        .text(QStringLiteral("Operation"), 20);
    TableBuilder(reg, QStringLiteral("Sign"), area)
        .text(QStringLiteral("ID"), 1).notNull().key()
        .text(QStringLiteral("Name"), 20);
    TableBuilder(reg, QStringLiteral("Role"), area)
        .integer(QStringLiteral("RoleID")).notNull().key()
        .text(QStringLiteral("RoleName"), 20);
    // A new grant row is stored with nothing granted; the flags may also be
    // written empty by the rights windows, so they stay nullable.
    TableBuilder(reg, QStringLiteral("RolePopedomSet"), area)
        .integer(QStringLiteral("RoleID")).notNull()
        .integer(QStringLiteral("ModuleNO")).notNull()
        .integer(QStringLiteral("MainID")).notNull()
        .integer(QStringLiteral("IsBrowse")).def(0)
        .text(QStringLiteral("Popedom"), 20)
        .primaryKey({ QStringLiteral("RoleID"), QStringLiteral("MainID"), QStringLiteral("ModuleNO") });
    // A link row fills one of role, depot or workshop, so no natural key
    // exists; the row id lets the rights windows save edited links.
    TableBuilder(reg, QStringLiteral("Popedom"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("UserId"), 10)
        .integer(QStringLiteral("RoleID"))
        .text(QStringLiteral("DepotNO"), 20)
        .text(QStringLiteral("WShopNO"), 10)
        .integer(QStringLiteral("IsHave"));

    // CURRENT_TIMESTAMP is the one "now" both back ends accept in a column default.
    TableBuilder(reg, QStringLiteral("OperationLog"), area)
        .identity(QStringLiteral("ID")).key()
        .dateTime(QStringLiteral("MDate")).defSql(QStringLiteral("CURRENT_TIMESTAMP"))
        .text(QStringLiteral("UserName"), 50)
        .text(QStringLiteral("ComputerName"), 50)
        .text(QStringLiteral("MAC"), 50)
        .text(QStringLiteral("IPAddr"), 50)
        .text(QStringLiteral("ModuleName"), 50)
        .text(QStringLiteral("Operation"), 200);

    // Site captions and user-defined columns. A NULL caption or visibility
    // means "not set", so those columns have no default.
    TableBuilder(reg, QStringLiteral("FieldConfig"), area)
        .text(QStringLiteral("FieldName"), 50)
        .text(QStringLiteral("TableName"), 50)
        .text(QStringLiteral("DisplayLable"), 50)
        .integer(QStringLiteral("Visible"));
    TableBuilder(reg, QStringLiteral("FieldDefine"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("TableName"), 50)
        .text(QStringLiteral("FieldName"), 50)
        .integer(QStringLiteral("FieldType"))
        .integer(QStringLiteral("FieldLength"))
        .text(QStringLiteral("DisplayLabel"), 50)
        .integer(QStringLiteral("DisplayWidth"))
        .integer(QStringLiteral("isUsed"))
        .integer(QStringLiteral("NO"));
}

} // namespace core
