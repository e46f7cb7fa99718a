#pragma once
// The Qt windows of the stock reports that the generic query view does not
// cover: the four pages of the movement reports and the settlement dialog.

#include "framework/ui/ListViews.h"
#include "materials/GoodsReports.h"
#include "materials/Settle.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace materials::ui {

// 物料出入库明细 / 汇总: the filter panel and toolbar of the query view over
// four pages (入库明细账, 出库明细账, 盘点盈亏账, 调拨明细账).
class MovementReportView : public framework::ToolFormView {
    Q_OBJECT
public:
    explicit MovementReportView(TfrmGoodsStockMX* form, QWidget* parent = nullptr);
    ~MovementReportView() override;
    TfrmGoodsStockMX& form() const { return *m_report; }
    QTabWidget* pages() const { return m_pages; }

protected:
    QWidget* createGridArea() override;
    void callFormCreate() override { m_report->FormCreate(); }
    void callFormShow() override;
    void callFormActivate() override { m_report->FormActivate(); }

private:
    // The shown page's grid (pages 1..3) takes its columns and footers.
    void takePageLayout();
    TfrmGoodsStockMX* m_report;
    QTabWidget* m_pages = nullptr;
    QList<framework::DBGrid*> m_grids;
};

// 数据结转, modal.
class SettleDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettleDialog(TfrmSettle& form, QWidget* parent = nullptr);
    TfrmSettle& form() const { return m_form; }
    QPushButton* runButton() const { return m_run; }
    QPushButton* exitButton() const { return m_exit; }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    TfrmSettle& m_form;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLabel* m_hint = nullptr;
    QLineEdit* m_goods = nullptr;
    QProgressBar* m_lineBar = nullptr;
    QProgressBar* m_docBar = nullptr;
    QLabel* m_lineLabel = nullptr;
    QLabel* m_docLabel = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_exit = nullptr;
    bool m_shown = false;
};

} // namespace materials::ui
