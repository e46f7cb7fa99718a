#pragma once
// TDM: the one data module. It holds the connections, the login state, the
// system parameters, the active window's context and the print context that
// every window reads. Its routines live in topic files (Keys, Rights, Sizes,
// ...) as functions over TDM, so this class stays a plain holder of state.

#include "core/Clock.h"
#include "core/FormContext.h"
#include "core/PrintContext.h"
#include "core/Prompter.h"
#include "core/Settings.h"
#include "core/SysParam.h"
#include "core/WindowHost.h"
#include "db/Connection.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace db {
class Dataset;
}

namespace core {

inline const QString AppTitle = QStringLiteral("青石送货单软件");

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The data module of the running program (or of the current test).
    static TDM& instance();
    static bool hasInstance();
    static void setInstance(TDM* dm);   // nullptr clears

    // ---- services ------------------------------------------------------------
    db::Connection* ADOConnection1 = nullptr;   // main connection (not owned unless adopted)
    void adoptConnection(std::unique_ptr<db::Connection> c);
    db::Connection& conn() const;                // throws when not connected
    Prompter* prompter = nullptr;
    Clock* clock = nullptr;
    Prompter& prompt() const;
    const Clock& clk() const;

    // ---- login state ---------------------------------------------------------
    QString AppPath;          // program folder, with trailing '/'
    QString TempPath;         // AppPath + "Temp/"
    QString UserConfigFile;   // AppPath + "UserConfig/" + CurrentUserId + ".qdx"
    QString CurrentUserId;
    QString CurrentUserName;
    QString DBType;           // "MSSQL" (server: PostgreSQL) or "ACCESS" (file: SQLite)
    QString DBAddress;
    QString ServerName;
    QString DatabaseName;
    QString HRDatabase;
    QString ImeName;
    QString OpComputerName;
    QString OpMAC;
    QString OpIPAddr;
    QString CompanyName;
    QString AutoOpenForm;
    QString ViewCustomers;
    bool isCantViewPrice = false;
    bool isCantChooseSizeType = false;
    bool isViewSelf = false;
    QString CreatorFilter;
    QString DefaultSizeType;
    bool HasModule801 = false;
    int ProductNOWidth = 0;
    QString BackImagePath;
    bool BackImageStretch = false;
    bool isMSSQL() const { return DBType == QLatin1String("MSSQL"); }
    // The cipher key and built-in passwords (Setting.INI [Security]); never shown or logged.
    Secrets secrets;

    // ---- system parameters ---------------------------------------------------
    SysParams sys;

    // ---- active window -------------------------------------------------------
    FormContext form;
    QString DrillDownKey;
    // Opens a window by class name (core/WindowHost); set by the main window.
    OpenWindowHook openWindow;

    // ---- printing ------------------------------------------------------------
    PrintContext print;

    // ---- size grid, user fields, workshops (core/Sizes, Captions, Rights) ----
    int SizeColumnWidth = 4;          // display width of size fields
    bool CountFeetAsPairs = false;    // SumSizeQty counts 左脚/右脚 as whole pairs
    bool SizeTotalEnabled = true;     // off: SumSizeQty gives 0 (inside ApplyAssortment)
    QStringList UserFieldNames;       // used FieldDefine columns of the last LoadUserFieldNames, at most 20
    int UserFieldCount = 0;
    std::shared_ptr<db::Dataset> cdsWorkshop;   // the user's workshop sections (WShopID, WSAllName)
    // The size list ([Size] rows as (SizeNO, Size) in [NO], [Size] order) as
    // last read; re-read by AddSizeFields and ApplySizeType.
    QList<QPair<QString, QString>> sizeListCache;
    bool sizeListLoaded = false;

    // ---- operation log (core/OperationLog) -----------------------------------
    // Rows of query runs the database was too busy to take at once, with the
    // time of the run; written with the next row that is.
    QList<QVariantMap> keptLogRows;

    // ---- material stock checks (core/StockChecks) ---------------------------
    // What the earlier lines of the document being saved reserved, per material.
    QHash<int, double> cdsGoodsUsed;

private:
    std::unique_ptr<db::Connection> m_ownedConnection;
    std::unique_ptr<SystemClock> m_systemClock;
};

} // namespace core
