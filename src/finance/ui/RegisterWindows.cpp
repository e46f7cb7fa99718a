/*
 * Connects the finance module to the program at start: it picks the spreadsheet opener, registers
 * the settlement dialog's view and then gives the window registry a factory for each form class
 * under its class name. Plain lists, queries and reconciliations differ only in the factory
 * template used.
 */
#include "finance/ui/RegisterWindows.h"

#include "core/ui/QtPrompter.h"
#include "core/ui/WindowRegistry.h"
#include "finance/BalanceReports.h"
#include "finance/ExcelStatement.h"
#include "finance/MoneyVouchers.h"
#include "finance/PayoutCheck.h"
#include "finance/ReceiveCheck.h"
#include "finance/ReceiveCheckFP.h"
#include "finance/ui/ChooseDlg1View.h"
#include "finance/ui/ReconcileView.h"
#include "framework/ui/WindowFactories.h"

#include <QProcess>
#include <QStandardPaths>

namespace finance::ui {

namespace {

// The desktop's spreadsheet program, found once at start; none leaves the
// statement without an opener ("Excel没有正确安装！").
void findSpreadsheetProgram()
{
    // The order is the preference: the first name found on the search path wins and the rest are
    // not tried.
    for (const char* name : { "localc", "libreoffice", "soffice", "et", "wps", "gnumeric" }) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (program.isEmpty())
            continue;
        const bool office = QLatin1String(name) == QLatin1String("libreoffice") || QLatin1String(name) == QLatin1String("soffice");
        // Program and flag are captured by value because the opener outlives this loop. With
        // soffice a file is started as "soffice --calc file", with localc as "localc file".
        SetSpreadsheetOpener([program, office](const QString& file) {
            return QProcess::startDetached(program, office ? QStringList{ QStringLiteral("--calc"), file } : QStringList{ file });
        });
        return;
    }
}

} // namespace

void registerWindows(core::WindowRegistry& registry)
{
    findSpreadsheetProgram();
    // RunChooseDlg1 casts its form to TfrmChooseDlg1, so a form of another class under this name
    // would get false and no dialog.
    core::QtPrompter::registerDialogView(QStringLiteral("ChooseDlg1"), RunChooseDlg1);
    registry.registerChild(QStringLiteral("TfrmReceive"), framework::listWindow<TfrmReceive>());
    registry.registerChild(QStringLiteral("TfrmPayment"), framework::listWindow<TfrmPayment>());
    registry.registerChild(QStringLiteral("TfrmReceive_Else"), framework::listWindow<TfrmReceive_Else>());
    registry.registerChild(QStringLiteral("TfrmReceivable"), framework::queryWindow<TfrmReceivable>());
    registry.registerChild(QStringLiteral("TfrmPayable"), framework::queryWindow<TfrmPayable>());
    registry.registerChild(QStringLiteral("TfrmReceivable_QV"), framework::queryWindow<TfrmReceivable_QV>());
    // ReconcileView's constructor takes a TfrmReconcile, so a form registered with it must derive
    // from that class.
    registry.registerChild(QStringLiteral("TfrmReceiveCheck"), framework::viewWindow<TfrmReceiveCheck, ReconcileView>());
    registry.registerChild(QStringLiteral("TfrmReceiveCheck_FP"), framework::viewWindow<TfrmReceiveCheck_FP, ReconcileView>());
    registry.registerChild(QStringLiteral("TfrmPayoutCheck"), framework::viewWindow<TfrmPayoutCheck, ReconcileView>());
}

} // namespace finance::ui
