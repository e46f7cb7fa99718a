#pragma once
// Labour prices (table MPrice): the price paid per piece for a product and
// process.
//
//   TfrmMPrice      工价表  module 604, audited list of prices per product, process
//                           and attributes; no two rows alike
//   TfrmMPrice_LaL  工价表  module 604, process prices per product type, chosen in a
//                           type tree (the output cards use them)
//   TfrmGetMPrice   工价表  the choice among several prices found for an output line
//
// LookupLabourPrice finds the price of an output line: none leaves it, one is
// taken at once, several are offered in TfrmGetMPrice.

#include "framework/Base1.h"
#include "framework/Base1_Check.h"
#include "framework/GetBase1.h"
#include "framework/SidePanels.h"

namespace production {

struct LabourPriceKey {
    QString productNO;
    QString type;
    QString spec;
    QString materials;
    QString processName;
    QString unit;
};

class TfrmGetMPrice : public framework::LookupDialog {
    Q_OBJECT
public:
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* SpecFilter = "edSpec";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* ProcessFilter = "cbProcess";

    TfrmGetMPrice(core::TDM& dm, const LabourPriceKey& key, QObject* parent = nullptr);
    db::Dataset AdoGetData;
    db::Dataset* gridDataset() override { return &AdoGetData; }
    // The price rows of the filters (the caller's unit always applies).
    QString BuildQuery() const;
    void find() override;

private:
    QString m_unit;
};

// True when a price was taken into price.
bool LookupLabourPrice(core::TDM& dm, const LabourPriceKey& key, double& price);

class TfrmMPrice : public framework::TfrmBase1_Check {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 604;
    static constexpr const char* DateBox = "cbDate";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* StateBox = "cbState";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* SpecFilter = "edSpec";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* ProcessFilter = "cbProcess";
    static constexpr const char* MemoFilter = "edMemo";

    explicit TfrmMPrice(core::TDM& dm, QObject* parent = nullptr);
    void open();
    QString BuildListSQL();
    QList<framework::ToolItem> toolItems() const override;
    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbFindClick() override;
    // Ctrl+Enter: the product picker on the current row's model.
    void bbLookPriceExecute();

protected:
    std::function<void()> handlerOf(const QString& itemName) override;
    QString uniqueRowsRefusal() override;

private:
    // The refusal of the current row ("...的工价数据已存在...") or its missing
    // required value; empty when it may be posted.
    QString rowRefusal();
    QStringList m_lists[5];
    bool m_quiet = false;
};

class TfrmMPrice_LaL : public framework::TfrmBase1, public framework::SidePanels {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 604;
    explicit TfrmMPrice_LaL(core::TDM& dm, QObject* parent = nullptr);
    void open();
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void TreeView1Change() override;
    void UpdateButtons(bool editing) override;
    // The type of the selected node; empty for the root.
    QString SelectedType;
};

} // namespace production
