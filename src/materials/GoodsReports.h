#pragma once
// The stock reports with tools and rights of their own (query windows on the
// query base, which supplies the grid, export and print path):
//
//   TfrmGoodsJXC "物料库存汇总表" (343): per depot and material the opening
//     balance, receipts, issues, transfers in and out, stock-taking
//     differences and closing balance of a period from the procedure JXC,
//     narrowed on the workstation by code, name, type and closing quantity.
//     Rights: 1 过滤记录, 2 查询, 3 另存为, 4 打印设置, 5 打印.
//   TfrmGoodsStockMX "物料出入库明细" (344) and TfrmGoodsStockHZ "物料出入库汇总"
//     (345): receipts, issues, stock-taking differences and transfers of a
//     period straight from the document tables, one page each (page 0..3),
//     as lines or grouped with the quantity-weighted price. Each page prints
//     its own rows under its report name ("物料入库明细" ... of the detail,
//     "物料入库汇总" ... of the summary).
//     Rights: 1 查询, 2 另存为, 3 打印设置, 4 打印.
// The empty depot entry covers the depots the user may see; filter texts
// match literally.

#include "framework/FBase1.h"

#include <array>

namespace materials {

class TfrmGoodsJXC : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    explicit TfrmGoodsJXC(core::TDM& dm, QObject* parent = nullptr);
    static inline const QString Caption = QStringLiteral("物料库存汇总表");

    QList<framework::ToolItem> toolItems() const override;
    void UpdateButtons(bool editing) override;
    void FormShow() override;
    void FormActivate() override;
    void RefreshQuery() override { RunReport(); }
    void bbFindClick() override;          // 过滤记录: the grid's filter row
    void bbFilterClick();                 // 查询
    void bbRefreshClick() override;
    void AdoItemAfterOpen() override;
    void RunReport();
    bool gridFilterRow() const { return toolState(QStringLiteral("bbFind")).checked; }

    // The filter record (DepotNO, StartDate, EndDate): the print master source.
    db::Dataset AdoMaster;

protected:
    std::function<void()> handlerOf(const QString& itemName) override;
};

class TfrmGoodsStockMX : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    // summary: the grouped twin "物料出入库汇总" (345).
    TfrmGoodsStockMX(core::TDM& dm, bool summary = false, QObject* parent = nullptr);
    static inline const QString Caption = QStringLiteral("物料出入库明细");
    static inline const QString SummaryCaption = QStringLiteral("物料出入库汇总");
    static const QStringList PageCaptions;
    static const QStringList PageReportNames;
    static const QStringList SummaryReportNames;
    // The report (and stored layout) name of a page: the detail's or the
    // summary's own, so that each prints under its own title.
    QString pageReportName(int index) const;

    // Page datasets: AdoItem is page 0; pages 1..3 follow.
    db::Dataset AdoItem2, AdoItem3, AdoItem4;
    db::Dataset& page(int index);
    int pageIndex() const { return m_page; }
    bool pageRun(int index) const { return m_ran[index]; }

    void FormShow() override;
    void FormActivate() override;
    void RefreshQuery() override { RunReport(); }
    void bbFindClick() override { RunReport(); }
    void bbRefreshClick() override { RunReport(); }
    // The page shown, under its own report name.
    void bbPrintClick() override;
    void RzPageControl1Change(int index);
    void RunReport();
    // Labels, hidden key columns and number formats of every opened page.
    void AdoItemAfterOpen() override;
    // The filter text F of the filters as they stand.
    QString BuildFilter() const;
    QString pageStatement(int index) const;
    bool statusLocked() const { return m_page == 2; }

Q_SIGNALS:
    // A page's rows were read (its columns labelled): its grid takes them.
    void pageOpened(int index);

protected:
    db::Dataset& printedDataset() override { return page(m_page); }
    db::Dataset& browsedDataset() override { return page(m_page); }

private:
    bool m_summary;
    int m_page = 0;
    std::array<bool, 4> m_ran { false, false, false, false };
    bool m_firstBuild = true;
};

} // namespace materials
