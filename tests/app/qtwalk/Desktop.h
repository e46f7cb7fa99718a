#pragma once
// The program as a user meets it: a new database, the real main window shown
// offscreen and logged in as the system user, the real message boxes and
// dialogs. A test opens a window from its menu item by caption and works it
// through its widgets only - clicks on its toolbar buttons, typing into its
// header editors and grid cells, choosing from its drop-downs and pickers -
// and says beforehand which message boxes and dialogs it expects and how it
// answers them. A box nobody expected fails the test with the step it came
// up in and is closed the way Esc closes it.
//
//   qtwalk::Desktop d;
//   d.open("销售管理(&S)", "销售订单管理");
//   d.click("新建");
//   d.choose("客户名称", "华南鞋业");
//   d.typeCell(d.lines(), 0, "ProductNO", "A100");
//   d.expect("保存成功", "OK");     // only when the window asks
//   d.click("保存");
//
// Every step names itself (step()); a failure message says in which step it
// came, so a test reads as the path the user takes.

#include "fixtures/ModuleDb.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDialog;
class QMdiSubWindow;
class QTableView;
class QWidget;

namespace core {
class QtPrompter;
class TfrmMain;
}
namespace framework {
class DBGrid;
}

namespace qtwalk {

class Desktop {
public:
    // sizes: the [Size] rows (SizeNO, Size) the new database starts with;
    // none by default, as a new installation has none.
    explicit Desktop(const QList<QPair<QString, QString>>& sizes = {});
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    testsupport::ModuleDb& db() { return *m_db; }
    core::TDM& dm() { return m_db->dm; }
    core::TfrmMain& main() { return *m_main; }

    // ---- a starting point ------------------------------------------------------------
    // The lists (产品类型 01 女鞋, 计量单位 01 双), the customer 华南鞋业 and its
    // products, model and price, filed P1, P2, ..., as the master-data
    // windows leave them.
    void seedSales(const QList<QPair<QString, int>>& products = { { QStringLiteral("A100"), 120 } });

    // ---- steps ---------------------------------------------------------------------
    // Names what the test does next; failures say "in step <what>".
    void step(const QString& what);
    QString where() const;

    // ---- windows -------------------------------------------------------------------
    // Clicks the menu item (captions as drawn: "销售管理(&S)", "销售订单管理")
    // and makes the MDI child it leaves active the current window; nullptr
    // (and a failure) when none opened.
    QMdiSubWindow* open(const QString& menu, const QString& item);
    QMdiSubWindow* window() const { return m_window; }
    void setWindow(QMdiSubWindow* w) { m_window = w; }
    // The headless form of the current window, as its class (nullptr when it is not one).
    template <class Form>
    Form* form() const
    {
        return m_window ? m_window->findChild<Form*>() : nullptr;
    }
    // Closes the current window with its close button; true when it went.
    bool close();
    // Clicks the current window's close box with the mouse: on its title
    // bar, or at the right of the main window's menu bar while it is
    // maximized; true when the window went.
    bool clickCloseBox();
    // Another top-level window takes the activation from the main window, as
    // when the window system reports none for the program's windows.
    void deactivate();

    // ---- toolbar -------------------------------------------------------------------
    // The tool action of the current window, by item name ("bbAddList") or caption ("新建").
    QAction* action(const QString& nameOrCaption) const;
    // Clicks it: its toolbar button with the mouse, or, for an entry of a
    // drop-down (打印 → 打印设置), the entry. Fails when it is missing or disabled.
    void click(const QString& nameOrCaption);
    bool enabled(const QString& nameOrCaption) const;

    // ---- header ------------------------------------------------------------------------
    // The editor of the current window whose label reads caption (with or
    // without its colon), or the check box of that text.
    QWidget* editor(const QString& caption) const;
    // Clicks into the editor, selects what it holds and types text, then Tab.
    void type(const QString& caption, const QString& text);
    // Opens the drop-down and picks the entry that reads text (or begins
    // with it, or a code-name entry whose name is text).
    void choose(const QString& caption, const QString& text);
    QStringList entries(const QString& caption) const;   // of the drop-down, as drawn
    void tick(const QString& caption, bool on);
    // Clicks the "..." button of the editor.
    void pressButton(const QString& caption);

    // ---- grids -------------------------------------------------------------------------
    // The bill's line grid (DBGrid1) or, for a list window, its grid.
    framework::DBGrid* lines() const;
    framework::DBGrid* grid(const QString& objectName) const;
    // Column titles of the grid as shown (hidden columns left out).
    static QStringList titles(framework::DBGrid* g);
    // The field of the grid's last column as shown (the right-most one a
    // line's Tab leaves); empty without shown columns.
    static QString lastShownField(framework::DBGrid* g);
    // The widths of the grid's shown columns, by field.
    static QMap<QString, int> widths(framework::DBGrid* g);
    // How the widths of the columns shown in both differ ("Qty 60→82, ..."),
    // empty when none moved.
    static QString widthChanges(const QMap<QString, int>& before, const QMap<QString, int>& after);
    // Clicks the cell, types text into it and presses Enter.
    void typeCell(framework::DBGrid* g, int row, const QString& field, const QString& text);
    // Clicks the button in the cell.
    void pressCell(framework::DBGrid* g, int row, const QString& field);
    void clickCell(framework::DBGrid* g, int row, const QString& field);
    QString cell(framework::DBGrid* g, int row, const QString& field) const;
    // The rows a query reads, each row's columns in the order the query
    // names them ("SELECT a, t.b FROM ...") joined by '/', rows by '|'.
    QString storedRows(const QString& sql);
    // 增行 on a bill, then the 产品资料 picker of the new line's model cell
    // (row) takes product; the line grid.
    framework::DBGrid* addPickedLine(int row, const QString& product);
    // 新增 on a list of one row a line, then the new row's cells typed as
    // field, text pairs.
    void addRow(const QList<QPair<QString, QString>>& cells);

    // ---- message boxes and dialogs ------------------------------------------------------
    // The next box shown must contain text; it is answered with the button
    // captioned button ("是", "Yes", "OK", "确定"...; by standard role when
    // the box shows English).
    void expect(const QString& text, const QString& button = QStringLiteral("OK"));
    // The next dialog shown (not a message box) is handed to answer, which
    // works it through its widgets and closes it. title: a part of its
    // caption or its object name.
    void expectDialog(const QString& title, std::function<void(QDialog&)> answer);
    // In a picker: clicks the row whose column field reads text (the first
    // row when text is empty), then OK. A picker that ticks its rows takes
    // ticked rows only: tickRows.
    static void pickRow(QDialog& picker, const QString& field, const QString& text);
    // In a picker that ticks its rows: 全部勾取, then OK.
    static void pickAll(QDialog& picker);
    // Clicks the dialog's 确定; a failure, and the dialog rejected, when it has none.
    static void pressOk(QDialog& dlg);
    // Clicks the tree node of the current window that reads text.
    void clickNode(const QString& text);
    // The status bar texts of the current window, joined by "|".
    QString status() const;
    // Saves a picture of the main window as name.png into the screenshot
    // folder (ERP_SCREENSHOT_DIR, or screenshots/ of the folder the tests run in).
    void screenshot(const QString& name);
    // Every expected box came; what was not is reported and forgotten.
    void expectNothingPending();
    // Texts of the boxes shown so far (expected or not).
    QStringList shown() const { return m_shown; }

    // ---- pickers that tick their rows, and the file dialog --------------------------------
    // In a picker that ticks its rows: 查询 when it lists nothing yet, a
    // double click on each row whose column field reads one of texts (the
    // tick), then OK. Fails when a row is missing or takes no tick.
    static void tickRows(QDialog& picker, const QString& field, const QStringList& texts);
    // In the program's file dialog: types file (a full path) as the file
    // name and presses its accept button.
    static void saveFileAs(QDialog& fileDialog, const QString& file);
    // Saves a picture of w (a dialog over the main window: the print
    // preview) as the screenshot name, as screenshot() does the main window.
    void screenshotOf(QWidget& w, const QString& name);

    // ---- more steps --------------------------------------------------------------------
    // Types text into an editor that has no label of its own (the second
    // date of a span, a memo, the box of an input dialog), then Tab.
    void typeInto(QWidget* input, const QString& text);
    // Types text into w as keys, Chinese as an input method hands it over.
    static void typeKeys(QWidget* w, const QString& text);
    // Opens the context menu of w at pos (w's coordinates; the viewport of
    // a tree or grid) and clicks its entry that reads caption.
    void contextMenu(QWidget* w, const QPoint& pos, const QString& caption);
    // 打印 with 开启预览 on: the preview of the current window must come;
    // look (when given) reads it before it is closed with 关闭.
    void printPreview(const std::function<void(QDialog&)>& look = {});
    // 打印 of a bill window with the preview on: look sees the preview, then
    // 导出PDF writes file and the preview closes; the file must be written.
    void exportBillPdf(const QString& file, const std::function<void(QDialog&)>& look = {});
    // From now on every box and dialog is read before it is answered: no
    // text in English, no column titled by its field name.
    void checkTexts(bool on) { m_checkTexts = on; }
    // The English texts and raw column titles of a window or dialog, joined by "|".
    static QString foreignTexts(QWidget& w);

private:
    struct Answer {
        QString text;
        QString button;
        bool dialog = false;
        std::function<void(QDialog&)> answer;
        QString step;
    };
    class Watcher;
    void onDialog(QDialog* d);
    static void pressButton(QDialog& box, const QString& caption);

    std::unique_ptr<testsupport::ModuleDb> m_db;
    std::unique_ptr<core::QtPrompter> m_prompter;
    std::unique_ptr<core::TfrmMain> m_main;
    std::unique_ptr<Watcher> m_watcher;
    std::unique_ptr<QWidget> m_other;
    QPointer<QMdiSubWindow> m_window;
    QList<Answer> m_answers;
    QStringList m_shown;
    QString m_step;
    bool m_checkTexts = false;
};

} // namespace qtwalk
