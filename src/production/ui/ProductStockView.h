#pragma once
// The Qt window of 产品出入库明细: the query view's toolbar and filters over
// two pages (入库明细账, 出库明细账), each with its own grid.

#include "framework/ui/ListViews.h"
#include "production/ProductStock.h"

namespace production::ui {

class ProductStockMXView : public framework::ToolFormView {
    Q_OBJECT
public:
    explicit ProductStockMXView(TfrmProductStockMX* form, QWidget* parent = nullptr);
    ~ProductStockMXView() override;
    TfrmProductStockMX& form() const { return *m_report; }
    QTabWidget* pages() const { return m_pages; }

protected:
    QWidget* createGridArea() override;
    void callFormCreate() override { m_report->FormCreate(); }
    void callFormShow() override { m_report->FormShow(); }
    void callFormActivate() override { m_report->FormActivate(); }

private:
    void takeDeliveriesLayout();
    TfrmProductStockMX* m_report;
    QTabWidget* m_pages = nullptr;
    framework::DBGrid* m_deliveries = nullptr;
};

} // namespace production::ui
