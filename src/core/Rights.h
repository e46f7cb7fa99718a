#pragma once
// Rights of the logged-in user (dm.CurrentUserId): per module the
// position-wise OR of the operation strings of the user's roles that may open
// it; and the depot and workshop conditions of document and stock queries.

#include "core/DataModule.h"

#include <QString>

namespace core {

// "1"/"0" per operation of the module, as long as the longest contributing
// role string; 18 zeros when no role of the user may open the module.
// Rows of user-defined reports (MainID 88) never count.
QString GetModuleRights(TDM& dm, const QString& moduleNO);
// The main module number under which roles are granted user-defined reports;
// the row's ModuleNO is the report's ReportInfo.ID.
inline constexpr int ReportMainID = 88;
// The same OR over the report grants of one report: positions 1 查询 (H),
// 2 另存为 (I), 3 打印 (J).
QString GetReportRights(TDM& dm, const QString& reportID);
// True when the module's rights hold "1" at position (1-based).
bool HasModuleRight(TDM& dm, const QString& moduleNO, int position);

// " AND EXISTS(...)" limiting table's DepotNO to the user's depots when the
// system parameter isUseDepotPopedom is on; empty otherwise. table is the
// caller's table name or alias.
QString DepotRightsFilter(TDM& dm, const QString& table);
// The same for WShopNO, always applied.
QString WorkshopRightsFilter(TDM& dm, const QString& table);

// Fills dm.cdsWorkshop (WShopID, WSAllName) with the workshop sections the
// user may use, each named by its WSAllName, or its WShopName when empty.
void LoadUserWorkshops(TDM& dm);

} // namespace core
