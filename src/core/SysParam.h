#pragma once
// The one row of table SysParam, loaded after login. Every field keeps its
// column's name; NULL reads as 0, false or the empty text. The day spans are
// kept as loaded (n - 1, with the long-standing fallback for 0) and the grid
// row height is at least 17.

#include <QString>
#include <QStringList>

namespace core {

class TDM;

struct SysParams {
    QString Company;
    int QtyPoint = 0;
    int QtyPoint_G = 0;
    int PricePoint = 0;
    int MoneyPoint = 0;
    int BillDays = 0;
    int ReportDays = 0;
    int OrderDays = 0;
    bool IsHideMenu = false;
    bool DefaultUseSize = false;
    bool DefaultUseSize_G = false;
    bool isShow0 = false;
    bool UseQZHR = false;
    bool IsMakeMustCheck = false;
    int OrderRepealKind = 0;
    int iResourceType = 0;
    int DefaultTrackState = 0;
    int iSoftType = 0;
    int iRebateType = 0;
    bool isGetPrice = false;
    bool MustMade = false;
    bool MustJiTai = false;
    bool ControlSaleQty = false;
    bool isGetHZ = false;
    bool isGetGInID = false;
    bool isMustOrder = false;
    bool isMustUseGIN = false;
    bool isUseGoodsRation = false;
    bool isCheckGStockQty = false;
    bool isUseOnLineUpdate = false;
    bool isNOCustomerOfProduct = false;
    bool isUsePColor = false;
    bool isUsePSpec = false;
    bool isUsePWeight = false;
    bool isUsePMaterials = false;
    bool isUseDepotPopedom = false;
    bool isNOCustomerOfBOM = false;
    bool isUsePColorOfBOM = false;
    bool isUsePSpecOfBOM = false;
    bool isUsePMaterialsOfBOM = false;
    bool isUseLastNO = false;
    bool isUseDaoMDP = false;
    bool isUseRequest = false;
    bool isAllRate = false;
    bool isShowFactPrice = false;
    bool isMustUseProduct = false;
    bool isUseDepotOfSale = false;
    bool isProductUsePic = false;
    int iRowHeightP = 0;
    bool isUseProviderOfP = false;
    QString DesktopName;
    bool isMustCheck = false;
    bool isUseP_ReceiveCheck1 = false;
    bool isUseFPJS = false;
    bool isUsePenQi = false;
    bool isShowForNegative = false;
    bool isUseOrderForOutput = false;
    bool isShowMX = false;
    bool isAutoAddBillNoByDate = false;
    bool isMakeTrackByOutput = false;
    int TrackDays1 = 0;
    int TrackDays2 = 0;
    bool isRptSaveToTable = false;
    bool isGetPIn = false;
    bool isUseMakeAllot = false;
    bool isUseMakeTWOut = false;
    bool isUseSpecYW = false;
    bool isUseTrackHZ = false;
    bool isAddDateForSale = false;
    bool isUsePiece = false;
    bool isShowArea = false;
    bool isUseZaiC = false;
    bool isUseKouKC = false;
    bool isNoUseSize = false;
    bool isNoUseType = false;
    bool isLaL = false;
    bool isUseMakeNO = false;
    bool isUseMakeWG = false;
    bool isUsePIn = false;
    bool isShowOrderID = false;
    bool isUseWeight = false;
    bool isUseOM_EName = false;
    bool isUsePCost = false;
    bool isUseJJ = false;
    QString sUpdatePort;
    QString ShowPLastDate;   // "yyyy-M-d 00:00:00" of the stored date; empty when NULL
};

// The column list the loader reads, in the table's order (for tests and the
// system parameters window).
QStringList SysParamFieldNames();

// Reads the system parameters, in this order: the daily counter reset, the
// default size type, whether module 801 exists, the SysParam row, the
// product-number width, the user's background picture. Database errors propagate.
void LoadSystemParameters(TDM& dm);

// Display width of product-number columns from the three product user fields.
int ComputeProductNOWidth(const SysParams& p);

} // namespace core
