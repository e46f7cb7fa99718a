#pragma once
// The output card (产量录入 with isLaL): one card per production line, found
// by the line's serial number (流水号), whose lines are the processes of the
// product type (TfrmMPrice_LaL) with up to two workers each, A and B. Its
// audit writes one piece-work row per worker with a quantity.
//
// TfrmGetMakeItem (生产指令明细): the lines of audited production orders that
// no card names yet, to take one into the card header.

#include "framework/GetBase1.h"
#include "production/Output.h"

namespace production {

class TfrmGetMakeItem : public framework::LookupDialog {
    Q_OBJECT
public:
    static constexpr const char* MakeNOFilter = "edMakeNO";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* SpecFilter = "edSpec";
    static constexpr const char* TypeFilter = "cbType";

    explicit TfrmGetMakeItem(core::TDM& dm, QObject* parent = nullptr);
    db::Dataset AdoGetData;
    db::Dataset* gridDataset() override { return &AdoGetData; }
    QString BuildQuery();
    void find() override;

private:
    QString m_userFields;
    bool m_fieldsLoaded = false;
};

class TfrmOutput_LaL : public TfrmOutputBase {
    Q_OBJECT
public:
    explicit TfrmOutput_LaL(core::TDM& dm, QObject* parent = nullptr);

    QList<framework::ToolItem> toolItems() const override;
    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbSaveClick() override;

    // The serial number typed (dialog only for several lines) or searched
    // with the edit's button (dialog for any line found).
    void MakeNOChanged(const QString& text);
    void MakeNOButtonClick();
    // 显示工序: the processes of the card's type as lines.
    void bbGetProcessExecute();

private:
    // The list's tail: cards only, in this order.
    static QString cardsOnly(const QString& order);
    void lookUpLine(const QString& text, bool search, int threshold);
    void wireFields();
};

} // namespace production
