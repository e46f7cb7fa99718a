/*
 * Shows two stock forms as Qt windows and leaves the work to the forms. The movement report puts
 * the query view's own grid and three further grids on tabs; choosing a tab reads the filters,
 * lets the report run that page and, once its rows are in, gives the page's grid its layout. The
 * settlement dialog copies its inputs to the form before a run and redraws itself from the form's
 * state whenever that changes. A run happens inside the click handler, so the window stays alive
 * only through the event hook set in the constructor.
 */
#include "materials/ui/StockViews.h"

#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/GridLayout.h"

#include <QApplication>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace materials::ui {

// ---- movement reports ---------------------------------------------------------

MovementReportView::MovementReportView(TfrmGoodsStockMX* form, QWidget* parent)
    : framework::ToolFormView(form, &form->AdoItem, parent), m_report(form)
{
    // Called here and not left to the base constructor, because a virtual call made there would
    // not reach this class's createGridArea(), which also needs m_report to be set.
    build();
    m_grid->setReadOnly(true);
    m_grid->setRowSelect(true);
}

MovementReportView::~MovementReportView()
{
    // The extra grids are child widgets and are deleted only later, by the QWidget destructor.
    // Detaching them now means they no longer point at the report's datasets while the rest is
    // torn down.
    for (framework::DBGrid* g : m_grids)
        g->setDataset(nullptr);
}

QWidget* MovementReportView::createGridArea()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    m_pages->addTab(m_grid, TfrmGoodsStockMX::PageCaptions[0]);
    // Page 0 is the inherited m_grid, so m_grids starts at page 1: the grid of page 3 is
    // m_grids[2].
    for (int i = 1; i < 4; ++i) {
        auto* g = new framework::DBGrid(m_pages);
        g->setObjectName(QStringLiteral("DBGridEh%1").arg(i));
        g->setDataset(&m_report->page(i));
        g->setReadOnly(true);
        g->setRowSelect(true);
        m_grids << g;
        m_pages->addTab(g, TfrmGoodsStockMX::PageCaptions[i]);
    }
    // Each run of a page labels and hides its columns after the rows came
    // in: the page's grid takes its layout anew, with the footers.
    connect(m_report, &TfrmGoodsStockMX::pageOpened, this, [this] { takePageLayout(); });
    // Connected after the tabs are added, since adding the first tab to an empty QTabWidget
    // already emits currentChanged and would start a page run during construction.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        // The filters go to the form first, so that the page is run with what the panel shows now.
        readFilters();
        m_grid->model()->guard([&] { m_report->RzPageControl1Change(page); });
        // The stock-taking page counts audited documents only.
        if (auto* state = filterEditor(QStringLiteral("cbState"))) {
            // Pages count from 0, so 2 is the third tab. Leaving it enables the editor again.
            state->setEnabled(page != 2);
        }
        refreshTools();
    });
    return m_pages;
}

// Runs after each page run, not once at construction, as the columns depend on the rows just
// opened.
void MovementReportView::takePageLayout()
{
    const int page = m_report->pageIndex();
    db::Dataset& rows = m_report->page(page);
    if (page == 0 || !rows.active())
        return;   // the first page is DBGrid1, laid out by the query view
    framework::DBGrid* g = m_grids.value(page - 1);
    const QString ini = m_report->dm().UserConfigFile;
    const QString name = m_report->pageReportName(page);
    // Without a user configuration file the layout comes from the dataset alone; with one, the
    // layout stored under the page's report name is loaded.
    g->applyLayout(ini.isEmpty() ? framework::GridLayout::fromDataset(rows) : framework::GridLayout::loadForDataset(ini, name, rows));
    g->setLayoutStore(ini, name);
    g->setFooters(m_report->gridFooters);
}

void MovementReportView::callFormShow()
{
    m_report->FormShow();
}

// ---- settlement ---------------------------------------------------------------

SettleDialog::SettleDialog(TfrmSettle& form, QWidget* parent) : QDialog(parent), m_form(form)
{
    setWindowTitle(TfrmSettle::Caption);
    setObjectName(QStringLiteral("TfrmSettle"));
    auto* box = new QVBoxLayout(this);
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    m_from = new QDateEdit(this);
    m_from->setObjectName(QStringLiteral("edFrom"));
    m_from->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_from->setCalendarPopup(true);
    m_to = new QDateEdit(this);
    m_to->setObjectName(QStringLiteral("edTo"));
    m_to->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_to->setCalendarPopup(true);
    range->addWidget(m_from);
    range->addWidget(new QLabel(QStringLiteral("至"), this));
    range->addWidget(m_to);
    range->addStretch();
    m_hint = new QLabel(QStringLiteral("指定物料编号"), this);
    m_hint->setObjectName(QStringLiteral("Panel2"));
    m_hint->setFrameShape(QFrame::StyledPanel);
    // QLabel has no double-click signal, so the event filter has to catch it.
    m_hint->installEventFilter(this);
    range->addWidget(m_hint);
    box->addLayout(range);
    m_goods = new QLineEdit(this);
    m_goods->setObjectName(QStringLiteral("edGoodsNO"));
    m_goods->setPlaceholderText(QStringLiteral("物料编号，用逗号分隔，例如：31,23,45"));
    box->addWidget(m_goods);
    auto* bars = new QGridLayout;
    m_lineLabel = new QLabel(this);
    m_lineBar = new QProgressBar(this);
    m_docLabel = new QLabel(this);
    m_docBar = new QProgressBar(this);
    bars->addWidget(m_lineLabel, 0, 0);
    bars->addWidget(m_lineBar, 0, 1);
    bars->addWidget(m_docLabel, 1, 0);
    bars->addWidget(m_docBar, 1, 1);
    box->addLayout(bars);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_run = new QPushButton(QStringLiteral("运行"), this);
    m_run->setObjectName(QStringLiteral("bbRun"));
    m_run->setDefault(true);
    m_exit = new QPushButton(QStringLiteral("退出"), this);
    m_exit->setObjectName(QStringLiteral("bbExit"));
    buttons->addWidget(m_run);
    buttons->addWidget(m_exit);
    box->addLayout(buttons);

    // Lets the form handle pending events during a run. Without it the exit button and Esc could
    // not stop the run, nor would the progress bars be repainted.
    m_form.processEvents = [] { QApplication::processEvents(); };
    connect(&m_form, &TfrmSettle::changed, this, &SettleDialog::refresh);
    // Closes through accept(), which does not pass through the reject() override below.
    connect(&m_form, &TfrmSettle::closeRequested, this, &QDialog::accept);
    connect(m_run, &QPushButton::clicked, this, [this] {
        m_form.fromDate = m_from->date();
        m_form.toDate = m_to->date();
        m_form.goodsKeys = m_goods->text();
        // An exception must not leave a slot into Qt's event loop, so it is shown as a message,
        // and the refresh below follows in either case.
        try {
            m_form.bbRunClick();
        } catch (const std::exception& e) {
            m_form.dm().prompt().error(QString::fromUtf8(e.what()));
        }
        refresh();
    });
    // The button does not close the dialog itself: the form decides between stopping and asking to
    // be closed.
    connect(m_exit, &QPushButton::clicked, this, [this] { m_form.bbExitClick(); });
    resize(460, 200);
}

void SettleDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The form is initialised at the first show only, so showing the dialog again keeps the dates
    // entered. The form's show and activate steps come before its dates are read.
    if (!m_shown) {
        m_shown = true;
        m_form.FormShow();
        m_form.FormActivate();
        m_from->setDate(m_form.fromDate);
        m_to->setDate(m_form.toDate);
    }
    refresh();
}

void SettleDialog::reject()
{
    // Esc and the close box stop a run instead of closing under it.
    if (m_form.running()) {
        m_form.bbExitClick();
        return;
    }
    QDialog::reject();
}

bool SettleDialog::eventFilter(QObject* watched, QEvent* e)
{
    // The double-click is only observed: the event still goes on to the base class.
    if (watched == m_hint && e->type() == QEvent::MouseButtonDblClick)
        m_form.hintDoubleClick();
    return QDialog::eventFilter(watched, e);
}

void SettleDialog::refresh()
{
    m_goods->setVisible(m_form.goodsEditVisible);
    m_from->setEnabled(!m_form.running());
    m_to->setEnabled(!m_form.running());
    m_run->setEnabled(m_form.runEnabled());
    m_exit->setText(m_form.exitCaption());
    // A bar whose minimum and maximum are both 0 shows a busy animation, so a count of 0 gives a
    // maximum of 1 and an empty bar. The maximum is set before the value because QProgressBar
    // ignores values out of range: going from 1 to 50 lines with 10 done, setting 10 first would
    // be lost.
    m_lineBar->setMaximum(qMax(1, m_form.lineCount));
    m_lineBar->setValue(m_form.lineProgress);
    m_docBar->setMaximum(qMax(1, m_form.docCount));
    m_docBar->setValue(m_form.docProgress);
    m_lineLabel->setText(m_form.lineLabel);
    m_docLabel->setText(m_form.docLabel);
}

} // namespace materials::ui
