#include "core/ui/Main.h"

#include "core/DataModule.h"
#include "core/Settings.h"
#include "db/IniFile.h"

#include <QCloseEvent>
#include <QMdiArea>

namespace core {

TfrmMain::TfrmMain(TDM& dm, QWidget* parent) : QMainWindow(parent), m_dm(dm), m_mdi(new QMdiArea(this))
{
    setWindowTitle(AppTitle);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(m_mdi);
}

void TfrmMain::ShowAtStart(bool maximised)
{
    setWindowTitle(AppTitle);
    setWindowState(Qt::WindowNoState);
    resize(990, 730);
    if (maximised)
        showMaximized();
    else
        show();
}

bool TfrmMain::ConfirmExit()
{
    return m_dm.prompt().message(QStringLiteral("真的要退出") + AppTitle + QStringLiteral("吗？  "), AppTitle, Icon::Question,
                                 Yes | No, No)
        == Yes;
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    try {
        db::IniFile ini(SettingFile(m_dm.AppPath));
        ini.writeInteger(UserSettingSection, QStringLiteral("WindowState"),
                         (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) ? 1 : 0);
    } catch (const std::exception&) {
        // A read-only program folder only loses the window state.
    }
    if (ConfirmExit())
        e->accept();
    else
        e->ignore();
}

} // namespace core
