#pragma once
// The queries over the workshop chain:
//   TfrmMakeWsItem (车间计划明细, 816) and TfrmMakeWsInItem (车间完工明细, 817):
//     lines of workshop plans or completion receipts of the user's sections;
//     a double-click opens that bill alone.
//   TfrmMakeWsTrack (车间进度管控表, 825): production lines with each
//     section's on-line and completion dates and each workshop's completed
//     quantity, in columns made per run under two-level titles.
//   TfrmMakeWsYS (投产尾数追踪表, 824): per section, what each production line
//     still owes there.
// A user without workshop rights has no section and sees nothing.

#include "production/MakeQueries.h"

namespace production {

class TfrmWorkshopQuery : public TfrmProductionQuery {
    Q_OBJECT
public:
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* StateBox = "cbState";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* MakeBillFilter = "edMakeBillNO";
    static constexpr const char* OrderNOFilter = "edOrderNO";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* AreaFilter = "edArea";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* SpecFilter = "edSpec";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* MakeNOFilter = "edMakeNO";
    static constexpr const char* SectionBox = "cbSection";

    enum class Kind { PlanLines, CompletionLines, Progress, Remaining };
    Kind kind() const { return m_kind; }

    QString BuildQuery() override;
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;
    void DBGrid1DblClick() override;

protected:
    TfrmWorkshopQuery(core::TDM& dm, Kind kind, QObject* parent);

private:
    QString stateFilter(const QString& alias);
    QString textFilters();
    QString sectionFilter();
    QString lineQuery();
    QString progressQuery();
    QString remainingQuery();
    QString sectionRemaining(int section, const QString& name, const QDate& from, const QDate& to);
    Kind m_kind;
    // The progress table's workshops: section, code, field name, label.
    struct Shop {
        int section;
        QString no;
        QString field;
        QString sectionName;
        QString name;
    };
    QList<Shop> m_shops;
};

class TfrmMakeWsItem : public TfrmWorkshopQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 816;
    explicit TfrmMakeWsItem(core::TDM& dm, QObject* parent = nullptr) : TfrmWorkshopQuery(dm, Kind::PlanLines, parent) {}
};

class TfrmMakeWsInItem : public TfrmWorkshopQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 817;
    explicit TfrmMakeWsInItem(core::TDM& dm, QObject* parent = nullptr) : TfrmWorkshopQuery(dm, Kind::CompletionLines, parent) {}
};

class TfrmMakeWsTrack : public TfrmWorkshopQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 825;
    explicit TfrmMakeWsTrack(core::TDM& dm, QObject* parent = nullptr) : TfrmWorkshopQuery(dm, Kind::Progress, parent) {}
};

class TfrmMakeWsYS : public TfrmWorkshopQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 824;
    explicit TfrmMakeWsYS(core::TDM& dm, QObject* parent = nullptr) : TfrmWorkshopQuery(dm, Kind::Remaining, parent) {}
};

} // namespace production
