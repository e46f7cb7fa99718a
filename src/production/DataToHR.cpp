/*
 * Validates the dates and the database name, then has ExportPieceWork fill the wage database,
 * telling the user the outcome through the prompt. The range starts out as the first of the
 * current month up to today.
 */
#include "production/DataToHR.h"

#include "core/DataModule.h"
#include "core/Settings.h"
#include "db/Connection.h"
#include "production/PieceWork.h"

namespace production {

TfrmDataToHR::TfrmDataToHR(core::TDM& dm, QObject* parent) : QObject(parent), m_dm(dm)
{
    Database = core::ReadUserSettings(dm.AppPath).HRDatabase;
    const QDate today = dm.clk().today();
    StartDate = QDate(today.year(), today.month(), 1);
    EndDate = today;
}

bool TfrmDataToHR::bbOKClick()
{
    if (!OkEnabled)
        return false;
    // Equal dates pass, so a single day can be exported.
    if (StartDate > EndDate) {
        m_dm.prompt().info(QStringLiteral("开始日期不得大于结束日期！"));
        Q_EMIT focusEndDate();
        return false;
    }
    // The typed name reaches SQL only as the name of a wage database that exists.
    const QString name = Database.trimmed();
    if (!PrepareWageDatabase(m_dm, name)) {
        m_dm.prompt().error(WageDatabaseRefusal(), QStringLiteral("信息提示"));
        return false;
    }
    OkEnabled = false;
    Q_EMIT changed();
    try {
        // Only db::DbError is handled here; another exception would leave the method with
        // OkEnabled still false.
        ExportPieceWork(m_dm, name, StartDate, EndDate);
    } catch (const db::DbError& e) {
        m_dm.prompt().error(e.message());
        return false;
    }
    m_dm.prompt().info(QStringLiteral("数据成功地导入工资系统！"));
    OkEnabled = true;
    Q_EMIT changed();
    return true;
}

} // namespace production
