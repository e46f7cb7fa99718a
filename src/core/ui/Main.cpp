/*
 * Runs the main window: menu bar, side bar, MDI area, status panels, background picture and
 * timers. Requests from MainMenu and from code that calls TDM::openWindow meet in OpenRequest,
 * which runs a command or a dialog or makes a child window through WindowRegistry. MainMenu holds
 * the state of the items and m_actions their QActions under the same index, so a changed state
 * shows only after refreshItems or setItemEnabled. The constructor builds the menus from the
 * definitions; ShowAtStart then calls FormShow, which reads the menu state, fills the side bar and
 * starts the timers.
 */
#include "core/ui/Main.h"

#include "core/DataModule.h"
#include "core/Routines.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "core/ui/Application.h"
#include "core/ui/WindowRegistry.h"
#include "db/IniFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBox>
#include <QVBoxLayout>

namespace core {

namespace {

// One hook for the whole program, empty until setRequestPoll is called.
std::function<void(TDM&)>& requestPoll()
{
    static std::function<void(TDM&)> poll;
    return poll;
}

// As a local static the table is made on first use, so setCommand may be called before a main
// window exists.
QHash<QString, std::function<void(TDM&, TfrmMain&)>>& commands()
{
    static QHash<QString, std::function<void(TDM&, TfrmMain&)>> table;
    return table;
}

// Exit and about are handled inside runCommand and need no entry in the table.
bool isOwnCommand(const QString& name)
{
    return name == CmdExit || name == CmdAbout || commands().contains(name);
}

const QString PicSection = QStringLiteral("Pic");

} // namespace

void TfrmMain::setRequestPoll(std::function<void(TDM&)> poll)
{
    requestPoll() = std::move(poll);
}

// A second registration under the same name replaces the first.
void TfrmMain::setCommand(const QString& name, std::function<void(TDM&, TfrmMain&)> run)
{
    commands().insert(name, std::move(run));
}

TfrmMain::TfrmMain(TDM& dm, QWidget* parent)
    : QMainWindow(parent), m_dm(dm), m_mdi(new QMdiArea(this)), m_timer2(new QTimer(this)), m_timer3(new QTimer(this)),
      m_timer4(new QTimer(this)), m_timer6(new QTimer(this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(AppTitle);
    // The windows opened inside take it as their title icon, not the toolkit's badge.
    setWindowIcon(ProgramIcon());
    m_mdi->setObjectName(QStringLiteral("MDIClient"));

    // MainMenu reaches the windows through these three callbacks. A target is available when it is
    // a command known here or a registered window class; an empty target is not.
    MainMenu::Host host;
    host.isAvailable = [](const QString& target) {
        return !target.isEmpty() && (isOwnCommand(target) || WindowRegistry::instance().isRegistered(target));
    };
    host.activateOpenChild = [this](const QString& caption) { return ActivateOpenChild(caption); };
    host.open = [this](const WindowRequest& r, MenuAction a) { OpenRequest(r, a); };
    m_menu = std::make_unique<MainMenu>(dm, host);
    dm.openWindow = [this](const WindowRequest& r) { return OpenRequest(r); };

    m_sideBar = new QToolBox;
    m_sideBar->setObjectName(QStringLiteral("dxSideBar1"));
    m_sideBar->setMinimumWidth(60);
    m_sideBar->setStyleSheet(QStringLiteral(
        "QToolBox { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2f5d8a, stop:1 #6f9cc8); }"
        "QListWidget { background: #3d6d9b; border: none; color: white; }"));
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(m_sideBar);
    splitter->addWidget(m_mdi);
    // Only the MDI area grows with the window; the side bar keeps its width until the user moves
    // the splitter.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 95, 900 });
    setCentralWidget(splitter);

    // The third panel has width 0 and so takes no room.
    const int widths[3] = { 150, 240, 0 };
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setFixedWidth(widths[i]);
        statusBar()->addWidget(m_panels[i]);
    }
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_stretch = m_popup->addAction(QStringLiteral("图片拉伸"), this, &TfrmMain::N4Click);
    m_stretch->setObjectName(QStringLiteral("N4"));
    m_stretch->setCheckable(true);
    m_stretch->setChecked(true);
    m_popup->addSeparator();
    m_popup->addAction(QStringLiteral("选取背景图片"), this, &TfrmMain::N1Click)->setObjectName(QStringLiteral("N1"));
    m_popup->addAction(QStringLiteral("清除背景设置"), this, &TfrmMain::N2Click)->setObjectName(QStringLiteral("N2"));
    // eventFilter compares with the viewport, so the filter has to sit there and not on the MDI
    // area itself.
    m_mdi->viewport()->installEventFilter(this);

    m_timer2->setInterval(60000);
    m_timer2->setSingleShot(true);
    connect(m_timer2, &QTimer::timeout, this, &TfrmMain::Timer2Timer);
    // Gives the online update item back a minute after Timer2Timer has disabled it.
    m_timer3->setInterval(60000);
    connect(m_timer3, &QTimer::timeout, this, [this] { setItemEnabled(OnlineUpdateItem, true); });
    m_timer4->setInterval(30000);
    // The hook is looked up at each tick, so one that is set after the window was made is still
    // used.
    connect(m_timer4, &QTimer::timeout, this, [this] {
        if (requestPoll())
            requestPoll()(m_dm);
    });
    m_timer6->setInterval(100);
    m_timer6->setSingleShot(true);
    connect(m_timer6, &QTimer::timeout, this, &TfrmMain::Timer6Timer);

    buildMenus();
}

// The hook captures this window; left in place it would be called on a destroyed object.
TfrmMain::~TfrmMain()
{
    m_dm.openWindow = nullptr;
}

QTimer* TfrmMain::timer(int n) const
{
    switch (n) {
    case 2: return m_timer2;
    case 3: return m_timer3;
    case 4: return m_timer4;
    case 6: return m_timer6;
    default: return nullptr;
    }
}

// Null for a component the menu does not know.
QAction* TfrmMain::itemAction(const QString& component) const
{
    const int i = m_menu->indexOf(component);
    return i >= 0 ? m_actions.value(i) : nullptr;
}

// Walks the definitions once: a Menu entry opens a top menu, and the entries after it go into that
// menu until the next one. The list must start with a Menu entry, because current is null before
// it. Each entry appends exactly one action and separators append none, so m_actions keeps the
// indexes of defs; refreshItems, itemAction and setItemEnabled depend on that.
void TfrmMain::buildMenus()
{
    const auto& defs = m_menu->defs();
    QMenu* current = nullptr;
    for (int i = 0; i < defs.size(); ++i) {
        const MenuItemDef& d = defs.at(i);
        if (d.action == MenuAction::Menu) {
            current = menuBar()->addMenu(d.caption);
            current->setObjectName(d.component);
            current->menuAction()->setObjectName(d.component);
            m_actions.append(current->menuAction());
            continue;
        }
        if (d.separatorBefore)
            current->addSeparator();
        QAction* a = current->addAction(d.caption);
        a->setObjectName(d.component);
        if (d.tag == 405)
            a->setShortcut(QKeySequence(Qt::Key_F1));
        connect(a, &QAction::triggered, this, [this, i] { m_menu->ItemClick(i); });
        m_actions.append(a);
    }
    menuBar()->setObjectName(QStringLiteral("dxBarManager1"));
    refreshItems();
}

// Copies caption, visibility and enabled state from MainMenu to the actions; call it after a step
// that may change them.
void TfrmMain::refreshItems()
{
    for (int i = 0; i < m_actions.size(); ++i) {
        const MenuItemState& s = m_menu->state(i);
        m_actions[i]->setText(s.caption);
        m_actions[i]->setVisible(s.visible);
        m_actions[i]->setEnabled(s.enabled);
    }
}

// Changes both MainMenu's state and the action, so that a later refreshItems does not undo it. An
// unknown component is ignored.
void TfrmMain::setItemEnabled(const QString& component, bool on)
{
    const int i = m_menu->indexOf(component);
    if (i < 0)
        return;
    m_menu->setEnabled(i, on);
    m_actions[i]->setEnabled(on);
}

void TfrmMain::buildSideBar()
{
    // removeItem takes a page out but leaves it alive, so it is deleted here; this lets the side
    // bar be built again.
    while (m_sideBar->count() > 0) {
        QWidget* w = m_sideBar->widget(0);
        m_sideBar->removeItem(0);
        delete w;
    }
    const QIcon icon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    for (const SideBarGroup& g : m_menu->sideBar) {
        auto* list = new QListWidget;
        list->setObjectName(QStringLiteral("SideBarGroup%1").arg(g.moduleNO));
        list->setViewMode(QListView::IconMode);
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
        list->setIconSize(QSize(30, 30));
        list->setMovement(QListView::Static);
        list->setWordWrap(true);
        list->setGridSize(QSize(84, 62));
        for (const SideBarItem& it : g.items) {
            auto* item = new QListWidgetItem(icon, it.caption, list);
            item->setToolTip(it.hint);
            if (!it.enabled)
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
        // MainMenu is told the clicked entry by its text, so the text must stay exactly the item's
        // caption.
        connect(list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { m_menu->dxSideBar1ItemClick(item->text()); });
        m_sideBar->addItem(list, g.caption);
    }
    if (m_sideBar->count() > 0)
        m_sideBar->setCurrentIndex(m_menu->sideBarOpenGroup);
    m_sideBar->setVisible(m_menu->sideBarVisible);
}

void TfrmMain::ShowAtStart(bool maximised)
{
    setWindowTitle(AppTitle);
    setWindowState(Qt::WindowNoState);
    resize(990, 730);
    if (maximised) {
        // Only a window manager maximises a window; without one (a bare X
        // server, a kiosk session) the window would stay at 990 x 730 and
        // the bill toolbars would hide their last tools. It is laid over the
        // screen's free area first, so it fills the screen either way.
        if (const QScreen* s = screen())
            setGeometry(s->availableGeometry());
        showMaximized();
    } else {
        show();
    }
    // A database error while the menus are read is shown; the steps after it
    // are skipped and the window stays usable.
    try {
        FormShow();
    } catch (const db::DbError& e) {
        ShowUnhandled(e.message());
    }
}

// The background comes first, so it is there even when reading the menu state throws. In that case
// the items and side bar are still drawn and the exception goes on to the caller; the status
// panels stay unfilled and none of the timers is started.
void TfrmMain::FormShow()
{
    loadBackground();
    try {
        m_menu->FormShow();
    } catch (const std::exception&) {
        // Captions, rights and side bar as far as they were read.
        refreshItems();
        buildSideBar();
        throw;
    }
    refreshItems();
    buildSideBar();
    m_panels[0]->setText(m_menu->statusOperator);
    m_panels[1]->setText(m_menu->statusLoginTime);
    if (m_menu->updateTimerEnabled)
        m_timer2->start();
    if (m_menu->requestTimerEnabled)
        m_timer4->start();
    m_timer6->start();
}

// Finds an open child by its title, the oldest first. Child titles are set without the accelerator
// mark, so caption has to be stripped in the same way before the two are compared.
bool TfrmMain::ActivateOpenChild(const QString& caption)
{
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (w->windowTitle() != WithoutAccelerator(caption))
            continue;
        if (w->isMinimized())
            w->showNormal();
        w->setEnabled(true);
        w->show();
        m_mdi->setActiveSubWindow(w);
        return true;
    }
    return false;
}

// Tries the kinds in turn: command, dialog, child window. A command counts as opened whatever it
// does; a dialog gives its own result; for a child, false means that the class is not registered
// or no view was made.
bool TfrmMain::OpenRequest(const WindowRequest& request, MenuAction action)
{
    if (action == MenuAction::Command) {
        runCommand(request.className);
        return true;
    }
    WindowRegistry& registry = WindowRegistry::instance();
    if (registry.isDialog(request.className)) {
        const bool ran = registry.runDialog(m_dm, this, request);
        // A dialog may change what the items open (the system parameters).
        m_menu->RefreshAvailability();
        refreshItems();
        return ran;
    }
    if (!registry.isRegistered(request.className))
        return false;
    // A drill-down skips this, so several bills of one class can be open side by side. A request
    // without a caption has no title to look for.
    if (!request.newInstance && !request.caption.isEmpty() && ActivateOpenChild(request.caption))
        return true;
    // Set before createChild so that the key is there while the view is built. An empty key is
    // written too, so that one left by an earlier drill-down does not reach this window.
    m_dm.DrillDownKey = request.drillDownKey;
    QWidget* view = registry.createChild(m_dm, request);
    if (!view)
        return false;
    // The title is the item's caption as read, not as a menu draws it.
    view->setWindowTitle(WithoutAccelerator(request.caption.isEmpty() ? view->windowTitle() : request.caption));
    QMdiSubWindow* sub = m_mdi->addSubWindow(view);
    // Named after its class, so that what a menu item opened can be told
    // apart from what its caption says.
    sub->setObjectName(request.className);
    // A closed child must leave the MDI area's list: ActivateOpenChild searches that list and
    // CloseChildren expects it to become empty.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(view->windowTitle());
    sub->show();
    placeChild(sub);
    m_mdi->setActiveSubWindow(sub);
    return true;
}

// A new child opens whole inside the work area: the area's own placement
// puts a large window beside the ones already open, where its toolbar and
// its right and bottom edges fall outside. Children step down a little from
// the top left so that the ones below still show their title bars.
void TfrmMain::placeChild(QMdiSubWindow* sub)
{
    // A maximised child already fills the area and needs no place of its own.
    if (sub->isMaximized())
        return;
    const QSize area = m_mdi->viewport()->size();
    if (area.width() <= 0 || area.height() <= 0)
        return;
    // The list already holds sub, so it is taken off: the first child gets 0.
    const int open = int(m_mdi->subWindowList().size()) - 1;
    constexpr int step = 24;
    // The offsets run 0, 24, 48, 72, 96, and the sixth child starts at 0 again.
    const int offset = step * (open % 5);
    QSize size = (QSizeF(area) * 0.9).toSize();
    // The limit to the area comes last, so it wins over the child's minimum size. An area of 1000
    // by 600 gives 900 by 540 when the minimum is smaller.
    size = size.expandedTo(sub->minimumSizeHint()).expandedTo(sub->minimumSize()).boundedTo(area);
    QPoint at(offset, offset);
    // Pulls the child back where its step would push it over the edge: 540 high in an area of 600,
    // it can start no lower than 60, so an offset of 72 becomes 60.
    at.setX(std::max(0, std::min(at.x(), area.width() - size.width())));
    at.setY(std::max(0, std::min(at.y(), area.height() - size.height())));
    sub->setGeometry(QRect(at, size));
}

// The built-in names are tested first, so a registered command cannot take the place of exit or
// about.
void TfrmMain::runCommand(const QString& name)
{
    if (name == CmdExit) {
        dxBarLargeButton7Click();
    } else if (name == CmdAbout) {
        aboutBox();
    } else if (const auto it = commands().constFind(name); it != commands().constEnd()) {
        // Tells Timer2Timer that a check was already started from the menu, so the automatic one
        // is left out.
        if (name == CmdOnlineUpdate)
            UpdateCheckStarted = true;
        (*it)(m_dm, *this);
    } else {
        // Another name is tried as a window class. Passing Dialog instead of Command keeps
        // OpenRequest from calling back here without end.
        WindowRequest r;
        r.className = name;
        OpenRequest(r, MenuAction::Dialog);
    }
}

bool TfrmMain::ConfirmExit()
{
    return m_dm.prompt().message(QStringLiteral("真的要退出") + AppTitle + QStringLiteral("吗？  "), AppTitle, Icon::Question,
                                 Yes | No, No)
        == Yes;
}

bool TfrmMain::CloseChildren()
{
    // Each child asks its own question; one that stays open keeps the program.
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::StackingOrder)) {
        // Children closed before the one that refuses stay closed.
        if (!w->close())
            return false;
    }
    // Closed children are deleted by a posted event. Sending those events now takes them off the
    // list before it is tested.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m_mdi->subWindowList().isEmpty();
}

void TfrmMain::dxBarLargeButton7Click()
{
    if (!ConfirmExit() || !CloseChildren())
        return;
    // The questions have been asked, so closeEvent, reached through close, must accept at once and
    // not ask again.
    m_exiting = true;
    close();
    QApplication::quit();
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    if (m_exiting) {
        e->accept();
        return;
    }
    try {
        // Written before the question, so the state is stored even when the user then decides to
        // stay. Maximised and minimised both give 1, a normal window 0.
        db::IniFile ini(SettingFile(m_dm.AppPath));
        ini.writeInteger(UserSettingSection, QStringLiteral("WindowState"),
                         (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) ? 1 : 0);
    } catch (const std::exception&) {
        // A read-only program folder only loses the window state.
    }
    if (ConfirmExit() && CloseChildren())
        e->accept();
    else
        e->ignore();
}

// True keeps the context menu event from going further. A resize is passed on after the background
// has been drawn for the new size.
bool TfrmMain::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_mdi->viewport()) {
        if (e->type() == QEvent::ContextMenu) {
            m_popup->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
        if (e->type() == QEvent::Resize)
            paintBackground();
    }
    return QMainWindow::eventFilter(watched, e);
}

void TfrmMain::loadBackground()
{
    // setChecked does not emit triggered, so N4Click does not run and the setting is not written
    // back.
    m_stretch->setChecked(m_dm.BackImageStretch);
    // Cleared first, so that an empty path also drops the picture shown before.
    m_picture = QPixmap();
    // A file that cannot be read shows no picture.
    if (!m_dm.BackImagePath.isEmpty())
        m_picture.load(m_dm.BackImagePath);
    paintBackground();
}

void TfrmMain::paintBackground()
{
    if (m_picture.isNull()) {
        m_mdi->setBackground(palette().brush(QPalette::Dark));
        return;
    }
    // A pixmap without width or height is null and cannot be painted on, hence at least 1 by 1.
    const QSize size = m_mdi->viewport()->size().expandedTo(QSize(1, 1));
    // A background brush repeats its pixmap; a canvas as large as the viewport shows the picture
    // just once, over the dark colour where it does not reach.
    QPixmap canvas(size);
    canvas.fill(palette().color(QPalette::Dark));
    QPainter p(&canvas);
    if (m_stretch->isChecked())
        p.drawPixmap(canvas.rect(), m_picture);
    else
        p.drawPixmap(0, 0, m_picture);
    p.end();
    m_mdi->setBackground(canvas);
}

namespace {
// Without a user configuration file the choice lasts only as long as dm does. The folder is made
// first, as it may not exist yet.
void writePic(TDM& dm, const QString& key, const QString& value)
{
    if (dm.UserConfigFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(dm.UserConfigFile).absolutePath());
    db::IniFile(dm.UserConfigFile).writeString(PicSection, key, value);
}
} // namespace

void TfrmMain::N1Click()
{
    const QString file = m_dm.prompt().openFile(QStringLiteral("选取背景图片"), QString(),
                                                QStringLiteral("图片 (*.bmp *.jpg *.jpeg *.png *.gif);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    m_dm.BackImagePath = file;
    loadBackground();
    // N2Click clears the same key, so the spelling must stay alike in both places.
    writePic(m_dm, QStringLiteral("ImgParth"), file);
}

// The key is kept with an empty value, and loadBackground then finds no path and falls back to the
// plain colour.
void TfrmMain::N2Click()
{
    m_dm.BackImagePath.clear();
    writePic(m_dm, QStringLiteral("ImgParth"), QString());
    loadBackground();
}

void TfrmMain::N4Click()
{
    // The action has already toggled when triggered arrives, so isChecked is the new state.
    m_dm.BackImageStretch = m_stretch->isChecked();
    paintBackground();
    if (!m_dm.UserConfigFile.isEmpty()) {
        QDir().mkpath(QFileInfo(m_dm.UserConfigFile).absolutePath());
        db::IniFile(m_dm.UserConfigFile).writeBool(PicSection, QStringLiteral("Stretch"), m_dm.BackImageStretch);
    }
}

void TfrmMain::aboutBox()
{
    QDialog box(this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QStringLiteral("关于"));
    auto* layout = new QVBoxLayout(&box);
    // Made without a parent, the labels and the button box become children of box through its
    // layout and are deleted with it.
    auto* product = new QLabel(AppTitle);
    product->setObjectName(QStringLiteral("ProductName"));
    auto* version = new QLabel(AppVersion);
    version->setObjectName(QStringLiteral("Version"));
    layout->addWidget(product);
    layout->addWidget(version);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.exec();
}

// Disables the online update item and starts the timer that enables it again, whether or not a
// check follows.
void TfrmMain::Timer2Timer()
{
    setItemEnabled(OnlineUpdateItem, false);
    m_timer3->start();
    m_timer2->stop();
    if (UpdateCheckStarted)
        return;
    // Set before the command runs, so that a further call during the check stops at the test
    // above.
    UpdateCheckStarted = true;
    // The automatic check is a command of its own, registered under the online update name with
    // Auto added; without it nothing is run.
    if (const auto it = commands().constFind(CmdOnlineUpdate + QStringLiteral("Auto")); it != commands().constEnd())
        (*it)(m_dm, *this);
}

// Runs once, 100 milliseconds after FormShow has started it. With an iSoftType other than 0 the
// login time panel grows from 240 to 420 pixels.
void TfrmMain::Timer6Timer()
{
    m_timer6->stop();
    if (m_dm.sys.iSoftType != 0)
        m_panels[1]->setFixedWidth(420);
}

} // namespace core
