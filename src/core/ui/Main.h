#pragma once
// TfrmMain: the MDI frame. It draws the headless menu model (core/MainMenu):
// the menu bar, the side bar of the modules the user may browse, the status
// panels, the background picture and its popup, the timers, the about box and
// the exit question; and it opens windows by class name through the window
// registry, for its items and for every core::OpenWindow request.

#include "core/MainMenu.h"

#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBox;

namespace core {

class TDM;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(TDM& dm, QWidget* parent = nullptr);
    ~TfrmMain() override;

    QMdiArea* mdiArea() const { return m_mdi; }
    MainMenu& menuModel() const { return *m_menu; }
    QAction* itemAction(const QString& component) const;
    QToolBox* sideBar() const { return m_sideBar; }
    QLabel* statusPanel(int i) const { return m_panels[i]; }
    QTimer* timer(int n) const;   // 2, 3, 4 or 6

    // Normal state at 990 x 730, then maximised when asked; shows the window
    // and runs its show steps.
    void ShowAtStart(bool maximised);
    // The show steps: background, captions, rights, side bar, start module, timers.
    void FormShow();
    // The exit question; true when the user answers Yes.
    bool ConfirmExit();
    // Closes every MDI child through its own close question; true when none is left.
    bool CloseChildren();
    // Brings the first child of the caption to the front.
    bool ActivateOpenChild(const QString& caption);
    // Opens (or, unless a new instance is asked for, activates) a window.
    bool OpenRequest(const WindowRequest& request, MenuAction action = MenuAction::Child);
    // The item "退出(&X)": the question, the children, the end.
    void dxBarLargeButton7Click();
    // Background picture commands of the popup.
    void N1Click();
    void N2Click();
    void N4Click();
    QMenu* backgroundMenu() const { return m_popup; }

    // The poll the request exchange runs every 30 seconds while isUseRequest is on.
    static void setRequestPoll(std::function<void(TDM&)> poll);
    // A command of the main window that another module carries out (online update).
    static void setCommand(const QString& name, std::function<void(TDM&, TfrmMain&)> run);
    void setItemEnabled(const QString& component, bool on);
    // An update check was started (by the menu or the start-up timer).
    bool UpdateCheckStarted = false;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildMenus();
    void buildSideBar();
    void refreshItems();
    void runCommand(const QString& name);
    void placeChild(QMdiSubWindow* sub);
    void loadBackground();
    void paintBackground();
    void aboutBox();
    void Timer2Timer();
    void Timer6Timer();

    TDM& m_dm;
    QMdiArea* m_mdi;
    std::unique_ptr<MainMenu> m_menu;
    QList<QAction*> m_actions;   // one per model entry (menus: their menu action)
    QToolBox* m_sideBar = nullptr;
    QLabel* m_panels[3] = {};
    QMenu* m_popup = nullptr;
    QAction* m_stretch = nullptr;
    QPixmap m_picture;
    QTimer* m_timer2;
    QTimer* m_timer3;
    QTimer* m_timer4;
    QTimer* m_timer6;
    bool m_exiting = false;
};

} // namespace core
