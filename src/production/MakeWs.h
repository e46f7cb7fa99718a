#pragma once
// The documents of the workshop chain, one bill implementation behind two
// windows:
//
//   TfrmMakeWs    车间生产计划  module 806, MakeWs_*    production lines dispatched
//                                                        to a workshop, with on-line date
//   TfrmMakeWsIn  车间完工入库  module 807, MakeWsIn_*  what a workshop finished
//
// Each line refers to one production line (MakeID) and is spread over the
// order lines it covers at save (MakeWs_Detail / MakeWsIn_Detail), as the
// production order is. The pickers offer what is still open for the
// workshop's section (WorkshopChain.h). Both number their bills "MR" +
// yymmdd + "-01" in their own series.

#include "framework/Base2.h"
#include "framework/GetBase1.h"

#include <functional>

namespace production {

class TfrmGetWorkshopLines;

struct WorkshopBillKind {
    int moduleNo = 0;
    QString caption;
    bool plan = true;                 // MakeWs_* (plan) or MakeWsIn_* (completion)
    QString picker;                   // class name of the picker
};

class TfrmMakeWsBill : public framework::TfrmBase2 {
    Q_OBJECT
public:
    TfrmMakeWsBill(core::TDM& dm, const WorkshopBillKind& kind, QObject* parent = nullptr);
    ~TfrmMakeWsBill() override;

    const WorkshopBillKind& kind() const { return m_kind; }
    QString masterTable() const;
    QString itemTable() const;
    QString detailTable() const;

    void open();
    bool mayOpen() { return true; }
    // Shows only the bill of this ListNO (a line query's double-click); set before open().
    QString OnlyListNO;
    // The report layouts of the receipt's own folder, one print menu item each.
    QStringList Templates;
    db::Dataset ADODetail;

    QList<framework::ToolItem> toolItems() const override;

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void DataSource1DataChange() override;
    void bbAddListClick() override;
    void Add_2Click() override;
    void lineCopied() override;
    void bbSaveClick() override;
    void bbAlldelClick() override;
    void bbRefreshClick() override;

    // Ctrl+O: production lines still open for the workshop's section.
    virtual void bbGetExecute();
    // Ctrl+G of the plan: the date of the first marked row down to the last.
    virtual void bbTheSameExecute();
    virtual void PrintTemplate(const QString& name);

    // The workshops offered in the header (WShopNO, WShopName), in section order.
    QList<QPair<QString, QString>> Workshops;
    QString CurrentColumn;
    int MarkFirst = 0;
    int MarkLast = 0;
    // Run on the picker before it is shown (tests).
    std::function<void(TfrmGetWorkshopLines&)> beforePick;

private:
    void buildHeader();
    void appendPicked(db::Dataset& picked);
    bool checkLines();
    bool renumberIfTaken();
    void allocate();
    void writeAllocation();
    QString takeOpenQuantities() override;

    WorkshopBillKind m_kind;
    QList<QPair<QString, QString>> m_sizeTypes;
    bool m_quiet = false;
};

class TfrmMakeWs : public TfrmMakeWsBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 806;
    explicit TfrmMakeWs(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmMakeWsIn : public TfrmMakeWsBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 807;
    explicit TfrmMakeWsIn(core::TDM& dm, QObject* parent = nullptr);
};

// The pickers of production lines (Make_Item of type "A" orders) still open
// for one workshop section: TfrmGetData8 for the plan, TfrmGetData12 for
// the completion receipt.
class TfrmGetWorkshopLines : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    TfrmGetWorkshopLines(core::TDM& dm, bool plan, QObject* parent = nullptr);

    static constexpr const char* DateBox = "cbDate";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* MakeNOFilter = "edMakeNO";

    // Production lines on unsaved lines of the calling bill (whole numbers only count).
    QString ExcludedKeys;
    // The section of the calling bill's workshop.
    int SectionNumber = 0;
    // The completion receipt's workshop receives against the production order (接指令).
    bool UseTop = false;

    bool plan() const { return m_plan; }
    QString BuildQuery();
    void bbFindExecute() override;
    void AdoGetDataAfterOpen();

private:
    bool m_plan;
    bool m_fieldsLoaded = false;
    QString m_userFields;
};

class TfrmGetData8 : public TfrmGetWorkshopLines {
    Q_OBJECT
public:
    explicit TfrmGetData8(core::TDM& dm, QObject* parent = nullptr) : TfrmGetWorkshopLines(dm, true, parent) {}
};

class TfrmGetData12 : public TfrmGetWorkshopLines {
    Q_OBJECT
public:
    explicit TfrmGetData12(core::TDM& dm, QObject* parent = nullptr) : TfrmGetWorkshopLines(dm, false, parent) {}
};

// Makes the two pickers known by class name (framework::CreatePicker).
void RegisterWorkshopPickers();

} // namespace production
