/*
 * Puts one grid per form tab into a tab control and keeps the form and the pages in step in both
 * directions. A page change is passed to the form between reading and rewriting the filters, and a
 * tab change made by the form moves the page. Mouse events on the current grid become row ranges
 * for the form, whose footers are then shown on that grid alone.
 */
#include "finance/ui/ReconcileView.h"

#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>

namespace finance::ui {

// The form must have filled its tabs before the view is made, since first() needs a non-empty
// list.
ReconcileView::ReconcileView(TfrmReconcile* form, QWidget* parent)
    : framework::ToolFormView(form, form->tabs.first().rows, parent), m_form(form)
{
    build();
    connect(form, &framework::ToolForm::buttonsChanged, this, [this] { showFooters(); });
    connect(form, &framework::ToolForm::statusChanged, this, [this] { showFooters(); });
}

ReconcileView::~ReconcileView()
{
    // Starts at 1 because grid 0 is the base class's m_grid. The others are children of the tab
    // control and still exist here; they let go of their datasets first.
    for (int i = 1; i < m_grids.size(); ++i)
        m_grids.at(i)->setDataset(nullptr);
}

QWidget* ReconcileView::createGridArea()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    for (int i = 0; i < m_form->tabs.size(); ++i) {
        framework::DBGrid* grid = m_grid;
        if (i > 0) {
            grid = new framework::DBGrid(m_pages);
            grid->setObjectName(QStringLiteral("DBGrid%1").arg(i + 1));
            grid->setDataset(m_form->tabs.at(i).rows);
            grid->setColumnMenuEnabled(true);
            grid->setPrompter(&m_form->dm().prompt());
        }
        grid->setTitleSort(true);
        grid->view()->viewport()->installEventFilter(this);
        connect(grid->view(), &QTableView::doubleClicked, this, [this] {
            m_grid->model()->guard([&] { m_form->gridDoubleClicked(); });
        });
        m_grids << grid;
        m_pages->addTab(grid, m_form->tabs.at(i).caption);
    }
    // Connected after the loop because adding the first page already emits currentChanged. The
    // filters are read before the form switches, while they still belong to the old tab.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int tab) {
        readFilters();
        m_grid->model()->guard([&] { m_form->RzPageControl1Change(tab); });
        writeFilters();
        refreshTools();
        refreshStatus();
        showFooters();
    });
    // The form may change the tab itself (a double-click shows a line's records).
    connect(m_form, &TfrmReconcile::tabChanged, this, [this](int tab) {
        // The comparison ends the circle of page change, form change and page change again.
        if (m_pages->currentIndex() != tab)
            m_pages->setCurrentIndex(tab);
        refreshStatus();
    });
    return m_pages;
}

void ReconcileView::callFormShow()
{
    m_form->FormShow();
    showFooters();
}

void ReconcileView::showFooters()
{
    if (framework::DBGrid* g = m_grids.value(m_form->currentTab()))
        g->setFooters(m_form->gridFooters);
}

// Rows reach the form counted from 1: a press on index 2 and a release on index 5 give 3 and 6.
// Positions off the cells mark nothing, and the event still goes on to the base class.
bool ReconcileView::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
        framework::DBGrid* grid = m_grids.value(m_form->currentTab());
        if (grid && watched == grid->view()->viewport()) {
            const QModelIndex at = grid->view()->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
            if (at.isValid()) {
                if (e->type() == QEvent::MouseButtonPress)
                    m_form->DBGridMouseDown(at.row() + 1);
                else {
                    m_form->DBGridMouseUp(at.row() + 1);
                    m_form->rangeMarked(grid->model()->fieldName(at.column()));
                    refreshStatus();
                }
            }
        }
    }
    return framework::ToolFormView::eventFilter(watched, e);
}

} // namespace finance::ui
