#pragma once
// The main window's menus as data, and what the window does with them before
// any widget exists: the module captions, the rights filtering, the side bar,
// the start module and the common item handler. The Qt frame (core/ui/Main)
// draws this model and hands clicks back to it.
//
// A menu item is tied to its module only by its caption: it stays visible when
// a module the user may browse has a name beginning with the caption. What an
// item opens is a window class (chosen by its condition at click time), a
// modal dialog, a command, or nothing. A class or command that no area has
// registered leaves the item in place (rights, side bar, caption matches) but
// disabled, so that a caption match never falls through to another item.

#include "core/WindowHost.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace core {

class TDM;

enum class MenuAction {
    Menu,      // a menu of the bar; no handler
    Child,     // an MDI child window of the class
    Dialog,    // a modal dialog of the class
    Command,   // a command of the main window or a registered command
    None,      // an item without a click handler
};

struct MenuItemDef {
    QString component;          // the item's component name, e.g. "dxBarLargeButton19"
    QString caption;            // the caption of the form resource
    int tag = 0;                // module number (menus: main module number)
    int menu = -1;              // index of the menu the item belongs to; -1 for a menu
    bool separatorBefore = false;
    MenuAction action = MenuAction::None;
    // The class or command opened now; fixed items just return their one name.
    std::function<QString(const TDM&)> target;
    QStringList classes;        // every class or command the item may open
};

// The items of every menu, menus included, in declaration order.
const QList<MenuItemDef>& MainMenuItems();

// Commands the main window carries out itself.
inline const QString CmdExit = QStringLiteral("Exit");
inline const QString CmdAbout = QStringLiteral("TAboutBox");
inline const QString CmdOnlineUpdate = QStringLiteral("OnlineUpdate");
// Commands registered by the administration area.
inline const QString CmdBackup = QStringLiteral("DatabaseBackup");
inline const QString CmdRestore = QStringLiteral("DatabaseRestore");
inline const QString CmdInitialize = QStringLiteral("SystemInitialize");
inline const QString CmdCompact = QStringLiteral("CompactDatabase");
inline const QString CmdReportDesigner = QStringLiteral("ReportDesigner");

// The component of the online update item and of the compact item.
inline const QString OnlineUpdateItem = QStringLiteral("dxOnLineUpdate");
inline const QString CompactItem = QStringLiteral("dxBarLargeButton121");

struct MenuItemState {
    QString caption;
    bool browsable = true;     // the rights keep it (hidden otherwise)
    bool visible = true;
    bool enabled = true;       // its window or command is there
};

struct SideBarItem {
    QString caption;
    QString hint;              // ModuleNO + "-" + ModuleName
    int moduleNO = 0;
    bool enabled = true;       // the menu item it runs can run
};

struct SideBarGroup {
    QString caption;
    int moduleNO = 0;
    QList<SideBarItem> items;
};

class MainMenu {
public:
    // What the frame does for the model: whether a class or command can be
    // opened, bringing an open child of a caption to the front, and opening.
    struct Host {
        std::function<bool(const QString& target)> isAvailable;
        std::function<bool(const QString& caption)> activateOpenChild;
        std::function<void(const WindowRequest& request, MenuAction action)> open;
    };

    MainMenu(TDM& dm, Host host);

    const QList<MenuItemDef>& defs() const { return MainMenuItems(); }
    const QList<MenuItemState>& states() const { return m_states; }
    const MenuItemState& state(int index) const { return m_states.at(index); }
    int indexOf(const QString& component) const;
    int indexOfCaption(const QString& caption) const;   // exact, current captions

    QList<SideBarGroup> sideBar;
    bool sideBarVisible = true;
    int sideBarOpenGroup = 0;
    QString statusOperator;       // panel 0
    QString statusLoginTime;      // panel 1
    bool updateTimerEnabled = false;   // Timer2
    bool requestTimerEnabled = false;  // Timer4

    // Steps of the window's show but the background picture: update item and
    // timer, status panels, module captions, rights and side bar, the compact
    // item, the start module, the request timer.
    void FormShow();
    void LoadModuleCaptions();
    void ApplyMenuRights();
    void AutoOpenModule();
    // Enables each item whose current class or command is available.
    void RefreshAvailability();
    void setEnabled(int index, bool on) { m_states[index].enabled = on; }

    // The common item handler: false when the item did nothing.
    bool ItemClick(int index);
    // Runs the first menu item whose caption contains the side-bar caption.
    bool dxSideBar1ItemClick(const QString& sideBarCaption);
    // The menu item a side-bar caption runs; -1 when none.
    int sideBarTarget(const QString& sideBarCaption) const;

private:
    bool canRun(int index) const;
    TDM& m_dm;
    Host m_host;
    QList<MenuItemState> m_states;
};

} // namespace core
