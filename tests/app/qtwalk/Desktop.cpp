/*
 * Drives the program's real main window as a user does: it finds menu items, tools, editors and
 * grid cells by caption or field name and sends them clicks and keys. The constructor sets up a
 * database, a prompter, a dialog watcher and the main window; open then picks the window that
 * later steps act on. A modal dialog blocks the step that raises it, so its answer is queued
 * beforehand with expect or expectDialog. The watcher passes a shown dialog to onDialog, which
 * takes the queued answers in order. Steps leave their name behind for failure messages, and the
 * destructor closes the program through the same queue.
 */
#include "Desktop.h"

#include "app/AllWindows.h"
#include "core/InitialData.h"
#include "core/ui/Login.h"
#include "core/ui/Main.h"
#include "core/ui/QtPrompter.h"
#include "framework/printing/ui/PrintUi.h"
#include "framework/ui/CodeNameCombo.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/FindViews.h"
#include "framework/ui/PickerViews.h"
#include "fixtures/ScreenTexts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QDir>
#include <QStatusBar>
#include <QTreeWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionComplex>
#include <QStyleOptionTitleBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace qtwalk {

namespace {

// Reduces a caption to its bare words, so that tests need not know mnemonics or colons:
// "客户名称(&C)：" loses the ampersand, is cut at the bracket and reads 客户名称. Callers compare the
// result for equality.
QString plain(QString caption)
{
    caption.remove(QLatin1Char('&'));
    // "是(&Y)" reads 是
    const int paren = caption.indexOf(QLatin1Char('('));
    // A bracket at position 0 is left alone, since cutting there would leave nothing to compare.
    if (paren > 0)
        caption.truncate(paren);
    // Trimmed before the colons go, because a trailing blank would hide a colon from endsWith.
    caption = caption.trimmed();
    // U+FF1A is the full-width colon of Chinese text; it and the ASCII colon are both dropped,
    // however many stand at the end.
    while (caption.endsWith(QChar(0xFF1A)) || caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption;
}

// Maps an English or Chinese caption to Qt's standard button, so a message box can be answered
// whichever language its buttons are in. NoButton means the caption is not in the table, and
// pressButton then goes by the visible text.
QMessageBox::StandardButton standardOf(const QString& caption)
{
    static const QHash<QString, QMessageBox::StandardButton> names = {
        { QStringLiteral("OK"), QMessageBox::Ok },        { QStringLiteral("确定"), QMessageBox::Ok },
        { QStringLiteral("Yes"), QMessageBox::Yes },      { QStringLiteral("是"), QMessageBox::Yes },
        { QStringLiteral("No"), QMessageBox::No },        { QStringLiteral("否"), QMessageBox::No },
        { QStringLiteral("Cancel"), QMessageBox::Cancel }, { QStringLiteral("取消"), QMessageBox::Cancel },
    };
    return names.value(caption, QMessageBox::NoButton);
}

// Types text as keys; characters beyond ASCII (Chinese names) arrive as an
// input method hands them over, as key events carrying their text.
void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        // An ASCII character has a key that QTest can derive from it; the others need an event
        // built by hand.
        if (c.unicode() < 128) {
            QTest::keyClick(w, c.toLatin1());
            continue;
        }
        // There is no key code for such a character, so the event carries Key_unknown and the
        // editor takes the text from it. sendEvent delivers before it returns, which is why the
        // events may live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Selects what the editor holds, types text over it (or clears it) and
// leaves with Tab, as a user moves to the next field.
void replaceText(QWidget* input, const QString& text)
{
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    // Typing an empty text would send no key and leave the selected old value standing, so
    // clearing needs its own Delete.
    if (text.isEmpty())
        QTest::keyClick(input, Qt::Key_Delete);
    else
        typeText(input, text);
    // Leaving the field matters as much as the typing: a line edit reports its editing as finished
    // when the focus goes, and handlers hung on that would otherwise not run before the next step.
    QTest::keyClick(input, Qt::Key_Tab);
    QApplication::processEvents();
}

} // namespace

// Hands every dialog shown to the desktop once its own event loop runs.
class Desktop::Watcher : public QObject {
public:
    // Installed on the application object, the filter sees the events of its widgets, so dialogs
    // need not be known in advance.
    explicit Watcher(Desktop& d) : m_d(d) { qApp->installEventFilter(this); }
    ~Watcher() override { qApp->removeEventFilter(this); }

    // Watches for Show events and passes the dialog on later, from a zero timer. Show arrives
    // while exec is still on its way into its event loop; an answer given right here would close a
    // dialog that is not yet running.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            // A QDialog embedded in another widget is no window of its own and waits for no
            // answer.
            if (dialog && dialog->isWindow()) {
                QPointer<QDialog> p(dialog);
                // With the watcher as context the timer is dropped if the watcher goes first, and
                // the QPointer turns null if the dialog does. A dialog hidden again in the
                // meantime is skipped as well.
                QTimer::singleShot(0, this, [this, p] {
                    if (p && p->isVisible())
                        m_d.onDialog(p);
                });
            }
        }
        // False lets the event travel on; the watcher looks but swallows nothing.
        return false;
    }

private:
    // A plain reference is enough because the desktop owns the watcher and resets it in its own
    // destructor.
    Desktop& m_d;
};

// Builds the program in dependency order: views registered, database, data module, prompter,
// watcher, and the main window last, since it is given the data module and may raise dialogs as it
// shows.
Desktop::Desktop(const QList<QPair<QString, QString>>& sizes)
{
    app::registerAllWindows();
    printing::ui::installPrintUi();
    framework::registerFindViews();
    framework::registerPickerViews();
    core::registerLoginView();

    m_db = std::make_unique<testsupport::ModuleDb>();
    // An empty list keeps the sizes the database fixture comes with.
    if (!sizes.isEmpty())
        m_db->setSizes(sizes);
    core::TDM& d = m_db->dm;
    // Makes this desktop's data module the global instance. There is one such slot, so two
    // desktops must not be alive at the same time; the destructor empties it again.
    core::TDM::setInstance(&d);
    m_prompter = std::make_unique<core::QtPrompter>();
    // The data module gets a bare pointer while m_prompter keeps the ownership, so the destructor
    // has to clear it.
    d.prompter = m_prompter.get();
    d.CurrentUserId = core::SystemUserId;
    // The name is read from the database rather than written here, so it agrees with the row of
    // the user id set above.
    d.CurrentUserName = d.conn().scalar(QStringLiteral("SELECT UserName FROM UserInfo WHERE UserId = :u"),
                                        { { QStringLiteral("u"), core::SystemUserId } }).toString();
    // The configuration file lies in the directory of the test database, which keeps it apart from
    // other desktops' files.
    d.UserConfigFile = m_db->tdb.dir() + QStringLiteral("/system.qdx");
    // In place before the main window is created, so that a dialog raised during its start is seen
    // too.
    m_watcher = std::make_unique<Watcher>(*this);

    step(QStringLiteral("the main window shows"));
    m_main = std::make_unique<core::TfrmMain>(d);
    // The prompter had to exist before the main window, so it can be given its parent only now.
    m_prompter->setParent(m_main.get());
    m_main->resize(1280, 800);
    m_main->show();
    // Called by hand after show, as a start step of its own; the event processing below then lets
    // the window settle before the first step of a test.
    m_main->FormShow();
    m_main->activateWindow();
    QApplication::processEvents();
}

// Leaves the program as a user does, by closing the main window and answering its question, and
// then takes the parts down in an order that keeps what the window uses alive until it is gone.
Desktop::~Desktop()
{
    step(QStringLiteral("the program is closed"));
    // Queued before close, because the question appears inside that call. An answer the test left
    // unused still stands ahead of this one and makes the question come as unexpected.
    expect(QStringLiteral("真的要退出"), QStringLiteral("Yes"));
    EXPECT_TRUE(m_main->close()) << where().toStdString();
    QApplication::processEvents();
    // The last chance to report answers whose dialogs never came.
    expectNothingPending();
    // The main window goes while the watcher, the prompter and the global data module still exist;
    // those are withdrawn after it.
    m_main.reset();
    m_other.reset();
    m_watcher.reset();
    m_db->dm.prompter = nullptr;
    core::TDM::setInstance(nullptr);
}

// Stores the least a sales window needs: a product type, a unit, customer 1 and the given
// products, which are tied to that customer by name. The list must hold at least one product,
// since an INSERT without value rows is no valid statement.
void Desktop::seedSales(const QList<QPair<QString, int>>& products)
{
    db::Connection& c = m_db->conn();
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('产品类型', '01', '女鞋'), "
                          "('计量单位', '01', '双')"));
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0)"));
    QStringList rows;
    // Numbers the products from P1: a first entry of A100 at 120 becomes ('P1', '华南鞋业', 'A100', 0,
    // '双', 120, 0). Joining the rows stores them in one statement.
    for (qsizetype i = 0; i < products.size(); ++i)
        rows << QStringLiteral("('P%1', '华南鞋业', '%2', 0, '双', %3, 0)").arg(i + 1).arg(products[i].first).arg(products[i].second);
    c.exec(QStringLiteral("INSERT INTO Product (ListNO, Customer, ProductNO, TypeID, Unit, Price, State) VALUES ")
           + rows.join(QStringLiteral(", ")));
}

void Desktop::step(const QString& what)
{
    // Kept until the next step replaces it; where quotes it, and expect and expectDialog copy it
    // into the answers they queue.
    m_step = what;
}

QString Desktop::where() const
{
    return QStringLiteral("in step \"%1\"").arg(m_step);
}

// ---- windows -------------------------------------------------------------------------

QMdiSubWindow* Desktop::open(const QString& menu, const QString& item)
{
    // Looks the item up in the menu bar, triggers it and makes the window that comes up the
    // current one, which tools, editors and grids are then searched in. Returns null if the item
    // is missing or no window opened.
    step(QStringLiteral("open %1 / %2").arg(menu, item));
    QAction* found = nullptr;
    for (QAction* m : m_main->menuBar()->actions()) {
        // Menu texts are compared as they stand, mnemonic included, so the caller writes 销售管理(&S);
        // the lenient comparison of tools and labels does not apply here.
        if (m->text() != menu || !m->menu())
            continue;
        for (QAction* a : m->menu()->actions())
            if (!a->isSeparator() && a->text() == item)
                found = a;
    }
    if (!found) {
        // Recorded as a failure with an explicit return, because the ASSERT macros cannot be used
        // in a method that returns a value.
        ADD_FAILURE() << where().toStdString() << ": no such menu item";
        return nullptr;
    }
    // Checked separately, since triggering a disabled action does nothing and would show up only
    // as a missing window.
    EXPECT_TRUE(found->isEnabled() && found->isVisible()) << where().toStdString() << ": the item is not offered";
    found->trigger();
    QApplication::processEvents();
    m_window = m_main->mdiArea()->activeSubWindow();
    // The MDI area may have no active window to name. The title then decides, and because the list
    // is in creation order and the loop runs to its end, the newest window of that title wins.
    if (!m_window) {
        const auto list = m_main->mdiArea()->subWindowList(QMdiArea::CreationOrder);
        for (QMdiSubWindow* w : list)
            if (w->windowTitle() == item)
                m_window = w;
    }
    EXPECT_NE(m_window, nullptr) << where().toStdString() << ": no window opened";
    if (m_window) {
        // Maximized so that as much of the window as possible is within reach of the clicks;
        // clickCloseBox has its own branch for this state.
        m_window->showMaximized();
        QApplication::processEvents();
    }
    return m_window;
}

// Closes the current window and tells whether it went. With no window open there is nothing to
// close and the answer is true. If the window refuses, it stays the current one and the following
// steps still act on it.
bool Desktop::close()
{
    if (!m_window)
        return true;
    step(QStringLiteral("close %1").arg(m_window->windowTitle()));
    // Closing may delete the window, so it is watched through a QPointer and not touched directly
    // afterwards.
    QPointer<QMdiSubWindow> w = m_window;
    w->close();
    QApplication::processEvents();
    // Deleted and merely hidden both count as closed.
    const bool gone = !w || !w->isVisible();
    if (gone)
        m_window = nullptr;
    return gone;
}

// Does what close does, but through the mouse, so that the path from the drawn close box to the
// window is exercised too. The position is asked of the style, as the box is no widget of its own.
bool Desktop::clickCloseBox()
{
    if (!m_window)
        return true;
    step(QStringLiteral("click the close box of %1").arg(m_window->windowTitle()));
    QPointer<QMdiSubWindow> w = m_window;
    if (w->isMaximized()) {
        // The maximized window's buttons are drawn at the right of the menu bar.
        QWidget* controls = m_main->menuBar()->cornerWidget(Qt::TopRightCorner);
        // The corner widget may be a container around the drawn buttons; its last descendant is
        // then the one to be clicked.
        if (controls && !controls->findChildren<QWidget*>().isEmpty())
            controls = controls->findChildren<QWidget*>().constLast();
        EXPECT_TRUE(controls && controls->isVisible()) << where().toStdString() << ": no close box in the menu bar";
        if (!controls)
            return false;
        QStyleOptionComplex opt;
        opt.initFrom(controls);
        // The style lays out just the buttons named here, so the three must be given together for
        // the close box to come out where it is drawn.
        opt.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
        const QRect box = controls->style()->subControlRect(QStyle::CC_MdiControls, &opt, QStyle::SC_MdiCloseButton, controls);
        QTest::mouseClick(controls, Qt::LeftButton, {}, box.center());
    } else {
        // A window that is not maximized paints its own title bar. The option repeats its flags,
        // state and size, because the style places the close box by them.
        QStyleOptionTitleBar opt;
        opt.initFrom(w);
        opt.subControls = QStyle::SC_All;
        opt.titleBarFlags = w->windowFlags();
        opt.titleBarState = w->windowState();
        opt.rect = QRect(0, 0, w->width(), w->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, w));
        const QRect box = w->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, w);
        QTest::mouseClick(w, Qt::LeftButton, {}, box.center());
    }
    QApplication::processEvents();
    const bool gone = !w || !w->isVisible();
    if (gone)
        m_window = nullptr;
    return gone;
}

// Takes the activation away from the main window, as when the user switches to another program.
// The second window is made on first use and kept until the destructor.
void Desktop::deactivate()
{
    if (!m_other) {
        m_other = std::make_unique<QWidget>();
        m_other->setWindowTitle(QStringLiteral("另一个程序"));
        m_other->resize(200, 100);
    }
    m_other->show();
    m_other->activateWindow();
    QApplication::processEvents();
}

// ---- toolbar -------------------------------------------------------------------------

QAction* Desktop::action(const QString& nameOrCaption) const
{
    // Finds a tool by object name or by caption. A name match returns at once, while a caption
    // match is held back until the search ends, so a tool named like the argument wins over an
    // earlier one that merely reads so. Among equal captions the first stays.
    if (!m_window)
        return nullptr;
    QAction* byCaption = nullptr;
    for (QAction* a : m_window->widget()->findChildren<QAction*>()) {
        if (a->objectName() == nameOrCaption)
            return a;
        // The column menu's items bear the columns' captions (审核 among
        // them): a tool is never one of those.
        if (!byCaption && plain(a->text()) == nameOrCaption && !a->objectName().startsWith(QLatin1String("Tarvo_")))
            byCaption = a;
    }
    return byCaption;
}

// A missing tool also gives false, so this cannot tell a disabled tool from an absent one.
bool Desktop::enabled(const QString& nameOrCaption) const
{
    QAction* a = action(nameOrCaption);
    return a && a->isEnabled() && a->isVisible();
}

// Runs a tool as a click on its button. A modal dialog raised by the tool is answered inside this
// call, so its answer must be queued first. A failed ASSERT leaves just this method; the calling
// test goes on.
void Desktop::click(const QString& nameOrCaption)
{
    step(QStringLiteral("click %1").arg(nameOrCaption));
    QAction* a = action(nameOrCaption);
    ASSERT_NE(a, nullptr) << where().toStdString() << ": the window has no such tool";
    ASSERT_TRUE(a->isEnabled()) << where().toStdString() << ": the tool is disabled";
    QToolButton* button = nullptr;
    // widgetForAction gives null for a toolbar that does not hold the action, so the loop ends
    // with the button of a bar that does.
    for (QToolBar* bar : m_window->widget()->findChildren<QToolBar*>())
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            button = b;
    // A button that is not visible cannot take a click, so the action is then triggered directly.
    if (button && button->isVisible()) {
        // The left part of a button with a drop-down runs the action itself.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    } else {
        a->trigger();   // an entry of a tool's drop-down menu
    }
    QApplication::processEvents();
}

// ---- header --------------------------------------------------------------------------

QWidget* Desktop::editor(const QString& caption) const
{
    // Goes from a caption to its input: the label's buddy if a label reads so, else a check box,
    // which carries its caption itself. Null if there is neither.
    if (!m_window)
        return nullptr;
    const QString want = plain(caption);
    // isVisibleTo asks whether the label would show with the window, so labels on hidden pages are
    // passed over and an equal caption on the visible page is found.
    for (QLabel* l : m_window->widget()->findChildren<QLabel*>())
        if (l->buddy() && plain(l->text()) == want && l->isVisibleTo(m_window))
            return l->buddy();
    for (QCheckBox* b : m_window->widget()->findChildren<QCheckBox*>())
        if (plain(b->text()) == want && b->isVisibleTo(m_window))
            return b;
    return nullptr;
}

// Replaces the value of the editor with that caption and leaves it with Tab, so whatever the
// program does on leaving the field has been started when this returns.
void Desktop::type(const QString& caption, const QString& text)
{
    step(QStringLiteral("type %1 into %2").arg(text, caption));
    QWidget* w = editor(caption);
    ASSERT_NE(w, nullptr) << where().toStdString() << ": no such editor";
    ASSERT_TRUE(w->isEnabled()) << where().toStdString() << ": the editor is disabled";
    QWidget* input = w;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        ASSERT_TRUE(combo->isEditable()) << where().toStdString() << ": the drop-down takes no typing";
        // The keys go to the line edit inside the drop-down, which is the part that holds the text
        // and its selection.
        input = combo->lineEdit();
    } else if (auto* date = qobject_cast<QDateEdit*>(w)) {
        input = date;
    }
    QTest::mouseClick(input, Qt::LeftButton);
    // Sets the focus explicitly, so the typing does not depend on the click having moved it.
    input->setFocus();
    replaceText(input, text);
}

// Lists a drop-down's entries as the user reads them: an item 01 with the name 女鞋 gives "01 女鞋",
// an item without a name just its text. The list is empty if the caption belongs to no drop-down.
QStringList Desktop::entries(const QString& caption) const
{
    QStringList out;
    auto* combo = qobject_cast<QComboBox*>(editor(caption));
    if (!combo)
        return out;
    auto* coded = dynamic_cast<framework::CodeNameCombo*>(combo);
    for (int i = 0; i < combo->count(); ++i)
        out << (coded && !coded->nameOf(i).isEmpty() ? combo->itemText(i) + QLatin1Char(' ') + coded->nameOf(i)
                                                      : combo->itemText(i));
    return out;
}

// Picks an entry by its text or its name, trying the popup first and the keyboard after it, and
// checks at the end that the entry is current.
void Desktop::choose(const QString& caption, const QString& text)
{
    step(QStringLiteral("choose %1 in %2").arg(text, caption));
    auto* combo = qobject_cast<QComboBox*>(editor(caption));
    ASSERT_NE(combo, nullptr) << where().toStdString() << ": no such drop-down";
    ASSERT_TRUE(combo->isEnabled()) << where().toStdString() << ": the drop-down is disabled";
    QTest::mouseClick(combo, Qt::LeftButton);   // opens the list (and lets the window read it again)
    QApplication::processEvents();
    auto* coded = dynamic_cast<framework::CodeNameCombo*>(combo);
    int index = -1;
    // Two passes, exact before prefix: asking for 1 in a list of 10 and 1 takes the second entry,
    // though 10 also begins with 1. The condition on index ends a pass at its first hit and skips
    // the second pass after one.
    for (int i = 0; i < combo->count() && index < 0; ++i)
        if (combo->itemText(i) == text || (coded && coded->nameOf(i) == text))
            index = i;
    for (int i = 0; i < combo->count() && index < 0; ++i)
        if (combo->itemText(i).startsWith(text))
            index = i;
    // The popup is closed before the failure is reported, as an open one would catch the clicks of
    // later steps.
    if (index < 0) {
        combo->hidePopup();
        ADD_FAILURE() << where().toStdString() << ": not offered; the list holds "
                      << entries(caption).join(QLatin1Char('|')).toStdString();
        return;
    }
    QAbstractItemView* list = combo->view();
    if (list && list->isVisible()) {
        // The popup shows the model column of the drop-down, so the index must name that column
        // for visualRect to give the right place.
        const QModelIndex at = list->model()->index(index, combo->modelColumn());
        list->scrollTo(at);
        const QRect r = list->visualRect(at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    } else {
        // With no popup in view there is nothing to click, so the entry is set directly.
        combo->setCurrentIndex(index);
    }
    combo->hidePopup();
    QApplication::processEvents();
    if (combo->currentIndex() != index) {
        // The popup took no click (offscreen): the keys choose the same entry.
        combo->setFocus();
        // Home goes to the first entry and each Down one further, so index 3 takes Home and three
        // Downs.
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        QApplication::processEvents();
    }
    EXPECT_EQ(combo->currentIndex(), index) << where().toStdString();
}

// Brings the check box to the wanted state whatever it was before; if it already has it, no click
// is sent, since that would turn it round.
void Desktop::tick(const QString& caption, bool on)
{
    step(QStringLiteral("%1 %2").arg(on ? QStringLiteral("tick") : QStringLiteral("untick"), caption));
    auto* box = qobject_cast<QCheckBox*>(editor(caption));
    ASSERT_NE(box, nullptr) << where().toStdString() << ": no such check box";
    ASSERT_TRUE(box->isEnabled()) << where().toStdString() << ": the check box is disabled";
    // Clicked near the left edge, on the tick itself: a stretched check box reaches beyond its
    // text, and its middle may take no click.
    if (box->isChecked() != on)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(box->isChecked(), on) << where().toStdString();
}

// Presses the small button beside an editor. It is looked for under the editor's parent, so the
// two must share a container; if that holds several tool buttons, the first found is pressed.
void Desktop::pressButton(const QString& caption)
{
    step(QStringLiteral("press ... of %1").arg(caption));
    QWidget* w = editor(caption);
    ASSERT_NE(w, nullptr) << where().toStdString() << ": no such editor";
    QToolButton* button = w->parentWidget() ? w->parentWidget()->findChild<QToolButton*>() : nullptr;
    ASSERT_NE(button, nullptr) << where().toStdString() << ": the editor has no button";
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
}

// ---- grids ---------------------------------------------------------------------------

framework::DBGrid* Desktop::lines() const
{
    // Prefers the grid named DBGrid1 and otherwise takes the first grid of the window. Null
    // without a window or a grid.
    if (framework::DBGrid* g = grid(QStringLiteral("DBGrid1")))
        return g;
    return m_window ? m_window->widget()->findChild<framework::DBGrid*>() : nullptr;
}

framework::DBGrid* Desktop::grid(const QString& objectName) const
{
    return m_window ? m_window->widget()->findChild<framework::DBGrid*>(objectName) : nullptr;
}

// Takes the widths of the columns not hidden, keyed by field name, so that two snapshots can be
// compared even if columns moved between them.
QMap<QString, int> Desktop::widths(framework::DBGrid* g)
{
    QMap<QString, int> out;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->view()->isColumnHidden(c))
            out.insert(g->model()->fieldName(c), g->view()->columnWidth(c));
    return out;
}

// Describes the differences between two snapshots of widths, for example "Qty 80→95". Fields
// missing from the second snapshot are passed over, and an empty result means that no common field
// changed.
QString Desktop::widthChanges(const QMap<QString, int>& before, const QMap<QString, int>& after)
{
    QStringList out;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.contains(it.key()) && after.value(it.key()) != it.value())
            out << QStringLiteral("%1 %2→%3").arg(it.key()).arg(it.value()).arg(after.value(it.key()));
    return out.join(QStringLiteral(", "));
}

// Reads the headings from left to right as displayed. Columns can be dragged, so the visual
// position is turned into a logical index before the model is asked.
QStringList Desktop::titles(framework::DBGrid* g)
{
    QStringList out;
    if (!g)
        return out;
    QTableView* v = g->view();
    QHeaderView* h = v->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int c = h->logicalIndex(visual);
        // A column squeezed to width 0 is as invisible as a hidden one.
        if (v->isColumnHidden(c) || v->columnWidth(c) == 0)
            continue;
        out << v->model()->headerData(c, Qt::Horizontal).toString();
    }
    return out;
}

// Walks the columns in display order and keeps the last one visible, so the result is the
// rightmost field, or an empty string if none shows.
QString Desktop::lastShownField(framework::DBGrid* g)
{
    QTableView* v = g->view();
    QHeaderView* h = v->horizontalHeader();
    QString last;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int c = h->logicalIndex(visual);
        if (!v->isColumnHidden(c) && v->columnWidth(c) > 0)
            last = g->model()->fieldName(c);
    }
    return last;
}

namespace {

// Finds a field's column regardless of case, or -1. Callers use the number for the view's model as
// well, so both must count their columns alike.
int columnOf(framework::DBGrid* g, const QString& field)
{
    for (int c = 0; c < g->model()->columnCount(); ++c) {
        const db::FieldDef* f = g->model()->fieldDef(c);
        if (f && f->name.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

} // namespace

// Clicks the middle of a cell. Rows count from 0 here while the step text counts from 1, so row 0
// is reported as row 1.
void Desktop::clickCell(framework::DBGrid* g, int row, const QString& field)
{
    step(QStringLiteral("click the cell %1 of row %2").arg(field).arg(row + 1));
    ASSERT_NE(g, nullptr) << where().toStdString() << ": no grid";
    const int c = columnOf(g, field);
    ASSERT_GE(c, 0) << where().toStdString() << ": the grid has no such column";
    ASSERT_LT(row, g->model()->rowCount()) << where().toStdString() << ": the grid has no such row";
    QTableView* v = g->view();
    ASSERT_FALSE(v->isColumnHidden(c)) << where().toStdString() << ": the column is hidden";
    const QModelIndex at = v->model()->index(row, c);
    // Scrolled into view first, because visualRect depends on the scroll position and a cell out
    // of sight cannot be hit.
    v->scrollTo(at);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
    QApplication::processEvents();
}

// Types into a cell as a user does: click, open the editor, replace the value, commit with Return.
// What the program derives from the value, such as 单位 and 单价 from a typed model, can be read after
// this returns.
void Desktop::typeCell(framework::DBGrid* g, int row, const QString& field, const QString& text)
{
    clickCell(g, row, field);
    step(QStringLiteral("type %1 into %2 of row %3").arg(text, field).arg(row + 1));
    // Empty text is refused: with nothing typed the old value would stay in the editor and be
    // committed again.
    ASSERT_FALSE(text.isEmpty());
    QTableView* v = g->view();
    v->setFocus();
    QTest::keyClick(v, Qt::Key_F2);   // the editor, holding the cell's value selected
    QApplication::processEvents();
    QWidget* ed = nullptr;
    // An editor opened in a cell is a child of the view's viewport, so its grandparent is the item
    // view. This test keeps other inputs inside the grid from being taken for the cell's editor.
    for (QWidget* w : g->findChildren<QWidget*>())
        if (w->isVisible() && (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QDateTimeEdit*>(w))
            && w->parentWidget() && qobject_cast<QAbstractItemView*>(w->parentWidget()->parentWidget()))
            ed = w;
    if (!ed) {
        // Not every grid takes F2 while its row is new: a double click opens it.
        const QModelIndex at = v->model()->index(row, columnOf(g, field));
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
        QApplication::processEvents();
        // The second search drops the grandparent test and accepts a visible input anywhere in the
        // grid.
        for (QWidget* w : g->findChildren<QWidget*>())
            if (w->isVisible() && (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QDateTimeEdit*>(w)))
                ed = w;
    }
    if (!ed) {
        // Names the visible widgets in the failure, which shows whether another kind of editor
        // opened or none.
        QStringList seen;
        for (QWidget* w : g->findChildren<QWidget*>())
            if (w->isVisible())
                seen << QString::fromLatin1(w->metaObject()->className());
        ADD_FAILURE() << where().toStdString() << ": the cell opens no editor; visible: " << seen.join(QLatin1Char(',')).toStdString()
                      << " read-only " << g->isReadOnly();
        return;
    }
    // For an editable drop-down the keys belong to its line edit; one without a line edit takes
    // them itself.
    if (auto* combo = qobject_cast<QComboBox*>(ed); combo && combo->lineEdit())
        ed = combo->lineEdit();
    QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
    typeText(ed, text);
    // Return commits the value and closes the editor; the events processed next let the grid react
    // before the caller looks.
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
}

// Presses the button drawn inside a cell. The cell is clicked first to make it current, and the
// second click lands 3 pixels inside its right edge: for a cell ending at x 179, at 176. The
// column must be one that has such a button.
void Desktop::pressCell(framework::DBGrid* g, int row, const QString& field)
{
    clickCell(g, row, field);
    step(QStringLiteral("press the button of %1 in row %2").arg(field).arg(row + 1));
    QTableView* v = g->view();
    const QModelIndex at = v->model()->index(row, columnOf(g, field));
    const QRect r = v->visualRect(at);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 3, r.center().y()));
    QApplication::processEvents();   // the button runs after the click
}

// Returns what the cell displays, not what is stored, so formatted dates and numbers can be
// checked. A missing grid, column or row gives an empty string too, so an empty result does not
// prove that the cell exists.
QString Desktop::cell(framework::DBGrid* g, int row, const QString& field) const
{
    const int c = g ? columnOf(g, field) : -1;
    if (c < 0 || row >= g->model()->rowCount())
        return {};
    return g->model()->index(row, c).data(Qt::DisplayRole).toString();
}

// Adds a line and fills it from the product picker. The row is the index the new line will have,
// counted from 0.
framework::DBGrid* Desktop::addPickedLine(int row, const QString& product)
{
    click(QStringLiteral("增行"));
    framework::DBGrid* g = lines();
    // Queued before the cell's button is pressed, as the picker opens within that step. The
    // product is captured by value because the lambda runs later.
    expectDialog(QStringLiteral("产品资料"),
                 [product](QDialog& p) { pickRow(p, QStringLiteral("ProductNO"), product); });
    pressCell(g, row, QStringLiteral("ProductNO"));
    return g;
}

// Adds a line and types the cells in the order given, which matters where one field fills others.
// The new line is taken to be the last: with three rows after 新增 it is row 2.
void Desktop::addRow(const QList<QPair<QString, QString>>& cells)
{
    click(QStringLiteral("新增"));
    framework::DBGrid* g = lines();
    const int row = g->model()->rowCount() - 1;
    for (const auto& [field, text] : cells)
        typeCell(g, row, field, text);
}

// ---- boxes ---------------------------------------------------------------------------

void Desktop::expect(const QString& text, const QString& button)
{
    // Queues the answer to a message box; a part of its text is enough. The current step is stored
    // with it, so a message that never comes can be traced to where it was expected.
    m_answers.append({ text, button, false, {}, m_step });
}

void Desktop::expectDialog(const QString& title, std::function<void(QDialog&)> answer)
{
    // Queues the answer to a dialog, recognised by a part of its title or by its object name. The
    // function runs when the dialog shows, so what it captures by reference must still exist then.
    m_answers.append({ title, {}, true, std::move(answer), m_step });
}

// Reports the answers still queued, together with the texts of the boxes that did come. The queue
// is emptied afterwards, so the destructor does not report them a second time.
void Desktop::expectNothingPending()
{
    for (const Answer& a : m_answers)
        ADD_FAILURE() << "expected " << (a.dialog ? "the dialog " : "the message ") << a.text.toStdString()
                      << " from step \"" << a.step.toStdString() << "\"; it never came (shown: "
                      << m_shown.join(QLatin1Char('|')).toStdString() << ')';
    m_answers.clear();
}

// Presses a button of a box, by standard button for a message box and otherwise by its visible
// caption.
void Desktop::pressButton(QDialog& box, const QString& caption)
{
    QAbstractButton* button = nullptr;
    if (auto* mb = qobject_cast<QMessageBox*>(&box)) {
        if (QMessageBox::StandardButton sb = standardOf(caption); sb != QMessageBox::NoButton)
            button = mb->button(sb);
    }
    if (!button) {
        for (QAbstractButton* b : box.findChildren<QAbstractButton*>())
            if (b->isVisible() && plain(b->text()) == caption)
                button = b;
    }
    if (!button) {
        ADD_FAILURE() << "the box has no button " << caption.toStdString();
        // Rejected so that the box's event loop ends; left open, it would hold up the step that
        // raised it for good.
        box.reject();
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

// Answers a dialog with the first queued entry. Entries must therefore be queued in the order
// their dialogs appear, as a later one is not searched for.
void Desktop::onDialog(QDialog* d)
{
    auto* box = qobject_cast<QMessageBox*>(d);
    const QString text = box ? box->text() : d->windowTitle();
    m_shown << text;
    if (m_checkTexts) {
        const QString foreign = foreignTexts(*d);
        EXPECT_TRUE(foreign.isEmpty()) << where().toStdString() << ": \"" << text.toStdString() << "\" shows " << foreign.toStdString();
    }
    // The kind must agree too: an entry from expect fits just a message box, one from expectDialog
    // just another dialog. Message boxes are compared by message, dialogs by title; the object
    // name serves for either, as ChooseDlg does for the audit dialog.
    const bool match = !m_answers.isEmpty() && m_answers.first().dialog == !box
                       && (text.contains(m_answers.first().text) || d->objectName() == m_answers.first().text);
    if (!match) {
        ADD_FAILURE() << where().toStdString() << ": unexpected " << (box ? "message \"" : "dialog \"")
                      << text.toStdString() << '"'
                      << (m_answers.isEmpty() ? std::string()
                                              : ", expected \"" + m_answers.first().text.toStdString() + '"');
        // An unexpected dialog is rejected so the run goes on. The queued entry stays in place, as
        // its own dialog may still come.
        d->reject();
        return;
    }
    // Taken off the queue before it is used, because an answer may raise a further dialog:
    // exporting from the preview opens the file dialog, which must find its own entry first.
    const Answer a = m_answers.takeFirst();
    if (box) {
        pressButton(*d, a.button);
        return;
    }
    // The answer normally closes the dialog and may delete it, so it is looked at through a
    // QPointer afterwards.
    QPointer<QDialog> p(d);
    a.answer(*d);
    QApplication::processEvents();
    // An answer has to close its dialog. One still showing is a failure and is rejected, so the
    // blocked step can return.
    if (p && p->isVisible()) {
        ADD_FAILURE() << where().toStdString() << ": the dialog \"" << text.toStdString() << "\" was left open";
        p->reject();
    }
}

// Ticks the whole list of a picker and confirms it with BitBtn1. A check box already ticked is
// left alone, since a click would clear it.
void Desktop::pickAll(QDialog& picker)
{
    auto* all = picker.findChild<QCheckBox*>(QStringLiteral("CheckBoxAll"));
    ASSERT_TRUE(all && all->isVisible()) << "the picker " << picker.windowTitle().toStdString() << " ticks no rows";
    if (!all->isChecked())
        QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(6, all->height() / 2));
    QApplication::processEvents();
    if (auto* ok = picker.findChild<QPushButton*>(QStringLiteral("BitBtn1")))
        QTest::mouseClick(ok, Qt::LeftButton);
    QApplication::processEvents();
}

// Presses 确定, matched exactly and without the mouse, so the button's place on the screen does not
// matter. Without such a button the dialog is rejected after the failure, to end its event loop.
void Desktop::pressOk(QDialog& dlg)
{
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("确定")) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no 确定 in " << dlg.windowTitle().toStdString();
    dlg.reject();
}

void Desktop::clickNode(const QString& text)
{
    step(QStringLiteral("click the node %1").arg(text));
    auto* tree = m_window ? m_window->widget()->findChild<QTreeWidget*>() : nullptr;
    ASSERT_NE(tree, nullptr) << where().toStdString() << ": the window has no tree";
    // A node reads "name", "[code] name" or "[code]name".
    QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    // Second try for nodes that carry a code: from "[01] 女鞋" the part after the first bracket is
    // taken and trimmed, giving 女鞋. A node without a bracket yields an empty text here.
    if (found.isEmpty())
        for (QTreeWidgetItem* i : tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
            if (i->text(0).section(QLatin1Char(']'), 1).trimmed() == text)
                found << i;
    ASSERT_FALSE(found.isEmpty()) << where().toStdString() << ": no such node";
    // Scrolled to first, so that visualItemRect gives a place inside the viewport. With several
    // matches the first is clicked.
    tree->scrollToItem(found.first());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
    QApplication::processEvents();
}

// Joins the labels of the window's status bars with a bar sign; empty if no window is open.
QString Desktop::status() const
{
    QStringList out;
    if (m_window)
        for (QStatusBar* bar : m_window->widget()->findChildren<QStatusBar*>())
            for (QLabel* l : bar->findChildren<QLabel*>())
                out << l->text();
    return out.join(QLatin1Char('|'));
}

void Desktop::screenshot(const QString& name)
{
    // The directory comes from the environment, or is screenshots under the working directory. The
    // database name in the file name keeps runs against different databases from overwriting each
    // other's pictures.
    QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(m_main->grab().save(dir + QLatin1Char('/') + name + QLatin1Char('-') + qEnvironmentVariable("ERP_TEST_DB")
                                    + QStringLiteral(".png")));
}

// Chooses one row of a picker by a field's displayed text and confirms. An empty text means the
// first row, whatever it holds.
void Desktop::pickRow(QDialog& picker, const QString& field, const QString& text)
{
    auto* g = picker.findChild<framework::DBGrid*>();
    ASSERT_NE(g, nullptr) << "the picker has no grid";
    // Row 0 set here makes the search loop below end at once; -1 lets it run, and still stands if
    // nothing matches.
    int row = text.isEmpty() && g->model()->rowCount() > 0 ? 0 : -1;
    const int c = columnOf(g, field);
    for (int r = 0; r < g->model()->rowCount() && row < 0 && c >= 0; ++r)
        if (g->model()->index(r, c).data(Qt::DisplayRole).toString() == text)
            row = r;
    if (row < 0) {
        ADD_FAILURE() << "the picker " << picker.windowTitle().toStdString() << " offers no row with " << field.toStdString()
                      << " " << text.toStdString() << " among " << g->model()->rowCount() << " rows";
        picker.reject();
        return;
    }
    QTableView* v = g->view();
    // A hidden column has no place to click, so the row is then hit in the leftmost column;
    // clicking any cell makes its row current.
    const int shown = c >= 0 && !v->isColumnHidden(c) ? c : v->horizontalHeader()->logicalIndex(0);
    const QModelIndex at = v->model()->index(row, shown);
    v->scrollTo(at);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
    QApplication::processEvents();
    // A picker without BitBtn1 is accepted directly, so that it closes either way.
    if (auto* ok = picker.findChild<QPushButton*>(QStringLiteral("BitBtn1")))
        QTest::mouseClick(ok, Qt::LeftButton);
    else
        picker.accept();
    QApplication::processEvents();
}

// Ticks several rows of a picker, found by a field's displayed text, and confirms them together. A
// text with no matching row rejects the picker at once, so nothing is taken over in part.
void Desktop::tickRows(QDialog& picker, const QString& field, const QStringList& texts)
{
    const std::string title = picker.windowTitle().toStdString();
    auto* g = picker.findChild<framework::DBGrid*>();
    ASSERT_NE(g, nullptr) << "the picker " << title << " has no grid";
    // Some pickers open empty and fill on demand, so the query button is pressed before rows are
    // looked for.
    if (g->model()->rowCount() == 0) {
        auto* find = picker.findChild<QPushButton*>(QStringLiteral("BitBtn3"));
        ASSERT_NE(find, nullptr) << "the picker " << title << " has no 查询";
        QTest::mouseClick(find, Qt::LeftButton);
        QApplication::processEvents();
    }
    const int c = columnOf(g, field);
    ASSERT_GE(c, 0) << "the picker " << title << " has no column " << field.toStdString();
    // The tick is a column of the grid's data, which lets the result be checked below and not
    // merely assumed.
    const int tick = columnOf(g, QStringLiteral("IsGet"));
    ASSERT_GE(tick, 0) << "the picker " << title << " ticks no rows";
    QTableView* v = g->view();
    for (const QString& text : texts) {
        int row = -1;
        for (int r = 0; r < g->model()->rowCount() && row < 0; ++r)
            if (g->model()->index(r, c).data(Qt::DisplayRole).toString() == text)
                row = r;
        if (row < 0) {
            ADD_FAILURE() << "the picker " << title << " offers no row with " << field.toStdString() << " "
                          << text.toStdString() << " among " << g->model()->rowCount() << " rows";
            picker.reject();
            return;
        }
        const int shown = !v->isColumnHidden(c) ? c : v->horizontalHeader()->logicalIndex(0);
        const QModelIndex at = v->model()->index(row, shown);
        v->scrollTo(at);
        // The single click makes the row current and the double click is meant to tick it; the
        // value is read back afterwards, non-zero standing for ticked.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
        QApplication::processEvents();
        EXPECT_NE(g->model()->index(row, tick).data(Qt::EditRole).toInt(), 0)
            << "the picker " << title << " did not tick the row " << text.toStdString();
    }
    auto* ok = picker.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    ASSERT_NE(ok, nullptr) << "the picker " << title << " has no OK";
    QTest::mouseClick(ok, Qt::LeftButton);
    QApplication::processEvents();
}

// Types a path into a file dialog and accepts it. The children are found by the object names of
// Qt's own file dialog, so it must not be the platform's native one, which has no such widgets.
void Desktop::saveFileAs(QDialog& fileDialog, const QString& file)
{
    auto* d = qobject_cast<QFileDialog*>(&fileDialog);
    ASSERT_NE(d, nullptr) << fileDialog.windowTitle().toStdString() << " is no file dialog";
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr) << "the file dialog has no file name";
    // With the focus in the name, as the user's typing has it: the dialog
    // follows the typed path in its list only while the name has the focus.
    d->activateWindow();
    QApplication::processEvents();
    QTest::mouseClick(name, Qt::LeftButton);
    name->setFocus();
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    // The proposed name is removed first, so that the path typed next stands alone.
    QTest::keyClick(name, Qt::Key_Delete);
    typeText(name, file);
    QApplication::processEvents();
    auto* buttons = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // Found by its role in the button box, which does not depend on the language or on whether the
    // dialog opens or saves.
    QPushButton* accept = nullptr;
    if (buttons)
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                accept = qobject_cast<QPushButton*>(b);
    ASSERT_NE(accept, nullptr) << "the file dialog has no accept button";
    // The message shows what the name field really holds, which tells a mistyped path from one the
    // dialog refuses.
    ASSERT_TRUE(accept->isEnabled()) << "the file dialog takes no " << file.toStdString() << " (it holds "
                                     << name->text().toStdString() << ")";
    QTest::mouseClick(accept, Qt::LeftButton);
    QApplication::processEvents();
}

// Pictures a single widget under the same naming scheme as screenshot. Called from a dialog's
// answer, it catches the dialog while it is still open.
void Desktop::screenshotOf(QWidget& w, const QString& name)
{
    QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('-') + qEnvironmentVariable("ERP_TEST_DB")
                              + QStringLiteral(".png")))
        << where().toStdString();
}

// ---- more steps ----------------------------------------------------------------------

void Desktop::typeKeys(QWidget* w, const QString& text)
{
    // Sends the keys alone: no selecting beforehand and no Tab after, unlike typeInto, so the
    // editor can be examined in the middle of typing.
    typeText(w, text);
}

// Fills an input the test already holds, for those that no caption leads to. It sets no step of
// its own, so failures quote the step before.
void Desktop::typeInto(QWidget* input, const QString& text)
{
    ASSERT_NE(input, nullptr) << where().toStdString() << ": no editor";
    ASSERT_TRUE(input->isEnabled()) << where().toStdString() << ": the editor is disabled";
    QTest::mouseClick(input, Qt::LeftButton);
    input->setFocus();
    if (auto* date = qobject_cast<QDateTimeEdit*>(input)) {
        // "2026-12-01": each part typed into its section, as a user moves
        // from year to month to day.
        const QStringList parts = text.split(QLatin1Char('-'));
        const QDateTimeEdit::Section sections[] = { QDateTimeEdit::YearSection, QDateTimeEdit::MonthSection, QDateTimeEdit::DaySection };
        // The sections are filled in the order year, month, day, so the text must be written that
        // way; parts after the third are ignored. Selecting a section first lets the typed digits
        // replace its value.
        for (int i = 0; i < parts.size() && i < 3; ++i) {
            date->setSelectedSection(sections[i]);
            QString part = parts.at(i);
            // Leading zeros are dropped, so "2026-05-01" is typed as 2026, 5 and 1. The size check
            // keeps a lone 0.
            while (part.size() > 1 && part.startsWith(QLatin1Char('0')))
                part.remove(0, 1);
            QTest::keyClicks(date, part);
        }
        QTest::keyClick(input, Qt::Key_Tab);
        QApplication::processEvents();
        return;
    }
    replaceText(input, text);
}

void Desktop::contextMenu(QWidget* w, const QPoint& pos, const QString& caption)
{
    step(QStringLiteral("right-click and choose %1").arg(caption));
    ASSERT_NE(w, nullptr) << where().toStdString();
    // The menu may be shown and left (popup) or run in its own loop (exec):
    // the entry is chosen once it shows, either way.
    bool chosen = false;
    QString failure;
    // Started before the event is sent, because a menu run with exec holds sendEvent until it
    // closes, and the timer then fires in the menu's own loop. For a menu shown with popup it
    // fires in the processEvents below. Either way the locals captured by reference are still
    // alive.
    QTimer::singleShot(0, w, [&] {
        // Records that the timer ran; whether a menu was there and offered the entry is told by
        // the failure text.
        chosen = true;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            failure = QStringLiteral("no menu");
            return;
        }
        QAction* found = nullptr;
        QStringList offered;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            // Collects what the menu offers for the failure message, disabled entries marked, as
            // in "删除(off)".
            offered << plain(a->text()) + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
            if (plain(a->text()) == caption || a->text() == caption)
                found = a;
        }
        if (!found || !found->isEnabled()) {
            failure = QStringLiteral("the menu offers ") + offered.join(QLatin1Char('|'));
            // Closed so that a menu in its own loop gives control back to the sendEvent waiting on
            // it.
            menu->close();
            return;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(found).center());
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
    EXPECT_TRUE(chosen) << where().toStdString() << ": no menu came";
    EXPECT_TRUE(failure.isEmpty()) << where().toStdString() << ": " << failure.toStdString();
    QApplication::processEvents();
}

// Opens the print preview, lets the caller look at it and closes it. The caller's function may
// queue and answer further dialogs, as the PDF export does, but must leave the preview itself open
// for the closing here.
void Desktop::printPreview(const std::function<void(QDialog&)>& look)
{
    step(QStringLiteral("print preview"));
    QAction* toggle = action(QStringLiteral("bbIsPrintPreview"));
    ASSERT_NE(toggle, nullptr) << where().toStdString() << ": no 开启预览";
    // A preview already switched on is left so, since a click would turn it off.
    if (toggle->isCheckable() && !toggle->isChecked())
        click(QStringLiteral("bbIsPrintPreview"));
    // Named again because the click on the toggle set a step of its own, and the queued answer
    // copies the current one.
    step(QStringLiteral("print preview"));
    bool came = false;
    expectDialog(QStringLiteral("打印预览"), [&came, look](QDialog& preview) {
        came = true;
        if (look)
            look(preview);
        pressButton(preview, QStringLiteral("关闭"));
    });
    click(QStringLiteral("bbPrints"));
    // Catches a print command that ran without showing the preview.
    EXPECT_TRUE(came) << where().toStdString() << ": no preview";
}

// Prints a bill into a PDF by way of the preview's export button and checks that the file holds
// something. The preview toggle is not touched here, unlike in printPreview.
void Desktop::exportBillPdf(const QString& file, const std::function<void(QDialog&)>& look)
{
    // An older file is removed first, or the size check at the end could pass on what an earlier
    // run wrote.
    QFile::remove(file);
    // Queued ahead of the file dialog, which appears while this answer is still running. The click
    // on the export button returns after the file dialog is done, and the preview is closed next.
    expectDialog(QStringLiteral("打印预览"), [&](QDialog& preview) {
        if (look)
            look(preview);
        for (QPushButton* b : preview.findChildren<QPushButton*>())
            if (b->text().startsWith(QStringLiteral("导出PDF")))
                QTest::mouseClick(b, Qt::LeftButton);
        for (QPushButton* b : preview.findChildren<QPushButton*>())
            if (b->text().startsWith(QStringLiteral("关闭")))
                QTest::mouseClick(b, Qt::LeftButton);
    });
    expectDialog(QStringLiteral("导出PDF"), [&](QDialog& files) { saveFileAs(files, file); });
    click(QStringLiteral("bbPrint"));
    expectNothingPending();
    // A file that does not exist has size 0 as well, so this covers both a missing and an empty
    // one.
    EXPECT_GT(QFileInfo(file).size(), 0) << where().toStdString() << ": no PDF written";
}

// Lists the texts the two fixture checks object to, column titles marked as such; onDialog takes
// an empty result as a pass.
QString Desktop::foreignTexts(QWidget& w)
{
    QStringList out = testsupport::englishTexts(w);
    for (const QString& t : testsupport::rawTitles(w))
        out << QStringLiteral("column ") + t;
    return out.join(QLatin1Char('|'));
}

} // namespace qtwalk

namespace qtwalk {

// Runs a query and writes its rows as text, fields split by slashes and rows by bars: Qty and
// Price of two lines read "5/135|1/20". The column order is read from the statement, because a
// QVariantMap sorts its keys by name and has lost it.
QString Desktop::storedRows(const QString& sql)
{
    // This takes the text between "SELECT " and " FROM" and splits it at comma and blank, so the
    // statement must be written in just that form, with plain column names.
    QStringList columns = sql.section(QStringLiteral("SELECT "), 1).section(QStringLiteral(" FROM"), 0, 0).split(QStringLiteral(", "));
    // A table prefix is dropped, so s.Qty is looked up as Qty.
    for (QString& c : columns)
        c = c.section(QLatin1Char('.'), -1);
    QStringList rows;
    for (const QVariantMap& r : db().conn().rows(sql)) {
        QStringList cols;
        // Compared without regard to case, as databases differ in how they return column names. A
        // name that matches no key adds nothing, which makes the row one field shorter.
        for (const QString& c : columns)
            for (auto it = r.cbegin(); it != r.cend(); ++it)
                if (it.key().compare(c, Qt::CaseInsensitive) == 0)
                    cols << it.value().toString().trimmed();
        rows << cols.join(QLatin1Char('/'));
    }
    return rows.join(QLatin1Char('|'));
}

} // namespace qtwalk
