#pragma once
// The main window frame: the MDI area the windows open in, the caption, the
// start size and the exit question. Its menus are added by their own module.

#include <QMainWindow>

class QMdiArea;

namespace core {

class TDM;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(TDM& dm, QWidget* parent = nullptr);
    QMdiArea* mdiArea() const { return m_mdi; }
    // Normal state at 990 x 730, then maximised when asked; shows the window.
    void ShowAtStart(bool maximised);
    // The exit question; true when the user answers Yes.
    bool ConfirmExit();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    TDM& m_dm;
    QMdiArea* m_mdi;
};

} // namespace core
