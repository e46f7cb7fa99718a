#pragma once
// The view of a reconciliation window: toolbar, filter panel, one grid per
// tab in a tab control, status bar. Mouse presses and releases on a grid's
// rows mark the range the window's operations act on.

#include "finance/Reconcile.h"
#include "framework/ui/ListViews.h"

class QTabWidget;

namespace finance::ui {

class ReconcileView : public framework::ToolFormView {
    Q_OBJECT
public:
    explicit ReconcileView(TfrmReconcile* form, QWidget* parent = nullptr);
    ~ReconcileView() override;
    QTabWidget* pages() const { return m_pages; }
    framework::DBGrid* tabGrid(int tab) const { return m_grids.value(tab); }

protected:
    QWidget* createGridArea() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void callFormCreate() override {}
    void callFormShow() override;
    void callFormActivate() override { m_form->FormActivate(); }

private:
    void showFooters();
    TfrmReconcile* m_form;
    QTabWidget* m_pages = nullptr;
    QList<framework::DBGrid*> m_grids;
};

} // namespace finance::ui
