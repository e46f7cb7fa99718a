#pragma once
// TfrmBase3: the bill base for documents whose lines carry sub-lines (for
// instance the material consumed by each received line). It is TfrmBase2 with
// a two-page tab control - page 0 the lines, page 1 the sub-lines of the
// whole bill - and a third dataset ADODetail on dm.form.SubItemTable whose
// rows carry ListNO and DetailNO (the line they belong to); the derived form
// fills both. Sub-lines are saved and deleted in the same transaction as the
// lines and the header.
//
// A derived window also sets ADODetail SQL "SELECT *" / "FROM <sub-lines>",
// dm.form.SubItemTable in FormActivate and page1Caption.

#include "framework/Base2.h"

namespace framework {

class TfrmBase3 : public TfrmBase2 {
    Q_OBJECT
public:
    TfrmBase3(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);
    ~TfrmBase3() override;

    db::Dataset ADODetail;
    QStringList SubItemSQLHead;        // first two lines of ADODetail's SQL, kept at the first show
    QString page1Caption;              // TabSheet2, e.g. "耗用原料明细"
    QList<ColumnFooter> subLineFooters;
    QList<CellButton> subLineButtons;

    int currentPage() const { return m_page; }
    bool subLineGridReadOnly() const { return lineGridReadOnly(); }
    // 查找记录 shows the filter rows of both grids while it is pressed.
    bool filterRowsShown() const { return toolState(QStringLiteral("bbFind")).checked; }
    QList<ToolItem> toolItems() const override;

    // ---- handlers ---------------------------------------------------------------
    void FormShow() override;
    void FormActivate() override;
    void bbAddClick() override;
    void bbEditClick() override;
    void bbDelClick() override;
    // 保存 shows the lines first, as the save works on them.
    void bbSaveClick() override;
    QList<db::Dataset*> billLineSets() override;
    void bbPrintClick() override;
    void bbPrintSetupClick() override;
    void bbSaveAsClick() override;
    void bbFindClick() override;
    void bbAddListClick() override;
    // The tab change: page 0 prints and searches the lines under the caption,
    // page 1 the sub-lines under caption + "(" + page1Caption + ")", moved to
    // the first sub-line of the current line.
    virtual void RzPageControl1Change(int page);
    virtual void DBGrid1DblClick();
    // Whether a sub-line row belongs to the current line (drawn highlighted).
    bool isSubLineOfCurrentLine(int row) const;
    void LoadBillDetail() override;

protected:
    void writeBill() override;
    void discardLines() override;
    void deleteBillRows(const QString& listNO) override;

private:
    QString subItemTableName() const;
    int m_page = 0;
};

} // namespace framework
