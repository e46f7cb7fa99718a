#pragma once
// TfrmFBase1_Page: a query window with two pages over two queries of the
// same filters (first page AdoItem, second page AdoItem1). The derived window
// builds dm.form.PageSQL for the page shown before the base runs it; a page's
// query runs the first time the page is shown and on 查询 / 刷新 of that
// page. The second page prints under caption + "_" + its tab caption.

#include "framework/FBase1.h"

namespace framework {

class TfrmFBase1_Page : public TfrmFBase1 {
    Q_OBJECT
public:
    TfrmFBase1_Page(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);
    ~TfrmFBase1_Page() override;

    db::Dataset AdoItem1;
    QString TabSheet1Caption;
    QString TabSheet2Caption;
    // Footer row and layout of the second page's grid (DBGridEh1), as
    // gridFooters and gridLayout are the first page's: a window sets the
    // footers in AdoItem1AfterOpen, the layout follows every open of AdoItem1.
    QList<ColumnFooter> grid2Footers;
    GridLayout grid2Layout;
    int pageIndex() const { return m_page; }

    virtual void RefreshPage();
    void RefreshQuery() override { RefreshPage(); }

    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;
    // The user showed another page (0 first, 1 second).
    virtual void RzPageControl1Change(int page);
    virtual void AdoItem1AfterOpen() {}
    void bbPrintClick() override;
    virtual void DBGridEh1TitleClick(const QList<SortMark>& marks);

    // The report (and stored layout) name of a page.
    QString pageReportName(int page) const;

Q_SIGNALS:
    void grid2LayoutChanged();   // AdoItem1 opened: the view applies grid2Layout and grid2Footers

protected:
    db::Dataset& printedDataset() override { return m_page == 1 ? AdoItem1 : AdoItem; }

private:
    QString pageReportName() const { return pageReportName(m_page); }
    int m_page = 0;
};

} // namespace framework
