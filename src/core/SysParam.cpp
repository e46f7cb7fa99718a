/*
 * Copies the single SysParam row into the login state held by TDM. A constant table pairs column
 * names with the SysParams members they fill, and the loader walks that table, converting each
 * value by the type of its member. LoadSystemParameters is the full pass; it ends its database
 * work by calling ReloadSystemParameters, which can also run alone and then renews only what comes
 * from the row. Day spans and row height are adjusted in a local copy before it is stored in dm,
 * and the product-number width is worked out from the same copy.
 */
#include "core/SysParam.h"
#include "core/ServiceUtil.h"
#include "core/SysParamReload.h"

#include "core/DataModule.h"
#include "core/Keys.h"
#include "core/Sizes.h" // GetDefaultSizeType
#include "db/IniFile.h"

#include <variant>

namespace core {

namespace {

// One column and the member it fills. The pointer type held in the variant picks the conversion in
// ReloadSystemParameters, so changing a member between int, bool and QString changes how its
// column is read without an edit to the table.
struct FieldSpec {
    const char* name;
    std::variant<int SysParams::*, bool SysParams::*, QString SysParams::*> member;
    // Looked at only for QString members, where it sends the value through readDate instead of
    // taking the text as it is.
    bool isDate = false;
};

// A SysParams member without an entry here is not loaded and keeps its default. The order of the
// entries is also the order SysParamFieldNames returns.
const FieldSpec kFields[] = {
    { "Company", &SysParams::Company },
    { "QtyPoint", &SysParams::QtyPoint },
    { "QtyPoint_G", &SysParams::QtyPoint_G },
    { "PricePoint", &SysParams::PricePoint },
    { "MoneyPoint", &SysParams::MoneyPoint },
    { "BillDays", &SysParams::BillDays },
    { "ReportDays", &SysParams::ReportDays },
    { "OrderDays", &SysParams::OrderDays },
    { "IsHideMenu", &SysParams::IsHideMenu },
    { "DefaultUseSize", &SysParams::DefaultUseSize },
    { "DefaultUseSize_G", &SysParams::DefaultUseSize_G },
    { "isShow0", &SysParams::isShow0 },
    { "UseQZHR", &SysParams::UseQZHR },
    { "IsMakeMustCheck", &SysParams::IsMakeMustCheck },
    { "OrderRepealKind", &SysParams::OrderRepealKind },
    { "iResourceType", &SysParams::iResourceType },
    { "DefaultTrackState", &SysParams::DefaultTrackState },
    { "iSoftType", &SysParams::iSoftType },
    { "iRebateType", &SysParams::iRebateType },
    { "isGetPrice", &SysParams::isGetPrice },
    { "MustMade", &SysParams::MustMade },
    { "MustJiTai", &SysParams::MustJiTai },
    { "ControlSaleQty", &SysParams::ControlSaleQty },
    { "isGetHZ", &SysParams::isGetHZ },
    { "isGetGInID", &SysParams::isGetGInID },
    { "isMustOrder", &SysParams::isMustOrder },
    { "isMustUseGIN", &SysParams::isMustUseGIN },
    { "isUseGoodsRation", &SysParams::isUseGoodsRation },
    { "isCheckGStockQty", &SysParams::isCheckGStockQty },
    { "isUseOnLineUpdate", &SysParams::isUseOnLineUpdate },
    { "isNOCustomerOfProduct", &SysParams::isNOCustomerOfProduct },
    { "isUsePColor", &SysParams::isUsePColor },
    { "isUsePSpec", &SysParams::isUsePSpec },
    { "isUsePWeight", &SysParams::isUsePWeight },
    { "isUsePMaterials", &SysParams::isUsePMaterials },
    { "isUseDepotPopedom", &SysParams::isUseDepotPopedom },
    { "isNOCustomerOfBOM", &SysParams::isNOCustomerOfBOM },
    { "isUsePColorOfBOM", &SysParams::isUsePColorOfBOM },
    { "isUsePSpecOfBOM", &SysParams::isUsePSpecOfBOM },
    { "isUsePMaterialsOfBOM", &SysParams::isUsePMaterialsOfBOM },
    { "isUseLastNO", &SysParams::isUseLastNO },
    { "isUseDaoMDP", &SysParams::isUseDaoMDP },
    { "isUseRequest", &SysParams::isUseRequest },
    { "isAllRate", &SysParams::isAllRate },
    { "isShowFactPrice", &SysParams::isShowFactPrice },
    { "isMustUseProduct", &SysParams::isMustUseProduct },
    { "isUseDepotOfSale", &SysParams::isUseDepotOfSale },
    { "isProductUsePic", &SysParams::isProductUsePic },
    { "iRowHeightP", &SysParams::iRowHeightP },
    { "isUseProviderOfP", &SysParams::isUseProviderOfP },
    { "DesktopName", &SysParams::DesktopName },
    { "isMustCheck", &SysParams::isMustCheck },
    { "isUseP_ReceiveCheck1", &SysParams::isUseP_ReceiveCheck1 },
    { "isUseFPJS", &SysParams::isUseFPJS },
    { "isUsePenQi", &SysParams::isUsePenQi },
    { "isShowForNegative", &SysParams::isShowForNegative },
    { "isUseOrderForOutput", &SysParams::isUseOrderForOutput },
    { "isShowMX", &SysParams::isShowMX },
    { "isAutoAddBillNoByDate", &SysParams::isAutoAddBillNoByDate },
    { "isMakeTrackByOutput", &SysParams::isMakeTrackByOutput },
    { "TrackDays1", &SysParams::TrackDays1 },
    { "TrackDays2", &SysParams::TrackDays2 },
    { "isRptSaveToTable", &SysParams::isRptSaveToTable },
    { "isGetPIn", &SysParams::isGetPIn },
    { "isUseMakeAllot", &SysParams::isUseMakeAllot },
    { "isUseMakeTWOut", &SysParams::isUseMakeTWOut },
    { "isUseSpecYW", &SysParams::isUseSpecYW },
    { "isUseTrackHZ", &SysParams::isUseTrackHZ },
    { "isAddDateForSale", &SysParams::isAddDateForSale },
    { "isUsePiece", &SysParams::isUsePiece },
    { "isShowArea", &SysParams::isShowArea },
    { "isUseZaiC", &SysParams::isUseZaiC },
    { "isUseKouKC", &SysParams::isUseKouKC },
    { "isNoUseSize", &SysParams::isNoUseSize },
    { "isNoUseType", &SysParams::isNoUseType },
    { "isLaL", &SysParams::isLaL },
    { "isUseMakeNO", &SysParams::isUseMakeNO },
    { "isUseMakeWG", &SysParams::isUseMakeWG },
    { "isUsePIn", &SysParams::isUsePIn },
    { "isShowOrderID", &SysParams::isShowOrderID },
    { "isUseWeight", &SysParams::isUseWeight },
    { "isUseOM_EName", &SysParams::isUseOM_EName },
    { "isUsePCost", &SysParams::isUsePCost },
    { "isUseJJ", &SysParams::isUseJJ },
    { "sUpdatePort", &SysParams::sUpdatePort },
    { "ShowPLastDate", &SysParams::ShowPLastDate, true },
};

// Drops the time of day and any zero padding: 2024-03-05 14:30 becomes "2024-3-5 00:00:00". NULL,
// blank or unreadable input gives the empty text, not an error.
QString readDate(const QVariant& v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return {};
    // Text that QVariant cannot convert gets a second try on its first 19 characters, the length
    // of "yyyy-MM-dd HH:mm:ss", so a fraction after the seconds does not spoil the parse.
    QDateTime dt = v.toDateTime();
    if (!dt.isValid())
        dt = QDateTime::fromString(v.toString().trimmed().left(19), Qt::ISODate);
    if (!dt.isValid())
        return {};
    return dt.date().toString(QStringLiteral("yyyy-M-d")) + QStringLiteral(" 00:00:00");
}

// "n days" becomes the offset from today: n - 1, the fallback for 0.
int span(int n, int whenZero) { return n == 0 ? whenZero : n - 1; }

} // namespace

QStringList SysParamFieldNames()
{
    QStringList out;
    for (const FieldSpec& f : kFields)
        out << QString::fromLatin1(f.name);
    return out;
}

// Each user field in use takes width from the product number: with none the result is 30, with
// colour and spec 26 - 4 = 22, with all three 26 - 4 - 4 = 18.
int ComputeProductNOWidth(const SysParams& p)
{
    int w = p.isUsePColor ? 26 : 30;
    if (p.isUsePSpec)
        w -= 4;
    if (p.isUsePMaterials)
        w -= 4;
    // 18 is what all three fields together leave, so the floor changes nothing today; it takes
    // effect if another deduction is added.
    return qMax(18, w);
}

void ReloadSystemParameters(TDM& dm)
{
    db::Connection& c = dm.conn();
    const auto rows = c.rows(QStringLiteral("SELECT * FROM SysParam") + c.dialect().limit(1));
    const QVariantMap row = rows.empty() ? QVariantMap() : rows.front();
    // A fresh local copy, not dm.sys itself: an exception on the way leaves the earlier parameters
    // whole, and a reload does not take 1 off day spans that were already reduced.
    SysParams p;
    for (const FieldSpec& f : kFields) {
        const QVariant v = detail::column(row, QString::fromLatin1(f.name));
        // Going through double accepts decimal columns and text such as "2.0", for which toInt
        // would give 0. Fractions are rounded, so 2.6 is stored as 3.
        if (auto m = std::get_if<int SysParams::*>(&f.member))
            p.*(*m) = v.isNull() ? 0 : qRound(v.toDouble());
        else if (auto b = std::get_if<bool SysParams::*>(&f.member))
            p.*(*b) = detail::toFlag(v);
        else {
            auto s = std::get<QString SysParams::*>(f.member);
            p.*s = f.isDate ? readDate(v) : (v.isNull() ? QString() : v.toString());
        }
    }
    // A stored 30 becomes 29, the offset that makes a span of 30 days with today included. A
    // stored 0 or NULL also gives 29 here, and acts like 7 days for reports and 10 for orders.
    p.BillDays = span(p.BillDays, 29);
    p.ReportDays = span(p.ReportDays, 6);
    p.OrderDays = span(p.OrderDays, 9);
    p.iRowHeightP = qMax(17, p.iRowHeightP);
    dm.sys = p;
    dm.CompanyName = p.Company;
    dm.ProductNOWidth = ComputeProductNOWidth(p);
}

void LoadSystemParameters(TDM& dm)
{
    // On the first load dm.sys still has its defaults until ReloadSystemParameters has run below,
    // so a step that needs a value of the row must come after that call.
    ResetCountersBeforeToday(dm);
    dm.DefaultSizeType = GetDefaultSizeType(dm);
    db::Connection& c = dm.conn();
    dm.HasModule801 = c.scalar(QStringLiteral("SELECT count(*) FROM Module WHERE ModuleNO = 801")).toInt() > 0;
    ReloadSystemParameters(dm);

    db::IniFile cfg(dm.UserConfigFile);
    // The key has to keep this spelling, or a path already stored under it would no longer be
    // found.
    dm.BackImagePath = cfg.readString(QStringLiteral("Pic"), QStringLiteral("ImgParth"));
    dm.BackImageStretch = cfg.readBool(QStringLiteral("Pic"), QStringLiteral("Stretch"), false);
}

} // namespace core
