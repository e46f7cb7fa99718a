/*
 * Shows the product stock report on two tabs, the inherited grid and a second grid of deliveries
 * over AdoItem2. Changing tabs passes the filters to the report, runs the page there and then
 * gives the deliveries grid its layout.
 */
#include "production/ui/ProductStockView.h"

#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/GridLayout.h"

#include <QTabWidget>

namespace production::ui {

ProductStockMXView::ProductStockMXView(TfrmProductStockMX* form, QWidget* parent)
    : framework::ToolFormView(form, &form->AdoItem, parent), m_report(form)
{
    build();
    m_grid->setReadOnly(true);
    m_grid->setRowSelect(true);
}

ProductStockMXView::~ProductStockMXView()
{
    // The dataset belongs to the report, while the grid lives until the base destructor deletes
    // the child widgets; it lets go of the dataset first.
    if (m_deliveries)
        m_deliveries->setDataset(nullptr);
}

QWidget* ProductStockMXView::createGridArea()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    // The first tab added becomes current and emits currentChanged, so the handler is connected
    // only after both tabs exist.
    m_pages->addTab(m_grid, TfrmProductStockMX::PageCaptions[0]);
    m_deliveries = new framework::DBGrid(m_pages);
    m_deliveries->setObjectName(QStringLiteral("DBGrid2"));
    m_deliveries->setDataset(&m_report->AdoItem2);
    m_deliveries->setReadOnly(true);
    m_deliveries->setRowSelect(true);
    m_pages->addTab(m_deliveries, TfrmProductStockMX::PageCaptions[1]);
    // Each run of the deliveries page labels and hides its columns after the
    // rows came in: the grid takes its stored layout anew, with its footers.
    connect(m_report, &framework::ToolForm::statusChanged, this, [this] { takeDeliveriesLayout(); });
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        readFilters();
        m_grid->model()->guard([&] { m_report->RzPageControl1Change(page); });
        takeDeliveriesLayout();
        refreshTools();
    });
    return m_pages;
}

void ProductStockMXView::takeDeliveriesLayout()
{
    // The layout is built from the dataset, so it waits until the deliveries page is current and
    // open.
    if (m_report->pageIndex() != 1 || !m_report->AdoItem2.active())
        return;
    const QString ini = m_report->dm().UserConfigFile;
    const QString name = m_report->pageReportName(1);
    m_deliveries->applyLayout(framework::GridLayout::loadForDataset(ini, name, m_report->AdoItem2));
    m_deliveries->setLayoutStore(ini, name);
    m_deliveries->setFooters(m_report->gridFooters);
}

} // namespace production::ui
