#pragma once
// TfrmBase2_Page: the bill base for documents that need a second page beside
// the lines (pictures or other per-bill data the derived form keeps itself).
// It is TfrmBase2 with the line grid on page 0 of a tab control, a spare
// dataset ADODetail, and queries of the derived form that follow the current
// bill: tagged 21 they are closed, tagged 22 reopened with
// "WHERE ListNO=" + the bill's quoted ListNO, whenever the bill changes.
// The save writes lines and header only; ADODetail and the tagged queries are
// the derived form's to write.

#include "framework/Base2.h"

namespace framework {

class TfrmBase2_Page : public TfrmBase2 {
    Q_OBJECT
public:
    static constexpr int CloseOnBillChange = 21;
    static constexpr int ReopenForBill = 22;

    TfrmBase2_Page(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);

    db::Dataset ADODetail;
    QString page1Caption;              // TabSheet2, set by the derived form

    // Registers a query of the derived form under tag 21 or 22 (other tags
    // are ignored). The query's SQL keeps "SELECT ..." / "FROM ..." as its
    // first two lines. Not owned.
    void addTaggedQuery(db::Dataset* query, int tag);

    int currentPage() const { return m_page; }
    virtual void setPage(int page);

    void bbAddClick() override;
    void bbEditClick() override;
    void bbSaveClick() override;
    void bbPrintClick() override;
    void bbPrintSetupClick() override;
    void LoadBillDetail() override;

private:
    QList<QPair<db::Dataset*, int>> m_tagged;
    int m_page = 0;
};

} // namespace framework
